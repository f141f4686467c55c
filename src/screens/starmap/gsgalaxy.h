#pragma once
// The galaxy screen (screen 1): over the world view's galaxy scene one
// clickable icon per star-system marker (shown while its system is visible
// on the star map), the campaign date box at the top left, the selected
// system's information box at the bottom left, a pipe border and the
// star-map command bar without diary and back. The mouse turns and zooms
// the galaxy camera; a double click zooms into the system. In star-map
// editor mode the arrow keys move and turn the selected system and Ctrl+S
// writes the changed system files. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/lists/ptrarray.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gsbase.h"

class AGalaxy;
class AGlxSys;
class DTexture;
class GSGalaxy;
class GSSM_CmdBar;

class GGlxSystemIcon : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GGlxSystemIcon(GSGalaxy* screen, AGlxSys* marker);
    ~GGlxSystemIcon() override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    AGlxSys* Marker() const { return mMarker; }
    // The program-wide count of icons made (names "SysIcon%i").
    static int Counter;

private:
    bool Selected() const;
    GSGalaxy* mScreen;
    AGlxSys* mMarker;
    DTexture *mTexBkg, *mTexSel, *mTexIcon;
    float mPhase = 0;
    guiVertexBuffer *mBkgBuf, *mIconBuf, *mNameBuf;
};

class GGlxTimeBox : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GGlxTimeBox(GSGalaxy* screen);
    ~GGlxTimeBox() override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;
    const std::string& DateText() const { return mDate; }

private:
    DTexture *mTexBkg, *mTexEnd;
    guiVertexBuffer *mBkgBuf, *mEndBuf, *mCaptionBuf, *mDateBuf;
    std::string mDate;
};

class GGlxInfoBox : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GGlxInfoBox(GSGalaxy* screen);
    ~GGlxInfoBox() override;
    void ShowSystem(AGlxSys* marker);
    void Rebuild() override;
    void OnDraw(int phase) override;
    AGlxSys* Shown() const { return mMarker; }
    const std::string& Text() const { return mText; }
    const VertexBufferList& RichText() const { return mRichText; }

private:
    GSGalaxy* mScreen;
    AGlxSys* mMarker = nullptr;
    std::string mText;
    DTexture* mTexFrame[9] = {};
    DTexture* mTexIcon = nullptr;
    VertexBufferList mFrame{true};
    guiVertexBuffer *mIconBuf, *mNameBuf;
    VertexBufferList mRichText{true};  // the information text, laid out as rich text
};

class GSGalaxy : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    // The galaxy scene is the world view's unless one is given (tests).
    explicit GSGalaxy(guiMessageSource* source = nullptr, AGalaxy* galaxy = nullptr);
    ~GSGalaxy() override;

    static GSGalaxy* Instance;

    bool DispatchMove() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // Shows the icon of every visible system and hides the others; the
    // number shown.
    int RefreshIcons();

    // The galaxy scene (null without a drawing device).
    AGalaxy* Galaxy() const { return mGalaxy; }
    void RequestFocus() { mFocusRequest = true; }
    GGlxInfoBox* InfoBox() const { return mInfo; }
    GGlxTimeBox* TimeBox() const { return mTime; }
    GSSM_CmdBar* CmdBar() const { return mCmdBar; }
    int IconCount() const { return mIcons.Count(); }
    GGlxSystemIcon* Icon(int i) const { return mIcons[i]; }
    // Writes every changed system file; false (with a flash message and a
    // log line naming the file) when one cannot be written.
    bool SaveChangedSystems();

private:
    AGalaxy* mGalaxy = nullptr;
    PtrArray<GGlxSystemIcon> mIcons{64, 64};
    GGlxTimeBox* mTime = nullptr;
    GGlxInfoBox* mInfo = nullptr;
    GSSM_CmdBar* mCmdBar = nullptr;
    guiPoint mLastMouse{-1, -1};
    bool mFocusRequest = false;
    DTexture* mPipe[5] = {};  // TL, V, BL, H, BR
    VertexBufferList mPipes{false};
};
