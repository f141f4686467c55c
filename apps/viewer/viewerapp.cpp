/*
 * Drives the model viewer: starts the engine's parts, opens a mesh, texture, planet image,
 * particle or effect, and moves and draws it until the window closes. ViewerApp creates the
 * screens and the effects database before the GVBrowser view, because the view's Init builds its
 * scene from them and loads art at once. From there Open picks particle, effect or file, and
 * LoadCurrent frees the old object, converts sources through the loaders and builds the new one.
 * Tick and Render then act on whichever object pointer is set, with state.shown kept in step.
 * ReleaseObject is the shared teardown and must run before a cannon model is destroyed, since the
 * models outlive the ships that carry them.
 */
#include "viewerapp.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "astron/acosmic.h"
#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/waveio.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "engine/effects/sefx.h"
#include "engine/scene/scene.h"
#include "engine/scene/senvmap.h"
#include "engine/scene/smesh.h"
#include "engine/shields/sshield.h"
#include "errordraw.h"
#include "game/waitscreen.h"
#include "gui/text/dscreen.h"
#include "gui/text/texthooks.h"
#include "platform/clock.h"
#include "platform/qt/qtfiledialog.h"
#include "platform/random.h"
#include "platform/window/window.h"
#include "previewmath.h"
#include "sourceloader.h"
#include "viewerlog.h"
#include "vplanet.h"

namespace fs = std::filesystem;

// Set first in Init and cleared last in Shutdown. The wait-screen hook and ReadMeshFile reach the
// application through it, so both test it for null.
ViewerApp* TheViewer = nullptr;

namespace {

// Only the first character counts: unset, "", "0" and "01" mean a display is there, while "1" or
// "yes" mean headless.
bool Headless() {
    const char* h = std::getenv("QUARN_HEADLESS");
    return h && *h && *h != '0';
}

// The open-file dialog's answer, "" when cancelled. Without a display
// (headless) no dialog opens; whole-program tests answer the next dialog
// through QUARN_DIALOG_ANSWER instead, once.
std::string AskOpenFile(const char* title, const std::string& folder, const char* filter) {
    if (const char* answer = std::getenv("QUARN_DIALOG_ANSWER")) {
        // Copied before the variable is removed, because the pointer from getenv need not stay
        // valid after unsetenv.
        std::string chosen = answer;
        unsetenv("QUARN_DIALOG_ANSWER");
        return chosen;
    }
    // An empty answer is what both callers treat as cancelled, so a headless run simply keeps what
    // it shows.
    return Headless() ? std::string() : QtOpenFileName(nullptr, title, folder, filter);
}


// Text is printed under an id so that a reprint can erase its own block first, the panel on the
// info screen and the statistics on the stats screen.
constexpr int kPanelId = 2000, kStatsId = 10000;

// The space background's palette: four heats and four brightness maxima.
constexpr float kViewerSkyPalette[8] = {0.3f, 0.6f, 0.97f, 1.2f, 0.63f, 0.69f, 0.75f, 0.67f};
constexpr int kViewerSkyStars = 5000;

// The texture memory the device has left, in bytes: what the GL driver
// reports (NVX or ATI memory information), or where it reports nothing (a
// software renderer keeps textures in system memory) the free system
// memory. `source` says which, for the log.
uint64_t AvailableTextureMemory(const DSpace* ds, const char** source) {
    *source = "none";
    // Without a real device there is no GL context to ask, so the answer is 0 and the source stays
    // "none".
    if (!ds || !ds->Device || ds->Host.Null) return 0;
    // The ATI query writes four integers, so the buffer must hold four even though just the first
    // is used.
    GLint kb[4] = {};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(0x9049, kb);  // GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
        *source = "the driver's available video memory";
        // The driver counts in kilobytes. Widening before the multiplication matters: 4194304 KB
        // is 4294967296 bytes, one more than 32 bits can hold. A negative report becomes 0.
        return uint64_t(std::max(kb[0], 0)) * 1024u;
    }
    if (epoxy_has_gl_extension("GL_ATI_meminfo")) {
        glGetIntegerv(0x87FC, kb);  // TEXTURE_FREE_MEMORY_ATI
        *source = "the driver's free texture memory";
        return uint64_t(std::max(kb[0], 0)) * 1024u;
    }
    *source = "free system memory (the GL driver does not report texture memory)";
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which gives 0 here instead of a huge unsigned number. As an
    // example, 1000000 free pages of 4096 bytes make 4096000000.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

}  // namespace

// ---- start-up helpers ---------------------------------------------------------------

std::string ViewerStartText(const std::string& commandLine, const std::string& startFolder) {
    // An empty result makes the view's Init show the open dialog instead of loading something.
    if (commandLine.empty()) return "";
    // These two forms are not paths and pass through untouched; Open recognises them by the same
    // prefixes.
    if (commandLine[0] == '/' && (commandLine.rfind("/part:", 0) == 0 || commandLine.rfind("/efx:", 0) == 0 ||
                                  commandLine.rfind("/PART:", 0) == 0 || commandLine.rfind("/EFX:", 0) == 0))
        return commandLine;
    // Takes the text between the first pair of quotes: for "a b.msh" in quotes, from is 1 and to
    // is 8, which gives the seven characters a b.msh. Without quotes the whole line is one path,
    // spaces included, so further arguments are not split off.
    size_t from = 0;
    while (from < commandLine.size() && commandLine[from] == '"') ++from;
    size_t to = commandLine.find('"', from);
    std::string piece = commandLine.substr(from, to == std::string::npos ? std::string::npos : to - from);
    piece = ForwardSlashes(piece);
    if (piece.empty()) return "";
    // A relative path is joined to the start folder, with a slash added only where one is missing.
    // With start folder /home/u, models/../a.msh becomes /home/u/a.msh once normalised; with an
    // empty start folder it stays relative.
    if (piece[0] != '/') piece = startFolder + (startFolder.empty() || startFolder.back() == '/' ? "" : "/") + piece;
    return fs::path(piece).lexically_normal().string();
}

// Climbs from the start folder to the first one that holds a "universe" folder or "quarn_00.dat",
// and returns it with a closing slash, or "" if none does. From /games/q/viewer it tries that
// folder, then /games/q, and answers "/games/q/". The tests use the error-code overloads, so an
// unreadable folder counts as no match and throws nothing.
std::string FindViewerGameFolder(const std::string& start) {
    std::error_code ec;
    fs::path p = fs::path(start).lexically_normal();
    while (!p.empty()) {
        if (fs::is_directory(p / "universe", ec) || fs::exists(p / "quarn_00.dat", ec)) {
            std::string s = p.string();
            if (s.back() != '/') s += '/';
            return s;
        }
        // The root is its own parent, so without this test the climb would never end. A relative
        // path ends through the loop condition instead, when its parent becomes empty.
        if (p == p.root_path() || p.parent_path() == p) break;
        p = p.parent_path();
    }
    return "";
}

// ---- the application -----------------------------------------------------------------

bool ViewerApp::Init() {
    TheViewer = this;
    // Every texture and mesh load below the viewer advances the loading
    // animation while it is active (LoadStep does nothing after).
    SetWaitScreenHook([] {
        // The hook stays installed after Shutdown has cleared the pointer, so a later load must
        // find the test here.
        if (TheViewer) TheViewer->LoadStep();
    });
    Game = this;
    // Besides the log itself, this flag switches on the stderr reports in Tick and PrintStats that
    // scripted runs read.
    TheViewerLog().mirror = Headless();
    CreateViewerLogWindow();
    if (Window) Window->SetTitle("Quarn Model Viewer");
    // The viewer is silent.
    delete WaveIO;
    // The member and the global of the same name are both cleared, so that neither is left
    // pointing at the deleted object.
    WaveIO = nullptr;
    ::WaveIO = nullptr;
    // The converted files go below the game folder.
    if (chdir(RootFolder) != 0) ViewerLogPrint(kLogError, 0, "***** cannot enter the game folder \"%s\"", RootFolder);
    // Without a device space both screens stay null, and the methods that use them test for that.
    if (DS) {
        // The text layers the engine cannot name, as the game registers
        // them: the browser's inscription sample paints with it.
        RegisterTextOverlayHooks();
        std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "%s", "temp\\;textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "%s", "meshes\\");
        info = new DScreen();
        stats = new DScreen();
        // The loading animation runs from here to the first frame.
        if (DS->Device && !DS->Host.Null && DTexture::GetTexture(DS, "GUI\\loadseq")) {
            // With three screens side by side the last argument is one screen's width, for
            // instance 1920 of 5760; otherwise it is 0.
            loading = new GWaitScreen(DS, "GUI\\loadseq", DS->TripleHead ? DS->Width / 3 : 0);
            loading->Backdrop = true;
            loadingActive = true;
            LoadStep();
        }
        for (DScreen* s : {info, stats})
            if (!s->Init(DS) || !s->AddFont("fonts\\ocr")) ViewerLogPrint(kLogError, 0, "***** font \"fonts\\ocr\" missing");
    }
    LoadConstantsFile("universe\\consts.ini");
    // Must come before the view, whose scene is initialised with this database.
    efxBase = CreateEffectsDatabase(DS, nullptr);
    // A non-empty QUARN_RANDOM_SEED keeps the clock from seeding the generator here, so that a run
    // can be repeated.
    if (const char* seed = std::getenv("QUARN_RANDOM_SEED"); !seed || !*seed) Rand15Seed(ClockMilliseconds());
    // The constructor already stores itself in the application's view pointer, so code reached
    // during the long load in Init can find the view.
    view = new GVBrowser(this);
    view->Init(startText);
    State = 2;
    RestartTiming = true;
    return true;
}

// The view goes first: its destructor erases its panel from the info screen, and its scene was
// built on the effects database. Both must therefore still exist when it is deleted.
void ViewerApp::Shutdown() {
    delete view;
    view = nullptr;
    delete loading;
    loading = nullptr;
    loadingActive = false;
    delete info;
    info = nullptr;
    delete stats;
    stats = nullptr;
    delete efxBase;
    efxBase = nullptr;
    DestroyViewerLogWindow();
    TheViewer = nullptr;
}

// Just raises a flag. The next Tick does the closing, so this can be called in the middle of
// handling a message.
void ViewerApp::Close() { closeRequested = true; }

void ViewerApp::Tick(float dt) {
    // A requested close passes this test, since otherwise a window closed while inactive would
    // wait until it was activated again.
    if (paused && !closeRequested) {
        // Nothing moves while the window is inactive; the loop still turns
        // (slowly) so that input scripts and the close go on.
        SDL_Delay(10);
        return;
    }
    if (!view) closeRequested = true;
    if (loadingActive) {
        // From the first frame on, loads do not animate.
        loadingActive = false;
        if (loading) loading->Step = 0, loading->LastFrame = -1;
        if (TheViewerLog().mirror) ViewerLogPrint(kLogPlain, 0, "loading animation: %d calls", loadCalls);
    }
    if (closeRequested && State != 0) {
        // State 0 makes this branch run once: the close message is posted a single time, and
        // further ticks pass by until the loop ends.
        State = 0;
        RestartTiming = true;
        if (Window) Window->PostMessage(WM_CLOSE);
        return;
    }
    if (TheViewerLog().mirror && lastShot != LastScreenshot) {
        // Walks find each screenshot here (the facts of its frame were
        // reported when it was asked for).
        lastShot = LastScreenshot;
        std::fprintf(stderr, "screenshot: %s\n", lastShot.c_str());
    }
    if (view) view->Tick(dt);
    if (info) info->Tick(dt);
    // Holds the largest value of each counter since the last report, so one heavy frame is not
    // lost: frames with 900, 1200 and 1000 polygons show 1200.
    if (DS)
        for (int i = 0; i < 7; ++i) statMax[i] = std::max(statMax[i], DS->Stats.Counters[i]);
    if (FramesLastSecond > 0) {
        PrintStats();
        // Cleared even when PrintStats printed nothing because the statistics are off, so the next
        // interval starts fresh either way.
        std::fill(std::begin(statMax), std::end(statMax), 0u);
    }
    if (stats) stats->Tick(dt);
}

void ViewerApp::Render() {
    if (paused) return;
    if (view) view->Render();
    if (info) info->Render();
    if (stats) stats->Render();
}

// Reached through the wait-screen hook and called directly before slow conversions. Calls are
// counted only while the animation is active, and Tick logs that count once at the first frame.
void ViewerApp::LoadStep() {
    if (!loadingActive || !loading) return;
    ++loadCalls;
    loading->WaitFrame();
}

void ViewerApp::PrintStats() {
    if (!statsOn || !stats || !DS) return;
    const char* source = "";
    const uint64_t free = AvailableTextureMemory(DS, &source);
    // Logged only when the source changes, so the log gets one line and not one for every refresh.
    if (source != freeSource) {
        freeSource = source;
        ViewerLogPrint(kLogPlain, 0, "statistics: the free column shows %s", source);
    }
    stats->Erase(kStatsId, kDScreenAllSubIds, true);
    stats->ResetPen();
    stats->pen.id = kStatsId;
    char values[160];
    // The field widths match the heading printed below, so change both together. The free column
    // is capped at the largest 32-bit number: 6 GiB free shows as 4294967295.
    std::snprintf(values, sizeof values, "%3u     %5u      %5u      %5u      %5u      %5u      %9u    ",
                  unsigned(FramesLastSecond), statMax[0], statMax[1], statMax[2], statMax[3], statMax[4],
                  unsigned(std::min<uint64_t>(free, UINT32_MAX)));
    if (TheViewerLog().mirror) std::fprintf(stderr, "stats: %s\n", values);
    stats->pen.align = 2;
    stats->pen.size = 14;
    stats->pen.x = 1024 - 2;
    stats->pen.y = 1;
    stats->pen.color = Colour{0.6f, 0.8f, 1.0f, 1.0f};
    stats->Print(values);
    stats->pen.color = Colour{0.3f, 0.4f, 0.5f, 1.0f};
    stats->Print("fps       poly       line       pnts       wrld       boxt           free");
}

// A true result means the message was used. The key and its modifier bits arrive as one number and
// are compared whole, so Ctrl+Shift+Q does not close the viewer. Keys not claimed here go to the
// view.
bool ViewerApp::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_KEYDOWN) {
        switch (wParam) {
            case KEYMOD_CTRL | 'Q': Close(); return true;
            case KEYMOD_CTRL | 'S':
                ScreenshotRequest = true;
                if (view) view->Report("shot");
                return true;
            case KEYMOD_CTRL | KEYMOD_SHIFT | 0x77:
                statsOn = !statsOn;
                // Old maxima are dropped so that the first report after switching on covers no
                // frames from before. The text is erased as well, because PrintStats no longer
                // replaces it once the statistics are off.
                std::fill(std::begin(statMax), std::end(statMax), 0u);
                if (stats) stats->Erase(kStatsId, kDScreenAllSubIds, true);
                return true;
            default: return view ? view->OnKey(uint32_t(wParam)) : false;
        }
    }
    if (message == WM_CHAR) return true;  // keys are never typed text here
    (void)lParam;
    return false;
}

bool ViewerApp::OnInput(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (!view) return false;
    if (message == WM_ACTIVATEAPP) {
        // Coming back to the window is the moment to look for sources edited in another program.
        // The timing restart follows the reload, so both the pause and the reload lie before it.
        if (wParam) view->ReloadChanged();
        RestartTiming = true;
        paused = wParam == 0;
        // The message is reported as not used, so the caller can still act on it.
        return false;
    }
    return view->OnMouse(message, wParam, lParam);
}

// ---- the browser view ----------------------------------------------------------------

GVBrowser::GVBrowser(ViewerApp* a) : app(a) { app->view = this; }

// Gives up the view's own reference after stopping the effect. The scene holds another one, so the
// object may live on a little after this.
void GVBrowser::DropEffect() {
    if (!effect) return;
    effect->Stop();
    effect->Release();
    effect = nullptr;
}

GVBrowser::~GVBrowser() {
    files.index = -1;
    // Objects in the scene are let go before the scene itself, which is reset further down.
    ReleaseObject();
    DropEffect();
    DropParticle();
    for (DFlare*& f : flares) {
        if (f) f->Release();
        f = nullptr;
    }
    for (DLight*& l : lights) {
        delete l;
        l = nullptr;
    }
    if (background) background->Release();
    background = nullptr;
    delete inscription;
    inscription = nullptr;
    if (app->info) app->info->Erase(kPanelId, kDScreenAllSubIds, true);
    scene.reset();
    // The environment and shadow maps are shared instances whose count Init raised. Only the last
    // user shuts them down, after the scene that draws with them is gone.
    if (envMap && --envMap->RefCount <= 0) SEnvMap::Shutdown();
    if (shadowMap && --shadowMap->RefCount <= 0) SShadowMap::Shutdown();
    envMap = nullptr, shadowMap = nullptr;
    // ReleaseObject leaves the cannon models alone because they serve one ship after another, so
    // this is where they are finally destroyed.
    for (DMesh*& m : cannonModels) {
        if (m) m->Destroy();
        m = nullptr;
    }
    if (app->view == this) app->view = nullptr;
}

bool GVBrowser::Init(const std::string& startText) {
    DSpace* ds = app->DS;
    // With a mod mounted, its art is searched and offered first.
    if (VDisk && VDisk->ModDisk()) modFolder = VDisk->ModDisk()->GetFolder();
    if (!modFolder.empty() && modFolder.back() != '/') modFolder += '/';
    mainLoader.modFolder = modFolder;
    // Without a device the scene, lights and inscription stay null, yet meshes can still be
    // converted, read and checked.
    if (ds && ds->Device) {
        scene = std::make_unique<SScene>();
        // A scene that fails to start is dropped at once, and the steps below test for it, so the
        // viewer goes on without 3D instead of stopping.
        if (!scene->Init(app->efxBase, ds, true)) scene.reset();
        // The sky behind every 3D preview: the procedural space background
        // with a bright blue mist and star patches; the scene owns it.
        if (scene) {
            auto* sky = new ABackground();
            if (!sky->Init(scene.get(), kViewerSkyPalette, kViewerSkyStars)) {
                ViewerLogPrint(kLogError, 0, "***** the space background could not be made");
                delete sky;
            }
        }
        if (scene && !scene->Prepare()) scene.reset();
        // The field of view is 70 degrees, given as 1.2217306 radians. The far plane at 500000
        // lies well beyond the camera's greatest distance of 100000 set below.
        if (scene) scene->Projection = PerspectiveLH(1.2217306f, ds->Aspect, 1.0f, 500000.0f);
        if (scene && scene->FlareSet) scene->FlareSet->LoadTextures(true, true, true, true, true);
        // Each increment here is paired with a decrement in the destructor; without the pair the
        // shared map would be shut down too early or not at all.
        if (ds->EnvMaps && (envMap = SEnvMap::Instance(ds))) ++envMap->RefCount;
        if (ds->ShadowMaps && (shadowMap = SShadowMap::Instance(ds))) ++shadowMap->RefCount;
        background = DTexture::GetTexture(ds, "starfields\\mist");
        const Vector3 dirs[2] = {{-1, 0, 0.7f}, {2, -1.5f, 0.5f}};
        for (int i = 0; i < 2; ++i) {
            lights[i] = DLight::Create(ds);
            if (!lights[i]) continue;
            GfxLight& l = lights[i]->Light;
            l.Type = GFXLIGHT_DIRECTIONAL;
            // The two directions differ in length and a light needs a unit vector: (-1, 0, 0.7)
            // has length 1.2207 and becomes about (-0.819, 0, 0.573).
            const Vector3 d = NormalizedVector(dirs[i]);
            l.Direction = GfxVector3{d.x, d.y, d.z};
        }
        // The lens flares of the two lights.
        for (int i = 0; scene && scene->FlareSet && i < 2; ++i) {
            flares[i] = DFlare::Create(scene->FlareSet);
            if (!flares[i]) continue;
            flares[i]->Flags = 28;
            flares[i]->SetType(true, 5);
            flares[i]->Size = i == 0 ? 5.0f : 3.0f;
            flares[i]->Reflection = 0.5f;
        }
        inscription = new SInscription();
        if (!inscription->Init(ds) || !inscription->Begin(3354)) {
            // The sample is optional: with a null pointer LoadCurrent leaves the mesh's own
            // inscription as it is.
            delete inscription;
            inscription = nullptr;
        } else {
            SInscriptionText* pen = inscription->TextLayer;
            const float colour[4] = {0, 0.05f, 0.1f, 1.0f};
            struct Line {
                const char* text;
                float y, size, scale;
            } lines[2] = {{"ENTERPRISE", -8, 47, 0.7f}, {"IGC 04.012", 30, 34, 0.8f}};
            for (const Line& l : lines) {
                pen->x = 3, pen->y = l.y, pen->size = l.size, pen->scale = l.scale;
                std::copy(colour, colour + 4, pen->color);
                // Bit 1 centres the text and bit 2 aligns it to the right by moving the pen before
                // printing. A text 80 wide starts at 3 - 40 = -37 when centred and at 3 - 80 = -77
                // when right-aligned.
                if (pen->align & 1) pen->x -= pen->MeasureText(l.text) / 2;
                if (pen->align & 2) pen->x -= pen->MeasureText(l.text);
                for (const char* c = l.text; *c; ++c) pen->PrintChar(uint8_t(*c));
            }
            inscription->End();
        }
    }
    // The cannon models of the weapon slots.
    static const char* const guns[3] = {"gun_agyu", "gun_ostromlezer", "gun_flak"};
    for (int k = 0; k < 3; ++k) {
        const std::string source = std::string("modlaunch/viewer/obj/") + guns[k] + ".lwo";
        std::string out;
        cannonLoaders[k].modFolder = modFolder;
        // A negative result is a failure. The path then stays empty, PlaceCannons skips that kind,
        // and the marker check is told that the cannon is not loaded.
        if (cannonLoaders[k].PrepareMesh(source, &out, false) >= 0) cannonMeshes[k] = out, cannonConverted[k] = true;
    }
    SetupLights();
    camera.MinDistance = 1, camera.MaxDistance = 100000;
    camera.Place(0, MakeVector(0, 0, -100), MakeVector(0, 0, 0));
    // The object rig takes over the distance limits and is then placed at distance 1, since only
    // its rotation is used, to turn a planet in Tick.
    objectRig = camera;
    objectRig.Place(0, MakeVector(0, 0, 1), MakeVector(0, 0, 0));
    thrustLevel.Set(MakeVector(1, 0, 0), Vector3{}, Vector3{});
    thrustDirection.Set(MakeVector(0, 0, 1), Vector3{}, Vector3{});
    textureView.Set(MakeVector(0, 0, 1), Vector3{}, Vector3{});
    state.distance = TargetDistance();
    if (!startText.empty())
        Open(startText);
    else
        OpenDialog();
    return true;
}

float GVBrowser::TargetDistance() const {
    // The rig keeps the distance itself in its third orbit component.
    return camera.OrbitMotion.TargetPos.z;
}

// Accepts "/part:name", "/efx:number" or a file path. The view's particle and effect are dropped
// before the particle system is emptied, so no pointer of the view is left on a destroyed
// particle.
void GVBrowser::Open(const std::string& text) {
    DropParticle();
    DropEffect();
    if (cParticleSystem::Instance) cParticleSystem::Instance->DestroyAllParticles();
    folder.clear();
    files = BrowserFileList();
    const bool part = EqualNoCase(text.substr(0, 6), "/part:"), efx = EqualNoCase(text.substr(0, 5), "/efx:");
    if (part || efx) {
        ReleaseObject();
        // The whole text is kept, prefix included, so that the spark key can hand it back to Open
        // and start the same particle or effect again.
        currentName = text;
        state.shown = part ? Shown::Particle : Shown::Effect;
        // A particle or an effect stands upright at the origin.
        const Matrix4 upright = OrientationFromDirection(MakeVector(0, 1, 0));
        if (part && scene && scene->FlareSet) {
            const cParticleDesc* d = GetParticleDesc(text.substr(6).c_str());
            particle = d ? cParticle::Create(scene->FlareSet, d) : nullptr;
            if (particle) {
                // The view counts as one user and registers its pointer as the holder;
                // DropParticle undoes both.
                ++particle->RefCount;
                particle->SetHolder(&particle);
                particle->Frame = upright;
            }
        }
        // The number follows the five characters of the prefix: "/efx:195" gives 195. Text that is
        // no number gives 0, and then no effect is created.
        const int number = efx ? std::atoi(text.c_str() + 5) : 0;
        if (scene && number > 0) {
            const Vector3 origin{0, 0, 0};
            effect = SEfx::Create(scene.get(), number, 1.0f, &origin);
            if (effect) {
                effect->AddRef();  // the scene holds one reference, the view another
                if (effect->Particle) effect->Particle->Frame = upright;
            }
        }
        PrintInfo();
        return;
    }
    const std::string path = ForwardSlashes(text);
    const size_t cut = path.find_last_of('/');
    // The folder keeps its closing slash: "/a/b/ship.msh" splits into "/a/b/" and "ship.msh". A
    // bare name gets "./" as its folder.
    folder = cut == std::string::npos ? "./" : path.substr(0, cut + 1);
    currentName = path.substr(cut == std::string::npos ? 0 : cut + 1);
    files.Scan(folder, currentName);
    LoadCurrent();
}

// The member is cleared and the holder taken off before the count goes down, so nothing can reach
// the particle through the view while it is being let go.
void GVBrowser::DropParticle() {
    if (!particle) return;
    cParticle* p = particle;
    particle = nullptr;
    p->SetHolder(nullptr);
    // A live particle is destroyed by the system's step once it dies.
    if (--p->RefCount < 1 && p->Listed != 1) p->Destroy();
}

// Reads a mesh file; every texture it names (and its bump variant) is
// converted first when the loader has its source, so that the device finds
// them in "temp/". False (logged) when the file cannot be read.
static bool ReadMeshFile(const std::string& out, SourceLoader& loader, MshFileData* data) {
    std::ifstream in(out + ".msh", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    // A missing file reads as no bytes, so it ends in the same error as an empty or damaged one.
    if (bytes.empty() || !MshParse(bytes.data(), bytes.size(), data, &why)) {
        ViewerLogPrint(kLogError, 0, "***** error loading mesh file \"%s\"", out.c_str());
        return false;
    }
    // Many batches share a texture, so names are collected once each to avoid converting one
    // repeatedly. The inscription placeholder has no file and is left out.
    std::vector<std::string> names;
    for (const MshPart& p : data->Parts)
        for (const MshLevel& l : p.Levels)
            for (const MshBatch& b : l.Batches)
                if (b.Texture[0] && !EqualNoCase(b.Texture, "__inscription__") &&
                    std::find(names.begin(), names.end(), std::string(b.Texture)) == names.end())
                    names.push_back(b.Texture);
    for (const std::string& n : names) {
        std::string texOut;
        if (TheViewer) TheViewer->LoadStep();
        // The results are ignored on purpose: a texture without a source may already exist in
        // converted form, and BuildMesh reports those that cannot be loaded.
        loader.PrepareTexture(n, &texOut);
        loader.PrepareTexture(n + "__bump", &texOut);
    }
    return true;
}

// The mesh object of a parsed file. A texture that cannot be had leaves its
// batches untextured (the game's reader would end the program); the log
// names it.
static DMesh* BuildMesh(DSpace* ds, const std::string& name, MshFileData& data) {
    // A run without a device ends here with no mesh, after the caller has already drawn its facts
    // and checks from the parsed data.
    if (!ds) return nullptr;
    for (MshPart& p : data.Parts)
        for (MshLevel& l : p.Levels)
            for (MshBatch& b : l.Batches)
                if (b.Texture[0] && !DTexture::GetTexture(ds, b.Texture)) {
                    ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s.tex\"", b.Texture);
                    b.Texture[0] = 0;
                }
    auto* m = new DMesh();
    m->Device = ds;
    ds->Meshes.Append(m);
    m->AddRef();
    std::snprintf(m->Name, sizeof m->Name, "%s", ForwardSlashes(name).c_str());
    if (!m->Build(data, nullptr)) {
        // The mesh is already in the device's list and counted, so a failed build is undone
        // through Destroy and not by a plain delete.
        m->Destroy();
        ViewerLogPrint(kLogError, 0, "***** error loading mesh file \"%s\"", name.c_str());
        return nullptr;
    }
    return m;
}

// Takes the path without its extension. The error display, panel facts and marker check are made
// from the parsed data before the mesh is built, because BuildMesh blanks the names of missing
// textures and returns nothing without a device. Null means that the file could not be read or the
// mesh not built.
DMesh* GVBrowser::LoadConvertedMesh(const std::string& out, SourceLoader& loader) {
    MshFileData data;
    if (!ReadMeshFile(out, loader, &data)) return nullptr;
    errors = BuildErrorDisplay(data);
    facts = PanelFacts();
    // The comparison adds 1 for a node with a part id and 0 for one without.
    for (const MshNode& n : data.Nodes) facts.items += n.PartId != 0;
    facts.layers = unsigned(data.Parts.size());
    check = CheckMeshMarkers([&] {
        CheckInput ci = CheckInputFromFile(data);
        for (int k = 0; k < 3; ++k) ci.cannonLoaded[size_t(k)] = !cannonMeshes[k].empty();
        return ci;
    }());
    return BuildMesh(app->DS, out, data);
}

// Runs between the ship's creation and its PrepareTree, so that the cannons are prepared as part
// of the ship. A model is read when a place first needs it and then kept for later ships.
void GVBrowser::PlaceCannons() {
    if (!ship || !scene) return;
    for (const CannonPlace& place : check.cannons) {
        // A reference to the shared slot, so the model built below is stored for the other places
        // of the same kind as well.
        DMesh*& model = cannonModels[place.kind];
        if (!model && !cannonMeshes[place.kind].empty()) {
            MshFileData data;
            if (ReadMeshFile(cannonMeshes[place.kind], cannonLoaders[place.kind], &data))
                model = BuildMesh(app->DS, cannonMeshes[place.kind], data);
        }
        if (!model) continue;
        auto* c = new VCannon();
        if (!c->Init(ship, model, place.placement, place.scale, place.kind == kCannonSiege, &aim)) {
            c->Release();
            continue;
        }
        c->CullBack = c->Lighting = c->Lit = 1;
        c->EnvMap = envMap;
        c->ShadowMap = shadowMap;
        c->InEnvMap = 1;
        for (SMeshItem* it = c->FirstItem; it; it = it->NextItem) it->InEnvMap = 1;
        // The cannon's box, placed, extends the ship's.
        for (int k = 0; k < 8; ++k) {
            // The three bits of k choose the smaller or larger bound on x, y and z: k = 5 takes
            // the largest x, smallest y and largest z. All eight corners are needed because after
            // the placement's rotation any of them may reach furthest.
            const Vector3 corner =
                MakeVector(k & 1 ? c->BoxMax.x : c->BoxMin.x, k & 2 ? c->BoxMax.y : c->BoxMin.y,
                           k & 4 ? c->BoxMax.z : c->BoxMin.z);
            ship->ExtendBox(TransformCoord(corner, c->Local));
        }
        // The list only borrows the pointers. The cannons belong to the ship, so it must be
        // emptied whenever the ship is released.
        cannons.push_back(c);
    }
}

// Shows the file at files.index, chosen by its extension. The old object is released first, even
// if the new file then fails to load, so a failure leaves an empty view with the reason in the
// log.
void GVBrowser::LoadCurrent() {
    ReleaseObject();
    if (files.index < 0) {
        state.shown = Shown::Nothing;
        return;
    }
    currentName = files.Names()[size_t(files.index)];
    const std::string path = folder + currentName;
    ViewerLogPendingBlank();
    ViewerLogPrint(kLogHeader, 0, ">>>>> %s", path.c_str());
    state.shown = Shown::Nothing;
    // Stays false unless a source is converted below; ReloadChanged follows the main file only
    // when this is set.
    mainConverted = false;
    if (EndsWithNoCase(path, ".tex")) {
        if (app->DS) {
            std::ifstream in(path, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            CVReader reader;
            DTexture* t = nullptr;
            if (reader.OpenMemory(currentName.c_str(), bytes.data(), bytes.size()))
                t = DTexture::FromReader(app->DS, currentName.c_str(), reader, GFXPOOL_MANAGED);
            if (t) {
                texture = t;
                state.shown = Shown::Texture;
                state.textureScale = 1.0f;
                textureView.Set(MakeVector(0, 0, 1), Vector3{}, Vector3{});
                facts.width = unsigned(t->Width), facts.height = unsigned(t->Height);
                facts.format = unsigned(t->Format), facts.mips = unsigned(t->MipCount), facts.auxBytes = t->ExtraSize;
            } else {
                ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s\"", path.c_str());
            }
        }
    } else if (EndsWithNoCase(path, ".msh") || EndsWithNoCase(path, ".lwo") || EndsWithNoCase(path, ".lws")) {
        std::string out;
        if (EndsWithNoCase(path, ".msh")) {
            // The extension is cut off because ReadMeshFile adds it again: "/a/ship.msh" becomes
            // "/a/ship". The loader still needs the folder to find the texture sources.
            out = path.substr(0, path.size() - 4);
            mainLoader.sourceFolder = folder;
        } else if (mainLoader.PrepareMesh(path, &out, false) >= 0) {
            mainConverted = true;
        } else {
            out.clear();
        }
        if (!out.empty()) mesh = LoadConvertedMesh(out, mainLoader);
        if (!out.empty() && !mesh && !app->DS) state.shown = Shown::Ship;  // drawn nowhere, checked all the same
        if (mesh && scene) {
            auto* e = new SShip();
            e->InitWithMesh(scene.get(), mesh, true, true);
            ship = e;
            ship->CullBack = ship->Lighting = ship->Lit = 1;
            ship->EnvMap = envMap;
            ship->ShadowMap = shadowMap;
            ship->InEnvMap = 1;
            for (SMeshItem* it = ship->FirstItem; it; it = it->NextItem) it->InEnvMap = 1;
            ship->CreateDamageDecals(300.0f, 0, 0xFFFFFFFF, 0, 0);
            // Inscription parts show the browser's sample.
            if (mesh->SetInscription(0.2f, 0) && inscription && inscription->Texture)
                mesh->Inscriptions[0] = inscription->Texture;
            // Done before PrepareTree and before BoxReach is read, so the shield's clearance and
            // the camera distance also allow for the cannons.
            PlaceCannons();
            if (!ship->PrepareTree()) {
                ship->Release();
                ship = nullptr;
                // The cannons were deleted together with the ship, so these pointers must not be
                // kept.
                cannons.clear();
            } else {
                state.shown = Shown::Ship;
                errorBuffers.Build(app->DS, errors);
                // Five percent beyond the ship's reach: a reach of 200 gives 210.
                clearance = 1.05f * ship->BoxReach;
                shield = new SShield();
                if (shield->Init(scene.get(), ship, 1.047198f, state.shield)) {
                    static const float colours[4][4] = {
                        {0, 0.7f, 1, 1}, {0, 1, 0.7f, 1}, {1, 0.4f, 0, 1}, {0.7f, 0.2f, 0, 1}};
                    // Each layer takes two rows of the table, layer 0 rows 0 and 1, layer 1 rows 2
                    // and 3. That is why the loop stops at two layers even if the shield has more.
                    for (int l = 0; l < 2 && l < shield->LayerCount; ++l) {
                        std::copy(colours[2 * l], colours[2 * l] + 4, shield->Layers[l].ColorA);
                        std::copy(colours[2 * l + 1], colours[2 * l + 1] + 4, shield->Layers[l].ColorB);
                    }
                    if (!shield->PrepareTree()) shield = nullptr;
                } else {
                    shield = nullptr;
                }
                if (scene->FlareSet) scene->FlareSet->LoadTextures(true, true, true, true, true);
                // Lifts the limit that a planet may have left. The camera then stands at twice the
                // ship's reach, but at least 1 away: a reach of 200 gives 400, a reach of 0.3
                // gives 1.
                camera.MinDistance = 0;
                camera.SetDistance(0, std::max(2.0f * ship->BoxReach, 1.0f));
                state.distance = TargetDistance();
                // The stored environment picture belongs to the previous object and has to be
                // drawn anew for this ship.
                envMapRendered = false;
                CollectBumpVariants();
            }
        }
        // Also reached without a device, where the mesh is null: the check messages are still
        // logged and the box shows zeros.
        if (state.shown == Shown::Ship) {
            ViewerLogPendingBlank();
            for (const std::string& m : check.messages) ViewerLogPrint(kLogError, 0, "%s", m.c_str());
            facts.boxMin[0] = mesh ? mesh->BoxMin.x : 0, facts.boxMin[1] = mesh ? mesh->BoxMin.y : 0;
            facts.boxMin[2] = mesh ? mesh->BoxMin.z : 0;
            facts.boxMax[0] = mesh ? mesh->BoxMax.x : 0, facts.boxMax[1] = mesh ? mesh->BoxMax.y : 0;
            facts.boxMax[2] = mesh ? mesh->BoxMax.z : 0;
            // Just the finest level of each part is counted, so the coarser versions of the same
            // surface do not inflate the totals. What is neither points nor lines counts as
            // polygons.
            if (mesh)
                for (DMeshPart* p = mesh->Parts; p; p = p->Next)
                    if (p->Finest)
                        for (DMeshBatch* b = p->Finest->First; b; b = b->Next) {
                            ++facts.surfaces;
                            if (b->PrimitiveType == GFXPT_POINTLIST) facts.points += unsigned(b->PrimitiveCount);
                            else if (b->PrimitiveType == GFXPT_LINELIST) facts.lines += unsigned(b->PrimitiveCount);
                            else facts.polygons += unsigned(b->PrimitiveCount);
                        }
        }
    } else if (EndsWithNoCase(path, ".tga")) {
        // A planet: the image is the colour map, its companions beside it.
        mainLoader.sourceFolder = folder;
        mainLoader.sourcePath = path;
        const std::string base = currentName.substr(0, currentName.size() - 4);
        if (app->DS && scene) {
            auto texture = [&](const std::string& name) -> DTexture* {
                std::string out;
                app->LoadStep();
                // Planet mode is on only for this one conversion, so that ordinary textures
                // prepared later by the same loader are not treated as planet maps.
                mainLoader.planetMode = true;
                const int made = mainLoader.PrepareTexture(name, &out);
                mainLoader.planetMode = false;
                if (made < 0) return nullptr;
                DTexture* t = DTexture::GetTexture(app->DS, ("temp\\" + name).c_str());
                if (!t)
                    ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s.tex\"", out.c_str());
                return t;
            };
            auto* p = new VPlanet();
            if (p->Init(scene.get(), base, texture) && p->PrepareTree()) {
                planet = p;
                state.shown = Shown::Planet;
                if (scene->FlareSet) scene->FlareSet->LoadTextures(true, true, true, true, true);
                // The camera keeps its angles and stays 2.5 radii away.
                camera.MinDistance = kPlanetMinRadii * planet->Radius;
                camera.SetDistance(0, camera.MinDistance);
                state.distance = TargetDistance();
            } else {
                p->Release();
                ViewerLogPrint(kLogError, 0, "***** error creating planet object");
            }
        }
    }
    state.converted = mainConverted;
    PrintInfo();
}

// Order matters: the bump variants point into the mesh's batches and the ship draws the mesh, so
// both are dealt with before the mesh is destroyed. It can be called with nothing loaded.
void GVBrowser::ReleaseObject() {
    if (texture) texture->Destroy();
    texture = nullptr;
    cannons.clear();  // children of the ship: they go with it (and the shield)
    shield = nullptr;
    // The mesh releases the bump maps it loaded; the other variants are ours.
    for (BumpVariants& v : bumpVariants) {
        // Puts back the map that the mesh itself loaded. If another variant were still selected,
        // the mesh would release that one, which the loop below releases too, and the first would
        // be left over.
        v.batch->BumpMap = v.variant[0];
        for (int k = 1; k < 3; ++k)
            if (v.variant[k]) v.variant[k]->Release();
    }
    bumpVariants.clear();
    if (ship) ship->Release();
    ship = nullptr;
    if (planet) planet->Release();
    planet = nullptr;
    if (mesh) mesh->Destroy();
    mesh = nullptr;
    errors.clear();
    errorBuffers.Release();
    check = CheckResult();
    facts = PanelFacts();
    aim.active = false;
    // Particles and effects are not freed here, so their state is kept; Open drops them
    // separately.
    if (state.shown != Shown::Particle && state.shown != Shown::Effect) state.shown = Shown::Nothing;
}

void GVBrowser::PrintInfo() {
    PanelFacts f = facts;
    f.name = currentName;
    f.index = files.index;
    f.count = files.Count();
    const std::vector<PanelLine> lines = BrowserPanel(state, f);
    std::vector<std::string> texts;
    for (const PanelLine& l : lines) texts.push_back(l.label + " | " + l.value);
    // Printed only when the text differs from the last time, since PrintInfo also runs for every
    // mouse drag.
    if (Headless() && texts != lastPanel)
        for (const std::string& t : texts) std::fprintf(stderr, "panel: %s\n", t.c_str());
    lastPanel = texts;
    DScreen* s = app->info;
    if (!s) return;
    s->Erase(kPanelId, kDScreenAllSubIds, true);
    s->ResetPen();
    s->pen.id = kPanelId;
    s->pen.size = 16;
    const std::vector<float> ys = PanelLineY(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        s->pen.align = lines[i].bottom ? 8 : 0;  // bottom lines stand on their line
        s->pen.y = ys[i];
        s->pen.x = 10;
        s->pen.color = Colour{0.2f, 0.4f, 0.6f, 1.0f};
        s->Print(lines[i].label.c_str());
        s->pen.x = 150;
        s->pen.color = Colour{0.3f, 0.6f, 0.9f, 1.0f};
        s->Print(lines[i].value.c_str());
    }
}

// Called when the window becomes active again. For a ship it refreshes changed images in place and
// rebuilds the ship only if a mesh source has changed.
void GVBrowser::ReloadChanged() {
    if (state.shown == Shown::Particle || state.shown == Shown::Effect) {
        ReloadParticles();
        return;
    }
    if (state.shown != Shown::Ship) return;
    // Changed images first: their textures are converted again and swapped
    // in, so that a ship rebuilt below finds them new as well.
    RefreshTextures();
    std::string out;
    // A changed cannon model is converted again and the ship rebuilt with it.
    bool cannonChanged = false;
    for (int k = 0; k < 3; ++k) {
        if (!cannonConverted[k]) continue;
        // With true as the last argument, a result of 1 is taken to mean that the source has
        // changed. The call with false further down then makes the new mesh.
        if (cannonLoaders[k].PrepareMesh(cannonLoaders[k].sourcePath, &out, true) != 1) continue;
        if (cannonModels[k]) {
            // The ship's cannons still use this model, so the ship must go before the model does.
            // The emptied slot makes PlaceCannons read the new file.
            ReleaseObject();
            cannonModels[k]->Destroy();
            cannonModels[k] = nullptr;
        }
        if (cannonLoaders[k].PrepareMesh(cannonLoaders[k].sourcePath, &out, false) >= 0) cannonMeshes[k] = out;
        cannonChanged = true;
    }
    // When a cannon has changed the second test is skipped, because LoadCurrent prepares the main
    // mesh anyway.
    if (cannonChanged || (mainConverted && mainLoader.PrepareMesh(mainLoader.sourcePath, &out, true) == 1))
        LoadCurrent();
}

// Two lists are kept: owned has the slots whose textures a loader may convert again, while slots
// has all those that could point to the same texture. A cannon used straight from a .msh file is
// not owned, but may share a texture with the ship and must get the new pointer too.
void GVBrowser::RefreshTextures() {
    if (!app->DS) return;
    // The meshes whose textures a loader converted, with that loader.
    std::vector<std::pair<DMesh*, SourceLoader*>> meshes;
    if (mainConverted && mesh) meshes.push_back({mesh, &mainLoader});
    for (int k = 0; k < 3; ++k)
        if (cannonConverted[k] && cannonModels[k]) meshes.push_back({cannonModels[k], &cannonLoaders[k]});
    // Every slot that holds a texture: the batches' colour and bump
    // textures of the ship and the cannon models, and the ship's bump
    // variants of the other modes. A texture two of them share is one
    // object, so it is converted once and replaced in all of them.
    std::vector<DTexture**> slots;
    std::vector<std::pair<DTexture**, SourceLoader*>> owned;
    auto batches = [](DMesh* m, auto&& visit) {
        for (DMeshPart* p = m ? m->Parts : nullptr; p; p = p->Next)
            for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
                for (DMeshBatch* b = l->First; b; b = b->Next) visit(b);
    };
    for (int k = 0; k < 3; ++k)
        batches(cannonModels[k], [&](DMeshBatch* b) { slots.insert(slots.end(), {&b->Texture, &b->BumpMap}); });
    batches(mesh, [&](DMeshBatch* b) { slots.insert(slots.end(), {&b->Texture, &b->BumpMap}); });
    for (BumpVariants& v : bumpVariants)
        for (DTexture*& t : v.variant) slots.push_back(&t);
    for (auto& [m, loader] : meshes) {
        // The loader is copied under a new name because before C++20 a lambda may not capture a
        // structured binding.
        batches(m, [&, ld = loader](DMeshBatch* b) {
            owned.push_back({&b->Texture, ld});
            owned.push_back({&b->BumpMap, ld});
        });
        if (m == mesh)
            for (BumpVariants& v : bumpVariants)
                for (DTexture*& t : v.variant) owned.push_back({&t, &mainLoader});
    }
    std::vector<DTexture*> checked;
    for (auto& [slot, loader] : owned) {
        DTexture* old = *slot;
        if (!old || std::find(checked.begin(), checked.end(), old) != checked.end()) continue;
        checked.push_back(old);
        // Only what the loader converted is compared with its source.
        std::string name = ForwardSlashes(old->Name);
        // The cache name carries the output folder but the loader's list does not: "temp/hull" is
        // looked up as "hull".
        if (name.rfind("temp/", 0) == 0) name = name.substr(5);
        if (std::find(loader->textures.begin(), loader->textures.end(), name) == loader->textures.end()) continue;
        std::string out;
        if (loader->PrepareTexture(name, &out) != 1) continue;
        // Found before the old texture is destroyed, while its address still identifies it.
        std::vector<DTexture**> holders;
        for (DTexture** s : slots)
            if (*s == old) holders.push_back(s);
        // Copied out because the name lives inside the object that the next line destroys.
        const std::string cacheName = old->Name;
        old->Destroy();  // leaves the cache, so the name loads the new file
        DTexture* fresh = DTexture::GetTexture(app->DS, cacheName.c_str());
        if (!fresh) ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s.tex\"", out.c_str());
        for (DTexture** s : holders) *s = fresh;
        // The new object stands where the old one did, once for each.
        std::replace(checked.begin(), checked.end(), old, fresh);
    }
}

void GVBrowser::OpenDialog() {
    // First in the art folder of the mod, else of the game.
    if (dialogFolder.empty())
        dialogFolder = modFolder.empty() ? std::string(app->RootFolder) + "../art/ingame" : modFolder + "__work/art";
    const std::string chosen =
        AskOpenFile("Open", dialogFolder, "Mesh And Texture Files (*.msh *.tex *.lwo *.lws *.tga)");
    ViewerLogPrint(kLogPlain, 0, "file dialog in \"%s\": %s", dialogFolder.c_str(),
                   chosen.empty() ? "cancelled" : chosen.c_str());
    // The dialog held up the loop while it was open, so that wait must not count as one long
    // frame.
    app->RestartTiming = true;
    if (chosen.empty()) return;
    // The next dialog starts where this file was found.
    dialogFolder = fs::path(chosen).parent_path().string();
    Open(chosen);
}

// The kind, 0 for normal, 1 for siege and 2 for flak, indexes the titles, loaders, meshes and
// models alike. A cancelled dialog returns before anything is released, so the current ship stays.
void GVBrowser::ChangeCannons(int kind) {
    static const char* const titles[3] = {"Change Normal Cannons", "Change Siege Cannon", "Change Flak Cannons"};
    const std::string start = std::string(app->RootFolder) + "../art/ingame";
    const std::string chosen = AskOpenFile(titles[kind], start, "Mesh Files (*.msh *.lwo)");
    ViewerLogPrint(kLogPlain, 0, "%s dialog in \"%s\": %s", titles[kind], start.c_str(),
                   chosen.empty() ? "cancelled" : chosen.c_str());
    app->RestartTiming = true;
    if (chosen.empty()) return;
    ReleaseObject();
    if (cannonModels[kind]) cannonModels[kind]->Destroy();
    cannonModels[kind] = nullptr;
    std::string out;
    // Stays false for a ready .msh, which has no source to follow, so ReloadChanged and
    // RefreshTextures pass it by. If a conversion fails, the earlier mesh path remains and is read
    // again.
    cannonConverted[kind] = false;
    if (EndsWithNoCase(chosen, ".msh")) {
        cannonMeshes[kind] = chosen.substr(0, chosen.size() - 4);  // a mesh is used as it stands
    } else if (cannonLoaders[kind].PrepareMesh(chosen, &out, false) >= 0) {
        cannonMeshes[kind] = out;
        cannonConverted[kind] = true;
    }
    LoadCurrent();
}

// Pitch and yaw are in radians and zoom is an exponent. New moves start from the target and not
// from the position reached so far, so quick repeated input adds up instead of being lost during
// the half-second glide.
void GVBrowser::Move(float dPitch, float dYaw, float zoom, bool turnObject) {
    if (state.shown == Shown::Texture && texture) {
        const Vector3 t = textureView.TargetPos;
        const float scale = t.z > 0 ? t.z : 1.0f;
        // The offset is kept in texture pixels, and Render multiplies it by the scale, so a drag
        // covers the same screen distance at any zoom: a yaw of 0.1 at scale 2 moves 25 texture
        // pixels, which is 50 on screen. A zoom of -0.7 about doubles the scale, 0.7 about halves
        // it, and it stops at 0.01.
        textureView.MoveTo(0.5f,
                           MakeVector(t.x + dYaw * 500.0f / scale, t.y + dPitch * 500.0f / scale,
                                      std::max(0.01f, scale * std::exp(-zoom))),
                           Vector3{});
        state.textureScale = textureView.TargetPos.z;
    } else if (state.shown != Shown::Nothing) {
        (turnObject ? objectRig : camera).Orbit(0.5f, dPitch, dYaw, zoom);
        state.distance = TargetDistance();
    }
    PrintInfo();
}

bool GVBrowser::OnKey(uint32_t code) {
    // BrowserKey updates the state and names the action; what follows is the work that needs
    // loaded objects.
    const KeyResult r = BrowserKey(state, code);
    switch (r.action) {
        case KeyAction::PreviousFile:
            // The list does not wrap round: at either end the key does nothing and the file is not
            // loaded again.
            if (files.index > 0) --files.index, LoadCurrent();
            break;
        case KeyAction::NextFile:
            if (files.Count() > 0 && files.index < files.Count() - 1) ++files.index, LoadCurrent();
            break;
        case KeyAction::FirstFile:
            if (files.Count() > 0) files.index = 0, LoadCurrent();
            break;
        case KeyAction::LastFile:
            if (files.Count() > 0) files.index = files.Count() - 1, LoadCurrent();
            break;
        case KeyAction::Spark:
            if (state.shown == Shown::Particle || state.shown == Shown::Effect) Open(currentName);
            else if (ship && mesh && scene) {
                // The random point is in the mesh's own space and has to go through the ship's
                // world matrix, or the spark would appear near the origin instead of on the hull.
                const Vector3 p = TransformCoord(mesh->RandomSurfacePoint(), ship->World);
                SEfx::Create(scene.get(), 1, 0.2f + Rand15Fraction() * 0.3f, &p);
            }
            break;
        case KeyAction::OpenDialog: OpenDialog(); break;
        case KeyAction::ChangeNormalCannons: ChangeCannons(0); break;
        case KeyAction::ChangeSiegeCannon: ChangeCannons(1); break;
        case KeyAction::ChangeFlakCannons: ChangeCannons(2); break;
        case KeyAction::ZoomIn: Move(0, 0, -0.7f, false); break;
        case KeyAction::ZoomOut: Move(0, 0, 0.7f, false); break;
        case KeyAction::Sequence:
        case KeyAction::SequenceBack:
            // The key may name a sequence that this mesh does not have, so the number is checked
            // before the array is read.
            if (ship && mesh && r.number < mesh->AnimationCount) {
                const char* name = mesh->Animations[r.number].Name;
                const bool back = r.action == KeyAction::SequenceBack;
                if (EqualNoCase(name, "def") && back)
                    ship->SetAnimRate("def", 0);  // every default sequence stops at once
                else if (EqualNoCase(name, "def"))
                    ship->PlayAnim("def", false, true, 0);  // every default sequence loops
                else
                    ship->PlayAnim(name, back, false, 0);  // on to its end, or back to its start
            }
            break;
        case KeyAction::ThrustUp:
            AddThrust(0.05f);
            break;
        case KeyAction::ThrustDown:
            AddThrust(-0.05f);
            break;
        case KeyAction::ThrustDirection:
            thrustDirection.MoveTo(1.0f, MakeVector(r.direction[0], r.direction[1], r.direction[2]),
                                   Vector3{});
            break;
        case KeyAction::SetupLights:
            SetupLights();
            PrintInfo();
            break;
        case KeyAction::SelectBump:
            SelectBumpVariants();
            PrintInfo();
            break;
        case KeyAction::ReloadParticles:
            ReloadParticles();
            break;
        case KeyAction::None:
            break;
        // The remaining actions have already changed the state, so only the panel needs printing
        // again.
        default: PrintInfo(); break;
    }
    return true;
}

bool GVBrowser::OnMouse(uint32_t message, uint64_t wParam, int64_t) {
    DApplication* a = app;
    switch (message) {
        case WM_MOUSEMOVE: {
            // Dragging needs the button of bit 2. With bit 1 held as well the drag zooms,
            // otherwise it turns.
            if (!(a->MouseButtons & 2)) return true;
            // Dividing by the screen scale makes a drag turn by the same amount at any resolution:
            // 400 scaled units are half a turn. Exactly Ctrl, with neither Shift nor Alt, turns
            // the object instead of the camera.
            const float sx = a->DS ? a->DS->ScaleX : 1, sy = a->DS ? a->DS->ScaleY : 1;
            const float dx = float(a->MouseX - a->PrevMouseX), dy = float(a->MouseY - a->PrevMouseY);
            if (a->MouseButtons & 1)
                Move(0, 0, dy / sy / 70.0f, false);
            else
                Move(dy / sy / 400.0f * 3.1415927f, dx / sx / 400.0f * 3.1415927f, 0,
                     (a->KeyModifiers & (KEYMOD_CTRL | KEYMOD_SHIFT | KEYMOD_ALT)) == KEYMOD_CTRL);
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK: return true;
        // The wheel step is the signed upper half of the word, so it must pass through int16_t to
        // keep its sign: 120 gives a zoom of -0.3, which moves closer, and -120 gives 0.3.
        case WM_MOUSEWHEEL: Move(0, 0, -float(int16_t(uint16_t(wParam >> 16))) / 400.0f, false); return true;
        default: return false;
    }
}

void GVBrowser::Tick(float dt) {
    // A texture is shown without the scene, so only its pan and zoom glide on.
    if (texture) {
        textureView.Update(dt);
        return;
    }
    if (!scene) return;
    if (ship) TickShip(dt);
    if (planet) {
        objectRig.Update(dt);
        // The rig describes a turning view; its inverse applied to the planet gives the same
        // picture while the camera and the sky stay put.
        planet->Orientation = InverseMatrix(objectRig.ViewRotation);
        // A colour that is switched off falls back to a neutral value: white for the surface,
        // black for specular light and atmosphere.
        const Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
        const Rgba& c = state.planetColourOn ? state.planetColour : white;
        const Rgba& sp = state.planetSpecularOn ? state.specularColour : black;
        const Rgba& at = state.planetAtmosphereOn ? state.atmosphereColour : black;
        const Rgba* from[3] = {&c, &sp, &at};
        float* to[3] = {planet->Colour, planet->SpecularColour, planet->AtmosphereColour};
        for (int i = 0; i < 3; ++i)
            to[i][0] = from[i]->r, to[i][1] = from[i]->g, to[i][2] = from[i]->b, to[i][3] = from[i]->a;
    }
    if (state.shown == Shown::Nothing || state.shown == Shown::Texture) return;
    // The ship and planet were set above, so the scene is updated with this frame's values.
    scene->Update(dt);
    TickCamera(dt);
    if (scene->FlareSet) scene->FlareSet->FrameTime += dt;
    scene->UpdateEfxBase(dt);
}

void GVBrowser::RenderErrors() {
    if (ship && state.meshErrors) errorBuffers.Draw(ship->World, FlashAlpha(flashPhase));
}

void GVBrowser::Render() {
    DSpace* ds = app->DS;
    if (!ds || !ds->Device) return;
    if (texture) {
        if (background && background->DrawQuad(0, 0, float(ds->Width), float(ds->Height), 0x00402020u))
            background->RenderQuad();
        const Vector3 v = textureView.Position;
        const float scale = v.z;
        // The picture is centred on the screen and shifted by the scaled offset: 256 pixels at
        // scale 2 are 512 wide, and on a 1024 screen with an offset of 10 they run from 276 to
        // 788.
        const float w = float(texture->Width) * scale, h = float(texture->Height) * scale;
        const float cx = float(ds->Width) / 2 + v.x * scale, cy = float(ds->Height) / 2 + v.y * scale;
        ds->SetBlendMode(state.blendMode & 3);
        if (texture->DrawQuad(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 0xFFFFFFFF)) texture->RenderQuad();
        // Put back so that what is drawn after the texture, such as the panel text, does not
        // inherit the chosen blend mode.
        ds->SetBlendMode(0);
        return;
    }
    if (!scene || state.shown == Shown::Nothing) return;
    // The maps are inputs of the ship's drawing, so they are made before the scene is rendered.
    if (ship) RenderMaps();
    scene->Render();
    // Drawn after the scene so that the flashing error marks lie over the finished ship.
    RenderErrors();
    DimLamps();
    if (scene->FlareSet) {
        // Flares stand at world positions.
        ds->SetWorldTransform(IdentityMatrix());
        scene->FlareSet->EyePos = scene->CamPos;
        scene->FlareSet->Render();
    }
    // Comes last because these effects work on the picture as it stands after the scene and the
    // flares.
    if (app->efxBase) app->efxBase->RenderImageEfx();
}
