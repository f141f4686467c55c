#pragma once
// The viewer program: ViewerApp is the application object on the game's
// shell (no sound, no launcher, no save games), GVBrowser its one view,
// which shows one texture, ship, planet, particle system or effect at a time
// from the list of viewable files of a folder, with the info panel and the
// key and mouse controls.
//
// Ships come from ".msh" files or from LightWave sources converted into
// "temp/" (sourceloader.h); their markers are checked (meshcheck.h) and
// their geometry faults flash over the mesh.
//
// Headless runs (QUARN_HEADLESS) write the log lines and every new info
// panel ("panel: label | value") and statistics line ("stats: ...") to
// stderr; the file dialog is answered by
// QUARN_DIALOG_ANSWER there (once), or cancelled. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/mesh/dmesh.h"
#include "browserstate.h"
#include "filelist.h"
#include "meshcheck.h"
#include "sourceloader.h"

class DScreen;
class DEfxBase;
class DLight;
class DTexture;
class SScene;
class SMesh;
class SEfx;
class GVBrowser;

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

    DEfxBase* efxBase = nullptr;
    DScreen* info = nullptr;
    DScreen* stats = nullptr;
    GVBrowser* view = nullptr;
    bool statsOn = false;
    uint32_t statMax[7] = {};  // the device's per-frame counters, largest this second
    bool closeRequested = false;
    bool paused = false;  // the window is inactive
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
    void ReloadChanged();
    void OpenDialog();
    void ChangeCannons(int kind);
    bool OnKey(uint32_t code);
    bool OnMouse(uint32_t message, uint64_t wParam, int64_t lParam);
    void Move(float pitch, float yaw, float zoom, bool objectRig);

    ViewerApp* app;
    BrowserState state;
    BrowserFileList files;
    std::string folder, currentName;
    SourceLoader mainLoader;
    SourceLoader cannonLoaders[3];
    std::string cannonMeshes[3];  // converted cannon models ("" when missing)
    DMesh* cannonModels[3] = {};  // their meshes, read when a slot first needs one
    std::string dialogFolder;
    bool mainConverted = false;
    std::unique_ptr<SScene> scene;
    DLight* lights[2] = {};
    DTexture* texture = nullptr;
    DMesh* mesh = nullptr;
    SMesh* ship = nullptr;
    SMesh* planet = nullptr;
    SEfx* effect = nullptr;
    std::vector<SMesh*> cannons;
    std::vector<PartErrors> errors;
    CheckResult check;
    PanelFacts facts;
    float flashPhase = 1.0f;
    float yaw = 0, pitch = 0, objectYaw = 0, objectPitch = 0;
    float minDistance = 1.0f;
    std::vector<std::string> lastPanel;

private:
    void DropEffect();
    void PlaceCannons();
    DMesh* LoadConvertedMesh(const std::string& out, SourceLoader& loader);
    void RenderErrors();
};

extern ViewerApp* TheViewer;
