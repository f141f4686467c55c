#include "viewerapp.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/scene/scene.h"
#include "engine/scene/smesh.h"
#include "gui/text/dscreen.h"
#include "platform/qt/qtfiledialog.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window/window.h"
#include "errordraw.h"
#include "previewmath.h"
#include "viewerlog.h"

namespace fs = std::filesystem;

ViewerApp* TheViewer = nullptr;

namespace {

bool Headless() {
    const char* h = std::getenv("QUARN_HEADLESS");
    return h && *h && *h != '0';
}

std::string Slashes(std::string p) {
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

constexpr int kPanelId = 2000, kStatsId = 10000;

// A preview the viewer does not draw yet says so, once a run.
void NotBuiltYet(const std::string& what) {
    static std::vector<std::string> said;
    if (std::find(said.begin(), said.end(), what) != said.end()) return;
    said.push_back(what);
    ViewerLogPrint(kLogPlain, 0, "%s: not built yet", what.c_str());
}

}  // namespace

// ---- start-up helpers ---------------------------------------------------------------

std::string ViewerStartText(const std::string& commandLine, const std::string& startFolder) {
    if (commandLine.empty()) return "";
    if (commandLine[0] == '/' && (commandLine.rfind("/part:", 0) == 0 || commandLine.rfind("/efx:", 0) == 0 ||
                                  commandLine.rfind("/PART:", 0) == 0 || commandLine.rfind("/EFX:", 0) == 0))
        return commandLine;
    size_t from = 0;
    while (from < commandLine.size() && commandLine[from] == '"') ++from;
    size_t to = commandLine.find('"', from);
    std::string piece = commandLine.substr(from, to == std::string::npos ? std::string::npos : to - from);
    piece = Slashes(piece);
    if (piece.empty()) return "";
    if (piece[0] != '/') piece = startFolder + (startFolder.empty() || startFolder.back() == '/' ? "" : "/") + piece;
    return fs::path(piece).lexically_normal().string();
}

std::string FindViewerGameFolder(const std::string& start) {
    std::error_code ec;
    fs::path p = fs::path(start).lexically_normal();
    while (!p.empty()) {
        if (fs::is_directory(p / "universe", ec) || fs::exists(p / "quarn_00.dat", ec)) {
            std::string s = p.string();
            if (s.back() != '/') s += '/';
            return s;
        }
        if (p == p.root_path() || p.parent_path() == p) break;
        p = p.parent_path();
    }
    return "";
}

// ---- the application -----------------------------------------------------------------

bool ViewerApp::Init() {
    TheViewer = this;
    Game = this;
    TheViewerLog().mirror = Headless();
    CreateViewerLogWindow();
    if (Window) Window->SetTitle("Quarn Model Viewer");
    // The viewer is silent.
    delete WaveIO;
    WaveIO = nullptr;
    ::WaveIO = nullptr;
    // The converted files go below the game folder.
    if (chdir(RootFolder) != 0) ViewerLogPrint(kLogError, 0, "***** cannot enter the game folder \"%s\"", RootFolder);
    if (DS) {
        std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "%s", "temp\\;textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "%s", "meshes\\");
        info = new DScreen();
        stats = new DScreen();
        for (DScreen* s : {info, stats})
            if (!s->Init(DS) || !s->AddFont("fonts\\ocr")) ViewerLogPrint(kLogError, 0, "***** font \"fonts\\ocr\" missing");
    }
    LoadConstantsFile("universe\\consts.ini");
    efxBase = CreateEffectsDatabase(DS, nullptr);
    if (const char* seed = std::getenv("QUARN_RANDOM_SEED"); !seed || !*seed) Rand15Seed(ClockMilliseconds());
    view = new GVBrowser(this);
    view->Init(startText);
    State = 2;
    RestartTiming = true;
    return true;
}

void ViewerApp::Shutdown() {
    delete view;
    view = nullptr;
    delete info;
    info = nullptr;
    delete stats;
    stats = nullptr;
    delete efxBase;
    efxBase = nullptr;
    DestroyViewerLogWindow();
    TheViewer = nullptr;
}

void ViewerApp::Close() { closeRequested = true; }

void ViewerApp::Tick(float dt) {
    if (paused && !closeRequested) {
        // Nothing moves while the window is inactive; the loop still turns
        // (slowly) so that input scripts and the close go on.
        SDL_Delay(10);
        return;
    }
    if (!view) closeRequested = true;
    if (closeRequested && State != 0) {
        State = 0;
        RestartTiming = true;
        if (Window) Window->PostMessage(WM_CLOSE);
        return;
    }
    if (view) view->Tick(dt);
    if (info) info->Tick(dt);
    if (DS)
        for (int i = 0; i < 7; ++i) statMax[i] = std::max(statMax[i], DS->Stats.Counters[i]);
    if (FramesLastSecond > 0) {
        PrintStats();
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

void ViewerApp::PrintStats() {
    if (!statsOn || !stats || !DS) return;
    stats->Erase(kStatsId, kDScreenAllSubIds, true);
    stats->ResetPen();
    stats->pen.id = kStatsId;
    char values[160];
    std::snprintf(values, sizeof values, "%3u     %5u      %5u      %5u      %5u      %5u      %9u    ",
                  unsigned(FramesLastSecond), statMax[0], statMax[1], statMax[2], statMax[3], statMax[4], 0u);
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

bool ViewerApp::OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_KEYDOWN) {
        switch (wParam) {
            case KEYMOD_CTRL | 'Q': Close(); return true;
            case KEYMOD_CTRL | 'S': ScreenshotRequest = true; return true;
            case KEYMOD_CTRL | KEYMOD_SHIFT | 0x77:
                statsOn = !statsOn;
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
        if (wParam) view->ReloadChanged();
        RestartTiming = true;
        paused = wParam == 0;
        return false;
    }
    return view->OnMouse(message, wParam, lParam);
}

// ---- the browser view ----------------------------------------------------------------

GVBrowser::GVBrowser(ViewerApp* a) : app(a) { app->view = this; }

void GVBrowser::DropEffect() {
    if (!effect) return;
    effect->Stop();
    effect->Release();
    effect = nullptr;
}

GVBrowser::~GVBrowser() {
    files.index = -1;
    ReleaseObject();
    DropEffect();
    for (DLight*& l : lights) {
        delete l;
        l = nullptr;
    }
    if (app->info) app->info->Erase(kPanelId, kDScreenAllSubIds, true);
    scene.reset();
    for (DMesh*& m : cannonModels) {
        if (m) m->Destroy();
        m = nullptr;
    }
    if (app->view == this) app->view = nullptr;
}

bool GVBrowser::Init(const std::string& startText) {
    DSpace* ds = app->DS;
    if (ds && ds->Device) {
        scene = std::make_unique<SScene>();
        if (!scene->Init(app->efxBase, ds, true) || !scene->Prepare()) scene.reset();
        if (scene) scene->Projection = PerspectiveLH(1.2217306f, ds->Aspect, 1.0f, 500000.0f);
        if (scene && scene->FlareSet) scene->FlareSet->LoadTextures(true, true, true, true, true);
        const Vector3 dirs[2] = {{-1, 0, 0.7f}, {2, -1.5f, 0.5f}};
        for (int i = 0; i < 2; ++i) {
            lights[i] = DLight::Create(ds);
            if (!lights[i]) continue;
            GfxLight& l = lights[i]->Light;
            l.Type = GFXLIGHT_DIRECTIONAL;
            const Vector3 d = NormalizedVector(dirs[i]);
            l.Direction = GfxVector3{d.x, d.y, d.z};
        }
    }
    // The cannon models of the weapon slots.
    static const char* const guns[3] = {"gun_agyu", "gun_ostromlezer", "gun_flak"};
    for (int k = 0; k < 3; ++k) {
        const std::string source = std::string("modlaunch/viewer/obj/") + guns[k] + ".lwo";
        std::string out;
        if (cannonLoaders[k].PrepareMesh(source, &out, false) >= 0) cannonMeshes[k] = out;
    }
    state.distance = 100.0f;
    if (!startText.empty())
        Open(startText);
    else
        OpenDialog();
    return true;
}

void GVBrowser::Open(const std::string& text) {
    DropEffect();
    folder.clear();
    files = BrowserFileList();
    if (EqualNoCase(text.substr(0, 6), "/part:")) {
        ReleaseObject();
        currentName = text;
        state.shown = Shown::Particle;
        NotBuiltYet("particle preview");
        PrintInfo();
        return;
    }
    if (EqualNoCase(text.substr(0, 5), "/efx:")) {
        ReleaseObject();
        currentName = text;
        state.shown = Shown::Effect;
        const int number = std::atoi(text.c_str() + 5);
        if (scene && number > 0) {
            const Vector3 origin{0, 0, 0};
            effect = SEfx::Create(scene.get(), number, 1.0f, &origin);
            if (effect) effect->AddRef();  // the scene holds one reference, the view another
        }
        PrintInfo();
        return;
    }
    const std::string path = Slashes(text);
    const size_t cut = path.find_last_of('/');
    folder = cut == std::string::npos ? "./" : path.substr(0, cut + 1);
    currentName = path.substr(cut == std::string::npos ? 0 : cut + 1);
    files.Scan(folder, currentName);
    LoadCurrent();
}

// Reads a mesh file; every texture it names (and its bump variant) is
// converted first when the loader has its source, so that the device finds
// them in "temp/". False (logged) when the file cannot be read.
static bool ReadMeshFile(const std::string& out, SourceLoader& loader, MshFileData* data) {
    std::ifstream in(out + ".msh", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    if (bytes.empty() || !MshParse(bytes.data(), bytes.size(), data, &why)) {
        ViewerLogPrint(kLogError, 0, "***** error loading mesh file \"%s\"", out.c_str());
        return false;
    }
    std::vector<std::string> names;
    for (const MshPart& p : data->Parts)
        for (const MshLevel& l : p.Levels)
            for (const MshBatch& b : l.Batches)
                if (b.Texture[0] && !EqualNoCase(b.Texture, "__inscription__") &&
                    std::find(names.begin(), names.end(), std::string(b.Texture)) == names.end())
                    names.push_back(b.Texture);
    for (const std::string& n : names) {
        std::string texOut;
        loader.PrepareTexture(n, &texOut);
        loader.PrepareTexture(n + "__bump", &texOut);
    }
    return true;
}

// The mesh object of a parsed file. A texture that cannot be had leaves its
// batches untextured (the game's reader would end the program); the log
// names it.
static DMesh* BuildMesh(DSpace* ds, const std::string& name, MshFileData& data) {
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
    std::snprintf(m->Name, sizeof m->Name, "%s", Slashes(name).c_str());
    if (!m->Build(data, nullptr)) {
        m->Destroy();
        ViewerLogPrint(kLogError, 0, "***** error loading mesh file \"%s\"", name.c_str());
        return nullptr;
    }
    return m;
}

DMesh* GVBrowser::LoadConvertedMesh(const std::string& out, SourceLoader& loader) {
    MshFileData data;
    if (!ReadMeshFile(out, loader, &data)) return nullptr;
    errors = BuildErrorDisplay(data);
    facts = PanelFacts();
    for (const MshNode& n : data.Nodes) facts.items += n.PartId != 0;
    facts.layers = unsigned(data.Parts.size());
    check = CheckMeshMarkers([&] {
        CheckInput ci = CheckInputFromFile(data);
        for (int k = 0; k < 3; ++k) ci.cannonLoaded[size_t(k)] = !cannonMeshes[k].empty();
        return ci;
    }());
    return BuildMesh(app->DS, out, data);
}

void GVBrowser::PlaceCannons() {
    if (!ship || !scene) return;
    for (const CannonPlace& place : check.cannons) {
        DMesh*& model = cannonModels[place.kind];
        if (!model && !cannonMeshes[place.kind].empty()) {
            MshFileData data;
            if (ReadMeshFile(cannonMeshes[place.kind], cannonLoaders[place.kind], &data))
                model = BuildMesh(app->DS, cannonMeshes[place.kind], data);
        }
        if (!model) continue;
        auto* c = new SMesh();
        if (!c->Init(scene.get(), model, ship, 10) || !c->PrepareTree()) {
            c->Release();
            continue;
        }
        const float scale = place.scale > 0 ? place.scale : 1.0f;
        c->Local = MultiplyMatrix(UniformScalingMatrix(scale), place.placement);
        c->Dirty = 1;
        c->CullBack = c->Lighting = c->Lit = 1;
        cannons.push_back(c);
    }
}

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
                facts.width = unsigned(t->Width), facts.height = unsigned(t->Height);
                facts.format = unsigned(t->Format), facts.mips = unsigned(t->MipCount), facts.auxBytes = t->ExtraSize;
            } else {
                ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s\"", path.c_str());
            }
        }
    } else if (EndsWithNoCase(path, ".msh") || EndsWithNoCase(path, ".lwo") || EndsWithNoCase(path, ".lws")) {
        std::string out;
        if (EndsWithNoCase(path, ".msh")) {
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
            auto* e = new SMesh();
            if (e->Init(scene.get(), mesh, nullptr, 10) && e->PrepareTree()) {
                ship = e;
                state.shown = Shown::Ship;
                ship->CullBack = ship->Lighting = ship->Lit = 1;
                ship->CreateDamageDecals(300.0f, 0, 0xFFFFFFFF, 0, 0);
                PlaceCannons();
                minDistance = 0;
                state.distance = std::max(2.0f * ship->BoxReach, 1.0f);
            } else {
                e->Release();
            }
        }
        if (state.shown == Shown::Ship) {
            ViewerLogPendingBlank();
            for (const std::string& m : check.messages) ViewerLogPrint(kLogError, 0, "%s", m.c_str());
            facts.boxMin[0] = mesh ? mesh->BoxMin.x : 0, facts.boxMin[1] = mesh ? mesh->BoxMin.y : 0;
            facts.boxMin[2] = mesh ? mesh->BoxMin.z : 0;
            facts.boxMax[0] = mesh ? mesh->BoxMax.x : 0, facts.boxMax[1] = mesh ? mesh->BoxMax.y : 0;
            facts.boxMax[2] = mesh ? mesh->BoxMax.z : 0;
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
        // A planet: the image is the colour map, converted beside itself.
        mainLoader.planetMode = true;
        mainLoader.sourceFolder = folder;
        std::string base = currentName.substr(0, currentName.size() - 4), out;
        const int made = mainLoader.PrepareTexture(base, &out);
        mainLoader.planetMode = false;
        if (made >= 0 && app->DS && scene) {
            DMesh* sphere = Mesh_SphereSect(app->DS, 0, 6.2831853f, 48, 1.5707963f, -1.5707963f, 24, 0, 1, 0, 1,
                                            MESHFVF_NORMAL_TEX);
            DTexture* colour = DTexture::GetTexture(app->DS, ("temp\\" + base).c_str());
            if (sphere && colour) {
                DTexture* textures[1] = {colour};
                sphere->SetTextures(textures, GFXTADDRESS_WRAP);
                auto* e = new SMesh();
                if (e->Init(scene.get(), sphere, nullptr, 10) && e->PrepareTree()) {
                    planet = e;
                    planet->Local = UniformScalingMatrix(10.0f);
                    planet->Lighting = planet->Lit = 1;
                    state.shown = Shown::Planet;
                    minDistance = kPlanetMinRadii * 10.0f;
                    state.distance = minDistance;
                } else {
                    e->Release();
                }
            }
            if (sphere) sphere->Release();
            if (!planet) ViewerLogPrint(kLogError, 0, "***** error creating planet object");
        }
    }
    state.converted = mainConverted;
    PrintInfo();
}

void GVBrowser::ReleaseObject() {
    if (texture) texture->Destroy();
    texture = nullptr;
    cannons.clear();  // children of the ship: they go with it
    if (ship) ship->Release();
    ship = nullptr;
    if (planet) planet->Release();
    planet = nullptr;
    if (mesh) mesh->Destroy();
    mesh = nullptr;
    errors.clear();
    check = CheckResult();
    facts = PanelFacts();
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
    if (Headless() && texts != lastPanel)
        for (const std::string& t : texts) std::fprintf(stderr, "panel: %s\n", t.c_str());
    lastPanel = texts;
    DScreen* s = app->info;
    if (!s) return;
    s->Erase(kPanelId, kDScreenAllSubIds, true);
    s->ResetPen();
    s->pen.id = kPanelId;
    s->pen.size = 16;
    float topY = 10, bottomY = 768 - 10;
    std::vector<const PanelLine*> bottom;
    for (const PanelLine& l : lines) {
        if (l.bottom) {
            bottom.push_back(&l);
            continue;
        }
        s->pen.align = 0;
        s->pen.y = topY;
        s->pen.x = 10;
        s->pen.color = Colour{0.2f, 0.4f, 0.6f, 1.0f};
        s->Print(l.label.c_str());
        s->pen.x = 150;
        s->pen.color = Colour{0.3f, 0.6f, 0.9f, 1.0f};
        s->Print(l.value.c_str());
        topY += 19.2f;
    }
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) {
        s->pen.align = 8;
        s->pen.y = bottomY;
        s->pen.x = 10;
        s->pen.color = Colour{0.2f, 0.4f, 0.6f, 1.0f};
        s->Print((*it)->label.c_str());
        s->pen.x = 150;
        s->pen.color = Colour{0.3f, 0.6f, 0.9f, 1.0f};
        s->Print((*it)->value.c_str());
        bottomY -= 19.2f;
    }
}

void GVBrowser::ReloadChanged() {
    if (state.shown == Shown::Particle || state.shown == Shown::Effect) NotBuiltYet("particle reload");
    if (state.shown != Shown::Ship) return;
    std::string out;
    // A changed cannon model is converted again and the ship rebuilt with it.
    bool cannonChanged = false;
    for (int k = 0; k < 3; ++k) {
        if (cannonLoaders[k].sourcePath.empty() || cannonMeshes[k].empty()) continue;
        if (cannonLoaders[k].PrepareMesh(cannonLoaders[k].sourcePath, &out, true) != 1) continue;
        if (cannonModels[k]) {
            ReleaseObject();
            cannonModels[k]->Destroy();
            cannonModels[k] = nullptr;
        }
        if (cannonLoaders[k].PrepareMesh(cannonLoaders[k].sourcePath, &out, false) >= 0) cannonMeshes[k] = out;
        cannonChanged = true;
    }
    if (!mainConverted && !cannonChanged) return;
    const int need = mainConverted ? mainLoader.PrepareMesh(mainLoader.sourcePath, &out, true) : 0;
    if (need == 1 || cannonChanged) {
        LoadCurrent();
        return;
    }
    // Only textures changed: convert those and swap them into the mesh.
    if (!mesh || !app->DS) return;
    // Each changed texture is converted once and swapped into every batch
    // that shares it.
    std::vector<std::pair<DTexture*, std::string>> changed;
    for (DMeshPart* p = mesh->Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next) {
                if (!b->Texture || std::any_of(changed.begin(), changed.end(), [&](auto& c) { return c.first == b->Texture; }))
                    continue;
                std::string name = Slashes(b->Texture->Name);
                if (name.rfind("temp/", 0) == 0) name = name.substr(5);
                if (mainLoader.PrepareTexture(name, &out) == 1) changed.push_back({b->Texture, b->Texture->Name});
            }
    for (auto& [old, name] : changed) {
        old->Destroy();  // leaves the cache, so the name loads the new file
        DTexture* fresh = DTexture::GetTexture(app->DS, name.c_str());
        if (!fresh) ViewerLogPrint(kLogError, 0, "***** error loading texture file \"%s.tex\"", name.c_str());
        for (DMeshPart* p = mesh->Parts; p; p = p->Next)
            for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
                for (DMeshBatch* b = l->First; b; b = b->Next)
                    if (b->Texture == old) b->Texture = fresh;
    }
}

void GVBrowser::OpenDialog() {
    if (dialogFolder.empty()) dialogFolder = std::string(app->RootFolder) + "../art/ingame";
    std::string chosen;
    if (!Headless() || std::getenv("QUARN_DIALOG_ANSWER")) {
        if (const char* answer = std::getenv("QUARN_DIALOG_ANSWER")) {
            chosen = answer;  // whole-program tests answer the dialog
            unsetenv("QUARN_DIALOG_ANSWER");
        } else {
            chosen = QtOpenFileName(nullptr, "Open", dialogFolder, "Mesh And Texture Files (*.msh *.tex *.lwo *.lws *.tga)");
        }
    }
    ViewerLogPrint(kLogPlain, 0, "file dialog in \"%s\": %s", dialogFolder.c_str(),
                   chosen.empty() ? "cancelled" : chosen.c_str());
    app->RestartTiming = true;
    if (chosen.empty()) return;
    dialogFolder = fs::path(chosen).parent_path().string();
    Open(chosen);
}

void GVBrowser::ChangeCannons(int kind) {
    static const char* const titles[3] = {"Change Normal Cannons", "Change Siege Cannon", "Change Flak Cannons"};
    std::string chosen;
    if (!Headless()) chosen = QtOpenFileName(nullptr, titles[kind], std::string(app->RootFolder) + "../art/ingame", "Mesh Files (*.msh *.lwo)");
    app->RestartTiming = true;
    if (chosen.empty()) return;
    ReleaseObject();
    if (cannonModels[kind]) cannonModels[kind]->Destroy();
    cannonModels[kind] = nullptr;
    std::string out;
    if (EndsWithNoCase(chosen, ".msh"))
        cannonMeshes[kind] = chosen.substr(0, chosen.size() - 4);  // a mesh is used as it stands
    else if (cannonLoaders[kind].PrepareMesh(chosen, &out, false) >= 0)
        cannonMeshes[kind] = out;
    LoadCurrent();
}

void GVBrowser::Move(float dPitch, float dYaw, float zoom, bool objectRig) {
    if (state.shown == Shown::Texture) {
        state.textureScale = std::max(0.01f, state.textureScale * std::exp(-zoom));
    } else if (state.shown != Shown::Nothing) {
        (objectRig ? objectPitch : pitch) += dPitch;
        (objectRig ? objectYaw : yaw) += dYaw;
        state.distance = std::clamp(state.distance * std::exp(zoom), minDistance, 100000.0f);
    }
    PrintInfo();
}

bool GVBrowser::OnKey(uint32_t code) {
    const KeyResult r = BrowserKey(state, code);
    const bool shipShown = state.shown == Shown::Ship, planetShown = state.shown == Shown::Planet;
    if (shipShown && code == 'E') NotBuiltYet("engine preview");
    if (shipShown && code == 'A') NotBuiltYet("lamp switch");
    if (shipShown && code == 'S') NotBuiltYet("shield preview");
    if (shipShown && code == 'C') NotBuiltYet("cannon aiming and firing");
    if (code == 'F') NotBuiltYet("lens flares of the lights");
    if (r.action == KeyAction::ThrustUp || r.action == KeyAction::ThrustDown || r.action == KeyAction::ThrustDirection)
        NotBuiltYet("engine thrust");
    if (r.action == KeyAction::SelectBump) NotBuiltYet("bump map variants");
    if (r.action == KeyAction::ReloadParticles) NotBuiltYet("particle reload");
    if (planetShown && (code == 'A' || code == 'S' || code == 'C' || (code & 0xFFFF) == 0x60 ||
                        ((code & 0xFFFF) >= 0x61 && (code & 0xFFFF) <= 0x69)))
        NotBuiltYet("planet colours, highlight and atmosphere");
    switch (r.action) {
        case KeyAction::PreviousFile:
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
        case KeyAction::None:
        case KeyAction::ThrustUp:
        case KeyAction::ThrustDown:
        case KeyAction::ThrustDirection:
        case KeyAction::ReloadParticles: break;
        default: PrintInfo(); break;
    }
    return true;
}

bool GVBrowser::OnMouse(uint32_t message, uint64_t wParam, int64_t) {
    DApplication* a = app;
    switch (message) {
        case WM_MOUSEMOVE: {
            if (!(a->MouseButtons & 2)) return true;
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
        case WM_MOUSEWHEEL: Move(0, 0, -float(int16_t(uint16_t(wParam >> 16))) / 400.0f, false); return true;
        default: return false;
    }
}

void GVBrowser::Tick(float dt) {
    if (!scene) return;
    const Matrix4 objectTurn = MultiplyMatrix(RotationYMatrix(objectYaw), RotationXMatrix(objectPitch));
    if (ship) {
        ship->Local = MultiplyMatrix(TranslationMatrix(-ship->BoxMat.m[3][0], -ship->BoxMat.m[3][1], -ship->BoxMat.m[3][2]),
                                     objectTurn);
        ship->Dirty = 1;
        ship->SetDamageLevel(state.damage);
        flashPhase = AdvanceFlashPhase(flashPhase, dt);
    }
    if (planet) {
        planet->Local = MultiplyMatrix(UniformScalingMatrix(10.0f), objectTurn);
        planet->Dirty = 1;
    }
    if (state.shown == Shown::Nothing || state.shown == Shown::Texture) return;
    // The camera stays out of the ship: never nearer than its clearance.
    const float d = ship ? std::max(state.distance, 1.05f * ship->BoxReach) : state.distance;
    const Vector3 eye = MakeVector(d * std::sin(yaw) * std::cos(pitch), d * std::sin(pitch),
                                   -d * std::cos(yaw) * std::cos(pitch));
    if (lights[0]) {
        GfxLight& l = lights[0]->Light;
        const float a = state.lightsDouble ? 0.16f : 0.2f, d = state.lightsDouble ? 0.64f : 0.8f;
        l.Ambient = GfxColorValue{a, a, state.lightsDouble ? 0.2f : a, 1};
        l.Diffuse = GfxColorValue{d, d, state.lightsDouble ? 0.8f : d, 1};
        l.Specular = GfxColorValue{state.lightsDouble ? 0.8f : 1.0f, state.lightsDouble ? 0.8f : 1.0f, 1, 1};
        lights[0]->Apply();
    }
    if (lights[1]) {
        GfxLight& l = lights[1]->Light;
        l.Ambient = GfxColorValue{0.16f, 0.12f, 0.04f, 0.2f};
        l.Diffuse = GfxColorValue{0.64f, 0.48f, 0.16f, 0.8f};
        l.Specular = GfxColorValue{0.8f, 0.6f, 0.2f, 1};
        lights[1]->Apply();
    }
    scene->Update(dt);
    scene->CamPos = eye;
    scene->View = LookAtMatrix(eye, Vector3{0, 0, 0}, Vector3{0, 1, 0}, 0);
    scene->UpdateEfxBase(dt);
}

void GVBrowser::RenderErrors() {
    if (ship && state.meshErrors) DrawErrorDisplay(app->DS, errors, ship->World, FlashAlpha(flashPhase));
}

void GVBrowser::Render() {
    DSpace* ds = app->DS;
    if (!ds || !ds->Device) return;
    if (texture) {
        static const int modes[4] = {0, 1, 2, 3};
        const float w = float(texture->Width) * state.textureScale, h = float(texture->Height) * state.textureScale;
        const float cx = float(ds->Width) / 2, cy = float(ds->Height) / 2;
        ds->SetBlendMode(modes[state.blendMode & 3]);
        if (texture->DrawQuad(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, 0xFFFFFFFF)) texture->RenderQuad();
        ds->SetBlendMode(0);
        return;
    }
    if (!scene || state.shown == Shown::Nothing) return;
    for (DLight* l : lights)
        if (l) l->Enable(l == lights[0] || state.lightsDouble);
    scene->Render();
    RenderErrors();
    if (scene->FlareSet) {
        scene->FlareSet->EyePos = scene->CamPos;
        scene->FlareSet->Render();
    }
}
