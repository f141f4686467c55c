#pragma once
// The viewer program: ViewerApp is the application object on the game's
// shell (no sound, no launcher, no save games), GVBrowser its one view,
// which shows one texture, ship, planet, particle system or effect at a time
// from the list of viewable files of a folder, with the info panel and the
// key and mouse controls.
//
// Ships come from ".msh" files or from LightWave sources converted into
// "temp/" (sourceloader.h); their markers are checked (meshcheck.h) and
// their geometry faults flash over the mesh. A ship is the engine's ship
// with its engines, lamps, shield and environment and shadow maps, and
// cannon previews on its slots (vcannon.h); a planet has its own passes
// (vplanet.h); the two lights carry lens flares (browserpreview.cpp).
//
// Headless runs (QUARN_HEADLESS) write the log lines and every new info
// panel ("panel: label | value") and statistics line ("stats: ...") to
// stderr, and for each screenshot its file ("screenshot: ...") and the facts
// of its frame ("view: ..."); the file dialog is answered by
// QUARN_DIALOG_ANSWER there (once), or cancelled. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/mesh/dmesh.h"
#include "browserstate.h"
#include "engine/camera/camerarig.h"
#include "errordraw.h"
#include "filelist.h"
#include "meshcheck.h"
#include "sourceloader.h"
#include "vcannon.h"

class DScreen;
class DEfxBase;
class GWaitScreen;
class DFlare;
class DLight;
class DTexture;
class SScene;
class SMesh;
class SEfx;
class SShip;
class SShield;
class SEnvMap;
class SShadowMap;
class SInscription;
class cParticle;
class VPlanet;
class GVBrowser;
struct DMeshBatch;

// The start text of a command line: empty, a "/" form taken unchanged, or
// the first piece between double quotes made absolute against `startFolder`.
std::string ViewerStartText(const std::string& commandLine, const std::string& startFolder);
// The game folder of the viewer: the nearest folder at or above `folder`
// that holds "universe" or the main archive; "" when none does.
std::string FindViewerGameFolder(const std::string& folder);

class ViewerApp : public DApplication {
public:
    void Close() override;
    bool Init() override;
    void Shutdown() override;
    void Tick(float dt) override;
    void Render() override;
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnTypedCommand(const char*) override { return false; }
    void PrintStats();
    // A load step: advances the loading animation while it runs.
    void LoadStep();

    DEfxBase* efxBase = nullptr;
    DScreen* info = nullptr;
    DScreen* stats = nullptr;
    GVBrowser* view = nullptr;
    bool statsOn = false;
    uint32_t statMax[7] = {};  // the device's per-frame counters, largest this second
    bool closeRequested = false;
    bool paused = false;  // the window is inactive
    GWaitScreen* loading = nullptr;  // the loading animation
    bool loadingActive = false;
    int loadCalls = 0;
    const char* freeSource = "";  // what the statistics' free column shows
    std::string lastShot;         // the last screenshot reported
    std::string startText;
};

class GVBrowser {
public:
    explicit GVBrowser(ViewerApp* app);
    ~GVBrowser();
    bool Init(const std::string& startText);
    void Tick(float dt);
    void Render();
    void Open(const std::string& text);
    void LoadCurrent();
    void ReleaseObject();
    void PrintInfo();
    // The activation check: changed sources are converted again, textures
    // swapped in, changed models rebuilt.
    void ReloadChanged();
    // Converts the changed texture images of the ship and its cannons and
    // puts the new textures where the old ones were.
    void RefreshTextures();
    void ReloadParticles();
    void OpenDialog();
    void ChangeCannons(int kind);
    bool OnKey(uint32_t code);
    bool OnMouse(uint32_t message, uint64_t wParam, int64_t lParam);
    void Move(float pitch, float yaw, float zoom, bool objectRig);
    void SetupLights();
    void AddThrust(float step);
    void SelectBumpVariants();
    // Headless runs: one "view:" line with the facts of this frame.
    void Report(const char* what);
    // The camera rig's target distance.
    float TargetDistance() const;

    ViewerApp* app;
    BrowserState state;
    BrowserFileList files;
    std::string folder, currentName;
    SourceLoader mainLoader;
    SourceLoader cannonLoaders[3];
    std::string cannonMeshes[3];  // converted cannon models ("" when missing)
    bool cannonConverted[3] = {};  // converted from a source (not a chosen ".msh")
    DMesh* cannonModels[3] = {};  // their meshes, read when a slot first needs one
    std::string dialogFolder;
    std::string modFolder;  // the mounted mod's folder ("" without one)
    bool mainConverted = false;
    std::unique_ptr<SScene> scene;
    DLight* lights[2] = {};
    DFlare* flares[2] = {};
    DTexture* texture = nullptr;
    DTexture* background = nullptr;  // behind the texture view
    CamMotion textureView;           // pan x, pan y (texels), scale
    DMesh* mesh = nullptr;
    SShip* ship = nullptr;
    SShield* shield = nullptr;
    VPlanet* planet = nullptr;
    SEfx* effect = nullptr;
    cParticle* particle = nullptr;
    std::vector<VCannon*> cannons;
    CannonAim aim;
    float targetTimer = 0;
    float lampBrightness = 1.0f;  // ramps over 2 s when the lamps switch
    CamMotion thrustLevel, thrustDirection;
    float clearance = 0;  // the camera keeps this far from the ship's origin
    SEnvMap* envMap = nullptr;
    bool envMapRendered = false;
    SShadowMap* shadowMap = nullptr;
    SInscription* inscription = nullptr;
    // The bump variants of each bump-mapped batch, by bump mode.
    struct BumpVariants {
        DMeshBatch* batch;
        std::string base;
        DTexture* variant[3];
    };
    std::vector<BumpVariants> bumpVariants;
    std::vector<PartErrors> errors;
    ErrorDisplayBuffers errorBuffers;
    CheckResult check;
    PanelFacts facts;
    float flashPhase = 1.0f;
    CameraRig camera, objectRig;
    std::vector<std::string> lastPanel;

private:
    void DropEffect();
    void DropParticle();
    void PlaceCannons();
    void CollectBumpVariants();
    void TickShip(float dt);
    void TickCamera(float dt);
    void RenderMaps();
    void DimLamps();
    DMesh* LoadConvertedMesh(const std::string& out, SourceLoader& loader);
    void RenderErrors();
};

extern ViewerApp* TheViewer;
