/*
 * Drives the star-system map on the legacy GUI window. Init finds the window's parts and clones
 * the icon groups and shortcut buttons. After that, Tick binds the scene's locations to the
 * groups, asks the scene for their projected points, settles which are visible and hands the
 * result to ShowGroup, which moves and restyles the widgets. Mouse and key messages go through
 * HandleMessage to the scene's camera or to the optional editor, while button callbacks get back
 * to the mode or to a group through UserData. Leaving for another system takes several steps: Jump
 * stores the target, Tick closes the mode and OnDeactivated starts the travel. Init must have
 * succeeded before Tick runs, because Tick uses the parts found there without testing most of
 * them.
 */
#include "game/interface/gisystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/interface/systemcontrols.h"
#include "game/interface/systemlists.h"
#include "game/neighbours.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "gui/guilocks.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/dscreen.h"
#include "platform/window/messages.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// Null means no editor is available. AttachEditor reads it during Init, so a maker set later has
// no effect on a mode that is already initialized.
SystemMapEditorMaker g_editorMaker = nullptr;

// These equal the Windows message numbers for the same events, so the raw message can be compared
// directly.
constexpr uint32_t kKeyDown = 0x100, kMove = 0x200, kRightDown = 0x204, kWheel = 0x20A;
constexpr uint64_t kBackspace = 0x08;
// Seconds given to the scene for orbiting, rolling and focusing, so these camera moves share one
// pace.
constexpr float kTransition = 0.5f;

// Gives null both when there is no view and when the current view is of another type, so callers
// test the result before use.
GVSpace* Space() { return dynamic_cast<GVSpace*>(gvSpace); }

// The world view's system scene.
class WorldScene : public SystemMapScene {
public:
    // The other methods go through this or MarkerOf and fall back to an empty result or no action
    // when it gives null. That lets the mode query the scene while no system is loaded.
    ASystem* Real() {
        GVSpace* v = Space();
        return v && v->aSystem ? v->aSystem->Real() : nullptr;
    }
    bool Exists() override {
        GVSpace* v = Space();
        return v && v->uSystem && v->aSystem;
    }
    std::vector<ULocation*> Locations() override {
        // Markers that are null or have no location are left out, so callers can dereference each
        // entry without a test.
        std::vector<ULocation*> out;
        if (ASystem* s = Real())
            for (ALocation* l : s->Locations)
                if (l && l->Location) out.push_back(l->Location);
        return out;
    }
    // A location without a marker gets a default ScreenPoint. The box is the extent of the pick
    // rectangle: PickMin.x 100 and PickMax.x 140 give a boxWidth of 40, still in device pixels,
    // which ShowGroup later divides by the device scale.
    sysmap::ScreenPoint Point(ULocation* location) override {
        sysmap::ScreenPoint p;
        if (ALocation* m = ASystem::MarkerOf(location)) {
            p.onScreen = m->Renderable;
            p.x = m->ScreenPoint.x, p.y = m->ScreenPoint.y;
            p.boxWidth = m->PickMax.x - m->PickMin.x;
            p.boxHeight = m->PickMax.y - m->PickMin.y;
        }
        return p;
    }
    void RestartHighlight(ULocation* location) override {
        if (ALocation* m = ASystem::MarkerOf(location)) m->ResetHighlight();
    }
    // Null unless the system is zoomed beyond scale 1 and has a focused marker. Tick passes the
    // result to the visibility rules.
    ULocation* ZoomedFocus() override {
        ASystem* s = Real();
        return s && s->Scale > 1 && s->Focused ? s->Focused->Location : nullptr;
    }
    bool FreeMode() override {
        ASystem* s = Real();
        return s && s->Rig.Free;
    }
    void Orbit(float seconds, float pitch, float yaw, float zoom) override {
        if (ASystem* s = Real()) s->Rig.Orbit(seconds, pitch, yaw, zoom);
    }
    void Roll(float seconds, float angle) override {
        if (ASystem* s = Real()) s->Rig.Roll(seconds, angle);
    }
    // The old pick is dropped first, so a miss leaves nothing picked. A negative x serves as a
    // request to clear the pick without making a new one.
    void Pick(int x, int y) override {
        if (ASystem* s = Real()) {
            s->Picked = nullptr;
            if (x >= 0) s->Location_Pick(float(x), float(y));
        }
    }
    void FocusCentre(float seconds) override {
        if (ASystem* s = Real()) s->FocusCentre(seconds);
    }
    // Needs both a loaded system and a marker for the location, otherwise the camera stays where
    // it is.
    void Focus(ULocation* location, float seconds) override {
        if (ASystem* s = Real())
            if (ALocation* m = ASystem::MarkerOf(location)) s->FocusLocation(seconds, m, true, false, false);
    }
    void Highlight(ULocation* location) override {
        if (ASystem* s = Real()) s->Location_Highlight(location);
    }
    ULocation* Highlighted() override {
        ASystem* s = Real();
        return s && s->Highlighted ? s->Highlighted->Location : nullptr;
    }
};

// The KindId test comes before the cast, so a part of another kind gives null and the caller skips
// its button setup instead of treating it as a button.
GUIButton* AsButton(GUIComponent* c) { return c && c->KindId == KIND_BUTTON ? static_cast<GUIButton*>(c) : nullptr; }
GUIIcon* AsIcon(GUIComponent* c) { return c && c->KindId == KIND_ICON ? static_cast<GUIIcon*>(c) : nullptr; }

bool IsBody(ULocation* l) { return l && l->typeId == kUCelestial; }
// IsBody must come first, since it is what makes the cast to UCelestial valid.
bool IsSunBody(ULocation* l) { return IsBody(l) && static_cast<UCelestial*>(l)->Type == kSun; }

// A group's tooltip: the object's name, for a hub gate the hub's.
std::string TooltipOf(ULocation* l) {
    if (l->IsKindOf(kUQuarnGate)) {
        auto* gate = static_cast<UQuarnGate*>(l);
        // A gate with no hub attached falls through to its own name.
        if (gate->Quarn) return gate->Quarn->GetName();
    }
    return l->GetName();
}

void SetColourEntry(GUIComponent* c, int entry) {
    // An entry outside 0 to 99 leaves the present colour alone, and the test also keeps the table
    // lookup in range.
    if (!c || entry < 0 || entry >= 100) return;
    const float* rgba = GUIColors()[entry];
    c->SetKeyMulColor(Colour{rgba[0], rgba[1], rgba[2], rgba[3]}, 0);
    c->Invalidate();
}

}  // namespace

// Call this before the mode's Init, which is when the maker is used.
void SetSystemMapEditorMaker(SystemMapEditorMaker maker) { g_editorMaker = maker; }

// One shared object, built on the first call and kept until the program ends. Callers must not
// delete it. It holds no state of its own, so several modes can use it.
SystemMapScene* WorldSystemMapScene() {
    static WorldScene scene;
    return &scene;
}

// The groups exist from construction with the same count that BuildGroups later gives groupParts,
// so one index addresses both vectors.
GISystem::GISystem() : groups(sysmap::kGroups) {}

// The mode owns the editor, holds the icon textures and keeps a reference to the sphere section.
// The cloned widgets are not freed here because they belong to the window and the list panel.
GISystem::~GISystem() {
    delete editor;
    ReleaseIconSet();
    if (sphereSection) sphereSection->Release();
    sphereSection = nullptr;
}

void GISystem::LoadIconSet() {
    // The global device is preferred and the game's own is the fallback. With neither, the slots
    // stay null and ShowGroup uses a 10 x 10 icon size.
    DSpace* ds = Device ? Device : (Game ? Game->DS : nullptr);
    if (!ds) return;
    const struct {
        DTexture** slots;
        const char* const* names;
        int count;
    } sets[] = {{listIcons, sysmap::kListIconNames, sysmap::kKinds},
                {mapIcons, sysmap::kMapIconNames, sysmap::kKinds},
                {commandIcons, sysmap::kCommandIconNames, sysmap::kCommands},
                {markerIcons, sysmap::kMarkerIconNames, sysmap::kMarkers},
                {spareIcons, sysmap::kSpareIconNames, sysmap::kSpares}};
    // Slots that are already filled are skipped, so a second call takes no further texture
    // references. A null name leaves its slot null.
    for (const auto& set : sets)
        for (int i = 0; i < set.count; ++i)
            if (set.names[i] && !set.slots[i]) set.slots[i] = DTexture::GetTexture(ds, set.names[i]);
}

// Each slot is set to null after its release, so calling this twice does no harm and LoadIconSet
// can fill the slots again.
void GISystem::ReleaseIconSet() {
    for (DTexture** slots : {listIcons, mapIcons}) {
        for (int i = 0; i < sysmap::kKinds; ++i)
            if (slots[i]) slots[i]->Release(), slots[i] = nullptr;
    }
    for (DTexture*& t : commandIcons)
        if (t) t->Release(), t = nullptr;
    for (DTexture*& t : markerIcons)
        if (t) t->Release(), t = nullptr;
    for (DTexture*& t : spareIcons)
        if (t) t->Release(), t = nullptr;
}

// Each control joins Controls before its Init runs, so one that fails is still deleted with the
// mode. The named pointers are set only after success and never refer to a half-built control.
bool GISystem::BuildControls() {
    auto* info = new GSLocInfoWnd;
    Controls.push_back(info);  // deleted with the mode from here
    if (!info->Init(this)) return false;
    infoControl = info;
    // The commands array is filled by index and not by build order: command 0 is built last yet is
    // still found at commands[0].
    for (int index : {1, 2, 3, 4, 0}) {
        auto* c = new GSCommandCtrl;
        Controls.push_back(c);
        if (!c->Init(this, index)) return false;
        commands[index] = c;
    }
    auto* pointer = new GSCursorCtrl;
    Controls.push_back(pointer);
    if (!pointer->Init(this)) return false;
    cursor = pointer;
    return true;
}

void GISystem::Render() { Scene()->DrawOverlays(); }

// The override lets the mode run on another scene. It is looked up on each call, so changing it
// takes effect at once.
SystemMapScene* GISystem::Scene() { return sceneOverride ? sceneOverride : WorldSystemMapScene(); }

bool GISystem::EditorFlag() const { return gvSpace && gvSpace->StarMapEditor; }

// Returns false at the first missing window, part or template, after logging most such cases. The
// order matters: parts are found and checked before callbacks are attached to them, and the
// textures are loaded before BuildGroups puts them into the marker icons.
bool GISystem::Init() {
    LogPrint("initializing GISystem");
    LogIndent();
    // The destructor undoes the indent on each return path, including the early failures.
    struct Unindent {
        ~Unindent() { LogUnindent(); }
    } unindent;
    LoadWindow();
    if (!Window) {
        LogPrint("interface mode \"System\": no window \"gui\\%s\"", GetName());
        return false;
    }
    // The sphere section held while the mode exists: full longitude in 15
    // segments, latitude from the north to the south pole in 10.
    constexpr float kPi = 3.14159265f;
    // The test for an existing section keeps a repeated Init from taking a second one. The
    // destructor releases it.
    if (Device && !sphereSection)
        sphereSection = Mesh_SphereSect(Device, 0, 2 * kPi, 15, kPi / 2, -kPi / 2, 10, 0, 1, 0, 1, 0x140312);
    backButton = Window->FindComponent("backbutt");
    backActivate = sysctl::Part(backButton, "Activate");
    systemListPanel = Window->FindComponent("SystemList");
    enemyOrderPanel = Window->FindComponent("CEnemyListOrder");
    orderSwitch = sysctl::Part(enemyOrderPanel, "enemylistorder");
    cometsButton = sysctl::Part(enemyOrderPanel, "comets_btn");
    asteroidsButton = sysctl::Part(enemyOrderPanel, "ast_btn");
    cometsCaption = sysctl::Part(enemyOrderPanel, "comets_caption");
    asteroidsCaption = sysctl::Part(enemyOrderPanel, "ast_caption");
    cometsBackground = sysctl::Part(enemyOrderPanel, "comets_bkg");
    asteroidsBackground = sysctl::Part(enemyOrderPanel, "ast_bkg");
    infoWindow = Window->FindComponent("LocInfoWindow");
    viewButton = sysctl::Part(infoWindow, "view");
    alsoViewButton = sysctl::Part(sysctl::Part(infoWindow, "MoveInfo"), "alsoview");
    // Pairs each pointer with its name in the window, so the log can say which part is missing.
    // Code further down dereferences several of these pointers without a test and relies on this
    // check.
    const struct {
        GUIComponent* part;
        const char* name;
    } parts[] = {{backButton, "backbutt"},        {backActivate, "Activate"},      {systemListPanel, "SystemList"},
                 {enemyOrderPanel, "CEnemyListOrder"}, {orderSwitch, "enemylistorder"}, {cometsButton, "comets_btn"},  {asteroidsButton, "ast_btn"},
                 {cometsCaption, "comets_caption"}, {asteroidsCaption, "ast_caption"}, {cometsBackground, "comets_bkg"},
                 {asteroidsBackground, "ast_bkg"}, {infoWindow, "LocInfoWindow"}, {viewButton, "view"},
                 {alsoViewButton, "alsoview"}};
    for (const auto& p : parts)
        if (!p.part) {
            LogPrint("interface mode \"System\": the window has no part \"%s\"", p.name);
            return false;
        }
    // The callbacks receive only the button that was pressed, so UserData is their way back to the
    // mode.
    for (GUIComponent* c : {backActivate, cometsButton, asteroidsButton, orderSwitch}) c->UserData = this;
    for (GUIComponent* c : {viewButton, alsoViewButton}) c->UserData = this;
    // The press only raises a flag. Tick enters the scene later, outside the button's own
    // callback.
    if (GUIButton* b = AsButton(viewButton))
        b->OnLeftPress = [](GUIButton* b) { static_cast<GISystem*>(b->UserData)->enterRequested = true; };
    if (GUIButton* b = AsButton(alsoViewButton)) {
        // A press moves the camera to the parent and keeps the selection, while a double click
        // also selects the parent.
        b->OnLeftPress = [](GUIButton* b) { static_cast<GISystem*>(b->UserData)->ViewParent(false); };
        b->OnLeftDoubleClick = [](GUIButton* b) { static_cast<GISystem*>(b->UserData)->ViewParent(true); };
    }
    if (GUIButton* b = AsButton(orderSwitch)) {
        // Both events share one handler, so a fast second click reported as a double click still
        // switches the order: 0 becomes 1, then 0 again.
        b->OnLeftPress = b->OnLeftDoubleClick = [](GUIButton* b) {
            auto* mode = static_cast<GISystem*>(b->UserData);
            mode->otherOrder = mode->otherOrder == 0 ? 1 : 0;
        };
    }
    if (GUIButton* b = AsButton(backActivate))
        b->OnLeftPress = [](GUIButton* b) {
            // Back to the galaxy through the zoom, unless the back button is locked.
            (void)b;
            if (GUILocks()[GUILOCK_BACK]) return;
            if (GVSpace* v = Space()) v->CameraGoTo(nullptr, false, nullptr);
        };
    if (GUIButton* b = AsButton(cometsButton))
        b->OnLeftPress = [](GUIButton* b) { static_cast<GISystem*>(b->UserData)->Toggle(sysmap::kCometType); };
    if (GUIButton* b = AsButton(asteroidsButton))
        b->OnLeftPress = [](GUIButton* b) { static_cast<GISystem*>(b->UserData)->Toggle(sysmap::kAsteroidType); };
    // Must come before BuildGroups, which copies markerIcons into the marker widgets.
    LoadIconSet();
    if (!BuildGroups() || !BuildShortcuts() || !BuildControls() || !syslists::BuildSystemLists(this)) return false;
    // The lists ask for icons by kind when they need them, so they see the current contents of
    // listIcons. A kind out of range gives null. The lambda holds the mode's address, so the lists
    // must not call it after the mode is gone.
    ownShortcuts->iconFor = otherShortcuts->iconFor = [this](int kind) {
        return kind >= 0 && kind < sysmap::kKinds ? listIcons[kind] : nullptr;
    };
    AttachEditor();
    FadeTime = 0.2f;
    // Comets and asteroids start hidden, their toggles off.
    showKind[sysmap::kAsteroidType] = showKind[sysmap::kCometType] = false;
    // Index 0 stands for the comets and 1 for the asteroids, matching the flags cleared just
    // above.
    SetToggleLook(0, false);
    SetToggleLook(1, false);
    return true;
}

bool GISystem::BuildGroups() {
    GUISpace* space = TheGame ? TheGame->GuiSpace : nullptr;
    GUIContainer* tpl = space ? space->FindContainer("location_icon") : nullptr;
    if (!tpl) {
        LogPrint("interface mode \"System\": no container template \"location_icon\"");
        return false;
    }
    // Sized in full before the loop because the callbacks keep pointers to the elements. Growing
    // or reassigning the vector later would leave the buttons' UserData dangling.
    groupParts.assign(sysmap::kGroups, GroupParts{});
    for (int i = 0; i < sysmap::kGroups; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "LocIcon%d", i);
        GroupParts& p = groupParts[size_t(i)];
        p.root = tpl->CloneAs(name);
        if (!p.root) return false;
        Window->AddComponent(p.root);  // the window owns it from here
        p.activate = sysctl::Part(p.root, "Activate");
        p.icon = sysctl::Part(p.root, "Icon");
        p.selectIcon = sysctl::Part(p.root, "SelectIcon");
        bool complete = p.activate && p.icon && p.selectIcon;
        for (int m = 0; m < sysmap::kMarkers; ++m) {
            char marker[16];
            std::snprintf(marker, sizeof marker, "KisIcon%d", m + 1);
            p.markers[m] = sysctl::Part(p.root, marker);
            complete = complete && p.markers[m];
            // The group already counts as incomplete here. The loop goes on, and the failure is
            // reported once after it.
            if (!p.markers[m]) continue;
            // On a circle of radius 18 around the group's centre (an icon's
            // position is its centre).
            const float a = 2 * 3.14159265f * float(m) / float(sysmap::kMarkers);
            GUIIcon* icon = AsIcon(p.markers[m]);
            // An icon is placed by its centre, other parts by their top left corner, hence the
            // half size taken off. For m = 0 the angle is 0 and the centre lies at (38, 20): an
            // icon moves there, while another part 10 wide moves to x = 33.
            const float hw = icon ? 0 : float(p.markers[m]->s.width) / 2, hh = icon ? 0 : float(p.markers[m]->s.height) / 2;
            p.markers[m]->MoveTo(20 + 18 * std::cos(a) - hw, 20 + 18 * std::sin(a) - hh);
            if (icon) icon->SetPicture(0, markerIcons[m]);
            if (sysmap::kMarkerColours[m] >= 0)
                p.markers[m]->SetKeyMulColor(GUIColourAt(sysmap::kMarkerColours[m]), 0);
        }
        // The part must really be of icon kind, because ShowGroup uses the result of AsIcon
        // without testing it.
        complete = complete && AsIcon(p.icon);
        if (!complete) {
            LogPrint("interface mode \"System\": the template \"location_icon\" lacks a part");
            return false;
        }
        p.mode = this;
        p.index = i;
        if (GUIButton* b = AsButton(p.activate)) {
            b->UserData = &p;
            b->OnLeftPress = [](GUIButton* b) { static_cast<const GroupParts*>(b->UserData)->Click(false); };
            b->OnLeftDoubleClick = [](GUIButton* b) { static_cast<const GroupParts*>(b->UserData)->Click(true); };
        }
        // Set again outside the button branch, since the hover callbacks are attached whatever
        // kind the part is and need the group too.
        p.activate->UserData = &p;
        p.activate->OnPick = [](GUIComponent* c) { static_cast<const GroupParts*>(c->UserData)->Enter(); };
        p.activate->OnUnpick = [](GUIComponent* c) { static_cast<const GroupParts*>(c->UserData)->Leave(); };
        // "Activate" starts 10 x 10 in the group's centre.
        p.activate->SetSize(10, 10);
        // Centres the part in the group: a root 40 wide gives (40 - 10) / 2 = 15. ShowGroup
        // repeats this with the real icon size.
        p.activate->MoveTo(float(p.root->s.width - 10) / 2, float(p.root->s.height - 10) / 2);
        p.selectIcon->Close();
        p.root->Close();
    }
    return true;
}

bool GISystem::BuildShortcuts() {
    GUIContainer* tpl = TheGame && TheGame->GuiSpace ? TheGame->GuiSpace->FindContainer("system_shortcut") : nullptr;
    // The panel must be a container, because the clones are added to it as children.
    if (!tpl || systemListPanel->KindId != KIND_CONTAINER) {
        LogPrint("interface mode \"System\": no container template \"system_shortcut\"");
        return false;
    }
    // As with the groups, the buttons keep pointers to these elements, so the vector must keep its
    // size and storage once it is filled.
    shortcutParts.assign(sysmap::kShortcuts, ShortcutParts{});
    for (int i = 0; i < sysmap::kShortcuts; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "SystemShc%d", i);
        ShortcutParts& p = shortcutParts[size_t(i)];
        p.root = tpl->CloneAs(name);
        if (!p.root) return false;
        systemListPanel->AddChild(p.root);  // the list owns it from here
        // The clone joins a container and is not added to the window directly, so its window is
        // set separately.
        p.root->SetWindow(Window);
        bool complete = true;
        // These parts are only checked for presence and not stored. The frame line "keret" is
        // fetched again below without a test, relying on this check.
        for (const char* part : {"Icon", "Name", "hatter", "keret"}) complete = complete && sysctl::Part(p.root, part);
        p.activate = sysctl::Part(p.root, "Activate");
        p.name = sysctl::Part(p.root, "Name");
        p.light = sysctl::Part(p.root, "feny");
        p.quarnIcon = sysctl::Part(p.root, "QuarnIcon");
        if (!complete || !AsButton(p.activate) || !p.light || !p.quarnIcon) {
            LogPrint("interface mode \"System\": the template \"system_shortcut\" lacks a part");
            return false;
        }
        p.mode = this;
        p.index = i;
        // Six columns of 117, with the second row 29 lower. Index 7 falls in column 1 of the
        // second row, at (117, 29).
        p.root->MoveTo(117.0f * float(i % 6), i < 6 ? 0.0f : 29.0f);
        // The second row draws its frame line along its top edge, 4 above
        // the button, so the two rows share one dividing line.
        if (i >= 6) {
            GUIComponent* frame = sysctl::Part(p.root, "keret");
            frame->MoveTo(0, -4);
            frame->SetSize(117, frame->s.height);
        }
        auto* b = AsButton(p.activate);
        b->UserData = &p;
        b->OnLeftPress = [](GUIButton* b) {
            auto* p = static_cast<const ShortcutParts*>(b->UserData);
            // Tick rebuilds the shortcuts, and the list may have become shorter or empty, so the
            // index is tested when the button is pressed.
            if (size_t(p->index) < p->mode->shortcuts.size()) p->mode->Jump(p->mode->shortcuts[size_t(p->index)]);
        };
        p.root->Close();
    }
    return true;
}

void GISystem::ViewParent(bool select) {
    // Nothing happens without a selection, or when the parent is missing or is not a location.
    if (!selected || !selected->parent || !selected->parent->IsKindOf(kULocation)) return;
    // Taken before selecting, because SelectAndHighlight can change selected and the focus must
    // still go to this parent.
    auto* parent = static_cast<ULocation*>(selected->parent);
    if (select) SelectAndHighlight(parent);
    FocusOn(parent);
}

// The override wins over the world view. The result may be null, and then no shortcut is marked as
// current.
UEntity* GISystem::CurrentSystem() const {
    if (currentSystemOverride) return currentSystemOverride;
    GVSpace* v = Space();
    return v ? v->uSystem : nullptr;
}

void GISystem::ShowShortcuts() {
    UEntity* current = CurrentSystem();
    for (size_t i = 0; i < shortcutParts.size(); ++i) {
        const ShortcutParts& p = shortcutParts[i];
        // Buttons beyond the end of the list are closed, so an emptied list hides the whole set.
        if (i >= shortcuts.size()) {
            p.root->Close();
            continue;
        }
        p.root->Open();
        p.quarnIcon->Close();
        sysctl::SetText(p.name, shortcuts[i]->GetName());
        // The current system: white and lit; the others colour 80.
        const bool isCurrent = current && shortcuts[i] == current;
        sysctl::SetTextColour(p.name, isCurrent ? 1 : 80);
        if (isCurrent)
            p.light->Open();
        else
            p.light->Close();
    }
}

// The object is looked up at the moment of the click, since groups are bound afresh in each Tick.
// An editor may use the click to complete a move and leave the selection alone, but a double click
// still focuses the object.
void GISystem::GroupParts::Click(bool doubleClick) const {
    if (!mode || index < 0 || size_t(index) >= mode->groups.size()) return;
    ULocation* object = mode->groups[size_t(index)].object;
    if (!object) return;
    mode->SelectAndHighlight(object);
    if (doubleClick) mode->FocusOn(object);
}

void GISystem::GroupParts::Enter() const {
    if (!mode || index < 0 || size_t(index) >= mode->groups.size()) return;
    ULocation* object = mode->groups[size_t(index)].object;
    // Only celestial bodies restart their highlight when the pointer enters. IsBody also rejects a
    // null object.
    if (IsBody(object)) mode->Scene()->RestartHighlight(object);
}

void GISystem::GroupParts::Leave() const {
    if (mode && mode->cursor) mode->cursor->ClearImage();
}

// Brings one group's widgets in line with its bound object: first the markers and the fade, then
// position, icon, colours, depth and button size. A group that is closed returns early, so the
// later steps run only for groups on show.
void GISystem::ShowGroup(GroupParts& p, const sysmap::Group& g, const sysmap::ScreenPoint& point, float dt) {
    ULocation* o = g.object;
    // Without an object or off screen: hidden at once.
    if (!o || !point.onScreen) {
        p.root->Close();
        p.alpha = p.fadeTarget = 0;
        return;
    }
    // The clone takes the name of the object it shows, cut to fit the fixed name buffer.
    std::snprintf(p.root->name, sizeof p.root->name, "%s", o->Name.c_str());
    GUIButton* button = AsButton(p.activate);
    if (button) button->tooltip = TooltipOf(o);
    for (int m = 0; m < sysmap::kMarkers; ++m) {
        // Marker numbers start at 1 in the group and at 0 in the widget array.
        if (g.MarkerShown(m + 1))
            p.markers[m]->Open();
        else
            p.markers[m]->Close();
    }
    // Hidden by the zoom filter or the overlap rule: fades out; shown: fades in.
    if (g.Drawn()) {
        p.root->Open();
        p.fadeTarget = 1;
    } else {
        p.fadeTarget = 0;
    }
    // A group hidden earlier and still not drawn has nothing left to update.
    if (!p.root->open) return;
    const float step = dt / kGroupFade;
    const float alpha = p.fadeTarget > p.alpha ? std::min(1.0f, p.alpha + step) : std::max(0.0f, p.alpha - step);
    if (alpha != p.alpha) {
        p.alpha = alpha;
        p.root->SetKeyMulColor(Colour{1, 1, 1, alpha}, 0);
        p.root->Invalidate();
    }
    // The target is tested as well as the alpha, so a group opened in a frame with dt 0 stays open
    // although its alpha is still 0.
    if (p.alpha <= 0 && p.fadeTarget == 0) {
        p.root->Close();
        return;
    }
    // The group's centre on the location's projected point, in the GUI's
    // 1024 x 768 frame.
    const float sx = Device && Device->ScaleX > 0 ? Device->ScaleX : 1, sy = Device && Device->ScaleY > 0 ? Device->ScaleY : 1;
    const float ox = Device ? Device->OffsetX : 0, oy = Device ? Device->OffsetY : 0;
    // Undoes the device offset and scale, then steps back by half the group's size. With offset 0,
    // scale 2, point.x 600 and a root 40 wide, x is 600 / 2 - 20 = 280.
    p.root->MoveTo((point.x - ox) / sx - float(p.root->s.width) / 2, (point.y - oy) / sy - float(p.root->s.height) / 2);
    // Natural objects are hit inside a circle, artificial ones in their box.
    const bool artificial = o->IsKindOf(kUArtificial);
    if (button) button->bs.radialHit = !artificial;
    // The kind's map icon at its texture's size; a body big enough to be
    // seen as itself shows no icon.
    GUIIcon* icon = AsIcon(p.icon);
    // ClampKind keeps an unexpected kind inside the icon table. A null texture is accepted and
    // gives the 10 x 10 size below.
    DTexture* tex = mapIcons[sysmap::ClampKind(o->KindIndex())];
    const int iw = tex ? tex->Width : 10, ih = tex ? tex->Height : 10;
    icon->SetPicture(0, tex);
    icon->SetSize(iw, ih);
    // Only the width counts, and it is compared in device pixels before any division by the scale.
    if (!IsBody(o) || point.boxWidth < 10)
        icon->Open();
    else
        icon->Close();
    const UColor c = o->MapColor();
    icon->SetKeyMulColor(Colour{c.r, c.g, c.b, 1}, 0);
    // Both keys carry the object's map colour and differ only in alpha, 1 in the first and 0 in
    // the second.
    icon->SetKeyMulColor(Colour{c.r, c.g, c.b, 0}, 1);
    if (g.selectIcon)
        p.selectIcon->Open();
    else
        p.selectIcon->Close();
    // The button: the icon's size, for a body (not a sun) at least half the
    // projected rectangle; an icon larger than that turns the circle off.
    int bw = iw, bh = ih;
    // Depth is reset on each update because the group may have been bound to another object since
    // the last one.
    p.root->s.Z = 0;
    if (IsSunBody(o)) {
        p.root->s.Z = -2000;  // behind everything
    } else if (IsBody(o)) {
        // With a boxWidth of 200 and scale 2, halfW is 200 / 2 / 2 = 50, so an icon 20 wide gets a
        // button 50 wide. An icon 60 wide would keep its own 60 and switch to the box test.
        const int halfW = int(point.boxWidth / sx / 2), halfH = int(point.boxHeight / sy / 2);
        bw = std::max(iw, halfW), bh = std::max(ih, halfH);
        if (button && (iw > halfW || ih > halfH)) button->bs.radialHit = 0;
    } else if (o->parent && o->parent->typeId != kUSystem) {
        // One depth step behind the parent's group.
        for (size_t j = 0; j < groups.size() && j < groupParts.size(); ++j)
            if (groups[j].object == o->parent) {
                // Depth follows the chain of parents: a station at a planet of depth 0 gets -1, an
                // object docked to that station -2, and a child of a sun -2001.
                p.root->s.Z = groupParts[j].root->s.Z - 1;
                break;
            }
        // Reached with 0 when no group shows the parent. The object then still lies one step
        // behind the bodies.
        if (p.root->s.Z == 0) p.root->s.Z = -1;
    }
    p.activate->SetSize(bw, bh);
    // The size has just changed, so the button must be centred again.
    p.activate->MoveTo(float(p.root->s.width - bw) / 2, float(p.root->s.height - bh) / 2);
}

void GISystem::ShowGroups(const std::vector<sysmap::ScreenPoint>& points, float dt) {
    // Stops at the shortest of the three vectors, so a failed or unfinished build shows fewer
    // groups and never reads past an end.
    for (size_t i = 0; i < groupParts.size() && i < groups.size() && i < points.size(); ++i)
        ShowGroup(groupParts[i], groups[i], points[i], dt);
}

void GISystem::AttachEditor() {
    // Makes at most one editor for the mode, which then owns it.
    if (g_editorMaker && !editor) editor = g_editorMaker(this);
}

void GISystem::SetToggleLook(int index, bool on) {
    GUIComponent* button = index == 0 ? cometsButton : asteroidsButton;
    GUIComponent* caption = index == 0 ? cometsCaption : asteroidsCaption;
    GUIComponent* background = index == 0 ? cometsBackground : asteroidsBackground;
    // The pressed look follows the flag given by the caller. This method does not change showKind
    // itself, so the two must be set together, as Toggle does.
    if (GUIButton* b = AsButton(button)) b->SetState(on ? 1 : 0);
    const int captionEntry = on ? 21 : 80, backgroundEntry = on ? 91 : 90;
    // The caption is rewritten only when its colour changes; the background
    // always.
    if (captionColor[index] != captionEntry) {
        captionColor[index] = captionEntry;
        SetColourEntry(caption, captionEntry);
    }
    backgroundColor[index] = backgroundEntry;
    SetColourEntry(background, backgroundEntry);
}

void GISystem::Toggle(int type) {
    // Other types are refused, which also keeps the index into showKind valid.
    if (type != sysmap::kCometType && type != sysmap::kAsteroidType) return;
    // Tick reads the flag when it builds the rows of the other list, so the list changes on the
    // next Tick.
    showKind[type] = !showKind[type];
    SetToggleLook(type == sysmap::kCometType ? 0 : 1, showKind[type]);
}

void GISystem::SelectObject(ULocation* object) {
    // While the editor is moving something, the click may name the destination. If the editor
    // takes it, the old selection stays. A null object skips the editor and clears the selection.
    if (editor && object && editor->CompleteMove(object)) return;
    selected = object;
}

void GISystem::SelectAndHighlight(ULocation* object) {
    SelectObject(object);
    // Highlights selected and not the argument: when the editor has taken the click, the highlight
    // stays on the object that is still selected.
    Scene()->Highlight(selected);
}

void GISystem::FocusOn(ULocation* object) {
    if (object) Scene()->Focus(object, kTransition);
}

void GISystem::RefreshLocationControls() {
    const std::vector<ULocation*> bound = sysmap::BindGroups(Scene()->Locations(), showAllCounter);
    // Groups past the end of the bound list get null, so they cannot keep an object from an
    // earlier binding. With 3 bound locations, groups 3 and up are empty and ShowGroup hides them.
    for (size_t i = 0; i < groups.size(); ++i) groups[i].object = i < bound.size() ? bound[i] : nullptr;
}

void GISystem::OnActivated() {
    // Without a system there is nothing to show, so the mode closes before any fade or binding
    // starts.
    if (!Scene()->Exists()) {
        Close();
        return;
    }
    StartFadeIn();
    // The selection may date from a system visited earlier. It is only compared with the present
    // locations and not dereferenced, so an old pointer can be dropped here.
    if (selected) {
        bool inScene = false;
        for (ULocation* l : Scene()->Locations()) inScene |= l == selected;
        if (!inScene) selected = nullptr;
    }
    // Drops a view request left over from before, which would otherwise enter a scene on the first
    // Tick.
    enterRequested = false;
    RefreshLocationControls();
}

void GISystem::StartFadeOut() { syslists::FadePanels(this, false); }

void GISystem::StartFadeIn() { syslists::FadePanels(this, true); }

// Only records the target. The system the view is already in is ignored, and with no world view
// any system is accepted.
void GISystem::Jump(UEntity* system) {
    GVSpace* v = Space();
    if (system && (!v || system != v->uSystem)) jumpTarget = system;
}

void GISystem::OnDeactivated() {
    // An ordinary close has no target and starts no travel.
    if (!jumpTarget) return;
    UEntity* target = jumpTarget;
    // Cleared before the travel starts, so a second deactivation caused by it finds nothing
    // pending.
    jumpTarget = nullptr;
    if (travel)
        travel(target);
    else if (GVSpace* v = Space())
        v->CameraGoTo(target, false, nullptr);
}

// The order carries the data: bind the groups, project their points, settle visibility, mark the
// parents, then show. Showing earlier would use the visibility of the previous frame.
void GISystem::Tick(float dt) {
    if (enterRequested) {
        if (selected)
            if (GVSpace* v = Space()) v->SetSingleScene(selected);
        // Cleared even if nothing was selected, so the press does not take effect on a later
        // selection.
        enterRequested = false;
    }
    // Closing leads to OnDeactivated, which does the travelling. The rest of this Tick still runs.
    if (jumpTarget) Close();
    if (Game && !drag.moved) {
        // The distance is measured from the point of the right press. With a threshold of 4, an
        // offset of (3, 4) is 5 away and counts as a drag. The flag then stays set until the next
        // right press.
        const float dx = float(Game->MouseX) - drag.x, dy = float(Game->MouseY) - drag.y;
        if (std::sqrt(dx * dx + dy * dy) > float(drag.threshold)) drag.moved = true;
    }
    RefreshLocationControls();
    ownRows = sysmap::OwnRows(Scene()->Locations(), showAllCounter);
    otherRows = sysmap::OtherRows(otherOrder, Space() ? Space()->uSystem : nullptr, Scene()->Locations(), showKind,
                                  showAllCounter);
    // Groups without an object keep a default point, so the indices of groups and points still
    // match.
    std::vector<sysmap::ScreenPoint> points(groups.size());
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].object) points[i] = Scene()->Point(groups[i].object);
    const float scaleY = Device && Device->ScaleY > 0 ? Device->ScaleY : 1;
    // The distance 8 is in GUI units and the points are in device pixels, hence the factor: scale
    // 2 gives 16.
    sysmap::GroupVisibility(groups, points, Scene()->ZoomedFocus(), 8 * scaleY);
    sysmap::AddToParents(groups, selected);
    ShowGroups(points, dt);
    if (cursor) cursor->ClearImage();
    // The legacy GUI's locks keep the shortcut buttons empty and the
    // information window closed.
    const uint8_t* locks = GUILocks();
    // An empty list makes ShowShortcuts close the buttons, so the lock needs no other handling.
    if (locks[GUILOCK_SYSTEMLIST])
        shortcuts.clear();
    else
        shortcuts = sysmap::ShortcutSystems(Universe);
    ShowShortcuts();
    if (infoWindow) {
        if (selected && !locks[GUILOCK_INFOWINDOW])
            infoWindow->Open();
        else
            infoWindow->Close();
        // Only an artificial object known in full, or a hub gate, can be entered.
        const bool enterable = selected && ((selected->IsKindOf(kUArtificial) && selected->DetectionLevel == 4) ||
                                            selected->IsKindOf(kUQuarnGate));
        // The button follows the selection in each Tick, so it closes as soon as the selection is
        // cleared or cannot be entered.
        if (enterable)
            viewButton->Open();
        else
            viewButton->Close();
    }
    if (TheGame && TheGame->TopScreen) TheGame->TopScreen->Erase(200, 0, true);
    // Runs last, so the editor sees this frame's bindings and selection.
    if (EditorFlag() && editor) editor->Tick(dt);
}

bool GISystem::PointerOverGui(int x, int y) const {
    // A value of 0 or more replaces the test, 0 meaning not over the GUI. A negative value leaves
    // the real test in force.
    if (overGuiOverride >= 0) return overGuiOverride != 0;
    if (!Window || !Window->isOpen) return false;
    int gx = x, gy = y;
    if (Device && Device->ScaleX > 0 && Device->ScaleY > 0) {
        // Widgets are laid out in GUI units, so the device offset and scale are taken out first: x
        // 600 with offset 0 and scale 2 tests at 300.
        gx = int((float(x) - Device->OffsetX) / Device->ScaleX);
        gy = int((float(y) - Device->OffsetY) / Device->ScaleY);
    }
    // Closed parts and those that let messages through do not count, so the camera still reacts to
    // the mouse over them.
    for (GUIComponent* c = Window->first; c; c = c->nextInWindow)
        if (c->open && !c->s.MsgTransp && c->HitTest(gx, gy)) return true;
    return false;
}

// Gathers the mouse state into one value so that HandleMessage does not read the game's input
// globals. Without a game or a usable device scale, the defaults of Mouse stay.
bool GISystem::OnInput(uint32_t message, uint64_t wParam, int64_t lParam) {
    sysmap::Mouse m;
    if (Game) {
        m.x = Game->MouseX, m.y = Game->MouseY, m.prevX = Game->PrevMouseX, m.prevY = Game->PrevMouseY;
        m.left = Game->MouseButtons & 1, m.right = Game->MouseButtons & 2;
        m.ctrl = Game->KeyModifiers & KEYMOD_CTRL;
    }
    if (Device && Device->ScaleX > 0 && Device->ScaleY > 0) m.scaleX = Device->ScaleX, m.scaleY = Device->ScaleY;
    return HandleMessage(message, wParam, lParam, m);
}

bool GISystem::OnKey(uint32_t message, uint64_t wParam, int64_t lParam) {
    // Other key messages are reported as not taken.
    return message == kKeyDown && OnInput(message, wParam, lParam);
}

bool GISystem::OnGUIEvent(int, const char*, int) { return false; }

// Returns true when the message is used up and false when others may still handle it.
bool GISystem::HandleMessage(uint32_t message, uint64_t wParam, int64_t, const sysmap::Mouse& m) {
    if (message == kRightDown) {
        // The drag starts where the button went down.
        drag.x = float(m.x), drag.y = float(m.y);
        // Reset before the camera step is worked out, so the press itself is judged as not yet
        // dragged.
        drag.moved = false;
    }
    if (message == kMove || message == kRightDown || message == kWheel) {
        // The wheel's turn is the signed upper half of the low 32 bits. The casts keep its sign:
        // 0x0078 gives 120 and 0xFF88 gives -120.
        const int delta = int(int16_t(uint16_t(wParam >> 16)));
        const sysmap::CameraStep step =
            sysmap::SystemCamera(message, delta, m, drag.moved, PointerOverGui(m.x, m.y), Scene()->FreeMode());
        switch (step.kind) {
            case sysmap::CameraStep::None: return false;
            case sysmap::CameraStep::Taken: return true;
            case sysmap::CameraStep::Orbit: Scene()->Orbit(kTransition, step.pitch, step.yaw, step.zoom); return true;
            case sysmap::CameraStep::Roll: Scene()->Roll(kTransition, step.roll); return true;
            // Picking only follows the pointer, so the message is passed on and not used up.
            case sysmap::CameraStep::Pick: Scene()->Pick(m.x, m.y); return false;
        }
        return false;
    }
    if (message != kKeyDown) return false;
    // Keeps the low 18 bits, where the key code and the modifier flags are combined. A key pressed
    // with Ctrl therefore does not match the plain code.
    const int32_t code = int32_t(wParam & 0x3FFFF);
    const bool editorOn = EditorFlag();
    if (code == int32_t(kBackspace)) {
        // With the editor flag on, the key is used up without moving the camera.
        if (editorOn) return true;
        Scene()->FocusCentre(kTransition);
        return false;
    }
    // Tested before the editor branch, so it works whether or not the editor flag is set.
    if (code == 'T') {
        showAllCounter = sysmap::NextShowAll(showAllCounter);
        return true;
    }
    if (!editorOn) {
        if (code == int32_t(KEYMOD_CTRL | 'S')) return true;  // no saving outside the editor
        const bool editorSwitch = code == int32_t(KEYMOD_CTRL | KEYMOD_SHIFT | 0x73) || code == int32_t(KEYMOD_CTRL | 0x09);
        // These two chords reach the editor even while its flag is off. The second argument tells
        // it whether the flag is on.
        if (editorSwitch && editor) return editor->OnKey(code, false);
        return false;
    }
    if (!editor) return true;  // unknown keys are taken in editor mode
    return editor->OnKey(code, true);
}
