/*
 * Draws one ship into an off-screen frame and from there onto a rectangle of the screen, turning
 * and zooming to the mounts of a chosen device slot. Init comes first, as it makes the frames, the
 * quad and the view; SetShip then supplies the ship, and without one SelectSlot, Update and Render
 * return at once. SelectSlot starts only the first half of a move and sets Refresh; Update starts
 * the second half when the first has come to rest, and fills SlotMarkers once both are still. The
 * two frames are shared between viewers and outlive them.
 */
#include "tactics/viewer/tshipviewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/render/ddynres.h"
#include "basic/render/dtexture.h"
#include "basic/render/dspace.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/sframe.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {
constexpr const char* kTshipviewerShownFile = "_tactics\\tshipviewer";
// Owned by this file, not by a viewer: the destructor leaves them alone, and they go only through
// FreeSharedFrames, which Init also calls when the size changes.
SFrame* gFrame = nullptr;
SFrame* gFrameB = nullptr;

// Exact comparison, meant for targets picked from constants and not for computed positions.
bool SameVector(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
const Vector3 kZero{0, 0, 0};

// Building the preview and its ship loads meshes and textures while the
// screen stands still: the game's wait screen is switched on with one frame
// (and draws on with each load until the next frame), and the load's time
// is kept out of the next frame's.
void StartLoading() { StartWaitScreen(); }
}  // namespace

// Radians: -20, 130 and 30 degrees.
const Vector3 TShipViewer::kDefaultAngles{-0.34906587f, 2.268928f, 0.5235988f};

// Maps the box linearly onto -1..1 on each axis: with low -2 and high 6, a coordinate of 0 becomes
// (0 + 2) * 0.25 - 1 = -0.5. An axis without extent gets scale 0 instead of a division by zero, so
// everything on it lands at -1.
Matrix4 BoxToClipMatrix(const Vector3& low, const Vector3& high) {
    auto inv = [](float a, float b) { return b - a != 0 ? 2.0f / (b - a) : 0.0f; };
    Matrix4 m = MultiplyMatrix(TranslationMatrix(-low.x, -low.y, -low.z),
                               ScalingMatrix(inv(low.x, high.x), inv(low.y, high.y), inv(low.z, high.z)));
    return MultiplyMatrix(m, TranslationMatrix(-1, -1, -1));
}

SFrame* TShipViewer::SharedFrame() { return gFrame; }
SFrame* TShipViewer::SharedFrameB() { return gFrameB; }

void TShipViewer::FreeSharedFrames() {
    if (gFrame) gFrame->Release();
    if (gFrameB) gFrameB->Release();
    gFrame = gFrameB = nullptr;
}

TShipViewer::~TShipViewer() {
    RemoveShownShip();
    if (QuadVB) QuadVB->Release();
    if (QuadIB) QuadIB->Release();
}

bool TShipViewer::Init(float x, float y, float w, float h) {
    StartLoading();
    // The call sits inside the macro, so the macro has to evaluate its argument in each build.
    QASSERT_AT(SScene::Init(::EfxBase, ::DS, true), "SScene::Init(Game->EfxBase)", kTshipviewerShownFile, __LINE__);
    ViewRect[0] = x, ViewRect[1] = y, ViewRect[2] = w, ViewRect[3] = h;
    Areas = new TArea[kAreas];
    for (int i = 0; i < kAreas; ++i) {
        Areas[i].Number = i;
        std::snprintf(Areas[i].Name, sizeof Areas[i].Name, "%d", i);
    }
    if (Universe) PlayerRace = &Universe->Races[Universe->PlayersRace];
    QASSERT_AT(SScene::Prepare(), "Prepare()", kTshipviewerShownFile, __LINE__);
    int iw = int(w), ih = int(h);
    // Sizes are compared in whole pixels, so a viewer of the same size reuses both frames.
    if (!(gFrame && gFrame->Width == iw && gFrame->Height == ih)) {
        FreeSharedFrames();
        gFrame = new SFrame();
        QASSERT_AT(gFrame->Init(DS, iw, ih, 4), "(Frame = new SFrame)->Init(DS, w, h, 4)", kTshipviewerShownFile, __LINE__);
        gFrameB = new SFrame();
        QASSERT_AT(gFrameB->Init(DS, iw, ih, 4, false), "(FrameB = new SFrame)->Init(DS, w, h, 4, false)",
                   kTshipviewerShownFile, __LINE__);
    }
    BuildQuad(x, y, w, h);
    View = LookAtMatrix(Vector3{0, 0, -1}, kZero, Vector3{0, 1, 0}, 0);
    // Turns the -1..1 depth of BoxToClipMatrix into the device's 0..1: -1 gives 0, and 1 gives 1.
    DepthFix = MultiplyMatrix(ScalingMatrix(1, 1, 0.5f), TranslationMatrix(0, 0, 0.5f));
    return true;
}

// Builds a 4 x 4 grid of corners whose border strip is a tenth of the shorter side wide. The
// texture steps follow the same proportions, so the picture is not stretched: for 400 x 200 the
// strip is 20 pixels, bu is 20 / 400 * 0.99 = 0.0495 and bv is 0.099.
void TShipViewer::BuildQuad(float x, float y, float w, float h) {
    float m = 0.1f * std::min(w, h);
    float bu, bv;
    if (h > w) bu = 0.099f, bv = m / h * 0.99f;
    else bu = m / w * 0.99f, bv = 0.099f;
    // The grid's edges half a pixel up and left of the rectangle's whole
    // coordinates, on the pixels' edges (pixel centres lie on whole
    // coordinates): each pixel samples the texel under its centre.
    const float x0 = x - 0.5f, y0 = y - 0.5f;
    const float xs[4] = {x0, x0 + m, x0 + w - m, x0 + w}, us[4] = {0, bu, 0.99f - bu, 0.99f};
    const float ys[4] = {y0, y0 + m, y0 + h - m, y0 + h}, vs[4] = {0, bv, 0.99f - bv, 0.99f};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Only the four middle corners are opaque; the twelve on the rim have alpha 0, so
            // alpha ramps down to nothing across the border strip.
            bool inner = r >= 1 && r <= 2 && c >= 1 && c <= 2;
            QuadVertices[4 * r + c] = DScreenVertex{xs[c], ys[r], 0, 1, (inner ? 0xFF000000u : 0u) | 0x6D95BFu,
                                                    us[c], vs[r]};
        }
    // Two triangles for each of the nine cells. The first cell gives 4, 0, 5 and 5, 0, 1; in all
    // 54 indices, the 18 triangles Render asks for.
    int k = 0;
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c <= 2; ++c) {
            const int t[6] = {4 * r + c, 4 * (r - 1) + c, 4 * r + c + 1, 4 * r + c + 1, 4 * (r - 1) + c,
                              4 * (r - 1) + c + 1};
            for (int v : t) QuadIndices[k++] = uint16_t(v);
        }
    // Without a device the corner and index arrays are still filled, but no buffers exist and
    // Render draws nothing.
    if (!DS || !DS->Device) return;
    QuadVB = DDynVertexBuffer::Create(DS, kQuadVertices, FVF_SCREEN, sizeof(DScreenVertex), true, false, false);
    QuadIB = new DDynIndexBuffer();
    QuadIB->Device = DS;
    QuadIB->GrowStep = kQuadIndices;
    QuadIB->Managed = true;
    if (auto* v = QuadVB ? QuadVB->Reserve(0, kQuadVertices) : nullptr) {
        std::memcpy(v, QuadVertices, sizeof QuadVertices);
        QuadVB->Unlock();
    }
    if (auto* ix = QuadIB->Reserve(0, kQuadIndices)) {
        std::memcpy(ix, QuadIndices, sizeof QuadIndices);
        QuadIB->Unlock();
    }
}

void TShipViewer::RemoveShownShip() {
    if (!ShowShip) return;
    TShip* s = ShowShip;
    // Cleared before the deletion, so code reached from DeleteShip finds no shown ship.
    ShowShip = nullptr;
    DeleteShip(s);
}

void TShipViewer::SetShip(UShip* ship) {
    // Dropped before the ship goes, because it points into that ship's own DeviceSlots.
    SelectedSlotInfo = nullptr;
    MarkerCount = 0;
    RemoveShownShip();
    if (!ship) return;
    StartLoading();
    ShowShip = Ship_Add(ship, false);
    QASSERT_AT(ShowShip, "Ship = Ship_Add(US, false)", kTshipviewerShownFile, __LINE__);
    ShowShip->LampsEnabled = 0;
    // Minus the centre of the ship's box: x from -10 to 30 gives -10. Update uses it to turn the
    // ship about that centre.
    ShipOffset = VectorScale(VectorAdd(ShowShip->BoxMin, ShowShip->BoxMax), -0.5f);
    Rotation.Set(kDefaultAngles, kZero, kZero);
    float R = ShowShip->Radius, W = ViewRect[2], H = ViewRect[3] > 0 ? ViewRect[3] : 1;
    // Half extents with the rectangle's aspect: a radius of 100 in 400 x 300 gives 80 x 60, and
    // 200 in depth.
    DefaultHigh = Vector3{0.8f * R, 0.8f * R * H / W, 2 * R};
    DefaultLow = VectorScale(DefaultHigh, -1);
    LowCorner.Set(DefaultLow, kZero, kZero);
    HighCorner.Set(DefaultHigh, kZero, kZero);
    Refresh = false;
}

void TShipViewer::SelectSlot(int slot) {
    if (!ShowShip) return;
    SelectedSlotInfo = nullptr;
    MarkerCount = 0;
    const UShipClass* cls = ShowShip->uShip ? ShowShip->uShip->Class : nullptr;
    // Slots count from 1. A number out of range, a missing class or a physical slot without angles
    // leaves nothing selected, which sends the view back to its default.
    int j = cls && slot >= 1 && slot <= kMaxLogSlots ? cls->PhysSlots[slot] : 0;
    if (j >= 1 && j <= kShipDeviceSlots && ShowShip->DeviceSlots[j].NumAngles > 0)
        SelectedSlotInfo = &ShowShip->DeviceSlots[j];
    if (SelectedSlotInfo) {
        const float hp = 1.5707964f, pi = 3.1415927f;
        bool met[6] = {};
        int first = -1;
        int n = std::min(SelectedSlotInfo->NumAngles, kMaxMarkers);
        for (int i = 0; i < n; ++i) {
            const Vector3& d = SelectedSlotInfo->Angles[i].Direction;
            float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
            int code;
            // Codes 0 to 5 stand for +x, -x, +y, -y, +z and -z, by the largest component. Ties
            // favour x over y, and z wins only when strictly largest: (0.5, -0.5, 0.2) gives 0.
            if (ay > ax) code = az > std::max(ax, ay) ? (d.z >= 0 ? 4 : 5) : (d.y >= 0 ? 2 : 3);
            else code = az > std::max(ax, ay) ? (d.z >= 0 ? 4 : 5) : (d.x >= 0 ? 0 : 1);
            met[code] = true;
            if (first < 0) first = code;
        }
        Vector3 target;
        // Mounts facing opposite ways along y or z are tested first, then those along x; otherwise
        // the first mount's direction alone picks the angles.
        if ((met[2] && met[3]) || (met[4] && met[5])) target = Vector3{0, met[1] ? -hp : hp, 0};
        else if (met[0] && met[1]) target = Vector3{0, hp, met[3] ? -hp : hp};
        else {
            static const Vector3 byCode[6] = {{0, 1.5707964f, 0}, {0, -1.5707964f, 0}, {0, 1.5707964f, 1.5707964f},
                                              {0, 1.5707964f, -1.5707964f}, {0, -3.1415927f, 0}, {0, 0, 0}};
            target = byCode[first < 0 ? 5 : first];
        }
        (void)pi;
        // A turn already heading for this target is not restarted; if the ship already rests
        // there, Update goes straight on to the zoom.
        if (!SameVector(target, Rotation.TargetPos)) Rotation.MoveTo(kMoveSeconds, target, kZero);
    } else {
        // Deselecting runs in the opposite order: the box widens first, and Update turns the ship
        // back afterwards.
        LowCorner.MoveTo(kMoveSeconds, DefaultLow, kZero);
        HighCorner.MoveTo(kMoveSeconds, DefaultHigh, kZero);
    }
    Refresh = true;
}

void TShipViewer::Update(float dt) {
    if (!ShowShip) return;
    Rotation.Update(dt);
    LowCorner.Update(dt);
    HighCorner.Update(dt);
    Matrix4 rot;
    // The offset is rotated with the same angles as the ship, so the centre of its box stays at
    // the origin however it is turned.
    EulerToMatrix(&rot, kZero, Rotation.Position);
    // Placed directly: the viewer's ship is a picture and must not move its
    // campaign ship.
    Vector3 pos = TransformNormal(ShipOffset, rot);
    EulerToMatrix(&ShowShip->Local, pos, Rotation.Position);
    ShowShip->Dirty = 1;
    Projection = MultiplyMatrix(BoxToClipMatrix(LowCorner.Position, HighCorner.Position), DepthFix);
    SScene::Update(dt);
    float R = ShowShip->Radius, W = ViewRect[2], H = ViewRect[3] > 0 ? ViewRect[3] : 1;
    // The second half of the move, started once: Refresh is cleared as soon as it begins.
    if (Refresh) {
        if (SelectedSlotInfo && !Rotation.Moving) {
            int n = std::min(SelectedSlotInfo->NumAngles, kMaxMarkers);
            Vector3 lo{3.4e38f, 3.4e38f, 3.4e38f}, hi{-3.4e38f, -3.4e38f, -3.4e38f};
            for (int i = 0; i < n; ++i) {
                Vector3 p = TransformCoord(SelectedSlotInfo->Angles[i].Position, ShowShip->World);
                lo = Vector3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = Vector3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
            // A single point spans no area, so the box gets a fifth of the radius each way in
            // height, and the width follows from the aspect.
            if (n == 1) {
                float s = 0.2f * R;
                lo.y -= s, hi.y += s;
                lo.x -= s * W / H, hi.x += s * W / H;
            } else {
                float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2, hw, hh;
                // The side that fills more of the rectangle sets the scale, with 20 units to
                // spare. In 400 x 300, points spread 200 by 60 compare 150 with 60, so hw is 120
                // and hh is 90. The margin also keeps the box open when all points coincide.
                if ((hi.x - lo.x) * H / W > hi.y - lo.y) {
                    hw = hi.x - cx + 20;
                    hh = H / W * hw;
                } else {
                    hh = hi.y - cy + 20;
                    hw = W / H * hh;
                }
                lo.x = cx - hw, hi.x = cx + hw, lo.y = cy - hh, hi.y = cy + hh;
            }
            // Depth keeps its full default range; the zoom narrows only x and y.
            lo.z = DefaultLow.z, hi.z = DefaultHigh.z;
            LowCorner.MoveTo(kMoveSeconds, lo, kZero);
            HighCorner.MoveTo(kMoveSeconds, hi, kZero);
            Refresh = false;
        } else if (!SelectedSlotInfo && !LowCorner.Moving) {
            Rotation.MoveTo(kMoveSeconds, kDefaultAngles, kZero);
            Refresh = false;
        }
    }
    // Markers vanish during any move and are worked out afresh on each step at rest. LowCorner
    // stands for both corners, as they move together over the same time.
    MarkerCount = 0;
    if (!SelectedSlotInfo || Rotation.Moving || LowCorner.Moving) return;
    Matrix4 M = MultiplyMatrix(MultiplyMatrix(ShowShip->World, View), Projection);
    int n = std::min(SelectedSlotInfo->NumAngles, kMaxMarkers);
    for (int i = 0; i < n; ++i) {
        const Vector3& a = SelectedSlotInfo->Angles[i].Position;
        float px = a.x * M.m[0][0] + a.y * M.m[1][0] + a.z * M.m[2][0] + M.m[3][0];
        float py = a.x * M.m[0][1] + a.y * M.m[1][1] + a.z * M.m[2][1] + M.m[3][1];
        float pz = a.x * M.m[0][2] + a.y * M.m[1][2] + a.z * M.m[2][2] + M.m[3][2];
        float pw = a.x * M.m[0][3] + a.y * M.m[1][3] + a.z * M.m[2][3] + M.m[3][3];
        if (pw == 0) pw = 1;
        px /= pw, py /= pw, pz /= pw;
        // From -1..1 to pixels, with y turned downwards: 0.5, 0.5 in 400 x 300 becomes 300, 75.
        // The result counts from the rectangle's corner, not the screen's.
        SlotMarkers[i] = TSlotMarker{(px + 1) * 0.5f * W, (1 - py) * 0.5f * H, pz};
    }
    MarkerCount = n;
}

bool TShipViewer::UsesGlow() const { return DS && DS->Model11 && DS->Glow; }

void TShipViewer::Render() {
    if (!ShowShip || !DS || !DS->Device || !gFrame) return;
    GfxDevice* d = DS->Device;
    gFrame->BeginRender(true, true);
    // Full white ambient light for the ship alone; it returns to 0 so that later drawing is not
    // lit by it.
    d->SetRenderState(GFXRS_AMBIENT, 0x00FFFFFFu);
    SScene::Render();
    d->SetRenderState(GFXRS_AMBIENT, 0);
    gFrame->EndRender();
    ShownFrame = gFrame;
    // The sharp picture is drawn over its own blurred copy. This needs the second frame, since a
    // frame cannot be read as a texture while it is being drawn into.
    if (UsesGlow() && gFrameB) {
        gFrameB->BeginRender(true, false);
        gFrame->Draw(0, 0, float(gFrame->Width), float(gFrame->Height));
        gFrameB->EndRender();
        gFrameB->Blur(8, 2);
        gFrameB->BeginRender(false, false);
        DS->SetBlendMode(1);
        gFrame->Draw(0, 0, float(gFrame->Width), float(gFrame->Height));
        DS->SetBlendMode(0);
        gFrameB->EndRender();
        ShownFrame = gFrameB;
    }
    if (!QuadVB || !QuadVB->Buffer || !QuadIB || !QuadIB->Buffer) return;
    d->SetTexture(0, ShownFrame->ColourTexture());
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    d->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    DS->SetBlendMode(1);
    ModulateTextureStage(DS);
    d->SetPixelProgram(nullptr);
    DS->SetVertexShaderByIndex(-1);
    DS->SetFVF(FVF_SCREEN);
    // Both buffers must be unlocked before the device draws from them.
    QuadVB->Unlock();
    QuadIB->Unlock();
    DS->SetStreamSource(QuadVB->Buffer, sizeof(DScreenVertex));
    DS->SetIndices(QuadIB->Buffer);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kQuadVertices, 0, 18);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    // Unbound so that the frame can be a render target again on the next call.
    d->SetTexture(0, nullptr);
    DS->DisableTextureStage(0);
}
