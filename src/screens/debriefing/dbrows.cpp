/*
 * Implements the list rows of the debriefing pages: headings and paragraphs, objectives, category
 * bars, and captions, values and medals. A row lays out its texts and pictures in vertex buffers
 * in Rebuild, from the rectangle in mRect, and Draw only submits them. The height of wrapped text
 * depends on the row's width, so GetHeight first answers with a provisional number, and the row
 * later stores the measured one and calls RequestRelayout. Paragraphs do this in Rebuild, info
 * rows leave a target height for Update, and objectives measure in Update after a countdown. Rows
 * own their buffers and the texture references handed to them, and give them up in their
 * destructors.
 */
#include "screens/debriefing/dbrows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/richtext/guirichtext.h"
#include "screens/debriefing/gsdebriefing.h"
#include "screens/frame/screencolours.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "universe/umission.h"

const TypeTag GSDB_ParaItem::Class = NewTypeTag();
const TypeTag GSDB_Objective::Class = NewTypeTag();
const TypeTag GSDB_CategoryItem::Class = NewTypeTag();
const TypeTag GSDB_InfoItem::Class = NewTypeTag();

namespace {

// Used for the captions of GSDB_InfoItem as well as for objective titles, so a change here shows
// in both.
constexpr uint32_t kObjectiveColour = 0xFFD19F00u;
constexpr uint32_t kValueColour = 0xCCBAE0F9u;
constexpr char kBreak = 64;  // '@' forces a line break in plain wrapped text

// Glyph room for a text: four vertices and six indices a character.
guiVertexBuffer* TextBuffer(size_t chars) {
    // An empty text still gets room for one glyph, 4 vertices and 6 indices, so no buffer is made
    // with size 0.
    const int32_t n = int32_t(std::max<size_t>(chars, 1));
    return new guiVertexBuffer(false, 4 * n, 6 * n, GuiTriangleList);
}

// Without a font the height is 0, which lets the layout sums go on.
float LineHeightOf(const guiFont* f) { return f ? float(f->Height()) : 0; }

// Call this only when a height has really changed: a row that asked on each Rebuild would keep the
// list laying out again. A row that is in no list yet just marks itself dirty.
void RequestRelayout(guiListItem* row) {
    row->SetDirty();
    if (row->List()) row->List()->RaiseLevel(2);
}

}  // namespace

// ---------------------------------------------------------------- headings and paragraphs

GSDB_ParaItem::GSDB_ParaItem(const char* text, float topMargin, bool rich)
    : mText(text ? text : ""), mRich(rich), mTopMargin(topMargin) {
    // Rich paragraphs take the medium font, or the small one if that is not loaded; headings take
    // the large one. One line of that font serves as the height until Rebuild has wrapped the
    // text.
    mFont = rich ? (GuiFontMedium ? GuiFontMedium : GuiFontSmall) : GuiFontLarge;
    mHeight = int(LineHeightOf(mFont));
    // Only headings get this buffer. Paragraphs use mRichBufs, so Rebuild and Draw must choose by
    // mRich before they touch mPlain.
    if (!rich) mPlain = TextBuffer(mText.size());
}

GSDB_ParaItem* GSDB_ParaItem::Heading(const char* text, float topMargin) { return new GSDB_ParaItem(text, topMargin, false); }

GSDB_ParaItem* GSDB_ParaItem::Paragraph(float topMargin, const char* text) {
    return new GSDB_ParaItem(text, topMargin, true);
}

GSDB_ParaItem::~GSDB_ParaItem() { delete mPlain; }

// Adds 6 pixels below the text and rounds to a whole pixel: a heading with margin 20 and height 18
// takes 44.
float GSDB_ParaItem::GetHeight() { return std::floor(mTopMargin + float(mHeight) + 6 + 0.5f); }

// Wraps the text to the row's present width below the top margin, and takes the height that
// results as the row's new height.
void GSDB_ParaItem::Rebuild() {
    const guiPoint at{mRect.x1, mRect.y1 + mTopMargin};
    const float width = mRect.x2 - mRect.x1;
    float h = 0;
    if (mRich) {
        ParagraphAlignment = GuiAlignJustified;
        h = ParseParagraphText(mRichBufs, at, width, mText.c_str(), "", GuiFontMedium, mFont, GSDebriefing::kColours,
                               0, nullptr);
    } else {
        h = mPlain->SetWrappedText(at, mText.c_str(), mColour, mFont, width, kBreak, nullptr);
        mPlain->mVisible = true;
    }
    guiListItem::Rebuild();
    // Both sides are whole numbers, so a fraction in h cannot trigger a layout each time. When the
    // next Rebuild at the same width gives the same height, the requests stop.
    if (int(h) != mHeight) {
        mHeight = int(h);
        RequestRelayout(this);
    }
}

void GSDB_ParaItem::Draw() {
    if (mRich) mRichBufs.Draw();
    else mPlain->Draw();
}

// ---------------------------------------------------------------- objectives

GSDB_Objective::GSDB_Objective(const MissionObjective* objective, int missionId) : mState(objective ? objective->State : 0) {
    const unsigned id = objective ? objective->ID : 0;
    char key[48];
    std::snprintf(key, sizeof key, "Objective_%u_%u", unsigned(missionId), id);
    mTitle = DebriefText(key).empty() ? "" : GetTextUpper(key);
    std::snprintf(key, sizeof key, "Objective_%u_%u_succ", unsigned(missionId), id);
    mSucc = DebriefText(key);
    std::snprintf(key, sizeof key, "Objective_%u_%u_fail", unsigned(missionId), id);
    mFail = DebriefText(key);
    static const char* const kNames[3] = {"GUI\\Tactics\\ObjectivesPanel\\ObjIncomp",
                                          "GUI\\Tactics\\ObjectivesPanel\\ObjSucc",
                                          "GUI\\Tactics\\ObjectivesPanel\\ObjFail"};
    // The order matters: Update takes index 1 for state 1 (achieved), 2 for state 2 (failed) and 0
    // for the rest.
    for (int i = 0; i < 3; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], "mTex[i]");
    mIconBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mTitleBuf = TextBuffer(mTitle.size());
    // Only one of the two outcome texts is ever shown, so the buffer is sized for the longer.
    mExtraBuf = TextBuffer(std::max(mSucc.size(), mFail.size()));
}

GSDB_Objective::~GSDB_Objective() {
    // mIcon merely points at one of these three textures and needs no release of its own.
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mIconBuf;
    delete mTitleBuf;
    delete mExtraBuf;
}

// Counts calls, not seconds. From a countdown of 2, the first call leaves 1 and returns, the
// second reaches 0 and measures the texts, and later calls stop at the first test.
void GSDB_Objective::Update(float) {
    if (mCountdown <= 0) return;
    if (--mCountdown > 0) return;
    // The wrap width comes from mRect, so the row must have been given its rectangle by now. The
    // 20 pixels taken off are the icon's column and must match the text offset in Rebuild.
    const int w = int(mRect.x2 - (mRect.x1 + 20));
    mTitleHeight = GuiFontMedium ? GuiFontMedium->MeasureWrapped(mTitle.c_str(), w, kBreak) : 0;
    const std::string* extra = nullptr;
    // An open objective leaves `extra` null, so its extra height becomes 0 and Rebuild hides the
    // second text.
    if (mState == 1) mIcon = mTex[1], extra = &mSucc;
    else if (mState == 2) mIcon = mTex[2], extra = &mFail;
    else mIcon = mTex[0];
    mExtraHeight = extra && !extra->empty() && GuiFontMedium ? GuiFontMedium->MeasureWrapped(extra->c_str(), w, kBreak) : 0;
    RequestRelayout(this);
}

float GSDB_Objective::GetHeight() {
    // A placeholder until Update has measured; mIcon and the text heights are not set before that.
    if (mCountdown > 0) return 10;
    // The taller of text and icon decides. With a title of 16, an outcome text of 32 and an icon
    // of 24, the text needs 16 + 2 + 32 + 8 = 58 against 32 for the icon, so the row takes 58.
    return std::floor(std::max(float(mTitleHeight + 2 + mExtraHeight + 8), TexImageHeight(mIcon) + 8) + 0.5f);
}

void GSDB_Objective::Rebuild() {
    guiListItem::Rebuild();
    if (mCountdown > 0) return;
    AddTexturedRect(mIconBuf, {mRect.x1 + 2, mRect.y1}, mIcon, kWhite, 65);
    const float w = mRect.x2 - (mRect.x1 + 20);
    mTitleBuf->SetWrappedText({mRect.x1 + 20, mRect.y1}, mTitle.c_str(), kObjectiveColour, GuiFontMedium, w, kBreak,
                              nullptr);
    mTitleBuf->mVisible = true;
    // The extra height is above 0 only for states 1 and 2, so below this line "not won" means
    // failed.
    mExtraBuf->mVisible = mState != 0 && mExtraHeight != 0;
    if (mExtraBuf->mVisible) {
        const bool won = mState == 1;
        // Starts 2 pixels under the title, the same gap that GetHeight counts.
        mExtraBuf->SetWrappedText({mRect.x1 + 20, mRect.y1 + float(mTitleHeight) + 2}, (won ? mSucc : mFail).c_str(),
                                  won ? 0xFF00FF00u : 0xFFFF0000u, GuiFontMedium, w, kBreak, nullptr);
    }
}

void GSDB_Objective::Draw() {
    if (mCountdown > 0) return;
    mIconBuf->Draw();
    mTitleBuf->Draw();
    if (mExtraBuf->mVisible) mExtraBuf->Draw();
}

// ---------------------------------------------------------------- category bars

GSDB_CategoryItem::GSDB_CategoryItem(int index, DTexture* icon, const char* title)
    : mIndex(index), mTitle(title ? title : ""), mIcon(icon) {
    static const char* const kNames[4] = {"Gui\\Fleet\\DevCatBox", "Gui\\Fleet\\DevCatLeft", "Gui\\Fleet\\DevCatTile",
                                          "Gui\\Fleet\\DevCatRight"};
    for (int i = 0; i < 4; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], "mTex[i]");
    mIconBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    // Room for 100 glyphs at 4 vertices and 6 indices each, matching the limit of 100 given to
    // SetText in Rebuild; change the two together.
    mTitleBuf = new guiVertexBuffer(false, 400, 600, GuiTriangleList);
}

GSDB_CategoryItem::~GSDB_CategoryItem() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    GuiReleaseTexture(mIcon);
    delete mIconBuf;
    delete mTitleBuf;
}

// Every bar but the one with index 0 has 20 pixels of space above it. Rebuild moves its drawing
// down by the same amount, so the two must agree.
float GSDB_CategoryItem::GetHeight() { return TexImageHeight(mTex[1]) + 4 + (mIndex != 0 ? 20 : 0); }

void GSDB_CategoryItem::Rebuild() {
    mPieces.Clear();
    const float x0 = mRect.x1, x1 = mRect.x2;
    const float y = mRect.y1 + (mIndex > 0 ? 20 : 0);
    const float boxW = TexImageWidth(mTex[0]), capW = TexImageWidth(mTex[1]);
    // The bar starts to the right of the icon box, and the tile fills what the end caps leave
    // free. In a row from 0 to 400, with a box of 40 and caps of 10, the caps stand at 40 and 390
    // and the tile runs from 50 to 390.
    PlacedQuad(mPieces, x0 + boxW, y, mTex[1]);
    TiledQuad(mPieces, {x0 + boxW + capW, y, x1 - capW, y + TexImageHeight(mTex[2])}, mTex[2], false);
    PlacedQuad(mPieces, x1 - capW, y, mTex[3]);
    PlacedQuad(mPieces, x0, y, mTex[0]);
    if (mIcon) AddTexturedRect(mIconBuf, {x0, y}, mIcon, kWhite, 65);
    mIconBuf->mVisible = mIcon != nullptr;
    const float lh = GuiFontMedium ? float(GuiFontMedium->Height()) : 0;
    mTitleBuf->SetText({x0 + boxW + 6, y + 26 - float(int(lh)) / 2}, mTitle.c_str(), 0xFF00B6EDu, GuiFontMedium, 100);
    guiListItem::Rebuild();
}

void GSDB_CategoryItem::Draw() {
    mPieces.Draw();
    mTitleBuf->Draw();
    if (mIconBuf->mVisible) mIconBuf->Draw();
}

// ---------------------------------------------------------------- captions, values, medals

GSDB_InfoItem::GSDB_InfoItem(Kind kind, DTexture* picture, const char* text1, const char* text2, float column)
    : mKind(kind), mPicture(picture), mText1(text1 ? text1 : ""), mText2(text2 ? text2 : ""), mColumn(column) {
    mFont = GuiFontSmall;
    mPicBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mText1Buf = TextBuffer(mText1.size());
    mText2Buf = TextBuffer(mText2.size());
}

GSDB_InfoItem* GSDB_InfoItem::MakeCaption(float topGap, const char* caption) {
    auto* r = new GSDB_InfoItem(Caption, nullptr, UpperName(caption ? caption : "").c_str(), "", 0);
    r->mTopGap = topGap;
    r->mColour = kObjectiveColour;
    r->mFont = GuiFontMedium;
    return r;
}

GSDB_InfoItem* GSDB_InfoItem::MakeValue(DTexture* picture, const char* text1, const char* text2, float column) {
    auto* r = new GSDB_InfoItem(Value, picture, UpperName(text1 ? text1 : "").c_str(),
                                UpperName(text2 ? text2 : "").c_str(), column);
    // A first estimate only; Rebuild replaces it with the height of the real content plus 8.
    r->mTargetHeight = picture ? TexImageHeight(picture) : 10;
    return r;
}

// Unlike the title, the description keeps its case. A picture of 10 pixels or less does not change
// the starting target height.
GSDB_InfoItem* GSDB_InfoItem::MakeMedal(DTexture* picture, const char* title, const char* description) {
    auto* r = new GSDB_InfoItem(Medal, picture, UpperName(title ? title : "").c_str(), description, 0);
    if (picture && TexImageHeight(picture) > 10) r->mTargetHeight = TexImageHeight(picture);
    return r;
}

GSDB_InfoItem::~GSDB_InfoItem() {
    GuiReleaseTexture(mPicture);
    delete mPicBuf;
    delete mText1Buf;
    delete mText2Buf;
}

float GSDB_InfoItem::GetHeight() { return mTopGap + mHeight; }

// Takes over the height Rebuild has worked out and has the row laid out again with it. The target
// depends on the content and the width, not on the row's height, so the two meet and the requests
// end.
void GSDB_InfoItem::Update(float) {
    if (mTargetHeight != mHeight) {
        mHeight = mTargetHeight;
        RequestRelayout(this);
    }
}

void GSDB_InfoItem::Rebuild() {
    const float x = mRect.x1 + 40, y = mRect.y1 + mTopGap + 4;
    const float picW = TexImageWidth(mPicture), picH = TexImageHeight(mPicture);
    float content = 0;
    mPicBuf->mVisible = mPicture != nullptr;
    if (mKind != Medal) {
        float tx = x;
        if (mPicture) {
            // Centres the picture between y and the row's bottom, on a whole pixel. With y = 104,
            // a bottom of 148 and a picture of 40, it starts at 126 - 20 = 106.
            AddTexturedRect(mPicBuf, {x, std::floor((mRect.y2 + y) / 2 - picH / 2 + 0.5f)}, mPicture, kWhite, 65);
            tx = x + picW + 6;
        }
        const float L = LineHeightOf(mFont);
        // For stacked texts the block is placed by the picture's height, so the name starts level
        // with the picture's top; otherwise the single line is centred.
        const float centreOf = mColumn < 0 ? picH : L;
        // A fixed start keeps stacked names in line whatever the width of their pictures.
        if (mColumn < 0) tx = mRect.x1 + 160;
        const float ty = (mRect.y2 + y) / 2 - centreOf / 2;
        mText1Buf->SetText({tx, ty}, mText1.c_str(), mColour, mFont, int(mText1.size()));
        mText1Buf->mVisible = true;
        float textH = L;
        mText2Buf->mVisible = !mText2.empty();
        if (mText2Buf->mVisible) {
            float x2 = tx, y2 = ty;
            if (mColumn < 0) {
                y2 = ty + L + 4;
                textH = 2 * L + 4;
            } else if (mColumn > 0) {
                // The fraction applies to the space right of x. With x = 40, a right edge of 640
                // and column 0.6, the value starts at 600 * 0.6 + 40 = 400.
                x2 = std::floor((mRect.x2 - x) * mColumn + x + 0.5f);
            } else {
                x2 = tx + (mFont ? float(mFont->Measure(mText1.c_str(), int(mText1.size()))) : 0) + 20;
            }
            mText2Buf->SetText({x2, y2}, mText2.c_str(), kValueColour, mFont, int(mText2.size()));
        }
        content = std::max(picH, textH);
    } else {
        if (mPicture) AddTexturedRect(mPicBuf, {x, y}, mPicture, kWhite, 65);
        const float tx = x + (mPicture ? picW + 6 : 0);
        ParagraphAlignment = GuiAlignJustified;
        const float titleH = ParseParagraphText(mRich1, {tx, y}, mRect.x2 - tx, mText1.c_str(), "GUI\\Fleet\\Medals",
                                                GuiFontMedium, GuiFontMedium, GSDebriefing::kColours, 0, nullptr);
        // The description goes below the taller of title and picture. With a title of 30, a
        // picture of 64 and a description of 28, it starts at y + 72, the content is 64 + 28 + 8 =
        // 100 and the target height 108.
        content = std::max(titleH, picH);
        // Cleared before the test, because with no description nothing below fills it again.
        mRich2.Clear();
        if (!mText2.empty()) {
            ParagraphAlignment = GuiAlignJustified;
            content += ParseParagraphText(mRich2, {x, y + content + 8}, mRect.x2 - x, mText2.c_str(),
                                          "GUI\\Fleet\\Medals", GuiFontMedium, GuiFontMedium, GSDebriefing::kColours, 0,
                                          nullptr) +
                       8;
        }
    }
    // Only the target is set here; the next Update compares it with mHeight and asks for the new
    // layout. The 8 added covers the 4 pixels by which y sits below the gap, and as much again.
    mTargetHeight = content + 8;
    guiListItem::Rebuild();
}

void GSDB_InfoItem::Draw() {
    if (mPicBuf->mVisible) mPicBuf->Draw();
    // Medals put their texts in the rich buffers, and Rebuild never fills mText1Buf or mText2Buf
    // for them.
    if (mKind == Medal) {
        mRich1.Draw();
        mRich2.Draw();
        return;
    }
    mText1Buf->Draw();
    if (mText2Buf->mVisible) mText2Buf->Draw();
}
