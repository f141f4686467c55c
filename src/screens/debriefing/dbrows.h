#pragma once
// The four row kinds of the debriefing's lists: a heading or paragraph
// (GSDB_ParaItem), an objective with its state icon and outcome text
// (GSDB_Objective), a category bar with an icon (GSDB_CategoryItem) and a
// caption, value or medal row (GSDB_InfoItem). Rows settle their height
// after their first layout and raise their list's relayout when it
// changes. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GSDebriefing;
class guiFont;
struct MissionObjective;

class GSDB_ParaItem : public guiListItem {
public:
    static const TypeTag Class;
    // A heading: plain word-wrapped text in the large font, white.
    static GSDB_ParaItem* Heading(const char* text, float topMargin);
    // A paragraph: rich text in the medium font.
    static GSDB_ParaItem* Paragraph(float topMargin, const char* text);
    ~GSDB_ParaItem() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override;
    void Draw() override;
    void Rebuild() override;

    bool Rich() const { return mRich; }
    const std::string& Text() const { return mText; }
    float TopMargin() const { return mTopMargin; }
    int TextHeight() const { return mHeight; }

private:
    GSDB_ParaItem(const char* text, float topMargin, bool rich);
    int mHeight = 0;
    std::string mText;
    bool mRich;
    guiFont* mFont;
    uint32_t mColour = 0xFFFFFFFFu;
    float mTopMargin;
    guiVertexBuffer* mPlain = nullptr;
    VertexBufferList mRichBufs{false};
};

class GSDB_Objective : public guiListItem {
public:
    static const TypeTag Class;
    GSDB_Objective(const MissionObjective* objective, int missionId);
    ~GSDB_Objective() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    const std::string& Title() const { return mTitle; }
    const std::string& SuccessText() const { return mSucc; }
    const std::string& FailureText() const { return mFail; }
    int Countdown() const { return mCountdown; }
    int State() const { return mState; }
    DTexture* Icon() const { return mIcon; }
    DTexture* IconTexture(int i) const { return mTex[i]; }
    int ExtraHeight() const { return mExtraHeight; }

private:
    int mState;
    std::string mTitle, mSucc, mFail;
    int mTitleHeight = 0, mExtraHeight = 0;
    int mCountdown = 3;
    DTexture* mTex[3] = {};  // incomplete, succeeded, failed
    DTexture* mIcon = nullptr;
    guiVertexBuffer *mIconBuf, *mTitleBuf, *mExtraBuf;
};

class GSDB_CategoryItem : public guiListItem {
public:
    static const TypeTag Class;
    // The icon may be null; the row takes over the reference it holds.
    GSDB_CategoryItem(int index, DTexture* icon, const char* title);
    ~GSDB_CategoryItem() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override;
    void Draw() override;
    void Rebuild() override;

    int Index() const { return mIndex; }
    const std::string& Title() const { return mTitle; }
    DTexture* Icon() const { return mIcon; }

private:
    int mIndex;
    std::string mTitle;
    DTexture* mTex[4] = {};  // box, left, tile, right
    DTexture* mIcon;
    VertexBufferList mPieces{false};
    guiVertexBuffer *mIconBuf, *mTitleBuf;
};

class GSDB_InfoItem : public guiListItem {
public:
    static const TypeTag Class;
    enum Kind { Caption, Value, Medal };
    // A caption: text 1 upper-cased in the objective colour, medium font.
    static GSDB_InfoItem* MakeCaption(float topGap, const char* caption);
    // A value row: both texts upper-cased, small font. The row takes over
    // the picture's reference (may be null).
    static GSDB_InfoItem* MakeValue(DTexture* picture, const char* text1, const char* text2, float column);
    // A medal row: rich title (upper-cased) and description.
    static GSDB_InfoItem* MakeMedal(DTexture* picture, const char* title, const char* description);
    ~GSDB_InfoItem() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    Kind RowKind() const { return mKind; }
    const std::string& Text1() const { return mText1; }
    const std::string& Text2() const { return mText2; }
    float Column() const { return mColumn; }
    float TopGap() const { return mTopGap; }
    DTexture* Picture() const { return mPicture; }
    uint32_t Colour() const { return mColour; }

private:
    GSDB_InfoItem(Kind kind, DTexture* picture, const char* text1, const char* text2, float column);
    Kind mKind;
    float mTargetHeight = 10, mHeight = 10;
    DTexture* mPicture;
    std::string mText1, mText2;
    float mColumn = 0;
    uint32_t mColour = 0xCCFFFFFFu;
    float mTopGap = 0;
    guiFont* mFont;
    guiVertexBuffer *mPicBuf, *mText1Buf, *mText2Buf;
    VertexBufferList mRich1{false}, mRich2{false};
};
