#include "screens/tactical/panels/objectivespanel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gtutorialwnd.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/dialogs/cdialogs.h"
#include "script/texts.h"
#include "tactics/scene/tscene.h"
#include "universe/umission.h"
#include "universe/unpc.h"

GSTacObjectivesPanel* GSTacObjectivesPanel::Instance = nullptr;

QUARN_DEFINE_TYPE_TAG(GSTacObjectivesPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOP_Button)

namespace {

constexpr const char* kFile = "GSTacObjectivesPanel";

DTexture* Tex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\ObjectivesPanel\\" + leaf).c_str(), field, kFile, line);
}

float W(const DTexture* t) { return PanelTexW(t); }
float H(const DTexture* t) { return PanelTexH(t); }

struct ButtonDef {
    const char* Normal;
    const char* Hover;
    const char* Checked;
    float Left, FromBottom;
};
const ButtonDef kButtonDefs[4] = {{"BtnObj", "BtnObjHov", "BtnObjSel", 39, 36},
                                  {"BtnMsg", "BtnMsgHov", "BtnMsgSel", 142, 36},
                                  {"BtnTut", "BtnTutHov", "BtnTutSel", 142, 15},
                                  {"BtnClose", "BtnCloseHov", "BtnClose", 544, 28}};

// The speaker's name of a log entry: the captain whose id the entry names,
// "???" without one.
std::string SpeakerName(int npc) {
    if (npc < 0 || npc >= kCaptainCount || !CaptainTable[npc]) return "???";
    std::string name = CaptainTable[npc]->GetName();
    UpperCaseText(name);
    return name;
}

}  // namespace

// ---------------------------------------------------------------- buttons

GSTacOP_Button::GSTacOP_Button(GSTacObjectivesPanel* panel, int kind)
    : guiStateButton(("Btn" + std::to_string(kind)).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel),
      mKind(kind) {
    const ButtonDef& d = kButtonDefs[kind];
    mTex[0] = Tex(d.Normal, "tex", __LINE__);
    mTex[1] = Tex(d.Hover, "texhover", __LINE__);
    mTex[2] = Tex(d.Checked, "texsel", __LINE__);
    if (kind == 3) mTex[3] = Tex("X", "texicon", __LINE__);
}

GSTacOP_Button::~GSTacOP_Button() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacOP_Button::SetupStates() {
    guiStateButton::SetupStates();
    static const int kTexOfLook[5] = {0, 0, 2, 1, 2};
    static const char* const kCaptionKeys[3] = {"taccap_OBJP_Objectives", "taccap_OBJP_MessageLog",
                                                "taccap_OBJP_Tutorials"};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mTex[kTexOfLook[s]];
        if (mKind < 3) mLooks[s].Caption = GetText(kCaptionKeys[mKind]);
    }
    if (mKind == 3) mLooks[1].Icon = mLooks[3].Icon = mTex[3];
    const ButtonDef& d = kButtonDefs[mKind];
    const float h = mPanel->Rect().y2 - mPanel->Rect().y1;
    mRect = guiRect{d.Left, h - d.FromBottom, d.Left + W(mTex[0]), h - d.FromBottom + H(mTex[0])};
    UpdateAbsoluteRect();
}

void GSTacOP_Button::OnClick() {
    if (mKind == 3)
        mPanel->Close();
    else
        mPanel->ShowTab(mKind);
}

bool GSTacOP_Button::IsChecked() { return mKind == mPanel->Tab(); }

// ---------------------------------------------------------------- the panel

GSTacObjectivesPanel::GSTacObjectivesPanel(GSTactical* screen)
    : guiControl("OBJP", nullptr,
                 guiRect{float(screen->Width()) / 2 - 300, float(screen->Height()) / 2 - 200,
                         float(screen->Width()) / 2 + 300, float(screen->Height()) / 2 + 200},
                 screen),
      mScreen(screen) {
    Instance = this;
    mCaptions[0] = GetText("taccap_OBJP_Objectives");
    mCaptions[1] = GetText("taccap_OBJP_MessageLog");
    mCaptions[2] = GetText("taccap_OBJP_Tutorials");
    static const char* const kNames[8] = {"BkgC", "BkgH", "BkgV", "BkgI", "BtnBkg", "BtnCloseBkg", "PipeTop", "PipeV"};
    for (int i = 0; i < 8; ++i) mTex[i] = Tex(kNames[i], "mTex", __LINE__);
    for (int i = 0; i < 4; ++i) mFrame.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    mTitleVb = new guiVertexBuffer(true, 512, 768, GuiTriangleList);
    mTabVb = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mLineVb = new guiVertexBuffer(true, 2, GuiLineList);
    mListVb = new guiVertexBuffer(true, 4 * 2048, 6 * 2048, GuiTriangleList);
    for (int i = 0; i < 4; ++i) {
        mButtons[i] = new GSTacOP_Button(this, i);
        mButtons[i]->CreateBuffers();
    }
    ShowTab(0);
    screen->Controls().Add(this);
    Hide(false);
}

GSTacObjectivesPanel::~GSTacObjectivesPanel() {
    delete mTitleVb;
    delete mTabVb;
    delete mLineVb;
    delete mListVb;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    if (Instance == this) Instance = nullptr;
}

void GSTacObjectivesPanel::ShowTab(int tab) {
    mTab = std::clamp(tab, 0, 2);
    mTabTitle = mCaptions[mTab];
    mRevealed = 1;
    mRevealTimer = 0;
    mDirty = true;
}

void GSTacObjectivesPanel::Open() {
    mSavedPause = tScene && tScene->Paused;
    if (tScene) tScene->Paused = true;
    GTutorialWnd* tw = mScreen->TutorialWnd();
    mTutorialWasShown = tw && tw->Visibility() == GuiShown;
    if (mTutorialWasShown) tw->Hide(false);
    GDialogWnd* dw = mScreen->DialogWnd();
    mDialogWasShown = dw && dw->Visibility() == GuiShown;
    if (mDialogWasShown) dw->Hide(false);
    if (!mListsMade || mMission != ActMission) {
        ClearLists();
        mMission = ActMission;
        mListsMade = true;
    }
    for (int t = 0; t < 3; ++t) RefreshTab(t);
    mRevealed = 1;
    mRevealTimer = 0;
    if (Visibility() != GuiShown) Show(false);
    mDirty = true;
    LogPrint("battle screen: objectives panel open, mission \"%s\", %d row(s), battle clock %.3f",
             MissionTitle().c_str(), int(mLists[0].size()), tScene ? tScene->Time : 0.0);
}

void GSTacObjectivesPanel::Close() {
    if (Visibility() != GuiShown) return;
    Hide(false);
    LogPrint("battle screen: objectives panel closed, battle clock %.3f", tScene ? tScene->Time : 0.0);
    if (tScene) tScene->Paused = mSavedPause;
    if (mTutorialWasShown && mScreen->TutorialWnd()) mScreen->TutorialWnd()->Show(false);
    if (mDialogWasShown && mScreen->DialogWnd()) mScreen->DialogWnd()->Show(false);
}

void GSTacObjectivesPanel::Toggle() {
    if (TacMultiplayer() || !TacGuiEnabled(12)) return;
    if (IsOpen())
        Close();
    else
        Open();
}

void GSTacObjectivesPanel::ClearLists() {
    for (std::vector<Item>& l : mLists) l.clear();
    mTutorialsListed = 0;
    mListsMade = false;
}

std::string GSTacObjectivesPanel::MissionTitle() const {
    if (!ActMission) return "";
    return ActMission->NameKey.empty() ? ActMission->Title : GetText(ActMission->NameKey.c_str());
}

void GSTacObjectivesPanel::RefreshTab(int tab) {
    if (tab == 0) RefreshObjectives();
    if (tab == 1) RefreshMessageLog();
    if (tab == 2) RefreshTutorials();
}

void GSTacObjectivesPanel::RefreshObjectives() {
    std::vector<Item>& list = mLists[0];
    if (!ActMission) return;
    auto header = [&list](bool primary) {
        return std::find_if(list.begin(), list.end(),
                            [primary](const Item& i) { return i.Kind == 0 && i.Primary == primary; });
    };
    for (const MissionObjective& o : ActMission->Objectives) {
        auto listed = std::find_if(list.begin(), list.end(),
                                   [&o](const Item& i) { return i.Kind == 1 && i.ObjectiveId == o.ID; });
        if (listed != list.end()) {
            listed->State = o.State;
            continue;
        }
        if (o.State == -1) continue;
        Item it;
        it.Kind = 1;
        it.ObjectiveId = o.ID;
        it.State = o.State;
        it.Primary = o.Primary;
        char key[48];
        std::snprintf(key, sizeof key, "Objective_%u_%u", unsigned(ActMission->ID), unsigned(o.ID));
        it.Text = GetText(key);
        if (header(true) == list.end()) {
            Item h;
            h.Primary = true;
            h.Text = GetText("debcap_Primary");
            list.push_back(h);
        }
        if (o.Primary) {
            auto sec = header(false);
            if (sec != list.end())
                list.insert(sec, it);
            else
                list.push_back(it);
        } else {
            if (header(false) == list.end()) {
                Item h;
                h.Primary = false;
                h.Text = GetText("debcap_Secondary");
                list.push_back(h);
            }
            list.push_back(it);
        }
    }
}

void GSTacObjectivesPanel::RefreshMessageLog() {
    if (!DialogManager) return;
    std::vector<Item>& list = mLists[1];
    for (const std::unique_ptr<cDialogEntry>& e : DialogManager->TacticalHistory) {
        const void* src = e.get();
        if (std::any_of(list.begin(), list.end(), [src](const Item& i) { return i.Source == src; })) continue;
        Item it;
        it.Kind = 2;
        it.Source = src;
        it.Face = e->Npc >= 0 ? e->Npc : -1;
        const std::string name = SpeakerName(e->Npc);
        it.Title = name;
        it.Text = e->Def ? e->Def->Text : "";
        list.insert(list.begin(), it);
    }
}

void GSTacObjectivesPanel::RefreshTutorials() {
    std::vector<TutorialRecord>& history = TutorialHistory();
    std::vector<Item>& list = mLists[2];
    for (; mTutorialsListed < history.size(); ++mTutorialsListed) {
        const TutorialRecord& r = history[mTutorialsListed];
        Item it;
        it.Kind = 3;
        it.Title = r.Title.c_str();
        it.Text = r.Text.c_str();
        list.insert(list.begin(), it);
    }
}

void GSTacObjectivesPanel::OnUpdate(float dt, bool before) {
    if (!before || Visibility() != GuiShown) return;
    if (mRevealed < int(mTabTitle.size())) {
        mRevealTimer += dt;
        while (mRevealTimer > 0.05f - 1e-6f && mRevealed < int(mTabTitle.size())) {
            ++mRevealed;
            mRevealTimer -= 0.05f;
        }
    }
    RefreshTab(mTab);
    mDirty = true;
}

void GSTacObjectivesPanel::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, y2 = mAbsRect.y2;
    const float pipeW = W(mTex[6]);
    AddTexturedRect(mFrame.At(0), guiPoint{x1 + 7, y2 - 42}, mTex[4], 0xFFFFFFFFu, 69);
    AddTexturedRect(mFrame.At(1), guiPoint{x2 - W(mTex[5]), y2 - 42}, mTex[5], 0xFFFFFFFFu, 69);
    AddTexturedRect(mFrame.At(2), guiPoint{x2 - pipeW, y1 + 18}, mTex[6], 0xFFFFFFFFu, 69);
    const float pipeTop = y1 + 18 + H(mTex[6]);
    if (y2 - 42 > pipeTop && mTex[7])
        mFrame.At(3)->SetTexturedRect(guiRect{x2 - W(mTex[7]), pipeTop, x2, y2 - 42}, 0xFFFFFFFFu, mTex[7],
                                      guiRect{0, 0, 1, (y2 - 42 - pipeTop) / std::max(1.0f, H(mTex[7]))});
    mBox.Clear();
    mBox.AddFramedBox(guiRect{x1, y1, x2 - pipeW, y2 - 42}, guiRect{16, 16, 16, 16}, mTex[0], mTex[1], mTex[2], mTex[3],
                      32, 32, 32, 32, 0xFFFFFFFFu);
    guiFont* full = GuiFontFull ? GuiFontFull : GuiFontSmall;
    guiFont* small = GuiFontSmall;
    const float L = full ? full->LineHeight() : 16;
    if (full) mTitleVb->SetText(guiPoint{x1 + 16, y1 + 4}, MissionTitle().c_str(), 0xFFD19F00u, full, 127);
    if (GuiFontMedium || small)
        mTabVb->SetText(guiPoint{x1 + 16, y1 + 4 + L + 4}, RevealedTitle().c_str(), 0xFF00B6EDu,
                        GuiFontMedium ? GuiFontMedium : small, 31);
    const guiPoint line[2] = {{x1 + 14, y1 + 2 * L + 12}, {x2 - pipeW, y1 + 2 * L + 12}};
    mLineVb->SetLines(line, 2, 0xFF5C84AEu, 69);
    // The shown tab's rows as lines of text, "@" between them.
    std::string text;
    for (const Item& it : mLists[mTab]) {
        if (!text.empty()) text += "@";
        if (it.Kind == 1) text += it.State == 1 ? "+ " : it.State == 2 ? "x " : "- ";
        if (!it.Title.empty()) text += it.Title + ": ";
        text += it.Text;
    }
    if (small)
        mListVb->SetWrappedText(guiPoint{x1 + 16, y1 + 2 * L + 15}, text.c_str(), 0xFFFFFFFFu, small, 556, '@',
                                nullptr);
    mDirty = false;
}

void GSTacObjectivesPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mBox.Draw();
    mFrame.Draw();
    mTitleVb->Draw();
    mTabVb->Draw();
    mLineVb->Draw();
    mListVb->Draw();
}
