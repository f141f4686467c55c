/*
 * Runs a minimal game around the campaign universe: it loads the universe, advances its clock and
 * draws a coloured panel with a frame-time bar. Init creates the variable pool and then the
 * universe, and Shutdown releases them in the opposite order. Tick keeps the last frame's
 * duration, which Render2D later turns into the bar's length. Both drawing methods go through one
 * rectangle helper and do nothing without a device.
 */
#include "zerithgame.h"

#include <cstring>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "platform/window/window.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// The field order must match kPanelFvf: position with rhw first, then the diffuse colour. Four
// floats and one colour make the 20 bytes that are also passed as the stride.
struct PanelVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
static_assert(sizeof(PanelVertex) == 20, "pre-transformed coloured vertex");
constexpr uint32_t kPanelFvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE;

// Corners are given in pixels and moved by half a pixel so that the edges fall between pixel
// centres: 40 to 296 becomes 39.5 to 295.5 and covers columns 40 to 295. Blending is off, so the
// colour's alpha does not make the rectangle translucent.
void FillRect(DSpace* ds, float x0, float y0, float x1, float y1, uint32_t colour) {
    GfxDevice* d = ds->Device;
    const PanelVertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour},
        {x1 - 0.5f, y0 - 0.5f, 0.0f, 1.0f, colour},
        {x0 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour},
        {x1 - 0.5f, y1 - 0.5f, 0.0f, 1.0f, colour},
    };
    // Without vertex and pixel programs the fixed pipeline applies, and the stage states below
    // make it output the vertex colour alone.
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_ZENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetFVF(kPanelFvf);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(PanelVertex));
    ds->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);
    // Only the depth test is switched back on; the other states stay as set here, so later drawing
    // must set what it needs.
    d->SetRenderState(GFXRS_ZENABLE, 1);
}

}  // namespace

bool ZerithGame::ParseCommandLine() {
    // Only the server switch is read here; the other switches belong to the
    // game shell.
    if (CommandLine && std::strstr(CommandLine, "dedicated")) HiddenWindow = true;
    return true;
}

bool ZerithGame::Init() {
    RegisterCatalogue();
    globals_ = new VarTree(Vars::GlobalPoolTag{});
    globals_->PushPool('U');
    universe_ = new UUniverse;
    const MiscOptions& misc = Options::Block.Misc;
    // The mod name is taken only if it is set, valid and a mod disk is present. It and the
    // language are assigned before Load, so that loading can see them.
    if (misc.GameName[0] && CVDisk::IsValidModName(misc.GameName) && VDisk && VDisk->ModDisk())
        universe_->ModName = misc.GameName;
    universe_->Language = static_cast<int>(misc.Language);
    if (!universe_->Load()) {
        LogPrint("the campaign universe could not be loaded");
        // The universe and the variable pool stay allocated on this path; Shutdown is what frees
        // them.
        return false;
    }
    std::vector<UEntity*> systems, ships, captains;
    universe_->CollectByKind(kUSystem, systems);
    universe_->CollectByKind(kUShip, ships);
    universe_->CollectByKind(kUNPC, captains);
    int missions = 0;
    // Slots of the mission table can be null, so only the filled ones are counted.
    for (UMission* m : Missions) missions += m != nullptr;
    LogPrint("campaign \"%s\": %zu star systems, %zu ships, %zu captains, %d missions", universe_->Title.c_str(),
             systems.size(), ships.size(), captains.size(), missions);
    LogPrint("game shell (console, screens, GUI, battles, multiplayer): not built yet");
    return true;
}

bool ZerithGame::Start() { return true; }

void ZerithGame::Shutdown() {
    LogPrint("game shutdown after %llu frames", static_cast<unsigned long long>(frames_));
    delete universe_;
    // Cleared so that Tick skips the universe from now on and a repeated delete does nothing.
    universe_ = nullptr;
    DeleteRetiredRuleSets();
    delete globals_;
    globals_ = nullptr;
    ClearPoolStacks();
}

void ZerithGame::OnExit() { LogPrint("launcher restart: not built yet"); }

void ZerithGame::Tick(float dt) {
    lastDt_ = dt;
    time_ += dt;
    ++frames_;
    if (universe_) universe_->AdvanceTime(dt);
    if (FramesLastSecond) LogPrint("%d frames in the last second", FramesLastSecond);
}

void ZerithGame::Render() {
    if (!DS || !DS->Device) return;
    FillRect(DS, kPanelX0, kPanelY0, kPanelX1, kPanelY1, kPanelColour);
}

void ZerithGame::Render2D() {
    if (!DS || !DS->Device) return;
    // Frame-time bar: 4 pixels per millisecond, at most the panel's width.
    float length = lastDt_ * 1000.0f * 4.0f;
    // The 16 leaves a margin of 8 pixels at either end of the bar. A frame of 0.016 s gives 64
    // pixels; a zero duration draws no bar.
    const float maxLength = kPanelX1 - kPanelX0 - 16.0f;
    if (length > maxLength) length = maxLength;
    if (length > 0.0f)
        FillRect(DS, kPanelX0 + 8, kPanelY1 - 24, kPanelX0 + 8 + length, kPanelY1 - 8, kBarColour);
}

bool ZerithGame::OnTypedCommand(const char* text) {
    LogPrint("typed command \"%s\": not built yet", text);
    return false;
}

// True marks the message as handled; anything but the Escape key going down is reported as not
// handled.
bool ZerithGame::OnMessage(uint32_t message, uint64_t wParam, int64_t) {
    // Escape ends the program (the game shell's screens take this over).
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        Close();
        return true;
    }
    return false;
}
