/*
 * Builds the two sliding object lists with their rows and the order caption, and slides the mode's
 * panels in and out. BuildSystemLists makes the scroll lists first, then hands the controls to the
 * mode and initialises them on those lists. Each list has a fixed set of rows made once; every
 * frame Tick deals the mode's ownRows or otherRows out to them by index, and each row then shows
 * or hides itself. Clicks and pointer entry travel back through the row to the mode or its scene.
 * A GUI lock can freeze which object each row holds.
 */
#include "game/interface/systemlists.h"

#include <cstdio>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/interface/gisystem.h"
#include "game/interface/systemcontrols.h"
#include "gui/guicontainer.h"
#include "gui/guilocks.h"
#include "gui/guiscrolllist.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/guieditbox.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"

namespace {

constexpr float kHoverSpeed = 5;

// Kind 0 accepts a part of whatever kind. With a kind given, a mismatch yields null, which is what
// makes the static_casts at the call sites valid.
GUIComponent* Part(GUIContainer* root, const char* name, int kind) {
    GUIComponent* c = sysctl::Part(root, name);
    return c && (kind == 0 || c->KindId == kind) ? c : nullptr;
}

void Show(GUIComponent* c, bool on) {
    if (!c) return;
    if (on)
        c->Open();
    else
        c->Close();
}

// Null for stations, fleets and other objects that are not celestial bodies, so the type filter
// and the highlight apply to bodies alone.
UCelestial* AsBody(ULocation* l) {
    return l && l->IsKindOf(kUCelestial) ? static_cast<UCelestial*>(l) : nullptr;
}

}  // namespace

namespace syslists {

GUIScrollList* MakeSlidingList(GISystem* mode, const char* name, float x, float y, int width, int height,
                               float hiddenOffsetX) {
    GUIWindow* window = mode ? mode->Window : nullptr;
    GUISpace* space = TheGame ? TheGame->GuiSpace : nullptr;
    // The name must find this list and nothing else.
    if (!window || !space || window->FindComponent(name)) return nullptr;
    GUIScrollList* list = CreateGUIScrollList(space, x, y, width, height, kHoverSpeed);
    GUISettings& s = list->s;
    // Key 0 is the resting place and key 1, at kSlideSeconds, the hidden one. The offsets passed
    // in equal the list's width: the own list at x 2 moves by -140, the other at x 882 by +140.
    s.keyFrameCount = 2;
    s.keyFrames[0] = KeyFrame();
    s.keyFrames[1] = KeyFrame();
    s.keyFrames[1].time = kSlideSeconds;
    s.keyFrames[1].offsetX = hiddenOffsetX;
    // Runs from the hidden key back to the resting one, so opening the list slides it in.
    s.ShowAnim = GUIAnim{kSlideSeconds, 0, ValueRamp::MODE_STOP};
    // Again with its name and the two key frames: builds the key track.
    if (!list->Init(name)) {
        // The window does not own the list yet, so a failed Init has to delete it here.
        delete list;
        return nullptr;
    }
    window->AddComponent(list);  // the window owns it from here
    list->Open();
    return list;
}

// Times are positions on the panel's key track: showing plays from seconds down to 0, hiding from
// 0 up to seconds. Hiding delays the close by the same time, or the panel would vanish before its
// slide could be seen. A panel without a key track is just opened, or closed after the delay.
void StartShowHide(GUIComponent* panel, bool show, float seconds) {
    if (!panel) return;
    if (show) {
        panel->Open();
        if (panel->keyRamp) panel->PlayAnim(seconds, 0, ValueRamp::MODE_STOP);
        return;
    }
    if (panel->keyRamp) panel->PlayAnim(0, seconds, ValueRamp::MODE_STOP);
    panel->CloseAfter(seconds);
}

// The duration matches the time of the lists' second key, so they travel the full way. Panels that
// are still null are skipped.
void FadePanels(GISystem* mode, bool show) {
    if (!mode) return;
    GUIComponent* panels[] = {mode->infoWindow,      mode->ownList,    mode->otherList,
                              mode->systemListPanel, mode->backButton, mode->enemyOrderPanel};
    for (GUIComponent* c : panels) StartShowHide(c, show, kSlideSeconds);
}

bool BuildSystemLists(GISystem* mode) {
    mode->ownList = MakeSlidingList(mode, "OwnList", 2, 85, 140, 439, -140);
    QASSERT_AT(mode->ownList, "false", "..\\_game\\gisystem", 2016);
    mode->otherList = MakeSlidingList(mode, "EnemyList", 882, 85, 140, 587, 140);
    QASSERT_AT(mode->otherList, "false", "..\\_game\\gisystem", 2032);

    auto* own = new GSOwnShortCutListCtrl;
    // Ownership passes to the mode before any Init runs, so a control whose Init fails is still
    // deleted with the mode.
    mode->Controls.push_back(own);  // the mode deletes its controls
    auto* other = new GSEnemyShortCutListCtrl;
    mode->Controls.push_back(other);
    auto* order = new GSEnemyOrderCtrl;
    mode->Controls.push_back(order);
    mode->ownShortcuts = own;
    mode->otherShortcuts = other;
    mode->orderCaption = order;
    // The first failure stops the chain. The caption's Init reads the mode's enemyOrderPanel,
    // which must therefore be looked up before this function is called.
    return own->InitOn(mode, mode->ownList, "strategy_locicon_left", GUILOCK_OWNLIST) &&
           other->InitOn(mode, mode->otherList, "strategy_locicon", GUILOCK_OTHERLIST) && order->Init(mode);
}

}  // namespace syslists

// ---- rows ---------------------------------------------------------------------

bool GSLocationIcon::InitIn(GSShortCutListCtrl* owner, const char* templateName, int at) {
    list = owner;
    index = at;
    GUISpace* space = TheGame ? TheGame->GuiSpace : nullptr;
    GUIContainer* tpl = space ? space->FindContainer(templateName) : nullptr;
    if (!tpl || !owner->scrollList) {
        LogPrint("interface mode \"System\": no container template \"%s\"", templateName);
        return false;
    }
    char rowName[32];
    // The index makes each copy's name distinct, for example "strategy_locicon3" for the fourth
    // row.
    std::snprintf(rowName, sizeof rowName, "%s%d", templateName, at);
    GUIComponent* made = tpl->CloneAs(rowName);
    if (!made || made->KindId != KIND_CONTAINER) {
        delete made;
        return false;
    }
    root = static_cast<GUIContainer*>(made);
    owner->scrollList->AddChild(root);  // the list owns it from here
    activate = static_cast<GUIButton*>(Part(root, "Activate", KIND_BUTTON));
    name = static_cast<GUIEditBox*>(Part(root, "Name", KIND_EDITBOX));
    info = Part(root, "Info", 0);
    icon = static_cast<GUIIcon*>(Part(root, "Icon", KIND_ICON));
    quarnIcon = Part(root, "QuarnIcon", 0);
    mesh = Part(root, "Mesh", 0);
    // The mesh is left out of this test on purpose: a template may lack it, and later uses check
    // it for null.
    if (!activate || !name || !info || !icon || !quarnIcon) {
        LogPrint("interface mode \"System\": the template \"%s\" lacks a part", templateName);
        return false;
    }
    const int h = root->s.height;
    root->SetSize(syslists::kRowWidth, h);
    // Only the widths are made uniform; each part keeps the height its template gave it.
    for (GUIComponent* c : {static_cast<GUIComponent*>(activate), static_cast<GUIComponent*>(name), info})
        c->SetSize(syslists::kRowWidth, c->s.height);
    if (mesh) {
        // Re-added so that the container keeps its children in depth order.
        root->RemoveChild(mesh);
        mesh->s.Z = syslists::kMeshDepth;
        root->AddChild(mesh);
    }
    root->MoveTo(0, syslists::kRowHeight * float(at));
    // The button keeps a raw pointer to this row. Rows are allocated one by one and held by
    // unique_ptr, so growing the vector does not move them.
    activate->UserData = this;
    activate->OnLeftPress = [](GUIButton* b) {
        static_cast<const GSLocationIcon*>(b->UserData)->Click(false);
    };
    activate->OnLeftDoubleClick = [](GUIButton* b) {
        static_cast<const GSLocationIcon*>(b->UserData)->Click(true);
    };
    activate->OnPick = [](GUIComponent* c) {
        static_cast<const GSLocationIcon*>(c->UserData)->PointerEnter();
    };
    root->Close();
    return true;
}

void GSLocationIcon::Tick(float) {
    GISystem* mode = list ? list->mode : nullptr;
    UCelestial* body = AsBody(object);
    // Types 0 to 5 obey the mode's toggles: type 4, for instance, stays hidden while showKind[4]
    // is false. A type outside that range, or an object that is no body, depends on IsShown alone.
    shown = mode && object && sysmap::IsShown(object, mode->showAllCounter) &&
            (!body || body->Type < 0 || body->Type >= 6 || mode->showKind[body->Type]);
    if (!shown) {
        root->Close();
        return;
    }
    root->Open();
    icon->Open();
    name->SetText(object->DisplayText());
    DTexture* picture = list->iconFor ? list->iconFor(object->KindIndex()) : nullptr;
    icon->SetPicture(0, picture);
    const UColor c = object->MapColor();
    icon->SetKeyMulColor(Colour{c.r, c.g, c.b, c.a}, 0);
    const bool selected = object == mode->selected;
    name->SetTextColor(GUIColourAt(selected ? syslists::kSelectedColour : syslists::kRowColour));
    // Compared first so that the icon is invalidated only when the selection state really changes,
    // not on every frame.
    if (icon->Highlight != uint8_t(selected)) {
        icon->Highlight = selected;
        icon->Invalidate();
    }
    // Marks a station whose parent is a quarn gate; an object without a parent never gets the
    // mark.
    Show(quarnIcon, object->IsKindOf(kUStation) && object->parent && object->parent->IsKindOf(kUQuarnGate));
    Show(info, false);
}

void GSLocationIcon::OnModeClosed() {
    for (GUIComponent* c : {mesh, static_cast<GUIComponent*>(name), info})
        if (c) c->ReleaseResources();
}

// Null for an empty row, so callers must be ready for it.
const char* GSLocationIcon::GetName() const { return object ? object->Name.c_str() : nullptr; }

void GSLocationIcon::GetAnchor(float* x, float* y) const {
    *x = *y = 0;
    if (!name) return;
    // The anchor is half the name box's height below its screen position. Subtracting PY(0) leaves
    // the height alone in screen units, without any constant offset PY may add. Without a name box
    // the result stays (0, 0).
    name->GetScreenPos(x, y);
    *y += (name->PY(float(name->s.height)) - name->PY(0)) / 2;
}

// The split differs from the moon rows: here a single click selects and highlights, and a double
// click flies the camera without selecting by itself.
void GSLocationIcon::Click(bool doubleClick) const {
    GISystem* mode = list ? list->mode : nullptr;
    if (!mode || !object) return;
    if (doubleClick)
        mode->FocusOn(object);
    else
        mode->SelectAndHighlight(object);
}

void GSLocationIcon::PointerEnter() const {
    GISystem* mode = list ? list->mode : nullptr;
    if (mode && AsBody(object)) mode->Scene()->Highlight(object);
}

// ---- lists --------------------------------------------------------------------

bool GSShortCutListCtrl::InitOn(GISystem* owner, GUIScrollList* on, const char* rowTemplate, int lockIndex) {
    // Mode and scroll list are set before the loop because each row's InitIn adds itself to the
    // scroll list through this control.
    mode = owner;
    scrollList = on;
    lock = lockIndex;
    rows.clear();
    for (int i = 0; i < syslists::kRows; ++i) {
        rows.push_back(std::make_unique<GSLocationIcon>());
        if (!rows.back()->InitIn(this, rowTemplate, i)) return false;
    }
    return true;
}

void GSShortCutListCtrl::Tick(float dt) {
    // While the lock is set the rows keep their objects, so entries do not change places; their
    // texts and colours still refresh below. A lock index outside the table counts as unlocked.
    if (lock < 0 || lock >= kGUILockCount || !GUILocks()[lock]) {
        const std::vector<ULocation*>& objects = Objects();
        // With three objects rows 0 to 2 are filled and the rest get null, which hides them.
        // Objects beyond the number of rows are not listed.
        for (size_t i = 0; i < rows.size(); ++i) rows[i]->object = i < objects.size() ? objects[i] : nullptr;
    }
    // Rows open and close in their Tick, so this has to come before the content size is measured.
    for (auto& r : rows) r->Tick(dt);
    // The list scrolls over exactly its visible rows.
    if (scrollList) scrollList->UpdateContentSize(true);
}

void GSShortCutListCtrl::OnModeDeactivated() {
    for (auto& r : rows) r->OnModeClosed();
}

// Returns the mode's own vector by reference, so a refill by the mode shows at the next unlocked
// Tick.
const std::vector<ULocation*>& GSOwnShortCutListCtrl::Objects() const { return mode->ownRows; }

const std::vector<ULocation*>& GSEnemyShortCutListCtrl::Objects() const { return mode->otherRows; }

// ---- order caption ----------------------------------------------------------------

bool GSEnemyOrderCtrl::Init(GISystem* owner) {
    mode = owner;
    GUIComponent* panel = owner ? owner->enemyOrderPanel : nullptr;
    caption = panel && panel->KindId == KIND_CONTAINER
                  ? static_cast<GUIEditBox*>(Part(static_cast<GUIContainer*>(panel), "caption", KIND_EDITBOX))
                  : nullptr;
    if (!caption) {
        LogPrint("interface mode \"System\": the window has no part \"caption\"");
        return false;
    }
    // Writes the caption at once, so it is right before the first frame.
    Tick(0);
    return true;
}

// Rewritten every frame from otherOrder, so whoever changes the order need not notify this
// control.
void GSEnemyOrderCtrl::Tick(float) { caption->SetText(sysmap::OrderCaption(mode->otherOrder)); }
