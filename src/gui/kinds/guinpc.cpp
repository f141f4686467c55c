/*
 * Shows an animated character portrait on a dynamic sphere, with optional static before the
 * picture appears. SetAnimation picks the character and a frame range, and a ramp then moves
 * currentFrame through it. Tick chooses either noise or the current frame as the sphere's picture,
 * places the sphere in screen units and, depending on the mood, starts a new clip when the last
 * one has ended. Render draws the sphere. A small separate noise texture is filled here too, with
 * the same locking helpers.
 */
#include "gui/kinds/guinpc.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynsphere.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "gui/kinds/guiicon.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/random.h"
#include "universe/unpcmanager.h"

cNpcManager* GUINpc::Npcs = nullptr;
cNpcManager* (*GUINpc::NpcSource)() = nullptr;
HOOK_PROBE("GUINpc.NpcSource", GUINpc::NpcSource);

namespace {
// Locks level 0 of a texture; a failure is the DirectX failure box.
void* LockLevel0(DTexture* t, int32_t* pitch) {
    // Each successful lock must be paired with UnlockLevel0 once the pixels are written.
    GfxLockedRect lr{};
    GfxResult hr = t->Texture->LockRect(0, 0, &lr, 0);
    DS_CHECK(hr, "pSurface->LockRect(&LockedRect, NULL, 0)");
    *pitch = lr.Pitch;
    return lr.pBits;
}

void UnlockLevel0(DTexture* t) { DS_CHECK(t->Texture->UnlockRect(0, 0), "pSurface->UnlockRect()"); }

constexpr int kRGB565 = 0;  // row of the texture format table
}  // namespace

// ---- noise texture ------------------------------------------------------------

void NoiseTexture::Create(NoiseTexture* h, DSpace* device) {
    // Gives dark values 0..9, as Fill does not reach the upper bound.
    h->low = 0;
    h->high = 10;
    h->texture = device && device->Device ? DTexture::CreateBlank(device, 32, 32, kRGB565, GFXPOOL_MANAGED, 0, false)
                                          : nullptr;
    Fill(h);
}

// The talking head's noise and clips are only shown: they draw from the
// visual sequence, never from the one the game's outcome depends on.
void NoiseTexture::Fill(NoiseTexture* h) {
    if (!h->texture || !h->texture->Texture) return;
    int32_t pitch = 0;
    auto* bits = static_cast<uint8_t*>(LockLevel0(h->texture, &pitch));
    for (int y = 0; y < 32; ++y) {
        // The pitch is in bytes and may be larger than 32 pixels x 2 bytes, so rows are found
        // through the byte pointer.
        auto* row = reinterpret_cast<uint16_t*>(bits + size_t(y) * size_t(pitch));
        for (int x = 0; x < 32; ++x) {
            // Scales a 15-bit random number to low..high-1: with 0 and 10, 16384 gives 5 and 32767
            // gives 9.
            uint16_t c = uint16_t(h->low + VisualRand15() * (h->high - h->low) / 32768);
            // Puts the same value into blue, green and red of a 5-6-5 pixel: 5 becomes 5 + 160 +
            // 10240 = 10405. It must stay below 32 or it spills into the next channel.
            row[x] = uint16_t(c | (c << 5) | (c << 11));
        }
    }
    UnlockLevel0(h->texture);
}

NoiseTexture::~NoiseTexture() {
    if (texture) texture->Destroy();
}

// ---- portrait -----------------------------------------------------------------

GUINpc::~GUINpc() {
    delete sphere;
    if (noiseTexture) noiseTexture->Destroy();
}

// The temporary portrait only collects the rectangle and common keywords; Create builds the real
// one from its layout.
GUIComponent* GUINpc::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    GUINpc probe(sp);
    ReadRect(probe.s, reader);
    GUINpcSettings st;
    ReadComponentBlock(reader, &probe, "NPC", [&](const char* kw) {
        if (!strcasecmp(kw, "Efx")) st.efx = reader.ReadInteger();
        else if (!strcasecmp(kw, "Shape")) {
            if (!ReadGUIBool(reader, &st.shape)) reader.InputError("Not a boolean");
        } else return false;
        return true;
    });
    GUINpc* c = Create(sp, nm, probe.s, st);
    if (c) c->KindId = KIND_NPC;
    LogLoadTime("GUINPC::Load", lap, &now, true);
    return c;
}

GUINpc* GUINpc::Create(GUISpace* sp, const char* nm, const GUISettings& layout, const GUINpcSettings& st) {
    std::unique_ptr<GUINpc> c(new GUINpc(sp));
    c->s = layout;
    if (!c->InitNpc(nm, st)) return nullptr;
    return c.release();
}

bool GUINpc::InitNpc(const char* nm, const GUINpcSettings& st) {
    if (!Init(nm)) return false;
    ns = st;
    frameRamp = ValueRamp();
    // The ramp writes straight into this object's currentFrame, so a portrait must not be copied
    // or moved in memory; Clone builds a new one instead.
    frameRamp.Value = &currentFrame;
    frameRamp.Speed = 1;
    // Without a device there is no sphere, and initialisation still succeeds; Tick and Render test
    // for it.
    if (device && device->Device) {
        sphere = DDynSphere::Create(device, ns.shape != 0);
        if (!sphere) return false;
        sphere->BuildGeometry(ns.shape != 0);
    }
    if (ns.efx == 1 && device && device->Device)
        noiseTexture = DTexture::CreateBlank(device, 128, 128, kRGB565, GFXPOOL_MANAGED, 0, false);
    noiseTimer = 0;
    return true;
}

bool GUINpc::Animating() const { return frameRamp.Direction != ValueRamp::STOPPED; }

// Opens the portrait and starts a clip. The old npc is cleared first, so a bad index or a missing
// manager does not leave the previous character in place.
void GUINpc::SetAnimation(int index, int from, int to, float value) {
    Open();
    npcIndex = index;
    sphereValue = value;
    npc = nullptr;
    // The manager asserts on ids outside its table: such an id leaves the
    // bare sphere instead.
    if (index < 0 || index >= kNpcCount) {
        // Logged once per bad index in a row, because Tick can call this again on each frame while
        // a mood is set.
        if (index != loggedIndex) LogPrint("GUINpc \"%s\": no captain %d (0..%d)", name, index, kNpcCount - 1);
        loggedIndex = index;
        return;
    }
    cNpcManager* npcs = Manager();
    npc = npcs ? npcs->GetNpc(index) : nullptr;
    if (!npc) return;
    int n = npc->Frames.Count;
    frameRamp.Low = float(std::min(n, from));
    frameRamp.High = float(std::min(n, to));
    frameRamp.Speed = kFramesPerSecond;
    // The clip plays once and stops, which is how Tick learns through Animating that the next one
    // may start. The current frame is set to the start so no frame of the old clip remains.
    frameRamp.Mode = ValueRamp::MODE_STOP;
    frameRamp.Direction = ValueRamp::RISING;
    currentFrame = frameRamp.Low;
    if (sphere) sphere->NoiseTarget = sphereValue;
}

void GUINpc::FillNoiseFrame() {
    if (!noiseTexture || !noiseTexture->Texture) return;
    int32_t pitch = 0;
    auto* bits = static_cast<uint8_t*>(LockLevel0(noiseTexture, &pitch));
    for (int y = 0; y < 128; ++y) {
        auto* row = reinterpret_cast<uint16_t*>(bits + size_t(y) * size_t(pitch));
        // An even chance per pixel: 16384 is half the random range, and 0xFFFF is white, 0 black.
        for (int x = 0; x < 128; ++x) row[x] = VisualRand15() < 16384 ? 0xFFFF : 0;
    }
    UnlockLevel0(noiseTexture);
}

// Restarts the static for each opening.
void GUINpc::OnOpen() { noiseTimer = 0; }

bool GUINpc::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    if (!Animating() && !hold) {
        if (mood == 1) {
            static const int starts[3] = {30, 40, 50};
            // Picks one of three ten-frame clips with equal chance: a random number up to 10922
            // gives index 0, from 10923 index 1, and 32767 gives 2. Mood 2 chooses between frames
            // 0..9 and 10..19.
            int f = starts[VisualRand15() * 3 / 32768];
            SetAnimation(npcIndex, f, f + 9, sphereValue);
        } else if (mood == 2) {
            int f = VisualRand15() < 16384 ? 0 : 10;
            SetAnimation(npcIndex, f, f + 9, sphereValue);
        }
    }
    if (sphere) sphere->Animate(dt);
    bool noise = ns.efx == 1 && noiseTimer <= kNoiseSeconds;
    // The clip waits while the static is shown, so its first frames are not lost behind it.
    if (!noise) frameRamp.Advance(dt);
    if (!npc) return true;
    noiseTimer += dt;
    DTexture* tex;
    // Tested again after the timer has advanced. On the Tick that crosses the limit the first
    // frame already shows, though the ramp has not moved yet.
    if (ns.efx == 1 && noiseTimer < kNoiseSeconds) {
        FillNoiseFrame();
        tex = noiseTexture;
    } else {
        tex = npc->Frame(int(currentFrame));
    }
    if (sphere) {
        sphere->Picture = tex;
        if (tex) {
            // The device needs no test here, since a sphere is created only when there is one.
            float sx = device->ScaleX, sy = device->ScaleY;
            // Converts GUI units to screen units: x 100 with scale 1.5 and offset 10 gives 159.5,
            // and width 80 gives 120.5.
            sphere->Place((s.x + ox) * sx + device->OffsetX - 0.5f, (s.y + oy) * sy + device->OffsetY - 0.5f,
                          float(s.width) * sx + 0.5f, float(s.height) * sy + 0.5f);
        }
    }
    return true;
}

bool GUINpc::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    if (sphere && device && device->Device) {
        // Blending is switched off so that the sphere covers what lies behind it; the reset below
        // restores the GUI states.
        device->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        sphere->Render();
    }
    if (space) space->ResetRenderStates();
    return true;
}

bool GUINpc::HandleMessage(int x, int y, int code, int flag) { return GUIIcon::PassMessage(*this, x, y, code, flag); }

// The copy has its own sphere and noise texture, and shows no character until SetAnimation is
// called on it.
GUIComponent* GUINpc::Clone() { return Create(space, name, s, ns); }
