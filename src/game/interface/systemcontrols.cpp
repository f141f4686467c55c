/*
 * Clones small window parts out of GUI container templates and refreshes them from the mode's
 * current selection. Each Init looks up named children, keeps plain pointers to them and returns
 * false when a needed part is absent. In the information window and the command buttons a built
 * flag, set at the very end of Init, keeps Tick from touching half-made parts. Each frame data
 * runs from the mode's selection into texts, pictures and open or closed state; clicks on a moon
 * row go the other way, through the mode's FocusOn and SelectAndHighlight.
 */
#include "game/interface/systemcontrols.h"

#include <cfloat>
#include <cstdio>
#include <utility>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/interface/gisystem.h"
#include "game/interface/systemmap.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/guieditbox.h"
#include "gui/text/guitextbox.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

namespace sysctl {

GUIContainer* Template(const char* name) {
    GUIContainer* t = TheGame && TheGame->GuiSpace ? TheGame->GuiSpace->FindContainer(name) : nullptr;
    if (!t) LogPrint("interface mode \"System\": no container template \"%s\"", name);
    return t;
}

// A null parent or one that is not a container gives null, so lookups can be chained: asking for a
// child of a part that was not found simply yields null again.
GUIComponent* Part(GUIComponent* parent, const char* name) {
    if (!parent || parent->KindId != KIND_CONTAINER) return nullptr;
    return static_cast<GUIContainer*>(parent)->FindComponent(name);
}

// The dynamic_cast also turns a null part into null, so callers need not check the part first.
void SetText(GUIComponent* part, const char* text) {
    if (auto* e = dynamic_cast<GUIEditBox*>(part)) e->SetText(text);
}

void SetTextColour(GUIComponent* part, int entry) {
    if (auto* e = dynamic_cast<GUIEditBox*>(part)) e->SetTextColor(GUIColourAt(entry));
}

}  // namespace sysctl

namespace {

using sysctl::Part;

// KindId is tested before the static_cast, so a part of another kind comes back as null and
// callers treat it as absent.
GUIIcon* AsControlIcon(GUIComponent* c) { return c && c->KindId == KIND_ICON ? static_cast<GUIIcon*>(c) : nullptr; }
GUIButton* AsControlButton(GUIComponent* c) { return c && c->KindId == KIND_BUTTON ? static_cast<GUIButton*>(c) : nullptr; }

// A copy of the template added to the container (which owns it from here).
GUIComponent* CopyInto(const char* templateName, const char* copyName, GUIComponent* container) {
    GUIContainer* tpl = sysctl::Template(templateName);
    if (!tpl || !container || container->KindId != KIND_CONTAINER) return nullptr;
    GUIComponent* c = tpl->CloneAs(copyName);
    if (!c) return nullptr;
    container->AddChild(c);
    if (container->window) c->SetWindow(container->window);
    return c;
}

// Returns false so that an Init can log the gap and fail in a single return statement.
bool Missing(const char* templateName, const char* part) {
    LogPrint("interface mode \"System\": \"%s\" lacks the part \"%s\"", templateName, part);
    return false;
}

}  // namespace

// ---- moon rows -----------------------------------------------------------------

bool GSMoonIcon::Init(GISystem* owner, GUIComponent* window, int i) {
    mode = owner;
    index = i;
    char copy[32];
    std::snprintf(copy, sizeof copy, "MoonIcon%d", i);
    root = CopyInto("strategy_moonicon", copy, window);
    if (!root) return false;
    activate = Part(root, "Activate");
    mesh = Part(root, "Mesh");
    name = Part(root, "Name");
    for (auto [part, partName] : {std::pair{activate, "Activate"}, {mesh, "Mesh"}, {name, "Name"}})
        if (!part) return Missing("strategy_moonicon", partName);
    // Rows stack downwards by index: row 0 stands at y 70, row 3 at 70 + 3 * 20 = 130.
    root->MoveTo(5, 70 + float(i) * kRowHeight);
    if (GUIButton* b = AsControlButton(activate)) {
        // The handlers capture nothing and find their row through UserData, so the row must keep
        // its address while the button lives. The moon rows are array members of the information
        // window control, which therefore must not be moved or copied after Init.
        b->UserData = this;
        b->OnLeftPress = [](GUIButton* b) { static_cast<const GSMoonIcon*>(b->UserData)->Click(false); };
        b->OnLeftDoubleClick = [](GUIButton* b) { static_cast<const GSMoonIcon*>(b->UserData)->Click(true); };
    }
    root->Close();
    return true;
}

void GSMoonIcon::Tick() {
    if (!object || object->DetectionLevel <= 0) {
        root->Close();
        return;
    }
    root->Open();
    sysctl::SetText(name, object->Name.c_str());
    mesh->Open();
}

// Selection comes before the flight on a double click; a single click leaves the mode's selection
// as it is.
void GSMoonIcon::Click(bool doubleClick) const {
    if (!object || !mode) return;
    if (doubleClick) mode->SelectAndHighlight(object);
    mode->FocusOn(object);
}

// ---- group rows ----------------------------------------------------------------

GSGroupRow::~GSGroupRow() {
    // Gives back the one texture reference the row holds. Copying is deleted in the class because
    // two rows with the same pointer would release it twice.
    if (texture) texture->Release();
}

bool GSGroupRow::Init(GUIComponent* window, int i) {
    char copy[32];
    std::snprintf(copy, sizeof copy, "GroupEntry%d", i);
    root = CopyInto("Tactics_groupentry", copy, window);
    if (!root) return false;
    icon = AsControlIcon(Part(root, "Icon"));
    amountText = Part(root, "Amount");
    if (!icon) return Missing("Tactics_groupentry", "Icon");
    if (!amountText) return Missing("Tactics_groupentry", "Amount");
    // Group rows begin below the space of all moon rows: 70 + 8 * 20 = 230 for row 0, then 22
    // further down for each row, so row 9 stands at 428.
    y = 70 + float(GSLocInfoWnd::kMoons) * GSMoonIcon::kRowHeight + float(i) * 22;
    root->Close();
    return true;
}

void GSGroupRow::Set(int type, int count) {
    typeIndex = type;
    amount = count;
}

void GSGroupRow::Refresh() {
    // Index 0 means an empty row, and the upper bound keeps the ShipClasses lookup below inside
    // the table. A hidden row keeps its last texture until the next visible refresh or its
    // destruction.
    if (typeIndex <= 0 || typeIndex >= kShipClassCount) {
        root->Close();
        return;
    }
    root->Open();
    root->MoveTo(5, y);
    // The ship type's icon from the universe's type records.
    DTexture* tex = nullptr;
    if (Universe && TheGame && TheGame->DS && !Universe->ShipClasses[typeIndex].GUIIcon.empty())
        tex = DTexture::GetTexture(TheGame->DS, Universe->ShipClasses[typeIndex].GUIIcon.c_str());
    // The new picture is set before the old reference is released, so the icon never points at a
    // texture the row has already given up. When both are the same texture, the new reference is
    // held before the old one goes.
    icon->SetPicture(0, tex);
    if (texture) texture->Release();
    texture = tex;
    // Without a texture the row is laid out for a 120 by 15 picture: the icon's centre goes to
    // (60, 7.5), the amount starts at x 120 and the root becomes 145 by 22, exactly the row step.
    const int w = tex ? tex->Width : 120, h = tex ? tex->Height : 15;
    icon->SetSize(w, h);
    icon->MoveTo(float(w) / 2, float(h) / 2);  // an icon's position is its centre
    char text[16];
    std::snprintf(text, sizeof text, "%d", amount);
    sysctl::SetText(amountText, text);
    amountText->MoveTo(float(w), amountText->s.y);
    root->SetSize(w + 25, h + 7);
}

// ---- information window --------------------------------------------------------

bool GSLocInfoWnd::Init(GISystem* owner) {
    mode = owner;
    window = owner && owner->Window ? owner->Window->FindComponent("LocInfoWindow") : nullptr;
    if (!window) return Missing("system", "LocInfoWindow");
    name = Part(window, "Name");
    // A part that is there but of the wrong kind also becomes null here, and is then reported as
    // lacking.
    info = dynamic_cast<GUITextBox*>(Part(window, "location_info"));
    icon = AsControlIcon(Part(window, "icon"));
    GUIComponent* moveInfo = Part(window, "MoveInfo");
    GUIComponent* buttons = Part(window, "Buttons");
    // Containers stand before their own children in this table, so a missing "MoveInfo" or
    // "Buttons" is logged by its own name and not by that of a child that could not be found
    // because of it.
    const std::pair<GUIComponent*, const char*> parts[] = {
        {name, "Name"},           {info, "location_info"},           {icon, "icon"},
        {Part(window, "view"), "view"}, {Part(window, "Info"), "Info"}, {moveInfo, "MoveInfo"},
        {Part(moveInfo, "moveinfo"), "moveinfo"}, {Part(moveInfo, "alsoview"), "alsoview"},
        {Part(window, "IconKeret"), "IconKeret"}, {Part(window, "Mesh"), "Mesh"}, {Part(window, "type"), "type"},
        {buttons, "Buttons"},     {Part(buttons, "Button1"), "Button1"}, {Part(buttons, "Button2"), "Button2"},
        {Part(buttons, "Button3"), "Button3"}};
    for (const auto& [part, partName] : parts)
        if (!part) return Missing("LocInfoWindow", partName);
    if (GUIButton* b = AsControlButton(Part(window, "view"))) b->tooltip = "View location";
    if (GUIButton* b = AsControlButton(Part(moveInfo, "alsoview"))) b->tooltip = "View";
    for (int i = 0; i < kMoons; ++i)
        if (!moons[i].Init(mode, window, i)) return false;
    for (int i = 0; i < kGroupRows; ++i)
        if (!groups[i].Init(window, i)) return false;
    // Set only after every part and row exists; an earlier return leaves Tick doing nothing.
    built = true;
    return true;
}

void GSLocInfoWnd::Tick(float) {
    ULocation* selected = mode ? mode->selected : nullptr;
    // With no selection the last contents stay in place, since showing and hiding the window is
    // not done here.
    if (!selected || !built) return;
    sysctl::SetText(name, selected->DisplayText());
    info->RefreshCellTexts();
    // Nothing lists the moons of a body or the groups of a fleet yet: the
    // rows are emptied and stay hidden.
    for (GSMoonIcon& m : moons) m.object = nullptr;
    for (GSGroupRow& g : groups) {
        g.Set(0, 0);
        g.Refresh();
    }
    icon->SetPicture(0, mode->listIcons[sysmap::ClampKind(selected->KindIndex())]);
    for (GSMoonIcon& m : moons) m.Tick();
}

// ---- command strip -------------------------------------------------------------

bool GSCommandCtrl::Init(GISystem* owner, int i) {
    mode = owner;
    index = i;
    // Index 1 gets its own template because it is the leftmost button, see XOf.
    const char* templateName = i == 1 ? "strategy_command_first" : "strategy_command";
    GUIComponent* strip = owner && owner->Window ? owner->Window->FindComponent("CommandStrip") : nullptr;
    if (!strip || strip->KindId != KIND_CONTAINER) return Missing("system", "CommandStrip");
    char copy[32];
    std::snprintf(copy, sizeof copy, "Command%d", i);
    root = CopyInto(templateName, copy, strip);
    if (!root) return false;
    activate = Part(root, "Activate");
    icon = AsControlIcon(Part(root, "Icon"));
    title = Part(root, "Title");
    hatter = Part(root, "Hatter");
    for (auto [part, partName] :
         {std::pair<GUIComponent*, const char*>{activate, "Activate"}, {icon, "Icon"}, {title, "Title"}, {hatter, "Hatter"}})
        if (!part) return Missing(templateName, partName);
    hatter->Close();
    // Indices 1 to 4 stand at x -15, 42, 99 and 156, and index 0 follows at 213, so the first
    // index is the rightmost button.
    root->MoveTo(XOf(i), 0);
    // An index outside the icon table leaves the template's own picture in place.
    if (i >= 0 && i < sysmap::kCommands) icon->SetPicture(0, mode->commandIcons[i]);
    root->Close();
    built = true;
    return true;
}

void GSCommandCtrl::Tick(float) {
    if (!built) return;
    if (mode && mode->selected)
        root->Open();
    else
        root->Close();
}

// ---- pointer marker ------------------------------------------------------------

bool GSCursorCtrl::Init(GISystem* owner) {
    mode = owner;
    GUIContainer* tpl = sysctl::Template("Tactics_cursor");
    if (!tpl || !owner || !owner->Window) return false;
    root = tpl->CloneAs("Cursor");
    if (!root) return false;
    root->s.Z = FLT_MAX;     // in front of everything
    root->s.MsgTransp = 1;  // never takes the pointer's messages
    owner->Window->AddComponent(root);  // the window owns it from here
    root->Open();
    icon = AsControlIcon(Part(root, "Icon"));
    if (!icon) return Missing("Tactics_cursor", "Icon");
    return true;
}

void GSCursorCtrl::Tick(float) {
    GUISpace* space = TheGame ? TheGame->GuiSpace : nullptr;
    // The position is read from the GUI space every frame, so the marker needs no mouse messages
    // of its own.
    if (space && root) root->MoveTo(float(space->mouseX), float(space->mouseY));
}

void GSCursorCtrl::ClearImage() {
    if (icon) icon->SetPicture(0, nullptr);
}
