#pragma once
// What the options screen edits, without the screen: the working copy of
// the options block that every control writes into, the entry copy that
// Cancel puts back, the display-size and quality-preset tables, the
// restart rules and the live effect of a change (sampler filters, rendering
// switches, gamma ramp, sound levels, tooltips). The effects go through
// OptionsEffects so that tests can watch them without a device; the
// program's own effects act on the device, the sound output and the screens.
// Main thread only.

#include <cstdint>
#include <string>

#include "basic/files/options.h"

// One selectable display size; 0 0 is the desktop's size. The table ends
// with a row of width -1.
struct DisplaySizeRow {
    int32_t Width, Height, AspectX, AspectY;
};
extern const DisplaySizeRow DisplaySizeTable[];
// Rows before the end row.
int DisplaySizeCount();
// The first row of that size; row 0 (the desktop) when none matches.
int DisplaySizeIndex(const uint32_t size[2]);

// What a quality preset sets.
struct QualityPreset {
    uint32_t MeshQuality, TexQuality, Flags;
};
constexpr int kQualityPresets = 4;  // Low, Medium, High, All
constexpr uint32_t kPresetCustom = 4;
extern const QualityPreset QualityPresetTable[kQualityPresets];

// The rendering-flag bits with a row of their own, with the row's text key.
struct OptionFlagRow {
    const char* TextKey;
    uint32_t Bit;
};
constexpr int kOptionFlagRows = 16;
extern const OptionFlagRow OptionFlagRows[kOptionFlagRows];
// The text key of a flag bit's row; null for a bit without one.
const char* FlagRowKey(uint32_t bit);

// A volume level (0..1) in hundredths of a decibel: -10000 (silence) at 0
// and below, else trunc(level x 4000) - 4000.
int32_t VolumeHundredths(float level);

// The running program's side of a change.
class OptionsEffects {
public:
    virtual ~OptionsEffects() = default;
    // The rendering-flag bits the device of that adapter can do.
    virtual uint32_t Caps(uint32_t adapter) = 0;
    // Texture stages 0 and 1: linear mip filter (else point); anisotropic
    // minification and magnification (else linear).
    virtual void SetStageFilters(bool trilinear, bool anisotropic) = 0;
    // The device's switch of a rendering bit (reflection 0x4, bump and
    // specular 0x8, shadows 0x10, full-screen glow 0x8000).
    virtual void SetRenderSwitch(uint32_t bit, bool on) = 0;
    virtual bool HasBattleScene() = 0;
    virtual bool HasSystemScene() = 0;
    // Creates or releases the full-screen glow frames.
    virtual void SetGlowFrames(bool on) = 0;
    virtual void SetGamma(float gamma) = 0;
    virtual void PauseAllSounds() = 0;
    // Volume level `level` (0..4) in hundredths of a decibel; nothing when
    // there is no sound output.
    virtual void SetVolumeLevel(uint32_t level, int32_t hundredths) = 0;
    // Tooltips of the active screen and of the kept battle screen.
    virtual void SetTooltips(bool enabled, int32_t level) = 0;
};
// The effects on the running program (device, sound, screens); each does
// nothing when its part does not exist.
OptionsEffects& ProgramOptionsEffects();

class OptionsModel {
public:
    explicit OptionsModel(OptionsEffects& effects) : mFx(effects) {}

    // Copies the live options into the working and entry copies.
    void Begin();
    // The rendering bits the device of the working adapter can do.
    uint32_t Caps() const { return mFx.Caps(Working.Display.Adapter); }

    // Changes of the working copy; each applies at once.
    // A flag row: the bit, then the preset becomes Custom.
    void SetFlag(uint32_t bit, bool on);
    // A preset 0..3 loads its table row; Custom (4) changes nothing.
    void ApplyPreset(uint32_t preset);
    void SetTexQuality(uint32_t quality);  // preset becomes Custom
    void SetMeshQuality(uint32_t quality);  // preset becomes Custom
    void SetDisplaySize(int row);
    // Display and sound back to the defaults (the display mode kept), the
    // tooltip, tutorial, subtitle and camera switches on.
    void Defaults();
    // Working = entry, applied: the live options are back as on entry.
    void Cancel();

    // Acts on the differences between the working and the live options,
    // raises the restart flags, then makes the working copy live.
    void Apply();

    // Writes the Display, Sound and Misc files from the live options; false
    // with the file that could not be written.
    static bool Save(std::string* failedFile);
    // The text key of the notice OK shows, or null when none is needed
    // (the game restart wins over the scene restart).
    const char* RestartNoticeKey() const;

    OptionsBlock Working;
    OptionsBlock Entry;
    bool GameRestartNeeded = false;
    bool SceneRestartNeeded = false;

private:
    OptionsEffects& mFx;
};
