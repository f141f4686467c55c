/*
 * Lays out the option rows and carries values both ways between them and an OptionsModel. A click
 * or drag arrives in OnNotify or OnComboChanged, which edits the model's Working block, and the
 * model applies the edit at once. UpdateControls goes the other way and writes Working into the
 * rows, which sends nothing back. The constructor therefore needs its order: texts, frame,
 * placing, rows, then Begin and the first UpdateControls. OK, Cancel and Defaults act on the whole
 * block, and the first two end in GoBack.
 */
#include "screens/options/gsmainoptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/options/goptioncontrols.h"
#include "script/texts.h"

namespace {

constexpr float kOnOffValueWidth = 50;
constexpr uint32_t kContentEdge = 0xFF5C84AEu;
constexpr uint32_t kOptionsContentFill = 0xBF000000u;
constexpr uint32_t kLabelColour = 0xFFFFFFFFu;
// The sound levels the three sliders edit (effects, dialog, music).
constexpr int kVolumeLevel[3] = {0, 1, 3};

std::string OptionsUpper(const char* key) { return GetTextUpper(key); }

// Rows of a titled box lie inside it: 8 from the sides and bottom, 38 from
// the top (below the title tab).
guiRect Inner(const guiRect& box) { return {box.x1 + 8, box.y1 + 38, box.x2 - 8, box.y2 - 8}; }

// Keeps a stored gamma or sound level within the slider's range; only the shown position is
// limited, the option itself keeps its value.
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

QUARN_DEFINE_TYPE_TAG(GSMainOptions)

GSMainOptions::GSMainOptions(guiMessageSource* source, OptionsEffects* effects)
    : GSMPBase("GSMainOptions", source), mModel(effects ? *effects : ProgramOptionsEffects()) {
    // The order of the captions is the index that OnMenuItem switches on, so the two must change
    // together.
    mMenuCaptions[0] = GetText("mocap_OK");
    mMenuCaptions[1] = GetText("mocap_CANCEL");
    mMenuCaptions[2] = GetText("mocap_DEFAULTS");
    mMenuCount = 3;
    mTitleText = GetText("mocap_Title");
    mLeftCount = mRightCount = 0;
    // Must be set before BuildControls, because AddOnOffRow hands both texts to each row as it
    // creates it.
    mOnText = OptionsUpper("mocap_ON");
    mOffText = OptionsUpper("mocap_OFF");
    // BuildFrame comes first because Rebuild places mContentFrame only if it exists. Virtual calls
    // made while the base constructor runs would not reach this class's overrides, so the building
    // is done here.
    BuildFrame();
    Rebuild();
    BuildControls();
}

// The title boxes and the content frame are owned here and deleted here. Rows and labels are
// created with this screen as their parent and are not deleted by this destructor.
GSMainOptions::~GSMainOptions() {
    for (GBoxTitle*& b : mBoxes) {
        delete b;
        b = nullptr;
    }
    delete mContentFrame;
    mContentFrame = nullptr;
}

void GSMainOptions::BuildFrame() {
    GSMPBase::BuildFrame();
    // Made once, so a second call keeps the existing frame; it has no rectangle until Rebuild sets
    // one.
    if (!mContentFrame) mContentFrame = new guiFrameBox();
}

void GSMainOptions::Rebuild() {
    GSMPBase::Rebuild();
    if (mContentFrame) {
        const GRect4& c = ContentRect();
        // The frame stands 4 outside the content on each side: content from 100 to 500 gives a
        // frame from 96 to 504.
        mContentFrame->SetRect({c.Left - 4, c.Top - 4, c.Right + 4, c.Bottom + 4}, kContentEdge, kOptionsContentFill);
    }
}

void GSMainOptions::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    // The base sees each phase, but the frame and boxes are drawn in phase 0 only. The frame goes
    // first so that its translucent fill lies under the boxes.
    if (phase != 0) return;
    if (mContentFrame) mContentFrame->Draw();
    // Effects, rendering, rendering details, sound, miscellaneous.
    for (int i : {2, 0, 1, 3, 4})
        if (mBoxes[i]) mBoxes[i]->Render();
}

GComboBox* GSMainOptions::AddOnOffRow(const guiRect& r, const char* captionKey) {
    auto* row = new GComboBox(kOnOffValueWidth, this, r, OptionsUpper(captionKey).c_str(), nullptr);
    // OFF is added first so that item 0 means off and item 1 means on. UpdateControls and
    // OnComboChanged use the item index as the option's value.
    row->AddItem(mOffText.c_str());
    row->AddItem(mOnText.c_str());
    return row;
}

guiLabel* GSMainOptions::AddLabel(float x, float y, const char* textKey) {
    return new guiLabel(this, OptionsUpper(textKey).c_str(), GuiFontSmall, guiPoint{x, y}, kLabelColour);
}

void GSMainOptions::BuildControls() {
    GSMPBase::BuildControls();
    const GRect4& c = ContentRect();
    const float X1 = c.Left + 12, Y1 = c.Top + 12, X2 = c.Right - 12, Y2 = c.Bottom - 12;

    // Rendering: size, gamma and sync, preset, then details and effects.
    const float w = std::floor((X2 - X1) * 0.692f + 0.5f);
    const guiRect render{X1, Y1, X1 + w, Y2};
    mBoxes[0] = GBoxTitle::Create(render, GetText("mocap_Rendering"));
    const guiRect ri = Inner(render);

    // Box 0 stands for table row 0, whose size is 0 x 0, and the loop adds the rows from 1 on. Box
    // index and table row are thus the same number, and DisplaySizeIndex and SetDisplaySize need
    // no conversion.
    std::vector<std::string> sizes{"DESKTOP"};
    for (int i = 1; i < DisplaySizeCount(); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%ux%u", unsigned(DisplaySizeTable[i].Width),
                      unsigned(DisplaySizeTable[i].Height));
        sizes.emplace_back(text);
    }
    // The pointers are taken only when sizes is complete: emplace_back can move the strings and
    // leave earlier c_str pointers dangling.
    std::vector<const char*> sizePtrs;
    for (const std::string& s : sizes) sizePtrs.push_back(s.c_str());
    mLabels[0] = AddLabel(ri.x1, ri.y1 + 2, "mocap_DispRes");
    mDispRes = new GOptionsChain("ocDispRes", this, {ri.x1 + 180, ri.y1, ri.x1 + 180, ri.y1}, sizePtrs.data(),
                                 int32_t(sizePtrs.size()));

    mLabels[1] = AddLabel(ri.x1, ri.y1 + 26, "mocap_Gamma");
    mGamma = new GOptionSlider("ocDispRes", this, {ri.x1 + 180, ri.y1 + 24, ri.x1 + 380, ri.y1 + 35});
    mVSync = AddOnOffRow({ri.x1 + 442, ri.y1 + 24, ri.x1 + 566, ri.y2}, "mocap_VSync");

    // The box index is the preset number: 0 to 3 are the rows of QualityPresetTable and the last
    // is kPresetCustom. Reordering the texts would select the wrong preset.
    const std::string q[5] = {OptionsUpper("mocap_QtyLow"), OptionsUpper("mocap_QtyMed"), OptionsUpper("mocap_QtyHi"),
                              OptionsUpper("mocap_QtyAll"), OptionsUpper("mocap_QtyCustom")};
    const char* qp[5] = {q[0].c_str(), q[1].c_str(), q[2].c_str(), q[3].c_str(), q[4].c_str()};
    mLabels[2] = AddLabel(ri.x1, ri.y1 + 50, "mocap_Quality");
    mQuality = new GOptionsChain("ocQuality", this, {ri.x1 + 180, ri.y1 + 48, ri.x1 + 180, ri.y1 + 48}, qp, 5);

    // Splits the inner width into two equal boxes 8 apart: from 0 to 608, n is 300, so details
    // runs from 0 to 300 and effects from 308 to 608.
    const float n = ri.x1 + (ri.x2 - ri.x1 - 8) / 2;
    const guiRect details{ri.x1, ri.y1 + 76, n, ri.y2};
    const guiRect effects{n + 8, ri.y1 + 76, ri.x2, ri.y2};
    mBoxes[1] = GBoxTitle::Create(details, GetText("mocap_RenDetails"));
    mBoxes[2] = GBoxTitle::Create(effects, GetText("mocap_Effects"));

    // Creates the row for one flag bit and stores it at that bit's index in OptionFlagRows,
    // wherever it stands on the screen. OnComboChanged and UpdateControls rely on this shared
    // index to get from row to bit. A bit without a table entry would create no row, yet its place
    // would stay empty.
    auto flagRow = [&](uint32_t bit, float x1, float y, float x2) {
        for (int i = 0; i < kOptionFlagRows; ++i)
            if (OptionFlagRows[i].Bit == bit)
                mFlagRows[i] = AddOnOffRow({x1, y, x2, y + 20}, OptionFlagRows[i].TextKey);
    };
    const guiRect di = Inner(details);
    float t = di.y1;
    // Low, Medium and High, so the choice index is TexQuality itself, 0 to 2.
    const char* qlh[3] = {qp[0], qp[1], qp[2]};
    mTexQty = new GOptionsCtrl("ocTexQty", this, {di.x1, t, di.x2, t + 38}, OptionsUpper("mocap_TexQty").c_str(), qlh, 3);
    float y = t + 46;
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u, 0x10u}) {
        flagRow(bit, di.x1, y, di.x2);
        y += 24;
    }
    // With t at 100 the five rows stand at 146, 170, 194, 218 and 242; the loop leaves y at 266
    // and this makes it 274.
    y += 32 - 24;  // 32 below the shadows row
    // Only Low and High are offered, and they mean MeshQuality 1 and 2. The index is one less than
    // the value, which UpdateControls and OnOptionChanged both allow for.
    const char* lh[2] = {qp[0], qp[2]};
    mModelDtl = new GOptionsCtrl("ocModelDtl", this, {di.x1, y, di.x2, y + 38}, OptionsUpper("mocap_ModelDtl").c_str(), lh, 2);
    flagRow(0x1000u, di.x1, y + 46, di.x2);

    const guiRect ei = Inner(effects);
    y = ei.y1;
    // This list sets the order on the screen, which differs from the table's: 0x4000 follows 0x40
    // here but comes near the end there.
    for (uint32_t bit : {0x20u, 0x40u, 0x4000u, 0x80u, 0x100u, 0x200u, 0x400u, 0x2000u, 0x800u, 0x8000u}) {
        flagRow(bit, ei.x1, y, ei.x2);
        y += 24;
    }

    // Sound.
    const guiRect sound{X1 + w + 8, Y1 + 11, X2, Y1 + 181};
    mBoxes[3] = GBoxTitle::Create(sound, GetText("mocap_SoundFrame"));
    const guiRect si = Inner(sound);
    t = si.y1;
    mSoundEnab = AddOnOffRow({si.x1, t, si.x2, t + 20}, "mocap_SoundEnab");
    const char* volumeKeys[3][2] = {{"mocap_SndEfxVol", "osSndEfxVol"},
                                    {"mocap_SndDlgVol", "osSndDlgVol"},
                                    {"mocap_SndMusicVol", "osSndMusicVol"}};
    // Slider i edits level kVolumeLevel[i], and its label takes slot 3 + i after the three
    // rendering labels. With t at 100 the rows stand at 130, 154 and 178, and the warnings row
    // follows at 204.
    for (int i = 0; i < 3; ++i) {
        const float row = t + 30 + 24 * float(i);
        mLabels[3 + i] = AddLabel(si.x1, row + 2, volumeKeys[i][0]);
        mVolumes[i] = new GOptionSlider(volumeKeys[i][1], this, {si.x1 + 150, row, si.x2, row + 11});
    }
    mWarnings = AddOnOffRow({si.x1, t + 104, si.x2, t + 124}, "mocap_WarningsSndEnab");

    // Miscellaneous.
    const guiRect misc{sound.x1, sound.y2 + 8, X2, sound.y2 + 166};
    mBoxes[4] = GBoxTitle::Create(misc, GetText("mocap_Misc"));
    const guiRect mi = Inner(misc);
    t = mi.y1;
    const std::string tt[3] = {OptionsUpper("mocap_tt_none"), OptionsUpper("mocap_tt_brief"), OptionsUpper("mocap_tt_detailed")};
    const char* ttp[3] = {tt[0].c_str(), tt[1].c_str(), tt[2].c_str()};
    mTooltips = new GOptionsCtrl("opTooltips", this, {mi.x1, t, mi.x2, t + 38}, OptionsUpper("mocap_TTLevel").c_str(), ttp, 3);
    mTutorials = AddOnOffRow({mi.x1, t + 46, mi.x2, t + 66}, "mocap_Tutorials");
    mSubtitles = AddOnOffRow({mi.x1, t + 70, mi.x2, t + 90}, "mocap_Subtitles");
    mCamTurn = AddOnOffRow({mi.x1, t + 94, mi.x2, t + 114}, "mocap_CamTurnToSelected");

    // Begin copies the live options into Working, so it must precede UpdateControls. Both come
    // last because UpdateControls skips a row that is still null and would leave it without its
    // value.
    mModel.Begin();
    UpdateControls();
}

GComboBox* GSMainOptions::FlagRow(uint32_t bit) const {
    for (int i = 0; i < kOptionFlagRows; ++i)
        if (OptionFlagRows[i].Bit == bit) return mFlagRows[i];
    return nullptr;
}

void GSMainOptions::UpdateControls() {
    const OptionsBlock& o = mModel.Working;
    const DisplayOptions& d = o.Display;
    if (mDispRes) mDispRes->SetSelected(DisplaySizeIndex(d.Size));
    // The slider's 0 to 1 stands for a gamma of 0.5 to 1.5, so gamma 1.0 shows at 0.5. A gamma of
    // 1.8 shows at the right end and stays 1.8 in Working until the slider is moved.
    if (mGamma) mGamma->SetValue(Clamp01(d.Gamma - 0.5f));
    if (mVSync) mVSync->SetCurrent(d.VSync ? 1 : 0);
    // A preset number above kPresetCustom is shown as Custom.
    if (mQuality) mQuality->SetSelected(int32_t(std::min(d.Preset, kPresetCustom)));

    const uint32_t caps = mModel.Caps();
    const uint32_t flags = d.FlagBits();
    if (mTexQty) mTexQty->SetSelected(int32_t(d.TexQuality));
    for (int i = 0; i < kOptionFlagRows; ++i) {
        GComboBox* row = mFlagRows[i];
        if (!row) continue;
        const uint32_t bit = OptionFlagRows[i].Bit;
        // A flag the device cannot do shows OFF and is disabled, even if its bit is set in
        // Working. With flags 0x6 and caps 0x4, the 0x4 row shows ON and the 0x2 row shows OFF.
        row->SetCurrent((flags & caps & bit) ? 1 : 0);
        row->SetEnabled((caps & bit) != 0);
    }
    // MeshQuality 0 (the Low preset) has no choice: none is shown.
    if (mModelDtl) mModelDtl->SetSelected(int32_t(d.MeshQuality) - 1);

    const SoundOptions& s = o.Sound;
    if (mSoundEnab) mSoundEnab->SetCurrent(s.Enabled ? 1 : 0);
    for (int i = 0; i < 3; ++i)
        if (mVolumes[i]) mVolumes[i]->SetValue(Clamp01(s.Levels[kVolumeLevel[i]]));
    if (mWarnings) mWarnings->SetCurrent(s.WarningsEnabled ? 1 : 0);
    const MiscOptions& m = o.Misc;
    if (mTooltips) mTooltips->SetSelected(int32_t(std::min(m.TooltipLevel, 2u)));
    if (mTutorials) mTutorials->SetCurrent(m.Tutorials ? 1 : 0);
    if (mSubtitles) mSubtitles->SetCurrent(m.Subtitles ? 1 : 0);
    if (mCamTurn) mCamTurn->SetCurrent(m.CamTurnToSelected ? 1 : 0);
}

void GSMainOptions::ShowCustomPreset() {
    if (mQuality) mQuality->SetSelected(int32_t(kPresetCustom));
}

void GSMainOptions::OnComboChanged(guiControl* combo) {
    auto* row = static_cast<GComboBox*>(combo);
    if (!row) return;
    // The flag rows are tried first because they go through SetFlag, which also makes the preset
    // custom. The remaining rows write one field each and leave the preset alone.
    for (int i = 0; i < kOptionFlagRows; ++i)
        if (mFlagRows[i] == row) {
            mModel.SetFlag(OptionFlagRows[i].Bit, row->Current() != 0);
            ShowCustomPreset();
            return;
        }
    const uint32_t on = row->Current() ? 1 : 0;
    uint32_t* field = nullptr;
    if (row == mVSync) field = &mModel.Working.Display.VSync;
    else if (row == mSoundEnab) field = &mModel.Working.Sound.Enabled;
    else if (row == mWarnings) field = &mModel.Working.Sound.WarningsEnabled;
    else if (row == mTutorials) field = &mModel.Working.Misc.Tutorials;
    else if (row == mSubtitles) field = &mModel.Working.Misc.Subtitles;
    else if (row == mCamTurn) field = &mModel.Working.Misc.CamTurnToSelected;
    // A row that matches no field changes nothing, and Apply is not run.
    if (!field) return;
    *field = on;
    mModel.Apply();
}

void GSMainOptions::OnOptionChanged(guiControl* sender) {
    // Without this test a null sender would equal any row pointer that is still null, and that
    // pointer would then be used.
    if (!sender) return;
    OptionsBlock& w = mModel.Working;
    if (sender == mDispRes) {
        mModel.SetDisplaySize(mDispRes->Selected());
    } else if (sender == mGamma) {
        // Reverses the mapping in UpdateControls: position 0.25 gives gamma 0.75.
        w.Display.Gamma = mGamma->Value() + 0.5f;
        mModel.Apply();
    } else if (sender == mQuality) {
        const int32_t p = mQuality->Selected();
        // Clicking Custom passes this test by: it has no table row, so the options stay as they
        // are. A real preset rewrites flags, texture and mesh quality together, hence the full
        // UpdateControls.
        if (p >= 0 && p < kQualityPresets) {
            mModel.ApplyPreset(uint32_t(p));
            UpdateControls();
        }
    } else if (sender == mTexQty) {
        // Selected is -1 when no choice is lit; max turns that into 0 before the cast to unsigned,
        // which would make it a huge number.
        mModel.SetTexQuality(uint32_t(std::max(0, mTexQty->Selected())));
        ShowCustomPreset();
    } else if (sender == mModelDtl) {
        // Choice 0 stores MeshQuality 1 and choice 1 stores 2, the reverse of the subtraction in
        // UpdateControls.
        mModel.SetMeshQuality(uint32_t(std::max(0, mModelDtl->Selected())) + 1);
        ShowCustomPreset();
    } else if (sender == mTooltips) {
        w.Misc.TooltipLevel = uint32_t(std::max(0, mTooltips->Selected()));
        mModel.Apply();
    } else {
        for (int i = 0; i < 3; ++i)
            if (sender == mVolumes[i]) {
                w.Sound.Levels[kVolumeLevel[i]] = mVolumes[i]->Value();
                mModel.Apply();
            }
    }
}

bool GSMainOptions::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    // The data value is not used: OnOptionChanged reads the new value from the sender. These two
    // codes do not reach the base class, all others do.
    if (code == OptionChosen || code == SliderMoved) {
        OnOptionChanged(sender);
        return true;
    }
    GSMPBase::OnNotify(sender, code, data);
    return true;
}

bool GSMainOptions::OnButtonDown(const guiPoint& /*p*/, uint8_t code, int32_t mods) {
    if (code != 13 && code != 27) return false;
    // With Shift or Ctrl held the key is reported as not handled.
    if (mods & (GuiModShift | GuiModCtrl)) return false;
    if (code == 13)
        DoOk();
    else
        DoCancel();
    return true;
}

void GSMainOptions::OnMenuItem(int index) {
    switch (index) {
        case 0: DoOk(); break;
        case 1: DoCancel(); break;
        case 2: Defaults(); break;
        default: break;
    }
}

void GSMainOptions::Notify(const std::string& text) {
    // HasGameScreen is itself a callback that may be unset, so it is tested before it is called.
    // With neither a game screen nor a message box the text is not shown.
    if (TheGame && ShellNeighbours().HasGameScreen && ShellNeighbours().HasGameScreen())
        TheGame->ModalMessageBox(text.c_str(), 0);
    else if (mMessageBox)
        mMessageBox->Open(text.c_str(), 0);
}

void GSMainOptions::DoOk() {
    std::string failed;
    // Save is static and reads no member of the model; each edit has already reached
    // Options::Block through Apply. Only one notice appears: a failed save takes the place of the
    // restart notice. The screen is left in either case.
    if (!OptionsModel::Save(&failed)) {
        // The options stay live; the player learns they were not kept.
        LogPrint("Options screen: the option file \"%s\" could not be written", failed.c_str());
        Notify(std::string(GetTextUpper("mocap_CannotSave")) + " " + failed);
    } else if (const char* key = mModel.RestartNoticeKey()) {
        Notify(GetTextUpper(key));
    }
    GoBack();
}

void GSMainOptions::DoCancel() {
    // Edits are already live, so leaving is not enough: the model puts the options of entry back
    // and applies them.
    mModel.Cancel();
    GoBack();
}

void GSMainOptions::GoBack() {
    // Without a world view there is no state to return to, and the screen stays open.
    if (!gvSpace) return;
    // The world view deletes the screen it leaves, and this one leaves from
    // its own key and click handlers: counted as inside a modal loop, the
    // screen is only hidden now and deleted when the frame ends.
    if (TheGame) ++TheGame->ModalDepth;
    gvSpace->GoBack();
    if (TheGame) --TheGame->ModalDepth;
}

void GSMainOptions::Defaults() {
    // The defaults take effect at once, but the options of entry are kept, so Cancel can still
    // undo them. They touch many rows, so all are refreshed.
    mModel.Defaults();
    UpdateControls();
}

void RegisterMainOptions() {
    // Each call of the factory function makes a new screen; with no effects given, the constructor
    // takes ProgramOptionsEffects.
    RegisterScreen(5, [](guiMessageSource* source) -> guiScreen* { return new GSMainOptions(source); });
}
