// The wormhole travel scene.
#include "astron/travel/awormhole.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/galaxy/viewmaths.h"
#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/swormhole.h"

namespace {

constexpr const char* kAwormholeSource = "_astron/awormhole";
void WormholeFatal(bool ok) { QASSERT_AT(ok, "false", kAwormholeSource, 0); }
// The tunnel starts this far inside the vortex and ends at its mouth.
constexpr float kTunnelLength = 1400000.0f;
// The exit effect is spawned this long before the end.
constexpr float kExitLead = 0.47f;

}  // namespace

AWormhole::~AWormhole() {
    delete Sound;
    Sound = nullptr;
    if (Overlay) Overlay->Release();
    Overlay = nullptr;
    delete Wormhole;
    Wormhole = nullptr;
    Clear();
}

bool AWormhole::Init(DEfxBase* efxBase, DSpace* device) {
    LogPrint("initializing AWormhole");
    LogIndent();
    // The game's wait screen starts, with its veil, while the tunnel loads;
    // the frame after the load must not count the load as its time.
    StartWaitScreen(true);
    if (Game) Game->RestartTiming = true;
    WormholeFatal(SScene::Init(efxBase, device, true));
    Wormhole = new SWormhole();
    const float white[4] = {1, 1, 1, 1};
    WormholeFatal(Wormhole->Init(this, 200000.0f, 57, white, 40));
    Wormhole->PlateVRate = -0.4f;
    Wormhole->PlateURate = 0.05f;
    Wormhole->MaxParticles = 40;
    Wormhole->ParticleSpeed = 1.0f;
    Wormhole->Drift = MakeVector(0, 0, -2000000.0f);
    Wormhole->Outflow = 0;
    Overlay = DImageEfx::Create(DS);
    WormholeFatal(Overlay != nullptr);
    Overlay->Kind = 3;
    std::memcpy(Overlay->Color, white, sizeof white);
    Overlay->Alpha = 1;
    if (EfxBase && EfxBase->WaveIO) {
        Sound = new CWOBStatic();
        if (!Sound->Load(EfxBase->WaveIO, kSound, 0x40000u, false)) {
            LogPrint("AWormhole: cannot load \"%s\"", kSound);
            delete Sound;
            Sound = nullptr;
            LogUnindent();
            return false;
        }
    }
    WormholeFatal(Prepare());
    // Field of view 70 degrees; near plane at 1, far plane about 4.2
    // million units away.
    const float c = 1.0f / std::tan(35.0f * 3.14159265f / 180.0f);
    Matrix4 p;
    p.m[0][0] = c / DS->Aspect;
    p.m[1][1] = c;
    p.m[2][2] = 1.00000024f, p.m[2][3] = 1;
    p.m[3][2] = -1.00000024f;
    Projection = p;
    LogUnindent();
    return true;
}

void AWormhole::Update(float dt) {
    SScene::Update(dt);
    TravelTime += dt;
    if (!ExitSpawned && kTravelSeconds - TravelTime <= kExitLead) {
        if (SEfx::Create(this, kExitEffect, 1.0f)) ++ExitEffects;
        ExitSpawned = 1;
    }
    const float p = std::min(TravelTime / kTravelSeconds, 1.0f);
    Overlay->Alpha = std::pow(1 - p, 5.0f);
    CamPos = MakeVector(0, 0, kTunnelLength * (p - 1));
    View = LookAtMatrix(CamPos, VectorAdd(CamPos, MakeVector(0, 0, 1)), MakeVector(0, 1, 0), 0);
    ShakeAmplitude += 0.5f * p;
    if (FlareSet) FlareSet->FrameTime += dt;
    UpdateEfxBase(dt);
    if (Sound) Sound->Play();
}

void AWormhole::Render() {
    RenderWithFlares(this, false);
    Overlay->Render();
}
