/*
 * Edits a star system in place from the keyboard and writes it back to its file. OnKey sends a key
 * first to the keys common to both modes, then to the sky items or to the selected object and its
 * body; the edits change the universe's data, mark it modified and refresh the view's parts. The
 * host supplies the selection, system, view and sky afresh for each action, and most of these may
 * be null. BgItem and Moving are kept between keys, so code that deletes what they point at must
 * clear them first. Background edits reach the star field later, through Tick.
 */
#include "screens/starmap/editor/systemeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "astron/acelestial.h"
#include "astron/acosmic.h"
#include "astron/asystem.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "basic/render/texformats.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "gui/text/dscreen.h"
#include "platform/box.h"
#include "platform/random.h"
#include "screens/frame/gsbase.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/usysgen.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

constexpr float kDeg1 = 0.017453292f;
constexpr float kDeg2 = 0.034906585f;
constexpr float kTexelAngle = 0.0015339808f;  // pi / 2048 per texel
// BuildItem spends ten grid vertices on each stretch of this angle.
constexpr float kSegmentAngle = 1.9634955f;   // 5 pi / 8
// Modifier bits for Shift and Ctrl, placed above the 16-bit key code so that one integer holds the
// whole combination: Ctrl+S is 0x20000 | 0x53 = 0x20053.
constexpr int32_t S = 0x10000, C = 0x20000;

enum : int32_t {
    kTab = 0x09, kPageUp = 0x21, kPageDown = 0x22, kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26,
    kRight = 0x27, kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kNum0 = 0x60, kMultiply = 0x6A, kAdd = 0x6B,
    kSubtract = 0x6D, kDivide = 0x6F, kF1 = 0x70
};

bool IsSun(UCelestial* b) { return b && b->Type == kSun; }
bool IsPlanet(UCelestial* b) { return b && (b->Type == kPlanet || b->Type == kMoon); }
bool HasRing(UCelestial* b) { return IsPlanet(b) && b->Ring[0]; }

// The shown counterpart of a body, or null when it has none. PlanetPart and RingPart pass that
// null along, so callers test only the final result and an edit still changes the data when
// nothing is on view.
ACelestial* MarkerBody(UCelestial* body) {
    ALocation* a = ASystem::MarkerOf(body);
    return a && a->IsCelestial() ? static_cast<ACelestial*>(a) : nullptr;
}
APlanet* PlanetPart(UCelestial* body) {
    ACelestial* a = MarkerBody(body);
    return a ? a->Planet : nullptr;
}
APlanetRing* RingPart(UCelestial* body) {
    APlanet* p = PlanetPart(body);
    return p ? p->Ring : nullptr;
}

void Bump(float& v, float d, float lo, float hi) { v = std::clamp(v + d, lo, hi); }

// The view's marker for a new location; true when it has one or there is
// no view to show it in.
bool AddToView(ULocation* l) {
    USystemView* v = CurrentSystemView();
    return !v || v->Location_Add(l);
}

}  // namespace

// ---------------------------------------------------------------- host defaults

UCelestial* SystemEditorHost::EditorBody() {
    ULocation* l = EditorSelection();
    return l && l->typeId == kUCelestial ? static_cast<UCelestial*>(l) : nullptr;
}

USystem* SystemEditorHost::EditorSystem() {
    GVSpace* v = WorldView();
    // The system is looked for in the world view, then in the current system view, then among the
    // ancestors of the selection. The type is tested again at the end because the first two
    // sources hand over a plain UEntity, and the cast is valid only for a system.
    UEntity* s = v ? v->uSystem : nullptr;
    if (!s)
        if (USystemView* sv = CurrentSystemView()) s = sv->Object;
    if (!s || s->typeId != kUSystem) {
        ULocation* l = EditorSelection();
        s = l ? l->FindAncestorByType(kUSystem) : nullptr;
    }
    return s && s->typeId == kUSystem ? static_cast<USystem*>(s) : nullptr;
}

ASystem* SystemEditorHost::EditorView() {
    GVSpace* v = WorldView();
    return v && v->aSystem ? v->aSystem->Real() : nullptr;
}

CCosmic* SystemEditorHost::EditorSky() {
    ASystem* s = EditorView();
    return s && s->aBackground ? s->aBackground->Cosmic : nullptr;
}

void SystemEditorHost::EditorFlash(const char* text) {
    LogPrint("system editor: %s", text);
    GSBase::ShowFlashMessage(text);
}

bool SystemEditorHost::EditorConfirmReload() {
    return ShowBox("Quarn", "Discard all changes and reload solar system?", BoxButtons::OkCancel, BoxIcon::Question,
                   1) == BoxAnswer::Ok;
}

void SystemEditorHost::EditorShowLoading() {
    if (TheGame) TheGame->ShowWaitScreen(false);
}

// ---------------------------------------------------------------- helpers

std::string UniqueChildName(UEntity* parent, const std::string& base) {
    // Names are compared without regard to case, so "Nav_X" also blocks "nav_X". Without a parent
    // or children no name is taken and the base comes back unchanged.
    auto taken = [&](const std::string& n) {
        if (!parent || !parent->children) return false;
        for (UEntity* c = parent->children->first; c; c = c->next)
            if (strcasecmp(c->Name.c_str(), n.c_str()) == 0) return true;
        return false;
    };
    if (!taken(base)) return base;
    // Numbering starts at 2 because the plain base counts as the first: with "nav_X" and "nav_X_2"
    // present the result is "nav_X_3".
    for (int i = 2;; ++i) {
        std::string n = base + "_" + std::to_string(i);
        if (!taken(n)) return n;
    }
}

std::string SystemEditor::WritePath(const char* name) {
    // An absolute name is used as it stands. Any other is placed under the mod's folder if there
    // is one, else the main disk's folder, else the current folder, so edits made with a mod
    // active go into the mod.
    if (name[0] == '/') return name;
    std::string folder;
    if (VDisk) {
        if (CVDisk* mod = VDisk->ModDisk()) folder = mod->GetFolder();
        if (folder.empty()) folder = VDisk->GetFolder();
    }
    if (folder.empty()) folder = CVDisk::GetCurrentFolder();
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Joined, never entered: the process's folder stays where it is.
    return (std::filesystem::path(folder) / relative).string();
}

// ---------------------------------------------------------------- keys

bool SystemEditor::OnKey(int32_t code, bool editor) {
    // The editor switch and the mode switch come before the test of the editor flag; below it, the
    // switch could not turn the editor on.
    if (code == (C | S | (kF1 + 3))) {
        ToggleEditor();
        return true;
    }
    if (code == (C | kTab)) {
        BgMode = !BgMode;
        return true;
    }
    if (!editor) return false;
    bool handled = true;
    // CommonKey's result says whether the key was its own, while handled says what to report to
    // the caller. A key it claims but cannot use therefore ends here as false and is not offered
    // to the mode's own keys.
    if (CommonKey(code, &handled)) return handled;
    return BgMode ? BackgroundKey(code) : ObjectKey(code);
}

// Keys that act the same in both modes. True when the key was one of them.
bool SystemEditor::CommonKey(int32_t code, bool* handled) {
    // For example, Home without a ringed body returns true with *handled false: the search stops,
    // and OnKey reports the key as unused.
    USystem* sys = host_->EditorSystem();
    UCelestial* body = host_->EditorBody();
    *handled = true;
    // Background colour, level and star count (the star field is rebuilt
    // half a second after the last press).
    const int f = (code & 0xFFFF) - kF1;
    // Only Ctrl is masked out, so a combination with Shift lies far above the range and fails the
    // test. F1 to F4 change Background[0] to [3] within 0.25 to 1.25, F5 to F8 change [4] to [7]
    // within 0 to 1, and F9 changes the star count by 200, not below 0. Ctrl reverses the
    // direction.
    if ((code & ~C) >= kF1 && (code & ~C) <= kF1 + 8) {
        const float d = (code & C) ? -0.05f : 0.05f;
        if (f < 4) BgValue(f, d, 0.25f, 1.25f);
        else if (f < 8) BgValue(f, d, 0, 1);
        else if (sys) sys->NumStars = std::max(0, sys->NumStars + ((code & C) ? -200 : 200));
        if (sys) sys->modified = true;
        // Each press starts the wait again, so a run of presses costs one rebuild in Tick rather
        // than one per key.
        BgRebuildDelay = 0.5f;
        return true;
    }
    switch (code) {
        case C | (kNum0 + 5): EditSpecular = !EditSpecular; return true;
        case C | (kNum0 + 6): EditRingColor = !EditRingColor; return true;
        case C | 'C': StoreCamera(); return true;
        case C | 'S': Save(); return true;
        case C | 'L': Reload(); return true;
        case kHome:
        case kEnd:
        case C | kHome:
        case C | kEnd:
        case S | kHome:
        case S | kEnd: {
            if (!HasRing(body)) {
                *handled = false;
                return true;
            }
            const int k = code & 0xFFFF;
            const bool up = k == kHome;
            if (code & S) {
                Bump(body->RingColor[3], up ? 0.05f : -0.05f, 0, 1);
                if (APlanetRing* r = RingPart(body)) r->UpdateColor();
            } else {
                float& radius = (code & C) ? body->RingInner : body->RingOuter;
                // Growing multiplies and shrinking divides by the same factor, so one press each
                // way returns to the old radius apart from rounding and fitting. The radii are
                // fitted before the shown ring reads them.
                radius = up ? radius * 1.05f : radius / 1.05f;
                FitRingRadii(body);
                if (APlanetRing* r = RingPart(body)) r->UpdateRadii();
            }
            body->modified = true;
            return true;
        }
        case 'R': {
            if (!IsPlanet(body)) {
                *handled = false;
                return true;
            }
            FitRingRadii(body);
            const std::string next = NextRingTexture(body->Ring);
            std::snprintf(body->Ring, sizeof body->Ring, "%s", next.c_str());
            // A ring texture on a body that had no ring size needs radii. With a body radius of
            // 1000 the inner edge becomes 1200 and the outer edge 1800. Existing radii are kept
            // when only the texture changes.
            if (body->Ring[0] && body->RingOuter <= 0) {
                body->RingInner = body->Radius * 1.2f;
                body->RingOuter = body->RingInner * 1.5f;
                FitRingRadii(body);
            }
            if (APlanet* p = PlanetPart(body)) p->UpdateRing();
            body->modified = true;
            return true;
        }
        case kMultiply:
        case kDivide:
            if (!IsSun(body)) {
                *handled = false;
                return true;
            }
            Bump(body->Color, code == kMultiply ? 0.05f : -0.05f, 0.25f, 1.25f);
            body->modified = true;
            return true;
        default: break;
    }
    // Ctrl+Shift+digit twice: a system-generator entry on the body.
    if ((code & (C | S)) == (C | S) && (code & 0xFFFF) >= '0' && (code & 0xFFFF) <= '9') {
        GeneratorDigit((code & 0xFFFF) - '0');
        return true;
    }
    return false;
}

void SystemEditor::BgValue(int index, float delta, float lo, float hi) {
    if (USystem* sys = host_->EditorSystem()) Bump(sys->Background[index], delta, lo, hi);
}

bool SystemEditor::ObjectKey(int32_t code) {
    ULocation* sel = host_->EditorSelection();
    UCelestial* body = host_->EditorBody();
    // The selected object's orbit.
    auto orbit = [&](auto change) {
        if (!sel) return true;
        change(sel->Orbit);
        OrbitChanged(sel);
        return true;
    };
    switch (code) {
        case kPageUp:
        case kPageDown:
            return orbit([&](OrbitElements& o) {
                o.SemiMajorAxis = code == kPageUp ? o.SemiMajorAxis * 1.05f : o.SemiMajorAxis / 1.05f;
                // The stored pericentre distance and period belong to the old semi-major axis, so
                // both are cleared before the tree is prepared again.
                o.Pericentre = 0;
                o.Period = 0;
            });
        case kLeft: return orbit([](OrbitElements& o) { o.MeanAnomaly -= kDeg1; });
        case kRight: return orbit([](OrbitElements& o) { o.MeanAnomaly += kDeg1; });
        case kUp: return orbit([](OrbitElements& o) { o.Inclination += kDeg1; });
        case kDown: return orbit([](OrbitElements& o) { o.Inclination -= kDeg1; });
        case S | kPageUp: return orbit([](OrbitElements& o) { o.AscendingNode += kDeg1; });
        case S | kPageDown: return orbit([](OrbitElements& o) { o.AscendingNode -= kDeg1; });
        case S | kUp: return orbit([](OrbitElements& o) { o.ArgOfPericentre += kDeg1; });
        case S | kDown: return orbit([](OrbitElements& o) { o.ArgOfPericentre -= kDeg1; });
        case C | kPageUp:
        case C | kPageDown:
            return orbit([&](OrbitElements& o) {
                // The limit of 0.95 keeps the orbit a closed ellipse, which needs an eccentricity
                // below 1. Only the pericentre is cleared here, since the period of an orbit
                // depends on its axis and not on its eccentricity.
                Bump(o.Eccentricity, code == (C | kPageUp) ? 0.05f : -0.05f, 0, 0.95f);
                o.Pericentre = 0;
            });
        case C | S | kDelete: DeleteSelected(); return true;
        case C | 'P': return PickUp();
        case C | S | 'G':
        case C | S | 'I':
        case C | S | 'N':
        case C | S | 'T':
            if (!sel) return false;
            // The low byte drops the modifier bits and leaves the letter that NewObject switches
            // on: 0x30047 becomes 'G'.
            NewObject(static_cast<char>(code & 0xFF));
            return true;
        case C | S | 'U': NewBody('U', body != nullptr); return true;
        default: break;
    }
    bool handled = true;
    // BodyKey answers in the same two-part way as CommonKey: its return value claims the key, and
    // handled is what the caller gets to see.
    if (BodyKey(code, &handled)) return handled;
    return true;  // an unknown key is taken and ignored in editor mode
}

// Keys on the edited body. True when the key was one of them.
bool SystemEditor::BodyKey(int32_t code, bool* handled) {
    UCelestial* body = host_->EditorBody();
    ULocation* sel = host_->EditorSelection();
    *handled = true;
    const int k = code & 0xFFFF;
    // Like orbit in ObjectKey, but for the body's spin. The scales are left alone because turning
    // a body does not change its size.
    auto rotation = [&](auto change) {
        if (body) {
            change(*body);
            BodyChanged(body, false);
        }
        return true;
    };
    switch (code) {
        case C | kLeft: return rotation([](UCelestial& b) { b.RotationOffset -= kDeg1; });
        case C | kRight: return rotation([](UCelestial& b) { b.RotationOffset += kDeg1; });
        case C | kUp: return rotation([](UCelestial& b) { b.Obliquity += kDeg1; });
        case C | kDown: return rotation([](UCelestial& b) { b.Obliquity -= kDeg1; });
        case C | S | kLeft:
        case C | S | kRight:
            return rotation([&](UCelestial& b) {
                b.RotationPeriod = code == (C | S | kLeft) ? b.RotationPeriod * 1.05f : b.RotationPeriod / 1.05f;
                // The period is now set by hand, so it is no longer marked as following the orbit.
                b.RotationFromOrbit = false;
                if (Universe) Universe->SetSavedTimeSpeed(1);
            });
        case C | S | kUp: return rotation([](UCelestial& b) { b.LongOfRotationAxis += kDeg1; });
        case C | S | kDown: return rotation([](UCelestial& b) { b.LongOfRotationAxis -= kDeg1; });
        case kAdd:
        case kSubtract: {
            if (!body) {
                *handled = false;
                return true;
            }
            // 0.952381 is 1 / 1.05, so plus followed by minus restores the radius, apart from
            // rounding and the sun's limit.
            const float f = code == kAdd ? 1.05f : 0.952381f;
            body->Radius *= f;
            if (IsSun(body)) {
                // A sun stops growing at this radius: 4,900,000 * 1.05 would be 5,145,000 and is
                // cut to 5,000,000. Size is then cleared before the derived values are computed,
                // as it belonged to the old radius.
                body->Radius = std::min(body->Radius, 5000000.0f);
                body->Size = 0;
                body->ComputeDerivedValues();
            } else if (HasRing(body)) {
                // The ring takes the same factor as the planet and so keeps its proportions:
                // radius 1000 with an inner edge of 1200 becomes 1050 with 1260, a ratio of 1.2
                // both times.
                body->RingInner *= f;
                body->RingOuter *= f;
                if (APlanetRing* r = RingPart(body)) r->UpdateRadii();
            }
            BodyChanged(body, true);
            return true;
        }
        case C | kAdd:
        case C | kSubtract:
            if (!body) {
                *handled = false;
                return true;
            }
            body->Mass = code == (C | kAdd) ? body->Mass * 1.05f : body->Mass / 1.05f;
            if (Universe) Universe->SetSavedTimeSpeed(1);
            BodyChanged(body, true);
            return true;
        default: break;
    }
    // Surface (or specular) and atmosphere (or ring) colours.
    if ((k >= kNum0 + 1 && k <= kNum0 + 3) || (k >= kNum0 + 7 && k <= kNum0 + 9)) {
        // With Shift held the key is not claimed; ObjectKey then takes and ignores it.
        if ((code & ~(C | 0xFFFF)) != 0) return false;
        if (!IsPlanet(body)) return true;
        const float d = (code & C) ? -0.05f : 0.05f;
        if (k <= kNum0 + 3) {
            float* c = EditSpecular ? body->SurfSpecular : body->SurfColor;
            Bump(c[k - kNum0 - 1], d, 0, 1);
        } else if (EditRingColor && body->Ring[0]) {
            Bump(body->RingColor[k - kNum0 - 7], d, 0, 1);
            if (APlanetRing* r = RingPart(body)) r->UpdateColor();
        } else {
            Bump(body->AtmosColor[k - kNum0 - 7], d, 0, 1);
        }
        body->modified = true;
        return true;
    }
    // The whole code is compared, so this is the key without modifiers; with Ctrl, numpad 6 is the
    // ring colour toggle in CommonKey. The keys step through planet textures, 4 passing true and 6
    // false for the direction, and an empty answer leaves the mesh name as it was. When no planet
    // is edited but a gate is selected, either key moves the gate to the next hub.
    if (code == kNum0 + 4 || code == kNum0 + 6) {
        if (IsPlanet(body)) {
            const std::string next = NextPlanetTexture(body->Class, body->Mesh, code == kNum0 + 4);
            if (!next.empty()) std::snprintf(body->Mesh, sizeof body->Mesh, "%s", next.c_str());
            if (APlanet* p = PlanetPart(body)) p->UpdateMesh();
            body->modified = true;
        } else if (sel && sel->typeId == kUQuarnGate) {
            GateNextHub(sel);
        }
        return true;
    }
    // Classes A to F: the planet set up again, or a new body around it.
    if (k >= 'A' && k <= 'F' && (code & S)) {
        // Ctrl+Shift+letter makes a new body around the edited one, while Shift+letter sets up the
        // edited planet itself again. The second form changes both mesh and ring, so both shown
        // parts are refreshed.
        if (code & C) {
            if (!body) *handled = false;
            else NewBody(static_cast<char>(k), true);
            return true;
        }
        if (!IsPlanet(body)) {
            *handled = false;
            return true;
        }
        if (!SetupBody(body, static_cast<char>(k), &body->Generator)) {
            host_->EditorFlash("The body cannot be set up again");
        } else {
            if (APlanet* p = PlanetPart(body)) {
                p->UpdateMesh();
                p->UpdateRing();
            }
            body->modified = true;
        }
        return true;
    }
    return false;
}

void SystemEditor::OrbitChanged(ULocation* l) {
    // The whole tree below the object is prepared, not just the object, because its children are
    // placed relative to it. The caller must pass a location that is not null.
    l->PrepareTree();
    l->modified = true;
}

void SystemEditor::BodyChanged(UCelestial* body, bool scales) {
    // Callers pass scales as true after a change of radius or mass and false after a change of
    // rotation. The body is updated before the view computes its scales, so that they come from
    // the new values.
    body->modified = true;
    body->Update();
    if (ASystem* v = host_->EditorView(); v && scales) v->ComputeBodyScales();
}

// ---------------------------------------------------------------- background items

bool SystemEditor::BackgroundKey(int32_t code) {
    switch (code) {
        // The arguments are steps of yaw, pitch, roll, width, height and texture. Angles move by
        // two degrees a press and sizes by 0.05 of the texture's natural size.
        case kPageUp: return ChangeItem(0, 0, kDeg2, 0, 0, 0);
        case kPageDown: return ChangeItem(0, 0, -kDeg2, 0, 0, 0);
        case kLeft: return ChangeItem(-kDeg2, 0, 0, 0, 0, 0);
        case kRight: return ChangeItem(kDeg2, 0, 0, 0, 0, 0);
        case kUp: return ChangeItem(0, kDeg2, 0, 0, 0, 0);
        case kDown: return ChangeItem(0, -kDeg2, 0, 0, 0, 0);
        case S | kPageUp:
        case S | kUp:
        case C | kUp: return ChangeItem(0, 0, 0, 0, 0.05f, 0);
        case S | kPageDown:
        case S | kDown:
        case C | kDown: return ChangeItem(0, 0, 0, 0, -0.05f, 0);
        case C | kLeft: return ChangeItem(0, 0, 0, -0.05f, 0, 0);
        case C | kRight: return ChangeItem(0, 0, 0, 0.05f, 0, 0);
        case kNum0 + 4: return ChangeItem(0, 0, 0, 0, 0, -1);
        case kNum0 + 6: return ChangeItem(0, 0, 0, 0, 0, 1);
        case C | kInsert: NewItem(); return true;
        case C | kDelete:
            delete BgItem;  // leaves the list and marks the sky stale
            // Cleared at once, so that no later key reaches the deleted item. Deleting a null
            // BgItem does nothing, so the key needs no selection.
            BgItem = nullptr;
            return true;
        case kAdd:
        case kSubtract:
        case C | kAdd:
        case C | kSubtract: return false;
        default: break;
    }
    const int k = code & 0xFFFF;
    if ((code & ~C) == k && k >= kNum0 + 1 && k <= kNum0 + 3) {
        ItemColor(k - kNum0 - 1, (code & C) ? -0.05f : 0.05f);
        return true;
    }
    if (code >= '1' && code <= '9') {
        SelectItem(code - '0');
        return true;
    }
    const int shifted = code & ~(C | S);
    // The keys that make, set up or pick up objects are reported as unused in background mode, as
    // are the plus and minus keys above. Other unknown keys are taken and ignored.
    if ((code & S) && shifted >= 'A' && shifted <= 'F') return false;
    if (code == (C | S | 'G') || code == (C | S | 'I') || code == (C | S | 'N') || code == (C | S | 'T') ||
        code == (C | S | 'U') || code == (C | 'P'))
        return false;
    return true;
}

void SystemEditor::SelectItem(int digit) {
    // The digit counts list positions, passing over items without a texture and the star patches.
    // In a list of star patch, A, untextured item, B, digit 2 picks B. A digit beyond the last
    // item leaves nothing selected.
    BgItem = nullptr;
    CCosmic* sky = host_->EditorSky();
    int count = 0;
    for (CCosmicItem* it = sky ? sky->First : nullptr; it; it = it->Next) {
        if (!it->Texture || it->TextureName.find("starsbg") != std::string::npos) continue;
        if (++count == digit) {
            BgItem = it;
            return;
        }
    }
}

namespace {

// What an item is made of, and how it is laid out on the sky.
struct ItemShape {
    // Angles are in radians. The scales are relative to the texture's natural size on the sky, so
    // an item given a larger texture at the same scale grows with it.
    float yaw = 0, pitch = 0, roll = 0, wScale = 1, hScale = 1;
    float color[4] = {1, 1, 1, 1};
    DTexture* texture = nullptr;
    std::string textureName;
};

CCosmicItem* BuildItem(CCosmic* sky, const ItemShape& s) {
    DTexture* t = s.texture;
    // Without a usable texture size the item is laid out as if its texture were 256 by 256 texels.
    const float tw = t && t->Width > 0 ? float(t->Width) : 256.0f;
    const float th = t && t->Height > 0 ? float(t->Height) : 256.0f;
    const float w = tw * kTexelAngle * s.wScale, h = th * kTexelAngle * s.hScale;
    // The grid grows with the angle covered: 1024 texels at scale 1 span 1.571 radians and get 8
    // columns, 256 texels get 2. Two is the least, because the texture step below divides by cols
    // - 1.
    const int cols = std::max(2, int(std::lround(w / kSegmentAngle * 10)));
    const int rows = std::max(2, int(std::lround(h / kSegmentAngle * 10)));
    // The limit is tested before anything is allocated, in 64 bits so that the product of columns
    // and rows cannot overflow. Both the item alone and the sky's total with it must fit.
    if (int64_t(cols) * rows > kCosmicMaxVertices || int64_t(sky->VertexTotal()) + int64_t(cols) * rows > kCosmicMaxVertices) {
        LogPrint("system editor: a sky item of %d x %d vertices would pass %d vertices; not made", cols, rows,
                 kCosmicMaxVertices);
        return nullptr;
    }
    // Yaw turns about the y axis from +z and pitch rises towards +y, so zero angles give (0, 0,
    // 1). ChangeItem undoes this formula to recover the angles and must be kept in step with it.
    const Vector3 dir = MakeVector(std::sin(s.yaw) * std::cos(s.pitch), std::sin(s.pitch),
                                   std::cos(s.yaw) * std::cos(s.pitch));
    auto* item = new CCosmicItem;
    if (!item->InitShape(sky, dir, s.roll, w, h, cols, rows, 0, 0, 1.0f / (cols - 1), 1.0f / (rows - 1), true)) {
        delete item;
        return nullptr;
    }
    item->Texture = t;
    // The item takes its own reference, and callers still release the one they hold.
    if (t) t->AddRef();
    item->TextureName = s.textureName;
    item->SetColor(s.color);
    item->BuildVertices(1.0f);
    // The format is checked against the table's bounds before it is used as an index. No texture,
    // or a format outside the table, counts as having no alpha.
    const bool alpha = t && t->Format >= 0 && t->Format < TEX_FORMAT_COUNT && (TexPixForms[t->Format].Flags & TEXPF_ALPHA);
    item->Blend = alpha ? 1 : 3;
    return item;
}

DTexture* LoadSkyTexture(CCosmic* sky, const std::string& name) {
    // A null result is allowed and gives an item without a texture. Otherwise the caller gets a
    // reference to release.
    if (name.empty() || !sky->DS) return nullptr;
    return DTexture::GetTexture(sky->DS, name.c_str());
}

}  // namespace

bool SystemEditor::ChangeItem(float dyaw, float dpitch, float droll, float dw, float dh, int textureStep) {
    CCosmic* sky = host_->EditorSky();
    CCosmicItem* old = BgItem;
    // With no sky or no selected item there is nothing to change, but the key still counts as
    // used.
    if (!sky || !old) return true;
    ItemShape s;
    const Vector3 c = old->Centre;
    const float len = VectorLength(c);
    s.yaw = std::atan2(c.x, c.z);
    // Rounding can push the quotient slightly past 1, where asin has no result, so it is clamped.
    // A centre of zero length gives pitch 0 instead of a division by zero.
    s.pitch = len > 0 ? std::asin(std::clamp(c.y / len, -1.0f, 1.0f)) : 0;
    Vector3 angles{0, 0, 0};
    DirectionToAngles(&angles, InverseMatrix(old->PlacementInverse));
    s.roll = angles.z;
    const float tw = old->Texture && old->Texture->Width > 0 ? float(old->Texture->Width) : 256.0f;
    const float th = old->Texture && old->Texture->Height > 0 ? float(old->Texture->Height) : 256.0f;
    // Reverses BuildItem's sizing: a width of 0.785 radians is 512 texels, which for a texture of
    // 256 texels is a scale of 2.
    s.wScale = old->Width / kTexelAngle / tw;
    s.hScale = old->Height / kTexelAngle / th;
    if (old->Colors) std::memcpy(s.color, old->Colors, sizeof s.color);
    s.texture = old->Texture;
    s.textureName = old->TextureName;
    DTexture* loaded = nullptr;
    if (textureStep) {
        const std::string next = NextStarfieldTexture(old->TextureName.c_str(), textureStep < 0);
        loaded = LoadSkyTexture(sky, next);
        // If the next texture does not load, the old one stays together with its name, and the
        // other changes still apply.
        if (loaded) s.texture = loaded, s.textureName = next;
    }
    s.yaw += dyaw, s.pitch += dpitch, s.roll += droll;
    // The floor keeps an item from shrinking to nothing or turning inside out: 0.08 - 0.05 would
    // give 0.03 and becomes 0.05.
    s.wScale = std::max(0.05f, s.wScale + dw);
    s.hScale = std::max(0.05f, s.hScale + dh);
    // Where the old item stood in the list.
    CCosmicItem* prev = nullptr;
    // The predecessor must be found while the old item is still linked. It stays null when the old
    // item is the first.
    for (CCosmicItem* it = sky->First; it && it != old; it = it->Next) prev = it;
    if (s.texture) s.texture->AddRef();  // kept across the old item's deletion
    delete old;
    // Nothing is selected between the deletion and a successful rebuild, so BgItem does not point
    // at freed memory when BuildItem returns null.
    BgItem = nullptr;
    CCosmicItem* item = BuildItem(sky, s);
    // Gives back the reference taken before the deletion; the next line gives back the one from
    // loading. The new item, if made, holds its own.
    if (s.texture) s.texture->Release();
    if (loaded) loaded->Release();
    if (!item) return true;
    // Back to the old place: out of the tail, in after the predecessor.
    sky->Unlink(item);
    // SelectItem counts in list order, so the item must return to its place to keep its digit.
    // Editing B in A, B, C leaves A, C and the new item at the tail; it is unlinked and put back
    // after A, with C following. Last and Count are then mended by hand.
    item->Next = prev ? prev->Next : sky->First;
    (prev ? prev->Next : sky->First) = item;
    if (!item->Next) sky->Last = item;
    ++sky->Count;
    sky->Stale = 1;
    BgItem = item;
    return true;
}

void SystemEditor::NewItem() {
    // The new item is not selected: a digit key has to choose it before it can be edited.
    BgItem = nullptr;
    CCosmic* sky = host_->EditorSky();
    if (!sky) return;
    ItemShape s;
    s.textureName = StarfieldTextures.empty() ? std::string() : StarfieldTextures.front();
    s.texture = LoadSkyTexture(sky, s.textureName);
    CCosmicItem* item = BuildItem(sky, s);
    if (s.texture) s.texture->Release();
    (void)item;
}

void SystemEditor::ItemColor(int channel, float delta) {
    if (!BgItem) return;
    float rgba[4] = {1, 1, 1, 1};
    // The present colour is read first, so that one channel changes while the others and alpha
    // stay. The vertices are built again afterwards, in the same order as in BuildItem.
    if (BgItem->Colors) std::memcpy(rgba, BgItem->Colors, sizeof rgba);
    Bump(rgba[channel], delta, 0, 1);
    BgItem->SetColor(rgba);
    BgItem->BuildVertices(1.0f);
}

// ---------------------------------------------------------------- objects

void SystemEditor::GeneratorDigit(int digit) {
    UCelestial* body = host_->EditorBody();
    if (!body) return;
    // The first digit is stored as a character, so even '0' differs from the empty state 0. Keys 4
    // and 7 give entry 47, and 0 and 5 give entry 5. Both digits are cleared before the entry
    // runs, so the next press starts a new number.
    if (!GenDigits[0]) {
        GenDigits[0] = static_cast<char>('0' + digit);
        return;
    }
    GenDigits[1] = static_cast<char>('0' + digit);
    const int n = (GenDigits[0] - '0') * 10 + digit;
    GenDigits[0] = GenDigits[1] = 0;
    LastGeneratorEntry = n;
    // The generator replaces the body's children: only its bodies go.
    // Stations, gates, fleets and the like, also those at a moon that goes,
    // are kept aside and come back under the body. A selected body that
    // goes is no longer selected.
    host_->EditorDropping();
    Moving = nullptr;
    if (ULocation* sel = host_->EditorSelection(); sel && sel != body && sel->typeId == kUCelestial)
        for (UEntity* up = sel->parent; up; up = up->parent)
            if (up == body) {
                host_->EditorSelect(nullptr, false);
                break;
            }
    std::vector<UEntity*> kept;
    // Only the top of each non-body branch is collected, because its parent must be a body. A
    // station at a moon is taken, while a nav point below that station stays attached and travels
    // with it.
    body->CollectIf(
        [](UEntity* e) { return e->typeId != kUCelestial && e->parent && e->parent->typeId == kUCelestial; }, kept,
        false);
    for (UEntity* e : kept) e->SetParent(nullptr, 0);
    const bool ran = RunSystemGenerator(body, n);
    // The kept objects come back whether or not the generator ran. They all go directly under the
    // body, since the moon they were at may no longer exist.
    for (UEntity* e : kept) e->SetParent(body, 0);
    if (!ran) {
        host_->EditorFlash("The system generator entry cannot be run");
        host_->EditorObjectsChanged();
        return;
    }
    body->UpdateTree();
    if (ASystem* v = host_->EditorView()) {
        if (!v->Location_AddTree(body, true)) host_->EditorFlash("The new bodies cannot be shown");
        v->Rig.SetDistance(0, v->GetRadius() * 2);
    } else if (USystemView* sv = CurrentSystemView()) {
        std::vector<UEntity*> all;
        body->CollectByKind(kULocation, all);
        for (UEntity* e : all) sv->Location_Add(static_cast<ULocation*>(e));
    }
    host_->EditorObjectsChanged();
}

bool SystemEditor::NewBody(char letter, bool around) {
    UCelestial* body = host_->EditorBody();
    // The parent is the edited body when around is set and there is one, else the system. With
    // neither there is nothing to attach to, and the key is simply taken.
    UEntity* parent = around && body ? static_cast<UEntity*>(body) : host_->EditorSystem();
    if (!parent) return true;
    UCelestial* made = CreateBody(parent, letter, body ? &body->Generator : nullptr);
    if (!made) {
        host_->EditorFlash("The new body cannot be made");
        return true;
    }
    // The new branch is updated before the view is asked to show it, and it is selected only once
    // it has a place there.
    made->UpdateTree();
    if (!AddToView(made)) {
        delete made;  // the partial object goes; the editor keeps running
        host_->EditorFlash("The new body cannot be shown");
        return true;
    }
    if (ASystem* v = host_->EditorView()) v->Rig.SetDistance(0, v->GetRadius() * 2);
    host_->EditorSelect(made, true);
    host_->EditorObjectsChanged();
    return true;
}

bool SystemEditor::NewObject(char kind) {
    ULocation* sel = host_->EditorSelection();
    if (!sel) return false;
    ULocation* made = nullptr;
    const std::string own = sel->Name;
    // A gate's hub is marked as changed whenever something is hung on the gate; CompleteMove
    // follows the same rule.
    auto hubModified = [&] {
        if (sel->typeId == kUQuarnGate)
            if (UQuarn* q = static_cast<UQuarnGate*>(sel)->Quarn) q->modified = true;
    };
    switch (kind) {
        case 'G': {
            auto* g = new UQuarnGate;
            g->Init();
            UQuarn* hub = QuarnHubs.empty() ? nullptr : QuarnHubs.front();
            g->Quarn = hub;
            if (hub) {
                // The link runs both ways, from gate to hub and from the hub's list to the gate,
                // so the failure path below has to undo both.
                hub->Gates.push_back(g);
                hub->modified = true;
            }
            const Vector3 d = RandomUnitVector();
            // The distance runs from 40000 to just under 50000; a draw of 16384 gives 45000.
            const float r = 40000.0f + float(Rand15()) * 10000.0f / 32768.0f;
            g->PosInQuarn = VectorScale(d, r);
            made = g;
            break;
        }
        case 'I': {
            auto* f = new UAsteroidField;
            f->Init();
            f->Name = UniqueChildName(sel, "astfld_" + own);
            // The second argument is the width of the range and not its upper end: rnd(200, 400)
            // gives 200 up to just under 600.
            auto rnd = [](float a, float b) { return a + float(Rand15()) * b / 32768.0f; };
            // 8192 out of 32768 makes the first kind of field come up one time in four.
            if (Rand15() < 8192) {
                std::snprintf(f->Background, sizeof f->Background, "%s", "asteroids\\astfield_01");
                f->Radii[0] = rnd(300, 300), f->Radii[1] = rnd(50, 50), f->Radii[2] = rnd(300, 300);
            } else {
                std::snprintf(f->Background, sizeof f->Background, "%s", "asteroids\\astfield_02");
                f->Radii[0] = rnd(300, 300), f->Radii[1] = rnd(200, 400), f->Radii[2] = rnd(300, 300);
            }
            f->Density = rnd(50, 150);
            f->fromSystem = true;
            made = f;
            break;
        }
        case 'N': {
            auto* n = new UNavPoint;
            n->Init();
            n->Name = UniqueChildName(sel, "nav_" + own);
            n->fromSystem = true;
            hubModified();
            made = n;
            break;
        }
        case 'T': {
            auto* t = new UStation;
            t->Init();
            t->Name = UniqueChildName(sel, "stat_" + own);
            t->fromSystem = true;
            if (Universe) t->SetRace(Universe->Races[0].ID);
            hubModified();
            made = t;
            break;
        }
        default: return false;
    }
    // The parent is set first, because the default orbit is placed relative to it.
    made->SetParent(sel, 0);
    made->PlaceOnDefaultOrbit();
    made->modified = true;
    // A field's asteroids are made here, where a missing ship class or mesh
    // is the editor's failure to report, not the field's preparation.
    bool sceneMade = true;
    if (made->typeId == kUAsteroidField) {
        UAsteroidScene* scene = TryMakeAsteroidScene(static_cast<UAsteroidField*>(made));
        if (scene) scene->SetParent(made, 0);
        sceneMade = scene != nullptr;
    }
    // The comma operator sets the detection level only after the tree has been prepared and before
    // the view is asked for a marker. A failure at any step leads to the same clean-up.
    if (!sceneMade || !made->PrepareTree() || (made->SetDetectionLevel(4), !AddToView(made))) {
        if (made->typeId == kUQuarnGate) {
            auto* g = static_cast<UQuarnGate*>(made);
            // The gate leaves the hub's list before it is deleted, or the list would keep a
            // dangling pointer.
            if (g->Quarn) std::erase(g->Quarn->Gates, g);
            g->Quarn = nullptr;
        }
        delete made;
        host_->EditorFlash("The new object cannot be made");
        return true;
    }
    host_->EditorSelect(made, false);
    host_->EditorObjectsChanged();
    return true;
}

void SystemEditor::DeleteSelected() {
    ULocation* sel = host_->EditorSelection();
    if (!sel) return;
    // Only what the system file holds is deleted: the player's fleet and
    // travelling movables (anything not from the file) would leave the
    // story's references dangling, so they are refused, and below the
    // object they are detached like gates and stay in the system.
    if (!sel->fromSystem) {
        host_->EditorFlash("Only objects of the system file can be deleted");
        return;
    }
    std::vector<UEntity*> foreign;
    // Collects only the topmost objects that are not from the file. If a fleet and a ship below it
    // are both foreign, the fleet alone is listed and the ship moves with it.
    sel->CollectIf(
        [sel](UEntity* e) {
            if (e->fromSystem) return false;
            for (UEntity* a = e->parent; a && a != sel; a = a->parent)
                if (!a->fromSystem) return false;  // goes with its own parent
            return true;
        },
        foreign, false);
    host_->EditorDropping();
    for (UEntity* e : foreign) {
        // The marker is removed while the object is at its old place and added again after it has
        // a new parent and orbit.
        if (e->IsKindOf(kULocation))
            if (USystemView* v = CurrentSystemView()) v->Location_RemoveByObject(static_cast<ULocation*>(e));
        // They move up to the parent of the deleted object, outside the branch that is about to
        // go.
        e->SetParent(sel->parent, 0);
        if (e->IsKindOf(kULocation)) {
            static_cast<ULocation*>(e)->PlaceOnDefaultOrbit();
            if (USystemView* v = CurrentSystemView()) v->Location_Add(static_cast<ULocation*>(e));
        }
    }
    // The selection, a pending move and the system's modified mark are dealt with while the object
    // still exists and still has its ancestors; after the delete neither the pointer nor the path
    // to the system could be used.
    host_->EditorSelect(nullptr, false);
    Forget(sel);
    if (UEntity* sys = sel->FindAncestorByType(kUSystem)) sys->modified = true;
    delete sel;
    host_->EditorObjectsChanged();
}

bool SystemEditor::PickUp() {
    ULocation* sel = host_->EditorSelection();
    // Only stations, asteroid fields and gates can be picked up. The pick only remembers the
    // object; nothing changes until CompleteMove names a new parent.
    if (!sel || (sel->typeId != kUStation && sel->typeId != kUAsteroidField && sel->typeId != kUQuarnGate))
        return false;
    Moving = sel;
    return true;
}

bool SystemEditor::CompleteMove(ULocation* location) {
    // A refused target returns false and leaves the move pending, so another can be chosen.
    if (!Moving || !location || location == Moving) return false;
    // No object moves under itself.
    for (UEntity* a = location; a; a = a->parent)
        if (a == Moving) return false;
    ULocation* m = Moving;
    Moving = nullptr;
    // The old parent's hub must be marked before SetParent, while the link to it can still be
    // read. The new parent's hub is marked after.
    if (m->parent && m->parent->typeId == kUQuarnGate)
        if (UQuarn* q = static_cast<UQuarnGate*>(m->parent)->Quarn) q->modified = true;
    m->SetParent(location, 0);
    if (location->typeId == kUQuarnGate)
        if (UQuarn* q = static_cast<UQuarnGate*>(location)->Quarn) q->modified = true;
    m->PlaceOnDefaultOrbit();
    m->PrepareTree();
    m->modified = true;
    host_->EditorObjectsChanged();
    return true;
}

void SystemEditor::GateNextHub(ULocation* l) {
    auto* gate = static_cast<UQuarnGate*>(l);
    UQuarn* old = gate->Quarn;
    UQuarn* next = NextQuarnHub(old);
    // Without a next hub the gate keeps its link. If the next hub is the same one, the gate is
    // taken out of the list and added once, so it does not appear twice.
    if (!next) return;
    if (old) {
        old->modified = true;
        std::erase(old->Gates, gate);
    }
    next->modified = true;
    next->Gates.push_back(gate);
    gate->Quarn = next;
    gate->modified = true;
}

void SystemEditor::Forget(UEntity* entity) {
    if (!entity) return;
    // The branch below the entity is searched too, because deleting a parent takes its children
    // with it and Moving may be one of them.
    if (Moving && (Moving == entity || entity->FindFirst([&](UEntity* e) { return e == Moving; }, true)))
        Moving = nullptr;
}

// ---------------------------------------------------------------- camera, save, reload, switch

void SystemEditor::StoreCamera() {
    USystem* sys = host_->EditorSystem();
    ASystem* v = host_->EditorView();
    if (!sys || !v) return;
    // The first three values hold the eye's position and the fourth the z part of the orientation.
    sys->IdealCamPos[0] = v->Rig.Eye.x;
    sys->IdealCamPos[1] = v->Rig.Eye.y;
    sys->IdealCamPos[2] = v->Rig.Eye.z;
    sys->IdealCamPos[3] = v->Rig.GetOrientation().z;
    sys->modified = true;
}

bool SystemEditor::Save() {
    USystem* sys = host_->EditorSystem();
    if (!sys || !sys->FileName[0]) {
        host_->EditorFlash("There is no system file to save");
        return false;
    }
    const std::string path = WritePath(sys->FileName);
    std::error_code ec;
    // The error code keeps this call from throwing on a file system error; if the folder is
    // missing after it, the write fails and is reported there.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The file keeps its name in the data: only the write goes to the path.
    char kept[sizeof sys->FileName];
    std::memcpy(kept, sys->FileName, sizeof kept);
    // SaveFile writes to the name held in the system, so the full path is put there for the call
    // and the short name is restored afterwards, on failure as well as success.
    std::snprintf(sys->FileName, sizeof sys->FileName, "%s", path.c_str());
    // A path too long for the field has been cut by now and would name some other file, so the
    // write is not tried.
    const bool fits = std::strlen(path.c_str()) < sizeof sys->FileName;
    bool ok = fits && sys->SaveFile();
    std::memcpy(sys->FileName, kept, sizeof kept);
    if (!ok) {
        char text[400];
        std::snprintf(text, sizeof text, "The system file \"%s\" cannot be written", path.c_str());
        host_->EditorFlash(text);
        return false;
    }
    sys->modified = false;
    LogPrint("system editor: wrote \"%s\"", path.c_str());
    CCosmic* sky = host_->EditorSky();
    if (!sky) return true;
    // The sky goes into a second file beside the first: "a/x.sys" is joined by "a/x.sys.bg".
    const std::string bg = path + ".bg";
    CVFile f;
    bool bgOk = f.OpenOut(bg.c_str(), "SYSTEMBG", true, false);
    if (bgOk) {
        bgOk = sky->Write(&f);
        // &= does not short-circuit, so the file is closed even when writing failed, and a failed
        // close also counts as a failure.
        bgOk &= f.Close();
    }
    if (!bgOk) {
        char text[400];
        std::snprintf(text, sizeof text, "The sky file \"%s\" cannot be written", bg.c_str());
        host_->EditorFlash(text);
        return false;
    }
    LogPrint("system editor: wrote \"%s\"", bg.c_str());
    return true;
}

void SystemEditorHost::EditorDropView() {
    if (GVSpace* v = WorldView()) v->DropSystemView();
}

void SystemEditorHost::EditorShowSystem(USystem* system) {
    if (GVSpace* v = WorldView()) {
        v->ShowReloadedSystem(system);
        if (ASystem* s = EditorView()) s->FocusCentre(0);
    } else if (USystemView* sv = CurrentSystemView()) {
        sv->Show(system);
    }
}

void SystemEditor::Reload() {
    // The question is asked here only, so a direct call of ReloadSystem discards changes without
    // one.
    if (!host_->EditorConfirmReload()) return;
    host_->EditorShowLoading();
    ReloadSystem();
}

bool SystemEditor::ReloadSystem() {
    USystem* old = host_->EditorSystem();
    if (!old || !old->FileName[0] || !Universe) return false;
    // A copy is needed because the name is still used after the old system, which holds the
    // original, has been deleted.
    const std::string file = old->FileName;
    // The new system is read first: when it cannot be read, nothing changed.
    Universe->ReadingSystemFiles = true;
    UEntity* loaded = LoadEntityFile(file.c_str());
    Universe->ReadingSystemFiles = false;
    if (!loaded || loaded->typeId != kUSystem) {
        // Covers both failures: nothing was read, where deleting null does nothing, or something
        // other than a system was.
        delete loaded;
        host_->EditorFlash(("The system file \"" + file + "\" cannot be read again").c_str());
        return false;
    }
    auto* fresh = static_cast<USystem*>(loaded);
    // Save and the next reload find the file through this name.
    std::snprintf(fresh->FileName, sizeof fresh->FileName, "%s", file.c_str());

    host_->EditorDropping();
    host_->EditorSelect(nullptr, false);
    Moving = nullptr;
    BgItem = nullptr;
    // Gates belong to their hubs, and what the file does not hold (the
    // player's fleet, travelling movables) belongs to the story: both are
    // detached with their parent's name and survive the old system.
    struct Detached {
        UEntity* entity;
        std::string parentName;
    };
    std::vector<Detached> detached;
    std::vector<UEntity*> keep;
    // Takes gates and objects that are not from the file, but only the topmost of each branch: a
    // nav point below a gate stays with the gate and is not detached separately.
    old->CollectIf(
        [old](UEntity* e) {
            if (e->typeId != kUQuarnGate && e->fromSystem) return false;
            for (UEntity* a = e->parent; a && a != old; a = a->parent)
                if (a->typeId == kUQuarnGate || !a->fromSystem) return false;  // goes with its parent
            return true;
        },
        keep, false);
    for (UEntity* e : keep) {
        if (e->IsKindOf(kULocation))
            if (USystemView* v = CurrentSystemView()) v->Location_RemoveByObject(static_cast<ULocation*>(e));
        // The parent is remembered by name, since the pointer will be dead once the old system is
        // gone and its successor in the new system is a different object.
        detached.push_back({e, e->parent ? e->parent->Name : std::string()});
        e->SetParent(nullptr, 0);
    }
    // The view goes before the system it shows, so it does not refer to deleted entities.
    host_->EditorDropView();
    delete old;
    for (const Detached& d : detached) {
        // A station's foreign child returns to the body or station of the same name in the new
        // system. If that name is gone, it is put directly under the system, while a gate is
        // deleted.
        UEntity* parent = d.parentName.empty() ? nullptr : fresh->FindByName(d.parentName.c_str());
        if (!parent && d.entity->typeId != kUQuarnGate) parent = fresh;  // never lost
        if (parent) {
            d.entity->SetParent(parent, 0);
        } else {
            LogPrint("system editor: gate \"%s\" lost its parent \"%s\" and is deleted", d.entity->Name.c_str(),
                     d.parentName.c_str());
            delete d.entity;
        }
    }
    // The tree is prepared after the detached objects are back, so that they are included before
    // the system is shown.
    fresh->PrepareTree();
    host_->EditorShowSystem(fresh);
    std::vector<UEntity*> locations;
    fresh->CollectByKind(kULocation, locations);
    for (UEntity* e : locations) static_cast<ULocation*>(e)->SetDetectionLevel(4);
    host_->EditorObjectsChanged();
    return true;
}

void SystemEditor::ToggleEditor() {
    if (!gvSpace) return;
    gvSpace->StarMapEditor = !gvSpace->StarMapEditor;
    if (gvSpace->StarMapEditor) {
        // Entering the editor raises each marked location to detection level 4, the level given to
        // new objects and after a reload. It also stops time and starts in object mode; leaving
        // does not change these settings here.
        if (USystemView* sv = CurrentSystemView())
            for (const auto& m : sv->Markers())
                if (m->Location) m->Location->SetDetectionLevel(4);
        if (Universe) Universe->SetTimeSpeed(0);
        BgMode = false;
    }
    // The tree is evaluated again at the same clock.
    if (Universe) Universe->UpdateTree();
}

// ---------------------------------------------------------------- star field and read-out

void SystemEditor::Tick(float dt) {
    if (BgRebuildDelay <= 0) return;
    // With 0.5 to wait and steps of 0.2 the rebuild comes on the third call. The delay is then set
    // to exactly 0, so the first test stops further calls until a key sets it again.
    BgRebuildDelay -= dt;
    if (BgRebuildDelay > 0) return;
    BgRebuildDelay = 0;
    ++StarRebuilds;
    USystem* sys = host_->EditorSystem();
    ASystem* v = host_->EditorView();
    if (sys && v && v->aBackground) {
        if (BgItem) BgItem = nullptr;  // the rebuild may replace the star patches
        v->aBackground->Build(sys->Background, sys->NumStars);
    }
}

void SystemEditor::StatusLines(std::string out[3]) const {
    USystem* sys = host_->EditorSystem();
    float b[8] = {};
    int stars = 0;
    // Without a system the lines are still written, with zeros.
    if (sys) std::memcpy(b, sys->Background, sizeof b), stars = sys->NumStars;
    char line[128];
    std::snprintf(line, sizeof line, "bgcol %3.0f %3.0f %3.0f %3.0f", b[0] * 100, b[1] * 100, b[2] * 100, b[3] * 100);
    out[0] = line;
    std::snprintf(line, sizeof line, "bglev %3.0f %3.0f %3.0f %3.0f", b[4] * 100, b[5] * 100, b[6] * 100, b[7] * 100);
    out[1] = line;
    // Suns are shown as a third of the stars, rounded down: 2000 stars read "2000 stars + 666
    // suns".
    std::snprintf(line, sizeof line, "%u stars + %u suns", unsigned(stars), unsigned(stars) / 3);
    out[2] = line;
}

void SystemEditor::PrintStatus(DScreen* screen, const DSpace* display, float x, float y, float lineHeight) const {
    if (!screen) return;
    if (display) x += display->RefLeft, y += display->RefTop;
    std::string lines[3];
    StatusLines(lines);
    // The previous read-out is erased by its id before the new one is printed under the same id,
    // so repeated calls replace the text instead of piling it up.
    screen->Erase(1042, 0, true);
    screen->ResetPen();
    screen->pen.id = 1042;
    screen->pen.size = lineHeight;
    screen->pen.color = Colour{1, 1, 1, 1};
    for (int i = 0; i < 3; ++i) {
        screen->pen.x = x;
        // Lines are a fixed 16 units apart, whatever the text size: from y = 60 they stand at 60,
        // 76 and 92.
        screen->pen.y = y + 16.0f * i;
        screen->Print(lines[i].c_str());
    }
}
