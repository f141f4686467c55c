// The game list of the game setup screen: category rows per game type
// (compared without regard to case, in the order first met) and game rows
// that keep their own copy of the game, with the selection, the reset to
// the file's settings and the fold animation of a category.
#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "net/session/gserver.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guiassert.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/gamesetup.h"

// Turns the server's game list into rows and moves settings between the rows and the option
// column. FillGameList reads gServer->GameList twice, first to collect the categories and then to
// add each category row followed by its games, an order that folding relies on. SelectGame is the
// hub: it writes the edits in WorkingSettings back into the copy selected before, then loads the
// new copy into WorkingSettings, the preview, the description and the option rows. SelectedGame
// points into a row's own copy, so it must not outlive that row. A category only sets the
// direction of its game rows; their Update then changes the height step by step.
const TypeTag GMPGO_GameCat::Class = NewTypeTag();
const TypeTag GMPGO_GameItem::Class = NewTypeTag();

namespace {

constexpr uint32_t kEdgeSelected = 0xFF00B6EDu;
constexpr uint32_t kFill = 0x80000000u, kFillSelected = 0x590086B4u;
constexpr uint32_t kNameSelected = 0xFFFFFFFFu, kNameNormal = 0xD0FFFFFFu;
constexpr float kFoldSpeed = 4;  // a quarter of a second from shown to hidden

// Works on a copy of the text; a null pointer gives an empty string.
std::string ListUpper(const char* text) {
    std::string s = text ? text : "";
    UpperCaseText(s);
    return s;
}

// Compares the packed bytes, so padding inside the struct cannot make two equal settings look
// different. Pack has to fill all kMPGameSettingsSize bytes, since the buffers start uninitialised
// and memcmp reads them whole.
bool SettingsDiffer(const MPGameSettings& a, const MPGameSettings& b) {
    uint8_t pa[kMPGameSettingsSize], pb[kMPGameSettingsSize];
    a.Pack(pa);
    b.Pack(pb);
    return std::memcmp(pa, pb, sizeof pa) != 0;
}

}  // namespace

// ---- category rows ----

GMPGO_GameCat::GMPGO_GameCat(GSMP_Games* screen, int index, const char* name)
    : mScreen(screen), mIndex(index), mName(ListUpper(name)) {
    SetItemTooltipKeys(this, "mpgcsc_mission_box");
    mTexLeft = GuiTextureOrAssert("GUI\\MP\\GameOptions\\GameCatLeft", "mTexLeft");
    mTexTile = GuiTextureOrAssert("GUI\\MP\\GameOptions\\GameCatTile", "mTexTile");
    mTexRight = GuiTextureOrAssert("GUI\\MP\\GameOptions\\GameCatRight", "mTexRight");
    mTexBtn = GuiTextureOrAssert("GUI\\MP\\GameOptions\\GameCatBtn", "mTexBtn");
    mTexBtnHov = GuiTextureOrAssert("GUI\\MP\\GameOptions\\GameCatBtnHov", "mTexBtnHov");
    mTexArrowUp = GuiTextureOrAssert("GUI\\MP\\GameOptions\\ArrowUp", "mTexArrowUp");
    mTexArrowDown = GuiTextureOrAssert("GUI\\MP\\GameOptions\\ArrowDown", "mTexArrowDown");
    mBarLeft = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mBarTile = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mBarRight = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mButton = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mArrow = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Room for 256 characters, at four corners and six indices (two triangles) each; Rebuild
    // passes the same 256 as the limit for the caption.
    mCaption = new guiVertexBuffer(true, 4 * 256, 6 * 256, GuiTriangleList);
}

GMPGO_GameCat::~GMPGO_GameCat() {
    for (DTexture** t : {&mTexLeft, &mTexTile, &mTexRight, &mTexBtn, &mTexBtnHov, &mTexArrowUp, &mTexArrowDown})
        GuiReleaseTexture(*t);
    for (guiVertexBuffer* b : {mBarLeft, mBarTile, mBarRight, mButton, mArrow, mCaption}) delete b;
}

// Categories after the first have a gap of 10 above the bar. Rebuild shifts its drawing down by
// the same 10, so the two values must change together.
float GMPGO_GameCat::GetHeight() { return TexImageHeight(mTexLeft) + (mIndex > 0 ? 10.0f : 0.0f); }

void GMPGO_GameCat::OnMouseEnter() {
    mHovered = true;
    SetDirty();
}

void GMPGO_GameCat::OnMouseLeave() {
    mHovered = false;
    SetDirty();
}

void GMPGO_GameCat::OnButtonDown(uint8_t button, int32_t) {
    if (button != 1) return;
    if (mExpanded)
        Collapse();
    else
        Expand();
    SetDirty();
}

// A double click is handled as one more press, so it toggles the category as well.
void GMPGO_GameCat::OnDoubleClick(uint8_t button, int32_t mods) { OnButtonDown(button, mods); }

// Starts the unfolding and returns at once; GMPGO_GameItem::Update does the movement. A row caught
// halfway through folding turns round from where it is, so one at 0.4 grows from 0.4 and does not
// jump.
void GMPGO_GameCat::Expand() {
    mExpanded = true;
    guiList* list = List();
    if (!list) return;
    // The category's games are the rows from here to the next category or the end of the list. The
    // cast below depends on the list holding just these two kinds of row.
    for (int32_t i = GetIndex() + 1; i < list->ItemCount(); ++i) {
        guiListItem* row = list->Item(i);
        if (row->IsA(GMPGO_GameCat::Class)) break;
        auto* game = static_cast<GMPGO_GameItem*>(row);
        if (game->Fraction() < 1) {
            game->SetDirection(+1);
            // A row that was folded away has to be visible again before it can grow; the list is
            // told because its set of visible rows has changed.
            if (!game->Visible()) {
                game->SetVisible(true);
                list->RaiseLevel(2);
            }
        }
    }
}

// Hides nothing itself: the rows stay visible while they shrink, and Update hides each one when
// its fraction reaches 0. Rows already at 0 are left alone.
void GMPGO_GameCat::Collapse() {
    mExpanded = false;
    guiList* list = List();
    if (!list) return;
    for (int32_t i = GetIndex() + 1; i < list->ItemCount(); ++i) {
        guiListItem* row = list->Item(i);
        if (row->IsA(GMPGO_GameCat::Class)) break;
        auto* game = static_cast<GMPGO_GameItem*>(row);
        if (game->Fraction() > 0) game->SetDirection(-1);
    }
}

void GMPGO_GameCat::Rebuild() {
    const float x1 = mRect.x1, x2 = mRect.x2;
    const float y = mRect.y1 + (mIndex > 0 ? 10.0f : 0.0f);
    AddTexturedRect(mBarLeft, {x1, y}, mTexLeft, kWhite, 65);
    const float rw = TexImageWidth(mTexRight);
    AddTexturedRect(mBarRight, {x2 - rw, y}, mTexRight, kWhite, 65);
    const float tx1 = x1 + TexImageWidth(mTexLeft), tx2 = x2 - rw;
    const float tw = TexImageWidth(mTexTile), th = TexImageHeight(mTexTile);
    // The tile repeats across the gap between the end pieces: a gap of 300 with a tile 20 wide
    // gives a u range of 15. The v range stops at the image's share of its surface, so an image 24
    // high in a surface 32 high uses 0.75. The guards avoid dividing by zero.
    mBarTile->SetTexturedRect({tx1, y, tx2, y + th}, kWhite, mTexTile,
                              {0, 0, tw > 0 ? (tx2 - tx1) / tw : 0, th / std::max(1.0f, TexSurfaceHeight(mTexTile))});
    mBarTile->mBlend = 65;
    mCaption->SetText({x1 + 4, y + 2}, mName.c_str(), kWhite, GuiFontSmall, 256);
    AddTexturedRect(mButton, {x2 - 17, y + 8}, mHovered ? mTexBtnHov : mTexBtn, kWhite, 65);
    AddTexturedRect(mArrow, {x2 - 16, y + 9}, mExpanded ? mTexArrowUp : mTexArrowDown, kWhite, 65);
    guiListItem::Rebuild();
}

void GMPGO_GameCat::Draw() {
    // The order matters: the caption goes over the bar, and the arrow over its button.
    for (guiVertexBuffer* b : {mBarLeft, mBarTile, mBarRight, mCaption, mButton, mArrow}) b->Draw();
}

// ---- game rows ----

GMPGO_GameItem::GMPGO_GameItem(GSMP_Games* screen, int category, const char* name, const MPGameEntry* source)
    : mScreen(screen), mCategory(category), mName(ListUpper(name)), mSourceSettings(source->Settings) {
    SetItemTooltipKeys(this, "mpgcsc_games_box");
    // The copy starts from the file's settings, and LoadUserConfig runs last because the paths
    // must be in place first. mSourceSettings was taken before it, so whatever the user's
    // configuration changes counts as a modification and is undone by a reset.
    mCopy.Settings = source->Settings;
    mCopy.SourcePath = source->SourcePath;
    mCopy.UserConfigPath = source->UserConfigPath;
    mCopy.MissionPosition = source->MissionPosition;
    mCopy.Preview = source->Preview;
    // The row holds its own reference to the preview, given back by ReleasePreview in the
    // destructor.
    if (mCopy.Preview) mCopy.Preview->AddRef();
    mCopy.LoadUserConfig();
    static const char* const kNames[6][2] = {
        {"GUI\\MP\\GameOptions\\ItemLeft", "mTexLeft"},       {"GUI\\MP\\GameOptions\\ItemTile", "mTexTile"},
        {"GUI\\MP\\GameOptions\\ItemRight", "mTexRight"},     {"GUI\\MP\\GameOptions\\ItemLeftHov", "mTexLeftHov"},
        {"GUI\\MP\\GameOptions\\ItemTileHov", "mTexTileHov"}, {"GUI\\MP\\GameOptions\\ItemRightHov", "mTexRightHov"}};
    for (int i = 0; i < 6; ++i) mTex[i] = GuiTextureOrAssert(kNames[i][0], kNames[i][1]);
    mFrame = new guiFrameBox;
    mText = new guiVertexBuffer(true, 4 * 256, 6 * 256, GuiTriangleList);
}

GMPGO_GameItem::~GMPGO_GameItem() {
    // The copy dies with the row, so the screen must not keep pointing at it.
    if (mScreen && mScreen->SelectedGame == &mCopy) mScreen->SelectedGame = nullptr;
    mCopy.ReleasePreview();
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mFrame;
    delete mText;
}

// Resets the row's copy but not WorkingSettings. If this game is selected, the caller has to
// select it again to see the change, as ResetSelectedGame does.
void GMPGO_GameItem::RestoreSource() {
    mCopy.Settings = mSourceSettings;
    SetDirty();
}

float GMPGO_GameItem::GetHeight() {
    // The wrapped height is measured once and kept; a value below 1 means not measured yet. The
    // padding of 8 is part of the kept value, while the gap of 4 is added below and folds with the
    // row: text 24 high gives 32, then 36 when open and 18 at half fold.
    if (mTextHeight < 1) {
        const float width = (mList ? mList->ClientRect().x2 - mList->ClientRect().x1 : 200) - 28;
        mTextHeight = float(GuiFontSmall ? GuiFontSmall->MeasureWrapped(mName.c_str(), int(width), '\n') : 12) + 8;
    }
    return (mTextHeight + 4) * mFraction;
}

void GMPGO_GameItem::OnMouseEnter() {
    mHovered = true;
    SetDirty();
}

void GMPGO_GameItem::OnMouseLeave() {
    mHovered = false;
    SetDirty();
}

// Any button selects the game, unlike a category row, which answers to button 1 alone.
void GMPGO_GameItem::OnButtonDown(uint8_t, int32_t) {
    mScreen->SelectGame(&mCopy);
    SetDirty();
}

void GMPGO_GameItem::OnDoubleClick(uint8_t button, int32_t mods) {
    // Selecting comes first, so that the game started is the one under the pointer.
    OnButtonDown(button, mods);
    mScreen->StartSelectedGame();
}

// Moves the fold by kFoldSpeed * dt and clamps it at 0 or 1, where the direction returns to 0 and
// the movement ends. With dt 0.1 the fraction changes by 0.4, so a closed row is open on the third
// step.
void GMPGO_GameItem::Update(float dt) {
    if (mDirection < 0) {
        mFraction -= kFoldSpeed * dt;
        if (mFraction <= 0) {
            mFraction = 0;
            mDirection = 0;
            SetVisible(false);
        } else {
            SetDirty();
            if (mList) mList->RaiseLevel(2);
        }
    } else if (mDirection > 0) {
        mFraction += kFoldSpeed * dt;
        if (mFraction >= 1) {
            mFraction = 1;
            mDirection = 0;
        }
        SetDirty();
        // Level 2 accompanies a change of height or visibility; RedrawRows, which changes neither,
        // raises level 1.
        if (mList) mList->RaiseLevel(2);
    }
    // Compares the row's copy, not WorkingSettings, so edits in the option column count once they
    // have been stored into the copy.
    const bool modified = SettingsDiffer(mCopy.Settings, mSourceSettings);
    if (modified != mModified) {
        mModified = modified;
        SetDirty();
    }
}

// The modified colour wins over the selection, so a selected game with changed settings still
// shows as modified.
uint32_t GMPGO_GameItem::NameColour() const {
    if (mModified) return kModifiedColour;
    return mScreen->SelectedGame == &mCopy ? kNameSelected : kNameNormal;
}

void GMPGO_GameItem::Rebuild() {
    const bool selected = mScreen->SelectedGame == &mCopy;
    const float f = mFraction;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, y2 = mRect.y2;
    // The frame starts 4 below the row's top, which is the gap that GetHeight adds. Edge, fill and
    // text all fade with the fold fraction.
    mFrame->SetRect({x1 + 20, y1 + 4, x2, y2}, ScaleColorAlpha(selected ? kEdgeSelected : kEdge, f),
                    ScaleColorAlpha(selected ? kFillSelected : kFill, f));
    mText->SetWrappedText({x1 + 24, y1 + 8}, mName.c_str(), ScaleColorAlpha(NameColour(), f), GuiFontSmall,
                          x2 - (x1 + 24) - 8, '\n', nullptr);
    guiListItem::Rebuild();
}

void GMPGO_GameItem::Draw() {
    mFrame->Draw();
    mText->Draw();
}

// ---- the screen's part ----

void GSMP_Games::FillGameList() {
    if (!gServer || !mList) return;
    // Cleared before the rows go. Otherwise the first SelectGame below could store the old edits
    // into a copy that no longer exists. Edits not yet stored are dropped here.
    SelectedGame = nullptr;
    mList->DeleteAllItems();
    std::vector<std::string> categories;
    for (const auto& e : gServer->GameList) {
        const char* type = e->Settings.GameType;
        // The first spelling met names the category: types "Duel", "duel" and "Race" give the two
        // categories "Duel" and "Race".
        const bool known = std::any_of(categories.begin(), categories.end(),
                                       [&](const std::string& c) { return strcasecmp(c.c_str(), type) == 0; });
        if (!known) categories.push_back(type);
    }
    for (size_t i = 0; i < categories.size(); ++i) {
        mList->AddItem(new GMPGO_GameCat(this, int(i), categories[i].c_str()));
        for (const auto& e : gServer->GameList) {
            if (strcasecmp(e->Settings.GameType, categories[i].c_str()) != 0) continue;
            auto* row = new GMPGO_GameItem(this, int(i), e->Settings.GameName, e.get());
            mList->AddItem(row);
            // The first game added becomes the selection; later ones find SelectedGame set. The
            // row is in the list by then, so the redraw in SelectGame reaches it.
            if (!SelectedGame) SelectGame(&row->Copy());
        }
    }
    if (!SelectedGame) {
        // An empty list: nothing to show or to start.
        mDescriptionText.clear();
        if (mDescription) mDescription->SetText("", nullptr);
    }
}

std::string GSMP_Games::DescriptionText(const MPGameSettings& s) {
    std::string text;
    if (s.GameDescr[0]) {
        text = s.GameDescr;
    } else {
        text = std::string("NAME: ") + s.GameName + "\nTYPE: " + s.GameType + "\n\nNO DESCRIPTION AVAILABLE!";
    }
    // Upper-casing comes before the escaping, so the escaped text is passed on unchanged.
    UpperCaseText(text);
    // Texts from game files are plain text: no rich-text code of theirs runs.
    return GMP_ServerInfo::EscapeBackslashes(text.c_str());
}

// Choosing the game that is already selected stores the edits and loads them back, so nothing is
// lost. A null entry stores the edits and clears the selection but leaves the preview, description
// and option rows as they were.
void GSMP_Games::SelectGame(MPGameEntry* entry) {
    if (SelectedGame) {
        // The rows go into WorkingSettings first and from there into the old copy. This must
        // happen before WorkingSettings is overwritten below, or the edits would be lost.
        StoreOptionRows();
        SelectedGame->Settings = WorkingSettings;
    }
    SelectedGame = entry;
    if (!entry) return;
    WorkingSettings = entry->Settings;
    RedrawRows();
    // The screen has its own reference, separate from the entry's. Releasing first is fine even
    // when both are the same texture, because the entry still holds it.
    GuiReleaseTexture(mPreview);
    if (entry->Preview) {
        entry->Preview->AddRef();
        mPreview = entry->Preview;
    }
    mDescriptionText = DescriptionText(entry->Settings);
    if (mDescription) mDescription->SetText(mDescriptionText.c_str(), nullptr);
    SetDirty();
    // Reads WorkingSettings, so it has to come after the assignment above.
    LoadOptionRows();
}

// Matches by address, so the entry must be a row's own copy; one from the server's list gives null
// even if its contents are the same.
GMPGO_GameItem* GSMP_Games::GetGameItem(const MPGameEntry* entry) {
    if (!mList || !entry) return nullptr;
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        guiListItem* row = mList->Item(i);
        if (!row->IsA(GMPGO_GameItem::Class)) continue;
        auto* game = static_cast<GMPGO_GameItem*>(row);
        if (&game->Copy() == entry) return game;
    }
    return nullptr;
}

void GSMP_Games::ResetSelectedGame() {
    if (!SelectedGame) return;
    GMPGO_GameItem* item = GetGameItem(SelectedGame);
    GUI_ASSERT(item, "item = GetGameItem(SelectedGame)");
    SelectedGame = nullptr;  // the edits are not stored back
    // With nothing selected, the SelectGame call below skips its storing step and loads the
    // restored copy into WorkingSettings and the option rows.
    item->RestoreSource();
    SelectGame(&item->Copy());
    RedrawRows();
}

// Marks all rows, since a new selection changes the look of the old row as well as the new one.
void GSMP_Games::RedrawRows() {
    if (!mList) return;
    for (int32_t i = 0; i < mList->ItemCount(); ++i) mList->Item(i)->SetDirty();
    mList->RaiseLevel(1);
}
