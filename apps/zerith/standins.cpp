#include "standins.h"

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"

namespace {

// The real battle, with a log line of the looked-at ship's place whenever a
// screenshot is taken.
class ScreenshotLoggingBattle : public GVBattleScene {
public:
    explicit ScreenshotLoggingBattle(GVBattleScene* inner) : in_(inner) {}
    ~ScreenshotLoggingBattle() override { delete in_; }
    void Process(float dt) override { in_->Process(dt); }
    void Render() override {
        in_->Render();
        if (TheGame && TheGame->ScreenshotRequest) LogLookedAtShip();
    }
    void RenderBehindMenu() override { in_->RenderBehindMenu(); }
    void PostRender() override { in_->PostRender(); }
    bool Frozen() override { return in_->Frozen(); }
    bool Paused() override { return in_->Paused(); }
    bool EnvironmentStepRan() override { return in_->EnvironmentStepRan(); }
    bool LeaveRequested() override { return in_->LeaveRequested(); }
    void ClearLeaveRequest() override { in_->ClearLeaveRequest(); }
    void StartJumpOut() override { in_->StartJumpOut(); }
    void StartLeaveCamera() override { in_->StartLeaveCamera(); }
    bool CameraMoveRunning() override { return in_->CameraMoveRunning(); }
    void FinishLeave() override { in_->FinishLeave(); }
    void EnableScripts() override { in_->EnableScripts(); }
    void SyncCamera() override { in_->SyncCamera(); }
    void SetLobbyFlag(bool on) override { in_->SetLobbyFlag(on); }
    bool SelectionEmpty() override { return in_->SelectionEmpty(); }
    bool WriteState(CVFile* f, const std::string& indent) override { return in_->WriteState(f, indent); }
    void ReadState(CVReader* r) override { in_->ReadState(r); }
    TScene* Real() override { return in_->Real(); }

private:
    void LogLookedAtShip() {
        TScene* battle = in_->Real();
        DSpace* ds = TheGame ? TheGame->DS : nullptr;
        TShip* ship = battle ? battle->LookedAt : nullptr;
        if (!ship || !ds) return;
        ds->SetWorldTransform(IdentityMatrix());
        Vector3 at{};
        float rhw = 0;
        ds->ProjectPoint(ship->WorldPos, &at, nullptr, &rhw);
        const float radius = ship->Radius * battle->Projection.m[1][1] * rhw * float(ds->Height) / 2;
        // Its rectangle too: names need not be unique.
        const Vector3* r = ship->ScreenRect[0];
        LogPrint("screenshot: looked-at ship \"%s\" at %d %d, radius %d, in %d %d %d %d", ship->GetName(), int(at.x),
                 int(at.y), int(radius), int(r[0].x), int(r[0].y), int(r[1].x), int(r[1].y));
        // Where every ship on the screen stands (the battle screen picks
        // and boxes these rectangles).
        for (TShip* s = battle->Ships.First; s; s = s->Next)
            if (s->OnScreenView[0])
                LogPrint("screenshot: ship \"%s\" in %d %d %d %d", s->GetName(), int(s->ScreenRect[0][0].x),
                         int(s->ScreenRect[0][0].y), int(s->ScreenRect[0][1].x), int(s->ScreenRect[0][1].y));
        // Where the flashes of a surface battle burn in the picture.
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene) {
            auto* fx = e->Type == ENT_EFX ? static_cast<SEfx*>(e) : nullptr;
            DFlare* f = fx && fx->FlareSet == battle->BackgroundFlareSet ? fx->Flare : nullptr;
            if (f && f->Visible && f->ProjFlags == 7)
                LogPrint("screenshot: backdrop flash at %d %d, size %.1f", int(f->ScreenX), int(f->ScreenY),
                         double(f->ScreenSize));
        }
        // Where beams play on shields in the picture.
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene) {
            auto* shot = e->Type == kShotEntityType ? static_cast<TShot*>(e) : nullptr;
            if (!shot || !shot->Travelling || !shot->BeamShield) continue;
            if ((ds->ProjectPoint(shot->ShieldPoint, &at, nullptr, &rhw) & 7) == 7)
                LogPrint("screenshot: beam on the shield of \"%s\" at %d %d, %d hit(s) shown", shot->BeamShield->GetName(),
                         int(at.x), int(at.y), shot->BeamShield->Shield ? int(shot->BeamShield->Shield->StrongHits) : 0);
        }
    }
    GVBattleScene* in_;
};

GVBattleScene* MakeBattle(const GVBattleSetup& setup) {
    GVBattleScene* real = MakeRealBattleScene(setup);
    return real ? new ScreenshotLoggingBattle(real) : nullptr;
}

}  // namespace

void RegisterZerithStandIns() {
    GShellNeighbours& n = ShellNeighbours();
    SceneMakers().Battle = MakeBattle;
    // The offline render of an engine movie's sound track.
    n.OpenSoundTrack = OpenSoundTrackRender;
    n.PlaySoundTrackTo = SoundTrackRenderStep;
    n.StopSoundTrack = CloseSoundTrackRender;
}
