/*
 * Wraps the battle scene and the briefing player in objects that pass each call on to the wrapped
 * one and add log lines to Render. The wrapped object draws first; then, if the game has a
 * screenshot request, the wrapper reads its state and logs positions in picture coordinates. The
 * registration function installs the two makers, so whoever asks for a battle or briefing through
 * those hooks gets the wrapper, which owns what it wraps. It also fills the shell's sound-track
 * hooks.
 */
#include "standins.h"

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvbriefing.h"
#include "game/worldview/gvspace.h"
#include "screens/briefing/timeline/abitems.h"
#include "tactics/gates/tgate.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"

namespace {

// The real battle, with log lines of the looked-at ship's place, of the
// ships on the screen and of the ships passing a gate whenever a screenshot
// is taken.
class ScreenshotLoggingBattle : public GVBattleScene {
public:
    // Takes ownership of inner, which must not be null, because the forwards below use it
    // unchecked; MakeBattle tests for that before it constructs the wrapper.
    explicit ScreenshotLoggingBattle(GVBattleScene* inner) : in_(inner) {}
    ~ScreenshotLoggingBattle() override { delete in_; }
    void Process(float dt) override { in_->Process(dt); }
    void Render() override {
        in_->Render();
        // Asked after the draw, so the log reads the state this frame left behind. The request is
        // only read here and not cleared, so each frame rendered while it stands logs again.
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
    // Hands out the wrapped scene's own TScene, so callers work on the same battle object that the
    // log reads.
    TScene* Real() override { return in_->Real(); }

private:
    // Needs a battle and a device. The battle time and the gate passages are logged even when no
    // ship is looked at; the ship list, the flashes and the beams follow only when there is one.
    void LogLookedAtShip() {
        TScene* battle = in_->Real();
        DSpace* ds = TheGame ? TheGame->DS : nullptr;
        TShip* ship = battle ? battle->LookedAt : nullptr;
        if (!battle || !ds) return;
        LogPrint("screenshot: battle time %.2f", battle->Time);
        // The points projected from here on are already world positions, so the device's world
        // transform has to be identity. LogGatePassages relies on this too, so the call must stay
        // ahead of it. The former transform is not put back.
        ds->SetWorldTransform(IdentityMatrix());
        LogGatePassages(battle, ds);
        if (!ship) return;
        Vector3 at{};
        float rhw = 0;
        ds->ProjectPoint(ship->WorldPos, &at, nullptr, &rhw);
        // The projection's vertical scale times rhw turns a world length into clip units, and half
        // the picture height turns those into pixels. With radius 10, scale 2, rhw 0.01 and height
        // 600 this gives 10 * 2 * 0.01 * 600 / 2 = 60 pixels.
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
            // The type test has to come before the cast, since the list mixes entity kinds. Of the
            // effects, only those whose flare set is the battle's background set count as backdrop
            // flashes.
            auto* fx = e->Type == ENT_EFX ? static_cast<SEfx*>(e) : nullptr;
            DFlare* f = fx && fx->FlareSet == battle->BackgroundFlareSet ? fx->Flare : nullptr;
            if (f && f->Visible && f->ProjFlags == 7)
                LogPrint("screenshot: backdrop flash at %d %d, size %.1f", int(f->ScreenX), int(f->ScreenY),
                         double(f->ScreenSize));
        }
        // Where beams play on shields in the picture.
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene) {
            // Same pattern as above: the cast is made only for shot entities, and the pointer
            // stays null for others, which the next line skips along with shots that are not
            // travelling or touch no shield.
            auto* shot = e->Type == kShotEntityType ? static_cast<TShot*>(e) : nullptr;
            if (!shot || !shot->Travelling || !shot->BeamShield) continue;
            // Only the three low bits of the result must be set and higher bits are ignored,
            // whereas the flash test above compares the whole flag value. The call also fills the
            // screen point that is logged next.
            if ((ds->ProjectPoint(shot->ShieldPoint, &at, nullptr, &rhw) & 7) == 7)
                LogPrint("screenshot: beam on the shield of \"%s\" at %d %d, %d hit(s) shown", shot->BeamShield->GetName(),
                         int(at.x), int(at.y), shot->BeamShield->Shield ? int(shot->BeamShield->Shield->StrongHits) : 0);
        }
    }
    // A ship passing a gate: the gate's point on the screen, the ship's
    // progress and where its shrunk body stands on the screen.
    static void LogGatePassages(TScene* battle, DSpace* ds) {
        // A ship counts as passing a gate while its JumpPoint is set. Ships that are off the
        // screen are logged as well, with "not drawn" at the end of the line.
        for (TShip* s = battle->Ships.First; s; s = s->Next) {
            const auto* gate = static_cast<const TGate*>(s->JumpPoint);
            if (!gate) continue;
            Vector3 g{}, at{};
            float rhw = 0;
            ds->ProjectPoint(gate->Position, &g, nullptr, &rhw);
            ds->ProjectPoint(s->WorldPos, &at, nullptr, &rhw);
            // The length of the world matrix's first row is the scale along the ship's x axis,
            // whatever its rotation. A row of (0.3, 0, 0.4) gives 0.5, a ship at half size.
            const float scale = VectorLength(MakeVector(s->World.m[0][0], s->World.m[0][1], s->World.m[0][2]));
            const Vector3* r = s->ScreenRect[0];
            LogPrint("screenshot: ship \"%s\" passes a gate at %d %d, progress %.2f, scale %.3f, at %d %d, in %d %d %d "
                     "%d%s",
                     s->GetName(), int(g.x), int(g.y), double(s->JumpProgress), double(scale), int(at.x), int(at.y),
                     int(r[0].x), int(r[0].y), int(r[1].x), int(r[1].y), s->OnScreenView[0] ? "" : ", not drawn");
        }
    }
    GVBattleScene* in_;
};

// A null from the real maker is passed on as null, so the caller still sees the failure instead of
// a wrapper around nothing.
GVBattleScene* MakeBattle(const GVBattleSetup& setup) {
    GVBattleScene* real = MakeRealBattleScene(setup);
    return real ? new ScreenshotLoggingBattle(real) : nullptr;
}

// The real timeline briefing, with log lines of its clock and of the boxes
// it shows whenever a screenshot is taken: where each box and its body text
// stand on the screen, in pixels, and how long the box has been shown.
class ScreenshotLoggingBriefing : public GBriefingPlayer {
public:
    // Owns inner in the same way as the battle wrapper, and deletes it in the destructor; Close is
    // only forwarded and frees nothing here.
    explicit ScreenshotLoggingBriefing(GBriefingPlayer* inner) : in_(inner) {}
    ~ScreenshotLoggingBriefing() override { delete in_; }
    bool Open(DSpace* device, ASystem* view, DSoundSet* sound, ASystem* (*enterSystem)(UEntity*),
              const char* name) override {
        return in_->Open(device, view, sound, enterSystem, name);
    }
    void SetPlaying(bool playing) override { in_->SetPlaying(playing); }
    bool Playing() const override { return in_->Playing(); }
    DScreen* Overlay() const override { return in_->Overlay(); }
    void Tick(float dt) override { in_->Tick(dt); }
    void Render() override {
        in_->Render();
        if (TheGame && TheGame->ScreenshotRequest) LogBoxes();
    }
    void Close() override { in_->Close(); }
    bool Finished() const override { return in_->Finished(); }
    float Time() const override { return in_->Time(); }
    float TotalTime() const override { return in_->TotalTime(); }
    ABriefing* Briefing() override { return in_->Briefing(); }

private:
    // Logs the clock line for any loaded briefing, then one line for each box that is active at
    // this moment; items of other kinds are passed over.
    void LogBoxes() {
        ABriefing* b = in_->Briefing();
        if (!b) return;
        LogPrint("screenshot: briefing \"%s\" at %.2f s of %.2f s%s", b->fileName.c_str(), double(b->time),
                 double(b->totalTime), b->playing ? "" : ", stopped");
        const DSpace* ds = b->device;
        // Briefing coordinates become pixels by the device's scale and offset: with scale 1.5 and
        // offset 10, x = 100 lands at 160. Without a device the raw coordinate is logged. The cast
        // drops the fraction.
        auto px = [ds](float x) { return int(ds ? x * ds->ScaleX + ds->OffsetX : x); };
        auto py = [ds](float y) { return int(ds ? y * ds->ScaleY + ds->OffsetY : y); };
        for (const auto& item : b->items) {
            if (item->kind != ABI_BOX || !item->active) continue;
            const auto* box = static_cast<const ABIBox*>(item.get());
            // The text column is inset by 5 briefing units on both sides before scaling, so a box
            // from 100 to 300 has its text from 105 to 295. The times are relative to the box: one
            // running from 2 s to 8 s logs 3.00 of 6.00 when the clock is at 5 s.
            LogPrint("screenshot: briefing box %d in %d %d %d %d, its text \"%s\" in %d %d %d %d, %d lines, "
                     "shown %.2f s of %.2f s",
                     box->id, px(box->pos[0]), py(box->pos[1]), px(box->right), py(box->bottom),
                     box->textName.c_str(), px(box->pos[0] + 5), py(box->textTop), px(box->right - 5),
                     py(box->textTop + box->textHeight), int(box->textLines.size()),
                     double(b->time - box->startTime), double(box->endTime - box->startTime));
        }
    }
    GBriefingPlayer* in_;
};

GBriefingPlayer* MakeBriefing() { return new ScreenshotLoggingBriefing(NewTimelineBriefingPlayer()); }

}  // namespace

// Called by main before RunProgram, so the makers are in place before the game starts. The
// neighbours are taken by reference; a copy would leave the shell's own table unfilled.
void RegisterZerithStandIns() {
    GShellNeighbours& n = ShellNeighbours();
    SceneMakers().Battle = MakeBattle;
    SetBriefingPlayerFactory(MakeBriefing);
    // The offline render of an engine movie's sound track.
    n.OpenSoundTrack = OpenSoundTrackRender;
    n.PlaySoundTrackTo = SoundTrackRenderStep;
    n.StopSoundTrack = CloseSoundTrackRender;
}
