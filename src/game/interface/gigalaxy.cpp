#include "game/interface/gigalaxy.h"

#include "astron/galaxy/agalaxy.h"
#include "basic/render/dspace.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "platform/window/messages.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

constexpr uint32_t kKeyDown = 0x100;
constexpr float kStep = 500, kRollStep = 0.17453294f;

}  // namespace

AGalaxy* GIGalaxy::Galaxy() const {
    if (galaxyOverride) return galaxyOverride;
    auto* v = dynamic_cast<GVSpace*>(gvSpace);
    return v && v->galaxy ? v->galaxy->RealGalaxy() : nullptr;
}

void GIGalaxy::Refresh() {
    if (!Active) return;
    DeactivateMode();
    ActivateMode();
}

void GIGalaxy::OnActivated() { LogNotBuiltYetOnce("the legacy galaxy map's system icons on the screen"); }

void GIGalaxy::ClickMarker(AGlxSys* marker, bool doubleClick) {
    if (AGalaxy* g = Galaxy()) g->Current = marker;
    if (doubleClick) systemChosen = true;
}

void GIGalaxy::Tick(float) {
    if (!systemChosen) return;
    systemChosen = false;
    AGalaxy* g = Galaxy();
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
    if (Device && Device->ScaleX > 0 && Device->ScaleY > 0) m.scaleX = Device->ScaleX, m.scaleY = Device->ScaleY;
    return HandleMessage(message, wParam, m);
}

bool GIGalaxy::OnKey(uint32_t message, uint64_t wParam, int64_t lParam) {
    return message == kKeyDown && OnInput(message, wParam, lParam);
}

bool GIGalaxy::HandleMessage(uint32_t message, uint64_t wParam, const sysmap::Mouse& m) {
    if (message == kKeyDown) return EditorKey(int32_t(wParam & 0x3FFFF));
    const int delta = int(int16_t(uint16_t(wParam >> 16)));
    const sysmap::CameraStep step = sysmap::GalaxyCamera(message, delta, m);
    if (step.kind == sysmap::CameraStep::None) return false;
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
    for (const auto& k : kKeys) {
        if (k.code != code) continue;
        if (k.axis < 0) {
            s->Roll += k.step;
        } else {
            s->Position[k.axis] += k.step;
            g->Current->UpdatePosition();
        }
        s->modified = true;
        return true;
    }
    return false;
}
