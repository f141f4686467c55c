#pragma once
// starmap/: the campaign's strategic screens. GSStarMap (screen 2) shows the
// current star system in 3D with a clickable, fading icon per known location
// (GSSM_LocationIcon: kind icon in the relation colour, badges for merged
// children), a rotating selection marker, mouse camera control and its
// panels: the current-system header, the travel buttons and the command bar
// (gssmpanels.h), the objects list, info, details and diary panels
// (panels/). GSGalaxy (screen 1, gsgalaxy.h) shows the galaxy with
// one icon per star system, the date box, the system information box and
// the same command bar. The rules that need no device are in
// starmaplogic.h. Main thread only.

#include <cstdint>
#include <string>

#include "screens/frame/gsbase.h"
#include "screens/starmap/editor/systemeditor.h"
#include "screens/starmap/starmaplogic.h"

class ASystem;
class DTexture;
class GSStarMap;
class GSSM_ActSys;
class GSSM_CmdBar;
class GSSM_DetailsPanel;
class GSSM_Diary;
class GSSM_EnemyListHead;
class GSSM_EnemyListPanel;
class GSSM_InfoPanel;
class GSSM_SolSystems;
class UEntity;
class ULocation;
class guiVertexBuffer;

// What the icons read of a location's marker on the system view.
struct GSSMMarker {
    bool Exists = false;    // the location has a marker
    bool OnScreen = false;  // projected inside the view (and near the focus when magnified)
    float X = 0, Y = 0;     // projected centre
    float BoxW = 0, BoxH = 0;  // projected box of a celestial body
};

// The camera moves the star map asks for; the default acts on the world
// view's system view, tests put a recorder in.
class GSSMCamera {
public:
    virtual ~GSSMCamera() = default;
    virtual void Orbit(float time, float pitch, float yaw, float zoom);
    virtual void Roll(float time, float delta);
    virtual void FocusCentre(float time);
    virtual void FocusLocation(ULocation* location, float time);
};

class GSSM_LocationIcon : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GSSM_LocationIcon(GSStarMap* screen, ULocation* location, int index);
    ~GSSM_LocationIcon() override;

    void GetTooltip(const guiPoint& local, my_string& out) override;
    bool HitTest(const guiPoint& screen) override;
    void Show(bool animate) override;
    void Hide(bool animate) override;
    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // Places the icon from its marker (run every frame by UpdateIcons).
    void Layout();

    ULocation* Location() const { return mLocation; }
    bool Badge(int n) const { return mBadges[n]; }
    void SetBadge(int n) { mBadges[n] = true; }
    int BadgeCount() const;
    float CentreX() const { return mCentre.x; }
    float CentreY() const { return mCentre.y; }
    bool Round() const { return mRound; }
    bool OnScreenFlag() const { return mOnScreen; }
    bool OffScreenFlag() const { return mOffScreen; }
    void SetOnScreenFlag(bool on) { mOnScreen = on; }
    bool Hover() const { return mHover; }
    // 0..1: the fade.
    float Alpha() const { return mAlpha; }
    void SetAlpha(float a) { mAlpha = a; }
    uint32_t Color() const { return mColor; }
    // Whether OnDraw draws the icon quad (not for a wide celestial body
    // unless hovered).
    bool DrawsQuad() const;

private:
    GSStarMap* mScreen;
    ULocation* mLocation;
    bool mBadges[starmap::kBadges] = {};
    guiPoint mCentre;
    bool mHover = false, mRound = false, mOnScreen = false, mOffScreen = false;
    float mAlpha = 0;
    float mProjectedWidth = 0;
    DTexture* mTex = nullptr;
    uint32_t mColor = 0;
    guiVertexBuffer* mIconBuf = nullptr;
    guiVertexBuffer* mBadgeBuf[starmap::kBadges] = {};
};

class GSStarMap : public GSBase, public SystemEditorHost {
public:
    QUARN_TYPE_TAG(GSBase)
    // The message source is the game object unless one is given (tests).
    explicit GSStarMap(guiMessageSource* source = nullptr);
    ~GSStarMap() override;

    // The one star map (null while none exists).
    static GSStarMap* Instance;
    // What the icons read of a marker; the default reads the system view's
    // projection.
    static GSSMMarker (*ReadMarker)(ULocation* location);
    // The camera the input moves (null: the system view's).
    static GSSMCamera* CameraOverride;

    // Called by the world view around a timeline briefing.
    static void HidePanels();
    static void ShowPanels();
    void ResetPanels();

    void SelectLocation(ULocation* location, bool focus);
    bool HasDetails(ULocation* location);
    DTexture* LocationIcon(ULocation* location);
    uint32_t LocationColor(ULocation* location);
    // Relation of the player's race towards the location's race (3 when
    // there is no universe), and whether the location has a race.
    static int RelationTo(ULocation* location, bool playerRow, bool* hasRace);

    void UpdateIcons();
    GSSM_LocationIcon* FindIcon(ULocation* location) const;
    void DeleteIcons();
    void ToggleDiary();
    void HideDiaryAndDetails();
    // The commands shared with the command bar and the keys.
    static void OpenFleetScreen();
    void StartMission();

    // guiScreen / GSBase
    void Show(bool animate) override;
    bool DispatchMove() override;
    bool DispatchButtonDown() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnButtonUp(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void GetTutorialMargins(GRect4& out) override;
    void GetDialogMargins(GRect4& out) override;
    void OpenIngameMenu() override;

    // State read by the panels and the tests.
    ULocation* SelectedLocation = nullptr;
    int32_t TacticalView = 1;
    DTexture* KindTex(int set, int kind) const { return mKindTex[set][kind]; }
    DTexture* BadgeTex(int n) const { return mBadgeTex[n]; }
    int IconCount() const { return mIconCount; }
    GSSM_LocationIcon* IconAt(int i) const { return i >= 0 && i < mIconCount ? mIcons[i] : nullptr; }
    bool PanelsHidden() const { return mPanelsHidden; }
    float InputDelay() const { return mInputDelay; }
    bool CameraDragging() const { return mCameraDrag != 0; }
    float MarkerX() const { return mMarkerX; }
    float MarkerY() const { return mMarkerY; }
    float MarkerAngle() const { return mMarkerAngle; }
    bool MenuShown() const;
    bool EditorMode() const;
    GSSM_ActSys* ActSys() const { return mActSys; }
    GSSM_CmdBar* CmdBar() const { return mCmdBar; }
    GSSM_SolSystems* SolSystems() const { return mSolSystems; }
    GSSM_Diary* Diary() const { return mDiary; }
    GSSM_DetailsPanel* DetailsPanel() const { return mDetailsPanel; }
    GSSM_InfoPanel* InfoPanel() const { return mInfoPanel; }
    GSSM_EnemyListPanel* EnemyPanel() const { return mEnemyPanel; }
    GSSM_EnemyListHead* EnemyHead() const { return mEnemyHead; }
    // The background-edit flag Ctrl+Tab flips.
    bool BackgroundEdit() const { return mEditor.BgMode; }
    SystemEditor& Editor() { return mEditor; }
    // The sky the editor's background mode works on (null: the system
    // view's); tests put their own in.
    static CCosmic* SkyOverride;

    // SystemEditorHost
    ULocation* EditorSelection() override { return SelectedLocation; }
    void EditorSelect(ULocation* location, bool focus) override { SelectLocation(location, focus); }
    void EditorObjectsChanged() override;
    void EditorDropping() override;
    CCosmic* EditorSky() override;

private:
    friend class GSSM_LocationIcon;
    GSSMCamera& Camera();
    bool InputBlocked() const { return mPanelsHidden || MenuShown() || mInputDelay > 0; }
    void CameraPress();
    void MergeIcons();

    DTexture* mKindTex[4][starmap::kKinds] = {};
    DTexture* mBadgeTex[starmap::kBadges] = {};
    int32_t mCameraDrag = 0;
    GSSM_LocationIcon* mIcons[starmap::kMaxIcons] = {};
    int32_t mIconCount = 0;
    GSSM_ActSys* mActSys = nullptr;
    GSSM_EnemyListHead* mEnemyHead = nullptr;
    GSSM_EnemyListPanel* mEnemyPanel = nullptr;
    GSSM_InfoPanel* mInfoPanel = nullptr;
    GSSM_DetailsPanel* mDetailsPanel = nullptr;
    GSSM_CmdBar* mCmdBar = nullptr;
    GSSM_SolSystems* mSolSystems = nullptr;
    GSSM_Diary* mDiary = nullptr;
    bool mPanelsHidden = false;
    bool mPressPending = false;
    SystemEditor mEditor{this};
    guiPoint mLastMouse;
    float mMarkerX = -1000, mMarkerY = 0;
    float mInputDelay = 0;
    float mMarkerPulse = 0;
    uint32_t mMarkerColor = 0xffffffffu;
    float mMarkerAngle = 0;
    DTexture* mTexSelect = nullptr;
    guiVertexBuffer* mMarkerBuf = nullptr;
    GSSMCamera mDefaultCamera;
};

// The battle screen's pending mode: the star map and its panel calls set
// it to 0.
extern int32_t TacticalPendingMode;

// Registers the star map (screen 2) and the galaxy screen (screen 1) with
// the screen factory and their panel calls with the world view.
void RegisterStarMapScreens();
