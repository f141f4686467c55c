/*
 * Holds the tables behind the options screen and the model that edits and applies the options.
 * Begin must come first: it copies the live Options::Block into Working and Entry. The setters
 * change Working and end in Apply, which compares it with the live block, sends the differences to
 * an OptionsEffects and then makes Working live. Cancel runs the same path with Entry.
 * ProgramEffects, at the end, carries the calls out on the device, the sound output and the
 * screens.
 */
#include "screens/options/optionsmodel.h"

#include <cmath>
#include <cstring>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "game/gview.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/guiscreen.h"

// Row 0 stands for the desktop size and the row with width -1 ends the table. The loops below stop
// only at that end row, so new sizes go before it.
const DisplaySizeRow DisplaySizeTable[] = {
    {0, 0, 0, 0},         {1024, 768, 4, 3},   {1280, 720, 16, 9}, {1920, 1080, 16, 9},
    {1280, 800, 16, 10},  {2560, 1080, 21, 9}, {-1, 0, 0, 0},
};

// Counts the rows before the end row, the desktop row included: 6 for this table.
int DisplaySizeCount() {
    int n = 0;
    while (DisplaySizeTable[n].Width != -1) ++n;
    return n;
}

// A size that is not in the table gives 0, the desktop row: 1600 x 900 is shown as DESKTOP, though
// the stored size does not change.
int DisplaySizeIndex(const uint32_t size[2]) {
    for (int i = 0; DisplaySizeTable[i].Width != -1; ++i)
        if (uint32_t(DisplaySizeTable[i].Width) == size[0] && uint32_t(DisplaySizeTable[i].Height) == size[1])
            return i;
    return 0;
}

// The index is the preset number kept in Display.Preset. The mask for High clears 0x2, 0x8000 and
// 0x10000; the one for All clears only 0x10000, which has no row in OptionFlagRows.
const QualityPreset QualityPresetTable[kQualityPresets] = {
    {0, 0, 0x00000000u},  // Low
    {2, 1, 0x00003760u},  // Medium: stars, constellations, lens, strips, combat, cannons, damage
    {2, 2, 0xFFFE7FFDu},  // High: all but anisotropic filtering and full-screen glow
    {2, 2, 0xFFFEFFFFu},  // All
};

const OptionFlagRow OptionFlagRows[kOptionFlagRows] = {
    {"mocap_Trilinear", 0x1},       {"mocap_Anisotropic", 0x2},   {"mocap_Reflection", 0x4},
    {"mocap_BumpAndSpecular", 0x8}, {"mocap_Shadows", 0x10},      {"mocap_BkgStars", 0x20},
    {"mocap_BkgConst", 0x40},       {"mocap_FogVolumes", 0x80},   {"mocap_HDLens", 0x100},
    {"mocap_StripDraw", 0x200},     {"mocap_ShipComb", 0x400},    {"mocap_Particle", 0x800},
    {"mocap_RotatingCanons", 0x1000}, {"mocap_ShipDmg", 0x2000},  {"mocap_PlanetGlow", 0x4000},
    {"mocap_FSGlow", 0x8000},
};

const char* FlagRowKey(uint32_t bit) {
    // Compares for equality, so a mask of several bits such as 0x3 finds no row and gives null.
    for (const OptionFlagRow& r : OptionFlagRows)
        if (r.Bit == bit) return r.TextKey;
    return nullptr;
}

int32_t VolumeHundredths(float level) {
    // Written as a negated test so that NaN, like zero and negative levels, gives the lowest
    // value. Above zero the result is linear: 1.0 gives 0, 0.5 gives -2000, and 0.001 gives -3996,
    // so there is a jump down to -10000 at zero.
    if (!(level > 0.0f)) return -10000;
    return int32_t(std::trunc(double(level) * 4000.0)) - 4000;
}

void OptionsModel::Begin() {
    Working = Options::Block;
    // Apply overwrites Options::Block with each edit, so Entry is what Cancel has to go back to.
    Entry = Options::Block;
}

void OptionsModel::SetFlag(uint32_t bit, bool on) {
    uint32_t f = Working.Display.FlagBits();
    // Only the given bit changes: flags 0x5 with 0x4 switched off become 0x1. The preset becomes
    // custom even if the flags happen to equal those of a preset.
    Working.Display.SetFlagBits(on ? (f | bit) : (f & ~bit));
    Working.Display.Preset = kPresetCustom;
    Apply();
}

void OptionsModel::ApplyPreset(uint32_t preset) {
    // kPresetCustom has no table row and is turned away here too.
    if (preset >= uint32_t(kQualityPresets)) return;
    const QualityPreset& p = QualityPresetTable[preset];
    // The fields are written directly, not through the setters, which would each mark the preset
    // custom and run Apply on a half-changed block.
    Working.Display.Preset = preset;
    Working.Display.MeshQuality = p.MeshQuality;
    Working.Display.TexQuality = p.TexQuality;
    Working.Display.SetFlagBits(p.Flags);
    Apply();
}

void OptionsModel::SetTexQuality(uint32_t quality) {
    Working.Display.TexQuality = quality;
    Working.Display.Preset = kPresetCustom;
    Apply();
}

void OptionsModel::SetMeshQuality(uint32_t quality) {
    Working.Display.MeshQuality = quality;
    Working.Display.Preset = kPresetCustom;
    Apply();
}

void OptionsModel::SetDisplaySize(int row) {
    // The upper limit also keeps out the end row, whose -1 would become a huge unsigned width.
    if (row < 0 || row >= DisplaySizeCount()) return;
    Working.Display.Size[0] = uint32_t(DisplaySizeTable[row].Width);
    Working.Display.Size[1] = uint32_t(DisplaySizeTable[row].Height);
    Apply();
}

void OptionsModel::Defaults() {
    const uint32_t mode = Working.Display.Mode;  // not an option the player sets
    Working.Display = Options::Defaults.Display;
    Working.Display.Mode = mode;
    Working.Sound = Options::Defaults.Sound;
    // The Misc values are fixed here and do not come from Options::Defaults.
    Working.Misc.TooltipLevel = 2;
    Working.Misc.Tutorials = 1;
    Working.Misc.Subtitles = 1;
    Working.Misc.CamTurnToSelected = 1;
    Apply();
}

void OptionsModel::Cancel() {
    // Going through Apply lets the comparison with the live block undo each effect that differs
    // from the state at entry.
    Working = Entry;
    Apply();
}

void OptionsModel::Apply() {
    const DisplayOptions& w = Working.Display;
    // A reference into the live block, not a copy: it shows the old values until the assignment at
    // the end, so that assignment must stay last.
    const DisplayOptions& live = Options::Block.Display;
    const uint32_t caps = mFx.Caps(w.Adapter);
    // These settings are only recorded here and not applied to the running device; the flag makes
    // RestartNoticeKey ask for a restart.
    if (w.Size[0] != live.Size[0] || w.Size[1] != live.Size[1] || w.TripleHead != live.TripleHead ||
        w.VSync != live.VSync)
        GameRestartNeeded = true;
    if (w.MeshQuality != live.MeshQuality || w.TexQuality != live.TexQuality) SceneRestartNeeded = true;

    const uint32_t flags = w.FlagBits();
    // The filters are set on each Apply, changed or not, unlike the switches below.
    mFx.SetStageFilters(flags & 0x1u, flags & 0x2u);
    // Bits that differ between old and new: live 0x5 and working 0x9 give 0xC, so 0x4 is switched
    // off and 0x8 on. A bit the device lacks is skipped, and a flag outside the list, such as
    // 0x20, has no switch and just reaches the live block.
    const uint32_t changed = flags ^ live.FlagBits();
    for (uint32_t bit : {0x4u, 0x8u, 0x10u, 0x8000u}) {
        if (!(caps & bit) || !(changed & bit)) continue;
        const bool on = flags & bit;
        mFx.SetRenderSwitch(bit, on);
        if ((bit == 0x4u || bit == 0x10u) && mFx.HasBattleScene()) SceneRestartNeeded = true;
        if (bit == 0x8u && mFx.HasSystemScene()) SceneRestartNeeded = true;
        if (bit == 0x8000u) mFx.SetGlowFrames(on);
    }
    if (w.Gamma != live.Gamma) mFx.SetGamma(w.Gamma);

    const SoundOptions& s = Working.Sound;
    if (!s.Enabled) mFx.PauseAllSounds();
    // All five levels are compared, not just the three with sliders, since Defaults replaces the
    // whole Sound block.
    for (uint32_t i = 0; i < 5; ++i)
        if (s.Levels[i] != Options::Block.Sound.Levels[i]) mFx.SetVolumeLevel(i, VolumeHundredths(s.Levels[i]));

    const uint32_t tt = Working.Misc.TooltipLevel;
    // Level 0 sends false and 0, level 1 sends true and 0, level 2 or more sends true and 2.
    if (tt != Options::Block.Misc.TooltipLevel) mFx.SetTooltips(tt != 0, tt >= 2 ? 2 : 0);

    Options::Block = Working;
}

bool OptionsModel::Save(std::string* failedFile) { return Options::Save(true, true, true, false, failedFile); }

const char* OptionsModel::RestartNoticeKey() const {
    // A game restart outranks a scene restart, so one notice at most is given; null means none is
    // needed.
    if (GameRestartNeeded) return "mocap_GameRestartNeeded";
    if (SceneRestartNeeded) return "mocap_SceneRestartNeeded";
    return nullptr;
}

namespace {

// The device, sound output and screens of the running program.
class ProgramEffects : public OptionsEffects {
public:
    uint32_t Caps(uint32_t /*adapter*/) override {
        // One adapter: the device's own capabilities.
        return DS && DS->Device ? DS->CheckDeviceCaps() : 0xFFFFFFFFu;
    }
    void SetStageFilters(bool trilinear, bool anisotropic) override {
        if (!DS || !DS->Device) return;
        // A device reset sets the stages again from the settings.
        const uint32_t bits = (trilinear ? 0x1u : 0u) | (anisotropic ? 0x2u : 0u);
        // Settings keeps what was asked for and Features what the device can do: asking for both
        // filters on a device with only 0x1 leaves 0x3 in Settings and 0x1 in Features, and the
        // filter below falls back to linear.
        DS->Settings.Flags = (DS->Settings.Flags & ~0x3u) | bits;
        // What the device cannot do stays off, as at its start.
        DS->Features = (DS->Features & ~0x3u) | (bits & DS->CheckDeviceCaps());
        DS->Trilinear = DS->Features & DSF_TRILINEAR;
        DS->Anisotropic = DS->Features & DSF_ANISOTROPIC;
        const uint32_t filter = DS->Anisotropic ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR;
        for (uint32_t stage = 0; stage < 2; ++stage) {
            DS->Device->SetSamplerState(stage, GFXSAMP_MIPFILTER, DS->Trilinear ? GFXTEXF_LINEAR : GFXTEXF_POINT);
            DS->Device->SetSamplerState(stage, GFXSAMP_MINFILTER, filter);
            DS->Device->SetSamplerState(stage, GFXSAMP_MAGFILTER, filter);
        }
    }
    void SetRenderSwitch(uint32_t bit, bool on) override {
        if (!DS) return;
        switch (bit) {
            case 0x4: DS->EnvMaps = on; DS->EnvMapsNoShader = on && !DS->Model11; break;
            case 0x8: DS->BumpMaps = on; break;
            case 0x10: DS->ShadowMaps = on; break;
            case 0x8000: DS->Glow = on; break;
            // Returns before Features and Settings are touched, so an unlisted bit changes
            // nothing.
            default: return;
        }
        DS->Features = on ? (DS->Features | bit) : (DS->Features & ~bit);
        // A device reset builds the switches again from the settings.
        DS->Settings.Flags = on ? (DS->Settings.Flags | bit) : (DS->Settings.Flags & ~bit);
    }
    bool HasBattleScene() override { return gvSpace && gvSpace->Battle(); }
    bool HasSystemScene() override {
        GVSpace* v = WorldView();
        return v && v->aSystem;
    }
    void SetGlowFrames(bool on) override {
        if (Game) Game->EnableGlow(on);
    }
    void SetGamma(float gamma) override {
        if (DS && DS->Device) DS->SetGamma(gamma);
        // Stored even when there is no device to set it on, so the value is not lost.
        if (DS) DS->Settings.Gamma = gamma;
    }
    void PauseAllSounds() override {
        if (EfxBase && EfxBase->SoundSet) EfxBase->SoundSet->PauseAll(0, false);
    }
    void SetVolumeLevel(uint32_t level, int32_t hundredths) override {
        // SetLevel takes the value first and the level index second, the reverse of this method's
        // order.
        if (Game && Game->WaveIO) Game->WaveIO->SetLevel(hundredths, level);
    }
    void SetTooltips(bool enabled, int32_t level) override {
        // Either pointer may be null. If both name the same screen, it just gets the same values
        // twice.
        for (guiScreen* s : {guiScreen::ActiveScreen, TacticalScreen}) {
            if (!s) continue;
            s->SetTooltipsEnabled(enabled);
            s->SetTooltipLevel(level);
        }
    }
};

}  // namespace

OptionsEffects& ProgramOptionsEffects() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the screens that use it.
    static ProgramEffects effects;
    return effects;
}
