#pragma once
// GSMainOptions: the options screen (screen id 5) on the front-end
// template. Its rows edit the display, quality, sound and game settings of
// the options block through an OptionsModel: a change takes effect at once
// (live options, device, sound, tooltips); OK writes the Display, Sound and
// Misc files and tells the player when the game or the scene must be
// restarted; Cancel puts back the options of entry; Defaults loads the
// default display and sound settings. Built anew on every visit.
// Main thread only.

#include <cstdint>
#include <string>

#include "basic/core/mystring.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/options/optionsmodel.h"

class GBoxTitle;
class GComboBox;
class GOptionSlider;
class GOptionsChain;
class GOptionsCtrl;
class guiFrameBox;
class guiLabel;

class GSMainOptions : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    // The program's effects unless others are given (tests).
    explicit GSMainOptions(guiMessageSource* source = nullptr, OptionsEffects* effects = nullptr);
    ~GSMainOptions() override;

    // Enter runs OK, Escape Cancel (neither with Shift or Ctrl held).
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // The on/off rows.
    void OnComboChanged(guiControl* combo) override;
    // 0 OK, 1 Cancel, 2 Defaults.
    void OnMenuItem(int index) override;
    void BuildFrame() override;
    void BuildControls() override;

    // Shows the working options on every row without any notification.
    void UpdateControls();
    // A choice control or slider changed.
    void OnOptionChanged(guiControl* sender);
    void DoOk();
    void DoCancel();
    void Defaults();

    OptionsModel& Model() { return mModel; }
    const OptionsModel& Model() const { return mModel; }

    // The rows (tests and tutorials).
    GOptionsChain* DisplaySize() const { return mDispRes; }
    GOptionSlider* GammaSlider() const { return mGamma; }
    GComboBox* VSyncRow() const { return mVSync; }
    GOptionsChain* Quality() const { return mQuality; }
    GOptionsCtrl* TexQuality() const { return mTexQty; }
    GOptionsCtrl* ModelDetail() const { return mModelDtl; }
    // The on/off row of a rendering-flag bit; null for a bit without one.
    GComboBox* FlagRow(uint32_t bit) const;
    GComboBox* SoundRow() const { return mSoundEnab; }
    // Volume sliders: 0 effects, 1 dialog, 2 music.
    GOptionSlider* VolumeSlider(int i) const { return i >= 0 && i < 3 ? mVolumes[i] : nullptr; }
    GComboBox* WarningsRow() const { return mWarnings; }
    GOptionsCtrl* Tooltips() const { return mTooltips; }
    GComboBox* TutorialsRow() const { return mTutorials; }
    GComboBox* SubtitlesRow() const { return mSubtitles; }
    GComboBox* CamTurnRow() const { return mCamTurn; }
    // 0 rendering, 1 rendering details, 2 effects, 3 sound, 4 miscellaneous.
    GBoxTitle* Box(int i) const { return i >= 0 && i < 5 ? mBoxes[i] : nullptr; }
    guiFrameBox* ContentFrame() const { return mContentFrame; }

private:
    GComboBox* AddOnOffRow(const guiRect& r, const char* captionKey);
    guiLabel* AddLabel(float x, float y, const char* textKey);
    // Shows a notice: the game's modal box, else this screen's box.
    void Notify(const std::string& text);
    // Back to the previous screen state.
    void GoBack();
    // Marks the quality selector Custom (the working preset is already 4).
    void ShowCustomPreset();

    OptionsModel mModel;
    std::string mOnText;
    std::string mOffText;
    GBoxTitle* mBoxes[5] = {};
    guiLabel* mLabels[6] = {};
    GOptionsChain* mDispRes = nullptr;
    GOptionSlider* mGamma = nullptr;
    GComboBox* mVSync = nullptr;
    GOptionsChain* mQuality = nullptr;
    GOptionsCtrl* mTexQty = nullptr;
    GOptionsCtrl* mModelDtl = nullptr;
    GComboBox* mFlagRows[kOptionFlagRows] = {};  // in OptionFlagRows order
    GComboBox* mSoundEnab = nullptr;
    GOptionSlider* mVolumes[3] = {};
    GComboBox* mWarnings = nullptr;
    GOptionsCtrl* mTooltips = nullptr;
    GComboBox* mTutorials = nullptr;
    GComboBox* mSubtitles = nullptr;
    GComboBox* mCamTurn = nullptr;
    guiFrameBox* mContentFrame = nullptr;
};

// Registers the options screen with the screen factory (id 5).
void RegisterMainOptions();
