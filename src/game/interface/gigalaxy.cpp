/*
 * Runs the star map mode: it places one clickable icon over each visible system, turns the view
 * with the mouse and lets an editor move systems by key. Each tick binds the galaxy's markers to a
 * pool of icons cloned from a template. A click only records the selection, and a double click
 * also sets a flag that the next tick turns into travel. Messages pass from OnInput to
 * HandleMessage, which sends keys to EditorKey and the rest to the camera.
 */
#include "game/interface/gigalaxy.h"

#include <cstdio>

#include "astron/galaxy/agalaxy.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/interface/systemcontrols.h"
#include "game/neighbours.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "platform/window/messages.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// The roll step is 10 degrees in radians.
constexpr float kStep = 500, kRollStep = 0.17453294f;

}  // namespace

// The override wins over the world view's galaxy. Null is a normal result when the view is of
// another kind or has no galaxy, so callers test for it.
AGalaxy* GIGalaxy::Galaxy() const {
    if (galaxyOverride) return galaxyOverride;
    auto* v = dynamic_cast<GVSpace*>(gvSpace);
    return v && v->galaxy ? v->galaxy->RealGalaxy() : nullptr;
}

// Switches off and on directly, so no fade runs. The icons lose their markers and are bound again
// by the next Tick.
void GIGalaxy::Refresh() {
    if (!Active) return;
    DeactivateMode();
    ActivateMode();
}


// The icons outlive the deactivation but the markers may not, so no pointer to them is kept.
void GIGalaxy::OnDeactivated() {
    for (auto& i : systemIcons) i->marker = nullptr;
}

// The SystemIcon record belongs to systemIcons and the cloned components belong to the window.
// Until AddComponent the clone is still owned here, which is why only the first failure deletes
// it.
GIGalaxy::SystemIcon* GIGalaxy::MakeIcon(int index) {
    GUISpace* space = TheGame ? TheGame->GuiSpace : nullptr;
    GUIContainer* tpl = space ? space->FindContainer("systemicon") : nullptr;
    if (!Window || !tpl) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "SysIcon%d", index);
    GUIComponent* root = tpl->CloneAs(name);
    if (!root || root->KindId != KIND_CONTAINER) {
        delete root;
        return nullptr;
    }
    auto* c = static_cast<GUIContainer*>(root);
    auto icon = std::make_unique<SystemIcon>();
    icon->mode = this;
    icon->root = root;
    icon->activate = c->FindComponent("Activate");
    icon->icon = c->FindComponent("Icon");
    icon->name = c->FindComponent("NevKeret") ? c->FindComponent("Name") : nullptr;
    Window->AddComponent(root);  // the window owns it from here
    if (!icon->activate || !icon->icon || !icon->name || icon->activate->KindId != KIND_BUTTON) {
        LogPrint("interface mode \"Starmap\": the template \"systemicon\" lacks a part");
        return nullptr;
    }
    auto* b = static_cast<GUIButton*>(icon->activate);
    // The button keeps a raw pointer to the record. It stays valid when systemIcons grows, because
    // the vector moves the unique_ptr and not the record.
    b->UserData = icon.get();
    b->OnLeftPress = [](GUIButton* b) {
        // The marker is read at the time of the click, so binding the icon to another system needs
        // no new handler.
        auto* i = static_cast<SystemIcon*>(b->UserData);
        i->mode->ClickMarker(i->marker, false);
    };
    b->OnLeftDoubleClick = [](GUIButton* b) {
        auto* i = static_cast<SystemIcon*>(b->UserData);
        i->mode->ClickMarker(i->marker, true);
    };
    root->Close();
    systemIcons.push_back(std::move(icon));
    return systemIcons.back().get();
}

// The nth marker uses the nth icon, and the pool grows but does not shrink. With 5 icons and 3
// markers, icons 3 and 4 are unbound and closed at the end.
void GIGalaxy::BindIcons() {
    AGalaxy* g = Galaxy();
    size_t n = 0;
    // These convert screen points to window units. A marker at x 850 with offset 50 and scale 2
    // lies at 400, and an icon part at 10 inside its container puts the container at 390. The
    // fallback scale of 1 avoids a division by zero.
    const float sx = Device && Device->ScaleX > 0 ? Device->ScaleX : 1, sy = Device && Device->ScaleY > 0 ? Device->ScaleY : 1;
    const float ox = Device ? Device->OffsetX : 0, oy = Device ? Device->OffsetY : 0;
    for (AGlxSys* m = g ? g->First : nullptr; m; m = m->Next, ++n) {
        SystemIcon* icon = n < systemIcons.size() ? systemIcons[n].get() : nullptr;
        if (!icon && !iconsFailed) {
            icon = MakeIcon(int(n));
            iconsFailed = !icon;  // no window or template: tried once
        }
        if (!icon) return;
        icon->marker = m;
        // A hidden system keeps its index and its closed icon, so the systems after it do not
        // shift to other icons.
        if (!m->System || !m->System->VisibleOnStarmap || !m->Renderable) {
            icon->root->Close();
            continue;
        }
        char caption[128];
        std::snprintf(caption, sizeof caption, "%s system", m->System->GetName());
        sysctl::SetText(icon->name, caption);
        icon->name->Open();
        // The "Icon" part on the marker's projected point.
        icon->root->MoveTo((m->Screen[0] - ox) / sx - icon->icon->s.x, (m->Screen[1] - oy) / sy - icon->icon->s.y);
        icon->root->Open();
    }
    for (; n < systemIcons.size(); ++n) {
        systemIcons[n]->marker = nullptr;
        systemIcons[n]->root->Close();
    }
}

// Only records the choice. The travel waits for Tick, outside the button's own handler.
void GIGalaxy::ClickMarker(AGlxSys* marker, bool doubleClick) {
    if (AGalaxy* g = Galaxy()) g->Current = marker;
    if (doubleClick) systemChosen = true;
}

void GIGalaxy::Tick(float) {
    if (!systemChosen) {
        BindIcons();
        return;
    }
    // Cleared before the travel starts, so one double click gives one trip.
    systemChosen = false;
    AGalaxy* g = Galaxy();
    // Without a selected system the trip goes to the universe itself.
    UEntity* target = g && g->Current && g->Current->System ? static_cast<UEntity*>(g->Current->System) : Universe;
    if (travel)
        travel(target);
    else if (auto* v = dynamic_cast<GVSpace*>(gvSpace))
        v->CameraGoTo(target, true, nullptr);
}

bool GIGalaxy::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    sysmap::Mouse m;
    if (Game) {
        m.x = Game->MouseX, m.y = Game->MouseY, m.prevX = Game->PrevMouseX, m.prevY = Game->PrevMouseY;
        m.left = Game->MouseButtons & 1, m.right = Game->MouseButtons & 2;
    }
    // Without a usable device scale the defaults of Mouse stay in force.
    if (Device && Device->ScaleX > 0 && Device->ScaleY > 0) m.scaleX = Device->ScaleX, m.scaleY = Device->ScaleY;
    return HandleMessage(message, wParam, m);
}

bool GIGalaxy::OnKey(uint32_t message, uint64_t wParam, int64_t lParam) {
    return message == WM_KEYDOWN && OnInput(message, wParam, lParam);
}

bool GIGalaxy::HandleMessage(uint32_t message, uint64_t wParam, const sysmap::Mouse& m) {
    // The modifier bits stay in the code, so Ctrl with a key does not match the plain key.
    if (message == WM_KEYDOWN) return EditorKey(int32_t(wParam & 0x3FFFF));
    // The upper half of the low 32 bits is read as a signed number: 0xFF88 gives -120.
    const int delta = int(int16_t(uint16_t(wParam >> 16)));
    const sysmap::CameraStep step = sysmap::GalaxyCamera(message, delta, m);
    if (step.kind == sysmap::CameraStep::None) return false;
    // A step of another kind moves nothing but still counts as handled.
    if (step.kind == sysmap::CameraStep::Orbit)
        if (AGalaxy* g = Galaxy()) g->OrbitView(step.pitch, step.yaw, step.zoom);
    return true;
}

bool GIGalaxy::EditorKey(int32_t code) {
    if (code == int32_t(KEYMOD_CTRL | KEYMOD_SHIFT | 0x73)) {
        // Switches the editor and lets the key go on to other handlers.
        if (gvSpace) gvSpace->StarMapEditor = !gvSpace->StarMapEditor;
        return false;
    }
    AGalaxy* g = Galaxy();
    // Saving below also needs the editor on and a system selected, since this test comes first.
    if (!gvSpace || !gvSpace->StarMapEditor || !g || !g->Current || !g->Current->System) return false;
    USystem* s = g->Current->System;
    if (code == int32_t(KEYMOD_CTRL | 'S')) {
        if (Universe) Universe->SaveModifiedSystems();
        return true;
    }
    static constexpr struct {
        int32_t code;
        int axis;  // -1: roll
        float step;
    } kKeys[] = {{0x25, 0, -kStep},         {0x27, 0, kStep},          {0x26, 1, kStep},
                 {0x28, 1, -kStep},         {KEYMOD_CTRL | 0x26, 2, kStep}, {KEYMOD_CTRL | 0x28, 2, -kStep},
                 {KEYMOD_CTRL | 0x25, -1, -kRollStep}, {KEYMOD_CTRL | 0x27, -1, kRollStep}};
    // Code 0x25 alone takes 500 from Position[0], while with Ctrl it turns the roll back by one
    // step.
    for (const auto& k : kKeys) {
        if (k.code != code) continue;
        if (k.axis < 0) {
            s->Roll += k.step;
        } else {
            s->Position[k.axis] += k.step;
            // The marker has to follow the new position; a roll leaves the position as it was and
            // needs no update.
            g->Current->UpdatePosition();
        }
        // Marks the system as changed; writing it out is a separate step, done with Ctrl+S.
        s->modified = true;
        return true;
    }
    return false;
}
