#pragma once
// The battle scene: the one object that holds a running battle. It is a
// scene of the scene graph (every battle object that is drawn is an entity
// of it) and keeps the battle's own bookkeeping: the active and preloaded
// battle ships, gates, formations, traffic, race AIs, the script areas, the
// background, the battle clock and the countdowns that drive scanning, the
// AI and network synchronisation.
//
// Built from a universe location (`Init`), stepped once per frame in fixed
// steps of the energy system's period (`Process`), drawn by the view room
// (tactics/view) and destroyed by its owner. The ship and race operations
// (adding, creating, splitting, merging, preloading and removing ships,
// race AIs, hostility, long-range directions, gates and formations) live
// in tscene_ships.cpp. What the scene needs of multiplayer goes through
// `TNetLink` (tnet.h); with none installed there is no session.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/pooledlist.h"
#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"
#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"

class ASystem;
class CCosmic;
class CCosmicItem;
class DFlareSet;
class DImageEfx;
class DMesh;
class DScreen;
class DTexture;
class SEntity;
class TAIRace;
class TFormation;
class TGate;
class TGroup;
class TLRFleet;
class TShip;
class TShotHeap;
class TTraffic;
class TWarnings;
class SFrame;
class DShape;
class SEnvMap;
class SShadowMap;
class AFog;
class UEntity;
class UQuarn;
class URace;
class UShip;
class UShipClass;

// A named point or sphere that scripts use ("area").
class TArea : public Vars {
public:
    const char* GetTypeName() override { return "area"; }
    const char* GetName() override { return Name; }
    ScriptVector GetPosition() override;
    void ClearVars() override {
        Object = nullptr;
        Used = false;
    }

    int32_t Number = 0;
    char Name[12] = {};
    bool Used = false;
    bool IsPoint = false;
    Vars* Object = nullptr;
    Vector3 Point{0, 0, 0};
    float Radius = 0;
};

// A camera point relative to an object (the camera controller's).
struct CamPoint {
    void Set(Vars* object, int mode, const Vector3& offset);
    bool Resolve(Vector3* out) const;
    Vars* Object = nullptr;
    int32_t Mode = 0;
    Vector3 Offset{0, 0, 0};
};

// A race-AI countdown with the flag that it expired in the current step.
struct TAITimer {
    float Left = 0;
    bool Expired = false;
};

// A celestial body this small (radius in km) takes part in the battle as a
// ship of the celestial class; a larger one stands outside it.
constexpr float kMaxBattleBodyKm = 100.0f;

// Where a jump-in arrives: a gate by name, or a position and direction for
// a new gate, and the formation's destination; a placement record
// (tformation.h) arranges the arriving ships when given.
struct TArrival {
    std::string GateName;
    bool HasPlace = false;
    Vector3 Position{0, 0, 0}, Direction{0, 0, 1};
    bool HasDestination = false;
    Vector3 Destination{0, 0, 0};
    const uint8_t* Placement = nullptr;
};

// Ships in a pipe: they went in at its entry gate, have left the battle,
// and come out of a wormhole at the far end once their time in the pipe
// has run, placed by their placement record (tformation.h).
struct TPipeJump {
    std::vector<TShip*> Ships;
    std::vector<uint8_t> Record;
    float Time = 0;  // seconds left in the pipe
};

// A navigation point the scene placed: whether the player placed it and
// the tag each race gave it. Split and merged ships keep one to mark them
// gone.
struct TNavPointMark {
    TShip* Ship = nullptr;
    bool PlacedByPlayer = false;
    int32_t Tag[65] = {};
};

class TScene : public TBattle, public DDeviceResetSensitive {
public:
    static constexpr int kRaces = 65;
    static constexpr int kAreas = 20;
    static constexpr int kUnits = 30;

    TScene();
    ~TScene() override;

    // ---- construction (tscene.cpp)
    // Builds the battle on the system view and the location's entities
    // (the first is the location itself). Every failure inside is fatal.
    bool Init(ASystem* system, int battleType, const std::vector<UEntity*>& entities);
    bool CreateBackground(const char* name);
    void AddBackgroundItem(UEntity* bgImage);
    void RemoveBackgroundItem(UEntity* bgImage);
    // Reads the effect definitions and the particle definitions anew and
    // rebuilds the particles of the battle's effects (and of the system
    // view's): the developer key Shift+Ctrl+X. An input error in the files
    // ends the program through the input-error box.
    void ReloadEffects();
    void SwitchOffSunLights();
    // An asteroid of an asteroid field shows the two granite textures.
    void SetAsteroidTextures(TShip* ship);
    // The small celestial body of the system view's current location (a
    // radius of at most 100 km) becomes a ship of class 100 drawn with the
    // body's mesh at the body's size (construction step 15).
    void AddCelestialBody();
    // DDeviceResetSensitive: the environment map is drawn again.
    void OnRestore() override;
    // The maps ships and device bodies take (null when switched off or not
    // made).
    SEnvMap* ShipEnvMap() const override { return EnvMap; }
    SShadowMap* ShipShadowMap() const override { return ShadowMap; }

    // ---- time stepping (tprocess.cpp)
    void Process(float dt);
    void Update(float dt) override { Process(dt); }
    void ScanPass();
    void ProcessAITimers(float step);
    void UpdateUnitDistances();
    void NetSyncStep();
    float EffectLevelAt(const Vector3& point, int category);
    float QuarnFieldAt(const Vector3& point, Vector3* pull);

    // ---- drawing (tactics/view/trender.cpp)
    void Render() override;
    void SetFov(float fov);
    // The vertical field of view the battle is seen with when nothing
    // overrides the camera (the effects' setting, else the device's).
    float DefaultFov() const;
    void RenderOverlay();
    // The application's post render: the screen distortions of the scene
    // drawn over the captured picture.
    void PostRender();
    void DrawMarker(const Vector3& point, bool blink, const float colour[4]);
    // A point marker (the follow camera's): the marker shape at the point,
    // sized 300000 / distance and left out from 400 on; with `focus` its
    // alpha is the scene's focus alpha while the point is within 1000 of
    // the camera target's distance.
    void DrawPointMarker(const Vector3& point, bool focus, const float colour[4]);
    float FocusAlpha() const { return Pulse; }
    // The follow camera's offset beside the followed ship (its last pass).
    Vector3 FollowOffset{0, 0, 0};
    // The follow camera runs (a followed and a focused ship): 1, else 0.
    int FollowCameraMode() const { return Followed && Focused ? 1 : 0; }
    // The marker shape at POINT in COLOUR; false when it is not drawn
    // (behind the camera, too close, no device).
    bool DrawMarkerShape(const Vector3& point, const float colour[4]);
    void CreateMarkerShape();
    // ---- lighting (tactics/ship/tshipdraw.cpp)
    // The system view's sun of the battle location's star (`Star`), which
    // lights the ships; null when the location has no star.
    class ASun* LocationStar() const;
    // The point of the system view (its units) that stands for a battle
    // point: the location's place plus the point in the view's scale.
    Vector3 SystemPoint(const Vector3& battlePoint) const;
    // Starts the scene's light set of the step: light i is the system
    // view's i-th sun, in its colour, standing at the camera (the sun lights
    // fall along a direction; what is tinted is what the camera sees);
    // lights without a sun are dark.
    void StartSceneLights();
    // The light an explosion's flare (or any flare of the scene's set)
    // throws on ships: made on first use, off between ships.
    void SwitchPlanetLight(bool on);
    class DLight* PlanetLight = nullptr;
    // The shadow-map group drawn last in this frame (0: none yet), and the
    // grouping of the frame: ships near each other form a group.
    int32_t ShadowGroupDrawn = 0;
    void GroupShadowCasters();
    // How often the environment map was drawn (tests, benchmarks).
    int32_t EnvMapRenders = 0;
    // A playing movie's extra shake from its effects (step of Render).
    float ReplayedEffectShake() const;
    // ---- camera (tactics/view/tcamera.cpp)
    Vector3 LookPointOf(TShip* ship);
    void CamLookAtShip(float time, TShip* ship);
    void CamLookAtPoint(float time, const Vector3& point);
    void CamTurnTo(float time, const Vector3& point);
    void CamPlace(const Vector3& eye, const Vector3& at, float roll, float time);
    void CamMoveTo(const Vector3& eye, TShip* ship, float roll, float time);
    void CamOrbitShip(float distance, TShip* ship, const Vector3& toward, float roll, float time);
    void CamOrient(float heading, float pitch, float distance, TShip* ship, float roll, float time);
    void CamSetRelative(Vars* eyeObj, int eyeMode, const Vector3& eyeOffset, Vars* lookObj, int lookMode,
                        const Vector3& lookOffset, float roll, float time);
    // The camera lets go of everything where it stands and draws back to
    // 50000 units over kLeaveCameraTime seconds, the time running again.
    void ZoomOut();
    // The camera move that ends a battle (the leave and the jump-out): the
    // zoom out. It runs for kLeaveCameraTime seconds of the world view's
    // time (a frozen battle does not hold it); StepLeaveCamera counts them
    // down.
    static constexpr float kLeaveCameraTime = 3.0f;
    void StartLeaveCamera();
    void StepLeaveCamera(float dt);
    bool LeaveCameraRunning() const { return LeaveCameraLeft > 0; }
    float LeaveCameraLeft = 0;
    void SyncCameraController();
    void SyncSystemCamera();
    void FlyToCameraTarget();
    void UpdateCameraFlash();
    void RunAutoCamera(float t);
    void UpdateFollowedWeapon();
    void WatchFollowedCraft(const Vector3& eye);
    void FitPlayerShips(Vector3* eye, Matrix4* view);
    void KeepCameraOutOfShips(Vector3* eye, Matrix4* view);
    void CameraPass(float t);

    // ---- ships (tscene_ships.cpp)
    TShip* Ship_Add(UShip* ship, bool withAI);
    TShip* Ship_Create(int classId, int shipTypeId, int race, const char* name, int behaviour, int unused = 0);
    TShip* Ship_CreateOfClass(int classId, int race, UEntity* parent);
    TShip* Ship_AddNavigPoint(const char* name, const Vector3& position, const float colour[4], int race, int tag,
                              bool placedByPlayer, bool send);
    bool Ship_Split(TShip* ship, int count, int classId, std::vector<TShip*>* result);
    TShip* Ship_Merge(const std::vector<TShip*>& ships, int classId);
    TShip* Ship_Preload(UShip* ship);
    using TBattle::Ship_Find;
    TShip* Ship_Find(UShip* ship, bool includePreloaded);
    void RemoveShip(TShip* ship);
    void ClearShipReferences(Vars* object) override;
    void CountShipsPerRace();
    void RecountShips() override { CountShipsPerRace(); }
    bool KeepClassMeshes(UShipClass* cls);
    // Deletes a ship now (unlinks it and clears every reference to it).
    void DeleteShip(TShip* ship);
    // The navigation-point mark of a ship, or null.
    const TNavPointMark* NavPointOf(const TShip* ship) const;
    std::vector<TNavPointMark> NavPoints;

    // ---- races (tscene_ships.cpp)
private:
    // Numbering, network objects, unit AI and placement of a ship that
    // enters the battle.
    void EnterBattle(TShip* ship, bool withAI);
    // A ship replaced by a split or merge: marked a navigation point with
    // the removal reason, deleted at the end of the step.
    void MarkGone(TShip* ship, int reason);
    // Drops the scene's own pointers to a ship that goes away.
    void ForgetShip(TShip* ship);

public:
    bool AddAIRace(int race) override;
    bool HasAIRace(int race) const override { return race >= 0 && race < kRaces && AIRaces[race]; }
    // The race AI's unit for a ship joining the AI, and its forgetting
    // (deleteRecord: the ship leaves the AI); bodies with the race AI.
    bool AIAddUnit(int aiRace, TShip* ship) override;
    void AIRemoveUnit(int aiRace, TShip* ship, bool deleteRecord) override;
    // Race a's relation towards b as its race AI holds it; 3 (neutral)
    // without a race AI.
    int Relation(int a, int b) const override;
    bool SetPlayersRace(int race);
    void SwitchPlayerRace(int race);
    bool AreHostile(int a, int b);
    using TBattle::AreAllied;
    const Vector3& GetLongRangeDir(int race);

    // ---- gates and formations (tscene_ships.cpp)
    TGate* JumpInShips(const std::vector<TShip*>& ships, const TArrival* arrival, bool kindFlag, float speed);
    bool SendShipsToGate(const std::vector<TShip*>& ships, TGate* gate);
    bool ArrangeShips(const std::vector<TShip*>& ships, int kind, const TArrival* destination);
    // The pipe behind a gate takes the ships (the leader among them): they
    // leave the battle and come out at the pipe's far end, which the
    // placement record gives, after a time that the pipe's length gives.
    void JumpThroughPipe(const std::vector<TShip*>& ships, TShip* leader, const uint8_t* record);

    // ---- fields (zero after construction unless said otherwise). The
    // active ships are TBattle::Ships, the preloaded ones
    // TBattle::RemovedShips, the selection TBattle::Selection; the looked-at,
    // followed, focused and target ships are TBattle's too.
    DScreen* Overlay = nullptr;
    bool Dying = false;
    bool RulesActive = false;
    // The scene replays an edited engine movie: the movie places every
    // ship, so the mission's rules, the race AI, scanning and the traffic
    // and formation steps do not run (effects, camera and time do).
    bool MovieReplay = false;
    // The flags of a playing engine movie (a movie render draws one set of
    // layers at a time): 0x1 the backdrop, 0x2 its flares, 0x4 the battle's
    // objects, 0x20/0x40/0x80/0x100 the flares, animated effects, strips and
    // snakes; other bits are passes of the application. They are the screen
    // state of Render's frame, which the mesh items, effects and the flare
    // set read; Render itself leaves out only the system view's flares
    // without 0x2 and the scene's flare set without any of 0x1E0. Without a
    // playing movie every layer is drawn.
    static constexpr uint32_t kLayerBackgroundEfx = 0x2, kLayerFlareSet = 0x1E0;
    uint32_t RenderLayers = 0xFFFFFFFFu;
    // The shake mode of a playing movie's render: 1 while it writes its
    // shake file, -1 while it plays one back, 0 without; at +-1 the
    // recorded effects shake the camera by ReplayShakeScale.
    int32_t ShakeMode = 0;
    TIndexedList<Vars> NetObjects;
    DFlareSet* BackgroundFlareSet = nullptr;
    ASystem* aSystem = nullptr;
    std::vector<UEntity*> Entities;
    UQuarn* uQuarn = nullptr;
    CCosmic* Background = nullptr;
    int32_t BattleType = 0;
    bool FastMode = false;
    int32_t XPCategories[24] = {};
    void* EntryRef = nullptr;
    float TimeFactor = 0;  // the scripted factor (SScene::TimeFactor is the speed factor)
    bool CustomView = false;
    float CustomFov = 0;
    Vector3 CustomCamPos{0, 0, 0};
    Matrix4 CustomCamMatrix;
    float CustomShake = 0;
    Vector3 CustomBackgroundOffset{0, 0, 0};
    bool RenderToFrame = false;
    int32_t RenderFrameWidth = 0, RenderFrameHeight = 0;
    SFrame* RenderFrame = nullptr;
    int32_t TripleMode = 0;
    int32_t CamGoRound = 0;
    float Fov = 0, FovBlend = 0;
    bool AutoCamera = false;
    double Time = 0;
    uint8_t State[4] = {};
    uint8_t GUIEnable[9] = {};
    // A scene entered without a mission (a location looked at from the star
    // map or the console): it runs as mission 99.
    bool WithoutMission = false;
    bool ScanEnabled = false;
    TShip* CameraTarget = nullptr;
    // The point the camera flies to with a flash (FlyToCameraTarget).
    Vector3 CameraTargetPoint{0, 0, 0};
    int32_t CameraFlashMode = 0;
    float Pulse = 0;
    DShape* MarkerShape = nullptr;
    URace* PlayerRace = nullptr;
    int32_t PlayerRaceIndex = 0;
    SEnvMap* EnvMap = nullptr;
    SShadowMap* ShadowMap = nullptr;
    bool EnvMapDone = false;
    AFog* Fog = nullptr;
    float ReplayShakeScale = 0;
    int32_t ShipsPerRace[kRaces] = {};
    int32_t ShipIndices[kRaces] = {};
    uint8_t ShipLetters[kRaces][52] = {};
    TShip* HoverShip = nullptr;
    PooledListOf<UShip> EscapedShips;
    float ShipSpeedFactor = 0;
    TGroup* Groups[kRaces][4] = {};
    std::vector<TGate*> GateList;
    // The gates made from the location so far, universe gates and pipe
    // entries: their multiplayer units follow from these counts alike on
    // every end of a session (tgate.cpp).
    int LocationGatesMade[2] = {0, 0};
    TGate* HoverGate = nullptr;
    TGate* SelectedGate = nullptr;
    std::vector<TLRFleet*> LRFleets;
    Vars* TargetViewObj = nullptr;
    Vars* FollowedWeapon = nullptr;
    void* FollowedShot = nullptr;
    // The craft of a followed squadron the camera rides behind (its object
    // id, 0 for none), since when, and the eye's farthest distance from it
    // in craft radii: logged once after two seconds.
    uint32_t FollowWatchId = 0;
    double FollowWatchSince = 0;
    float FollowWatchRadii = 0;
    bool FollowWatchLogged = false;
    std::vector<TFormation*> Formations;
    std::vector<TPipeJump> PipeJumps;
    // The gate that the player's fleet left the battle through (a gate
    // flagged for the player, tformation.cpp), or null.
    TGate* ExitGate = nullptr;
    std::vector<TTraffic*> Traffic;
    std::vector<class TTransmission*> Transmissions;
    TShotHeap* ShotHeap = nullptr;
    TAIRace* AIRaces[kRaces] = {};
    TAITimer SPTimer, TPTimer, COTimer;
    float Distance[kUnits][kUnits] = {};
    Vector3 LongRangeDir[kRaces] = {}, LongRangeDir1[kRaces] = {};
    std::vector<UEntity*> BgItems;
    std::vector<CCosmicItem*> BgItemObjects;
    float LightLevel = 0;
    std::vector<UEntity*> Effects, Obstacles;
    TArea* Areas = nullptr;  // kAreas records, owned
    DImageEfx* DragTint = nullptr;
    DImageEfx* CameraFlash = nullptr;
    DImageEfx* Fade = nullptr;
    // Target alpha and speed (alpha per second) of the two fading image
    // effects (their current alpha is the effect's Alpha).
    float DragTintTarget = 0, DragTintSpeed = 0, FadeTarget = 0, FadeSpeed = 0;
    std::string FadeEvent;
    bool Frozen = false, Paused = false;
    // Set while the battle screen's in-game menu (and a screen opened from
    // it) is up: the battle's time stands still, fast time or not.
    bool MenuPaused = false;
    int32_t DragMode = 0;
    Vector3 DragPoint{0, 0, 0};
    int32_t NavPointCount = 0;
    bool NetTick = false;
    TShip* NetCursor = nullptr;
    bool EnvTick = false;
    CameraRig Camera;
    bool CamNextLinear = false, CamRelMode = false;
    CamPoint CamRelPos, CamRelAt, PrevCamRelPos, PrevCamRelAt;
    float FarPlane = 0;
    std::vector<DTexture*> KeptTextures;
    std::vector<DMesh*> KeptMeshes;
    bool CamExplicit = false;
    Vector3 LocationOffset{0, 0, 0};
    Vector3 SyncedCamPos{0, 0, 0};
    float NetTimer = 0, EnvTimer = 0, ScanTimer = 0, EffectTimer = 0, DustTimer = 0, AutoCamTimer = 0,
          AutoCamTurnTimer = 0;
    CamMotion MvFollCam, MvFollRot;
    // Whether the location has an asteroid field (construction step 12).
    bool HasAsteroidField = false;
    // Whether the sounds are paused by the step (the sound set's state).
    bool SoundsPaused = false;
    // The sound set's time factor in a hub, times the scripted factor; a
    // scene that set it gives the set back its normal time when it goes.
    static constexpr float kHubSoundTimeScale = 0.3f;
    bool SoundTimeScaled = false;
    // The camera position and view of the previous step (render camera).
    Vector3 RenderCamPos{0, 0, 0};
    Matrix4 RenderCamView;
    // The hub's field was reverted by a script: it no longer harms or pulls.
    bool QuarnReverted = false;
    // Set by the view room when the fog entity could not be made: the next
    // Process call ends before its steps.
    bool FogFailed = false;
    // The host session's local-time flag (the host's own pause and time
    // factor apply).
    bool HostLocalTime = false;
    // How many fade events were raised (scripts and tests watch it).
    int32_t FadeEventsRaised = 0;
    // What the world view tells the scene: whether it is paused and whether
    // the battle screen shows. Null: not paused, not shown.
    static bool (*WorldViewPaused)();
    static bool (*BattleScreenShown)();
    // Set by the world view while it draws the battle as the backdrop of a
    // menu: no markers and no fade over the menu.
    bool BehindMenu = false;
    // A scene effect of the effects database at a place, scaled and tinted;
    // nothing when it cannot be made.
    void SpawnEffect(int id, float scale, const Vector3& position, const Vector3& colour);
    // Step lengths of the last Process call (scaled s, unscaled t) in order;
    // tests and the benchmark read them. Capacity is kept between frames.
    std::vector<float> LastSteps, LastStepsUnscaled;

    // ---- picking, selection and dragging (tactics/view) ----
    // tpicking.cpp. The view of a screen point: 0, or 1..3 (left, centre,
    // right) on a three-screen display.
    int ViewAt(int x) const;
    // The smallest ship rectangle of the view holding (x, y) strictly, among
    // the ships the player may point at, becomes HoverShip (unchanged when
    // none holds it). True when HoverShip is set; *view gets the view.
    bool PickShipAt(int x, int y, int* view = nullptr);
    // HoverGate := the smallest gate marker holding the point (null first;
    // nothing more for negative x).
    void PickGateAt(int x, int y);
    // The player's selectable ships whose single-screen rectangle overlaps
    // the box (the caller selects them).
    void SelectShipsInRect(std::vector<TShip*>& result, float left, float top, float right, float bottom);
    void DeselectAll();
    // Starts dragging the selection (1; not without one) or a new
    // navigation point (2). Returns the mode entered, 0 for none.
    int BeginDrag(int mode);
    // Ends the drag; with commit the selection moves to DragPoint (mode 1)
    // or a navigation point is placed there (mode 2, returned).
    TShip* EndDrag(bool commit);
    // Navigation points the player placed known to the race (any race when
    // negative).
    int CountNavigPoints(int race);
    TGate* FindGateByName(const char* name);

    // ---- orders and groups (tactics/orders) ----
    // Deletes the groups of the table Groups when the scene goes (after the
    // destructor's body: no ship is left in a group then); tgroup.cpp.
    struct GroupsOwner {
        TScene* Scene;
        ~GroupsOwner();
    } OwnedGroups{this};

    // ---- jump gates (tactics/gates) ----
    // The scene's first gate when it leads to a hub, and the five hub
    // children such a gate makes (a ship carrying the gate asks for them).
    void* FirstHubGate() const override;
    void CreateQuarnChain(void* gate) override;
    // Builds the battle's gates: the hub's gates or the location's hub
    // gate, and the pipes' entries (construction step 12 and 16).
    void CreateQuarnGates();
    void CreatePipeGates();
    // Deletes every gate of the scene before the rest of the scene goes
    // (gates reach into the scene when they are deleted).
    struct GateOwner {
        TScene* Scene;
        ~GateOwner();
    } GateKeeper{this};

    // ---- formations (tactics/scene/tformation) ----
    // The four formation colour slots (1: in use).
    uint8_t FormationColourUsed[4] = {};

    // ---- battle state in saved games (tactics/scene/tscenesave.cpp) ----
    // The TSCENE block at the indent (TAB characters); false when a write
    // failed. ReadState takes the body after "TSCENE" up to "END" over a
    // scene Init rebuilt from the loaded universe; bad data is an input
    // error naming the file and line.
    bool WriteState(class CVFile* file, const std::string& indent);
    void ReadState(class CVReader* reader);
    // The battle screen's part, installed by the screen (null: none). Its
    // block: written at the indent, read after its "GSTACTICAL" head. The
    // countdown: true with its time and text while it runs or its time is
    // above 0; started again from a saved game.
    static bool (*WriteBattleScreenState)(class CVFile* file, const std::string& indent);
    static void (*ReadBattleScreenState)(class CVReader* reader);
    static bool (*BattleCountdown)(double* time, std::string* text);
    static void (*StartBattleCountdown)(double time, const char* text);
};

// The running battle scene (the world view's), or null.
extern TScene* tScene;

// The battle's script-visible side: installs and clears the universe's
// battle hooks, the script battle and the selection world. Called by the
// scene's construction and destruction.
void InstallBattleHooks(TScene* scene);
void ClearBattleHooks(TScene* scene);
