#pragma once
// The star map's panels: the current-system header (date and system name
// with the pipe down the left edge), the travel buttons (one per other
// system the player may visit), the command bar (diary, movie, briefings,
// fleet, mission, back; the galaxy screen shows it without diary and back)
// and the pieces the panels share. The objects list, info, details and
// diary panels live in panels/. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSBase;
class GSStarMap;
class UEntity;
class ULocation;
class USystem;

class GSSM_ActSys : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_ActSys(GSStarMap* screen);
    ~GSSM_ActSys() override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    const char* DateText() const { return mDate; }
    const std::string& SystemName() const { return mSystemName; }

private:
    GSStarMap* mScreen;
    guiRect mDateRect, mNameRect;
    char mDate[64] = {};
    std::string mSystemName;
    DTexture *mTexBkg, *mTexEnd, *mTexPipeTL, *mTexPipeV, *mTexPipeBL;
    guiVertexBuffer *mBkgBuf, *mEndBuf, *mDateBuf, *mNameBuf;
    VertexBufferList mPipe{false};
};

class GSSM_SolSystems;

class GSSM_SolSysBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSSM_SolSysBtn(GSSM_SolSystems* panel, int index);
    void OnClick() override;
    void SetupStates() override;
    void Assign(USystem* system);
    USystem* System() const { return mSystem; }
    int Index() const { return mIndex; }

private:
    GSSM_SolSystems* mPanel;
    int mIndex;
    USystem* mSystem = nullptr;
    my_string mCaption;
};

class GSSM_SolSystems : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_SolSystems(GSStarMap* screen);
    ~GSSM_SolSystems() override;
    // Assigns the systems the player may travel to and places the buttons.
    void Fill();
    void OnDraw(int phase) override;
    void Rebuild() override;
    GSSM_SolSysBtn* Button(int i) const { return mButtons[i]; }
    int Assigned() const { return mAssigned; }
    GSStarMap* Screen() const { return mScreen; }
    DTexture* ButtonTexture(int look) const { return mTexBtn[look]; }

private:
    GSStarMap* mScreen;
    GSSM_SolSysBtn* mButtons[20] = {};
    int mAssigned = 0;
    std::string mCaption;
    DTexture *mTexLeft, *mTexTile, *mTexRight, *mTexTitleLeft, *mTexTitleTile, *mTexTitleRight;
    DTexture* mTexBtn[3] = {};
    VertexBufferList mFrame{false};
    guiVertexBuffer* mCaptionBuf = nullptr;
};

class GSSM_CmdBar;

class GSSM_CmdBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSSM_CmdBtn(GSSM_CmdBar* bar, int command);
    ~GSSM_CmdBtn() override;
    void OnClick() override;
    void SetupStates() override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void GetDescription(const guiPoint& local, my_string& out) override;
    int Command() const { return mCommand; }

private:
    GSSM_CmdBar* mBar;
    int mCommand;
    DTexture* mTex[4] = {};  // icon, normal, hover, disabled
};

class GSSM_CmdBar : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // On the star map.
    explicit GSSM_CmdBar(GSStarMap* screen);
    // On the galaxy screen, at the point.
    GSSM_CmdBar(GSBase* galaxy, const guiPoint& at);
    ~GSSM_CmdBar() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // Runs a command (0 diary .. 7 back).
    void RunCommand(int command);
    GSSM_CmdBtn* Button(int command) const { return mButtons[command]; }
    bool OnStarMap() const { return mStarMap != nullptr; }
    float ButtonWidth() const { return mBtnW; }


private:
    void Init();
    GSStarMap* mStarMap = nullptr;
    GSBase* mGalaxy = nullptr;
    GSSM_CmdBtn* mButtons[8] = {};
    float mBtnW = 0, mBtnH = 0;
    DTexture *mTexLeft, *mTexTile, *mTexRight, *mTexPipeH;
    VertexBufferList mPieces{false};
};

// The texture of the cache under a name; a miss ends the program through
// the assertion box naming the lookup of `field`.
DTexture* StarMapTexture(const char* name, const char* field);
// Pieces of the panels' frames: a texture tiled over a rectangle along one
// axis (natural size across), and a texture at its natural size at a point;
// blend flags 65.
void TiledQuad(VertexBufferList& list, const guiRect& r, DTexture* t, bool vertical);
void PlacedQuad(VertexBufferList& list, float x, float y, DTexture* t);
// The upper-cased name of an entity (language-aware).
std::string UpperName(const char* name);
// Runs a world-changing action at the start of the next frame when the
// world view exists (a screen must not be deleted inside its own handler),
// else at once.
void RunLater(void (*action)());
