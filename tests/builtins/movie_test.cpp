// The briefing-movie built-ins on the headless movie player: scenes built
// by script calls and read back from the picture (the compose constants
// through the blue limit, a view made current before its layers), objects
// stepped at fixed frame times, cameras, lights and captions, and bad
// input: the wrong kind of object, no movie, names leaving their folder,
// missing files, layers without flares and NaN.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/sound/musicset.h"
#include "builtins/builtins.h"
#include "builtinsfixture.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "gui/text/dscreen.h"
#include "moviefixture.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scripthost.h"

namespace movietest {
namespace {

class MovieBuiltins : public MovieTest {
protected:
    void SetUp() override {
        MovieTest::SetUp();
        if (IsSkipped()) return;
        RegisterCatalogue();
        ASSERT_TRUE(RegisterBuiltins());
        SetScriptHost(&host);
        PoolTable.paramCheck = 0;
    }
    void TearDown() override {
        movie.Close();
        SetScriptHost(nullptr);
        MovieTest::TearDown();
    }
    // One script line run with `pool` as the current object (what the
    // member operator does with an object's id).
    float Eval(const std::string& line, Vars* pool) {
        ExpElement* tree = nullptr;
        const bool parsed = ExprParse(line.c_str(), tree, nullptr, nullptr, 1);
        EXPECT_TRUE(parsed) << line << ": " << ExprLastError();
        if (!parsed || !tree) return -12345.0f;
        const float v = tree->Evaluate(pool, true);
        tree->Destroy();
        return v;
    }
    float Eval(const std::string& line) { return Eval(line, movie.vars); }
    template <typename T>
    T* Object(float id) {
        return dynamic_cast<T*>(Vars::FromID(id));
    }
    bool OneErrorSaying(const std::string& piece) {
        std::vector<std::string> errors;
        errors.swap(host.errors);
        EXPECT_EQ(errors.size(), 1u) << "looking for \"" << piece << "\"";
        return errors.size() == 1 && errors[0].find(piece) != std::string::npos;
    }
    bool NoErrors() {
        std::vector<std::string> errors;
        errors.swap(host.errors);
        for (const std::string& e : errors) ADD_FAILURE() << e;
        return errors.empty();
    }
    // A started movie with a current view of `layers` layers made by script.
    BView* ScriptView(int layers, bool flares = false) {
        EXPECT_TRUE(movie.Start(nullptr, "test"));
        BView* v = Object<BView>(Eval("bbAddView()"));
        EXPECT_NE(v, nullptr);
        if (!v) return nullptr;
        for (int i = 0; i < layers; ++i) EXPECT_NE(Object<BLayer>(Eval(flares ? "addLayer(1)" : "addLayer(0)", v)), nullptr);
        EXPECT_EQ(Eval("setCurrent()", v), 1.0f);
        return v;
    }
    void Ticks(int n, float dt) {
        for (int i = 0; i < n; ++i) movie.Tick(dt);
    }
    // The demo game folder with its meshes, or false (the test skips).
    bool UseDemoGame() {
        const std::filesystem::path game = QUARN_GAME_DIR;
        if (!std::filesystem::exists(game / "meshes" / "ships" / "fighter.msh")) return false;
        world.disk.SetFolder(game.string().c_str());
        CVDisk::ForgetListings();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        return true;
    }

    builtinstest::ErrorRecorder host;
};

TEST_F(MovieBuiltins, ScriptLayersComposeThroughTheBlueLimitAndAppearOnceAdded) {
    // The front layer's square in a yellowish colour at distance 1 from the
    // key colour: above the threshold 1.2 - 0.9 x limit at limit 1, under
    // it at limit 0, where the back layer's green shows through.
    struct Case {
        float blueLimit;
        uint32_t centre;
    } cases[] = {{1, 0x4D4D00u}, {0, 0x00FF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blueLimit);
        movie.Close();
        BView* v = ScriptView(0);
        // Made current before any layer: nothing is drawn.
        Ticks(1, 0.02f);
        EXPECT_EQ(At(Frame(), 64, 48), 0u);
        BLayer* back = Object<BLayer>(Eval("addLayer(0)", v));
        BLayer* front = Object<BLayer>(Eval("addLayer(0)", v));
        ASSERT_TRUE(back && front);
        BSprite* green = Object<BSprite>(Eval("addSprite(\"fx\\dot\", 0, 0, 1, 0)", back));
        BSprite* square = Object<BSprite>(Eval("addSprite(\"fx\\dot\", 0, 0.3, 0.3, 0)", front));
        ASSERT_TRUE(green && square);
        EXPECT_EQ(Eval("position(512, 384, 200, 200)", green), 1.0f);
        EXPECT_EQ(Eval("position(512, 384, 16, 16)", square), 1.0f);
        EXPECT_EQ(Eval("blueLimit(" + std::to_string(c.blueLimit) + ")", front), 1.0f);
        Ticks(1, 0.02f);
        const std::vector<uint32_t> p = Frame();
        EXPECT_TRUE(Near(At(p, 64, 48), c.centre)) << std::hex << At(p, 64, 48);
        EXPECT_EQ(At(p, 10, 10), 0x00FF00u) << "the back layer around it";
        EXPECT_TRUE(NoErrors());
    }
}

TEST_F(MovieBuiltins, ObjectsMoveAtFixedStepsAsTheirRatesSay) {
    BView* v = ScriptView(1, true);
    BLayer* layer = v->layers[0];
    // The blue limit falls from 1 to 0 in two seconds and stays.
    EXPECT_EQ(Eval("blueLimitChg(-0.5)", layer), 1.0f);
    Ticks(10, 0.1f);
    EXPECT_NEAR(layer->blueLimit, 0.5f, 1e-5f);
    Ticks(15, 0.1f);
    EXPECT_EQ(layer->blueLimit, 0.0f);

    // A sprite slowing at 50 a second squared stops after two seconds and
    // comes back.
    BSprite* s = Object<BSprite>(Eval("addSprite(\"fx\\dot\", 0, 1, 1, 1)", layer));
    ASSERT_NE(s, nullptr);
    Eval("position(100, 100, 1, 2)", s);
    EXPECT_EQ(s->scale, 1.0f);
    EXPECT_EQ(s->scaleY, 2.0f) << "width and height factors apart";
    Eval("velocity(100, 0, 0, 1)", s);
    Eval("accel(-50, 0)", s);
    Ticks(20, 0.1f);
    EXPECT_NEAR(s->velocity[0], 0.0f, 1e-3f);
    const float farthest = s->position[0];
    EXPECT_GT(farthest, 190.0f);
    EXPECT_NEAR(s->scaleY, 4.0f, 1e-4f);
    Ticks(10, 0.1f);
    EXPECT_LT(s->position[0], farthest);
    // Its wander follows the speed; position puts it back to rest.
    Eval("position(10, 10, 1, 1)", s);
    EXPECT_EQ(s->wanderOffset.x, 0.0f);

    // The wormhole's size is held at 0.01 however fast it shrinks.
    BWormhole* hole = Object<BWormhole>(Eval("addWormhole(0, 0, 500)", layer));
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->size, 100.0f);
    EXPECT_EQ(hole->position.z, 500.0f);
    Eval("sizeChg(-1000)", hole);
    Ticks(3, 0.1f);
    EXPECT_EQ(hole->size, 0.01f);
    Eval("size(40)", hole);
    EXPECT_EQ(hole->size, 40.0f);

    // A beam of lifetime 0 is gone after one tick.
    const size_t objects = layer->objects.size();
    EXPECT_EQ(Eval("addBeam(0, 0, 0, 0, 0, 100, 2, 1, 0, 0, 0)", layer), 1.0f);
    EXPECT_EQ(layer->objects.size(), objects + 1);
    Ticks(1, 0.1f);
    EXPECT_EQ(layer->objects.size(), objects);
    EXPECT_TRUE(NoErrors());
}

TEST_F(MovieBuiltins, AShipModelTakesItsEngineGlowPositionAndTurnFromTheScript) {
    BView* v = ScriptView(1, true);
    ASSERT_NE(v, nullptr);
    if (!UseDemoGame()) GTEST_SKIP() << "no demo meshes";
    BLayer* layer = v->layers[0];
    BMesh* m = Object<BMesh>(Eval("addMesh(\"ships\\fighter\")", layer));
    ASSERT_NE(m, nullptr) << LogGetPath();
    // The engine reaches full power in one second and stays there.
    EXPECT_EQ(Eval("engineChg(1)", m), 1.0f);
    Ticks(5, 0.1f);
    EXPECT_NEAR(m->throttle, 0.5f, 1e-5f);
    Ticks(10, 0.1f);
    EXPECT_EQ(m->throttle, 1.0f);
    // Combustion strength 0 removes the glow; a later strength makes one.
    EXPECT_EQ(Eval("combust(0, 0, -10, 2)", m), 1.0f);
    Ticks(1, 0.1f);
    SCombust* first = m->trail;
    ASSERT_NE(first, nullptr);
    Eval("combust(0, 0, -10, 0)", m);
    Ticks(1, 0.1f);
    EXPECT_EQ(m->trail, nullptr);
    Eval("combust(0, 0, -10, 1)", m);
    Ticks(1, 0.1f);
    EXPECT_NE(m->trail, nullptr);
    // Six arguments reach the mesh's position, with the angles turned as
    // the keyword files turn them: (a, b, c) degrees is (-b, a, -c).
    EXPECT_EQ(Eval("position(1, 2, 3, 90, 45, 30)", m), 1.0f);
    EXPECT_EQ(m->position.z, 3.0f);
    EXPECT_NEAR(m->angles.x, -45 * 3.1415927f / 180, 1e-5f);
    EXPECT_NEAR(m->angles.y, 90 * 3.1415927f / 180, 1e-5f);
    EXPECT_NEAR(m->angles.z, -30 * 3.1415927f / 180, 1e-5f);
    Eval("velocity(0, 0, 10, 0, 0, 0)", m);
    Ticks(5, 0.1f);
    EXPECT_NEAR(m->position.z, 8.0f, 1e-4f);
    // Four arguments are the sprite's: on a mesh the wrong kind.
    EXPECT_EQ(Eval("position(1, 2, 3, 4)", m), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Not a sprite"));
    EXPECT_EQ(Eval("active(0)", m), 1.0f);
    EXPECT_EQ(m->trail, nullptr) << "an inactive mesh loses its glow";
    EXPECT_TRUE(NoErrors());
}

TEST_F(MovieBuiltins, CamerasAndLightsHoldTheirLimits) {
    BView* v = ScriptView(1);
    BLayer* layer = v->layers[0];
    const float degree = 3.1415927f / 180;
    struct FovCase {
        const char* line;
        float radians;
    } fovs[] = {{"cameraFOV(200)", 179 * degree}, {"cameraFOV(0)", 0.001f * degree}, {"cameraFOV(60)", 60 * degree}};
    for (const FovCase& c : fovs) {
        EXPECT_EQ(Eval(c.line, layer), 1.0f);
        Ticks(1, 0.1f);
        EXPECT_NEAR(layer->camera.fov, c.radians, 1e-6f) << c.line;
    }
    // Moving at 100 the camera shakes within 7 units; at rest it does not,
    // and cameraPos puts the shake back to zero.
    Eval("cameraVel(0, 0, 100, 0, 0, 100, 0)", layer);
    float most = 0;
    for (int i = 0; i < 60; ++i) {
        movie.Tick(0.05f);
        const Vector3& w = layer->WanderOffset();
        most = std::max({most, std::fabs(w.x), std::fabs(w.y), std::fabs(w.z)});
    }
    EXPECT_GT(most, 0.0f);
    EXPECT_LE(most, 7.0f + 1e-4f);
    Eval("cameraVel(0, 0, 0, 0, 0, 0, 0)", layer);
    Eval("cameraPos(0, 0, 0, 0, 0, 0, 0)", layer);
    EXPECT_EQ(layer->WanderOffset().z, 0.0f);
    Ticks(5, 0.05f);
    EXPECT_EQ(layer->WanderOffset().x, 0.0f) << "at rest nothing shakes";
    // A camera whose target is its position looks along +z.
    EXPECT_NEAR(layer->View.m[2][2], 1.0f, 1e-6f);

    // Lights: 1.9 is light 1; 3 is refused; the factors scale the colour.
    EXPECT_EQ(Eval("setLight(1.9, 1, 0.5, 0.25, 0.2, 1, 0.5, 0, 0, 0)", layer), 1.0f);
    EXPECT_TRUE(layer->lightOn[0]);
    EXPECT_FALSE(layer->lightOn[1]);
    EXPECT_FLOAT_EQ(layer->light[0].Ambient.g, 0.1f);
    EXPECT_FLOAT_EQ(layer->light[0].Diffuse.b, 0.25f);
    EXPECT_FLOAT_EQ(layer->light[0].Specular.r, 0.5f);
    // The zero direction lights along +z once the layer hands it over.
    layer->ApplyLights();
    EXPECT_EQ(movie.lights[0]->Light.Direction.z, 1.0f);
    for (const char* bad : {"setLight(3, 1, 1, 1, 1, 1, 1, 0, 0, 1)", "lightOff(0)", "lightOff(2.5 + 0.5)"}) {
        EXPECT_EQ(Eval(bad, layer), 0.0f) << bad;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid light index")) << bad;
    }
    EXPECT_EQ(Eval("lightOff(1)", layer), 1.0f);
    EXPECT_FALSE(layer->lightOn[0]);
    // NaN never reaches the camera or a light.
    const float fov = layer->camera.fov;
    EXPECT_EQ(Eval("cameraFOV(sqrt(-1))", layer), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Not a number"));
    EXPECT_EQ(layer->camera.fov, fov);
    EXPECT_EQ(Eval("setLight(2, 1, 1, 1, sqrt(-1), 1, 1, 0, 0, 1)", layer), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Not a number"));
    EXPECT_FALSE(layer->lightOn[1]);
}

TEST_F(MovieBuiltins, CaptionsAlignFadeAndClear) {
    ScriptView(0);
    DScreen* s = movie.Overlay();
    Eval("bbTextSize(16, 1)");
    Eval("bbTextColor(1, 1, 1, 1)");
    Eval("bbTextFade(0, 0)");
    // The text's left edge for each alignment: flag 1 wins over 2, so 3
    // centres like 1, half way between left (0) and right (2) alignment.
    float left[4] = {};
    for (int align = 0; align < 4; ++align) {
        Eval("bbTextAlign(" + std::to_string(align) + ")");
        Eval("bbTextOut(500, 300, \"WW\")");
        Ticks(1, 0.01f);
        ASSERT_EQ(s->ShownCount(), 2) << align;
        left[align] = 1e9f;
        for (const DScreenGlyph* g = s->FirstShown(); g; g = g->next) left[align] = std::min(left[align], g->quad[0]);
        EXPECT_EQ(Eval("bbTextClear()"), 1.0f);
        Ticks(1, 0.01f);
        EXPECT_EQ(s->ShownCount(), 0) << "cleared";
    }
    EXPECT_LT(left[2], left[0] - 2.0f) << "right-aligned ends at x";
    EXPECT_NEAR(left[1], (left[0] + left[2]) / 2, 0.51f);
    EXPECT_EQ(left[3], left[1]);
    // A caption still waiting for its show is dropped by bbTextClear.
    s->pen.delay = 5;
    Eval("bbTextOut(10, 10, \"Late\")");
    EXPECT_GT(s->QueuedCount(), 0);
    Eval("bbTextClear()");
    Ticks(10, 1.0f);
    EXPECT_EQ(s->ShownCount(), 0);
    EXPECT_EQ(s->QueuedCount(), 0);
    // Saturation is stored with the movie.
    EXPECT_EQ(Eval("bbSaturation(0.5, 2, 1)"), 1.0f);
    EXPECT_EQ(movie.saturation[1], 2.0f);
    EXPECT_TRUE(movie.saturationOn);
    EXPECT_TRUE(NoErrors());
}

TEST_F(MovieBuiltins, MusicStartsAndStopsWithoutAMovie) {
    DMusicSet music;
    DEfxBase* saved = ::EfxBase;
    DEfxBase base;
    base.MusicSet = &music;
    ::EfxBase = &base;
    EXPECT_EQ(Eval("bbPlayMusic(3)", nullptr), 1.0f);
    EXPECT_EQ(music.CurrentTrack, 3);
    EXPECT_EQ(Eval("bbPlayMusic(0)", nullptr), 1.0f);
    EXPECT_EQ(music.CurrentTrack, 0);
    EXPECT_EQ(music.Player, nullptr) << "silent";
    base.MusicSet = nullptr;
    ::EfxBase = saved;
    EXPECT_TRUE(NoErrors());
}

TEST_F(MovieBuiltins, ShipModelsAndWormholesNeedNoFlares) {
    // A layer made without flares: the ship's lamps, flame and trail and the
    // vortex's flares and streaks are the flare set's, so they are left out;
    // the objects move and draw all the same.
    BView* v = ScriptView(1, false);
    ASSERT_NE(v, nullptr);
    if (!UseDemoGame()) GTEST_SKIP() << "no demo meshes";
    BLayer* layer = v->layers[0];
    ASSERT_EQ(layer->FlareSet, nullptr);
    BMesh* m = Object<BMesh>(Eval("addMesh(\"ships\\fighter\")", layer));
    ASSERT_NE(m, nullptr) << LogGetPath();
    EXPECT_GT(m->Lamps.Count, 0) << "a model with lamps";
    BWormhole* hole = Object<BWormhole>(Eval("addWormhole(0, 0, 500)", layer));
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(Eval("engine(1)", m), 1.0f);
    EXPECT_EQ(Eval("combust(0, 0, -10, 2)", m), 1.0f);
    EXPECT_EQ(Eval("velocity(0, 0, 10, 0, 0, 0)", m), 1.0f);
    Ticks(10, 0.1f);
    movie.Render();
    EXPECT_NEAR(m->position.z, 10.0f, 1e-4f);
    EXPECT_EQ(m->trail, nullptr);
    EXPECT_EQ(hole->ActiveParticles, 0);
    EXPECT_TRUE(NoErrors());
}

TEST_F(MovieBuiltins, BadInputIsAScriptErrorAndChangesNothing) {
    // Without a running movie.
    for (const char* line : {"bbFinish()", "bbAddView()", "bbClearView()", "bbTextOut(0, 0, \"x\")", "bbSaturation(1, 1, 1)"}) {
        EXPECT_EQ(Eval(line, nullptr), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("No movie")) << line;
    }
    BView* v = ScriptView(1);
    BLayer* layer = v->layers[0];
    BSprite* sprite = Object<BSprite>(Eval("addSprite(\"fx\\dot\", 7, 1, 1, 1)", layer));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->flag, 7.0f);
    struct Case {
        const char* line;
        Vars* pool;
        const char* reason;
    } cases[] = {
        // The current object of the wrong kind.
        {"setCurrent()", layer, "Not a view"},
        {"addLayer(0)", layer, "Not a view"},
        {"cameraFOV(30)", v, "Not a layer"},
        {"blueLimit(0)", sprite, "Not a layer"},
        {"engine(1)", sprite, "Not a mesh"},
        {"size(5)", layer, "Not a wormhole"},
        {"accel(1, 1)", layer, "Not a sprite"},
        {"active(0)", layer, "Not a movie object"},
        // Names that leave their folder, and missing files.
        {"addSprite(\"..\\textures\\fx\\dot\", 0, 1, 1, 1)", layer, "Invalid name"},
        {"addSprite(\"C:\\dot\", 0, 1, 1, 1)", layer, "Invalid name"},
        {"addMesh(\"/etc/passwd\")", layer, "Invalid name"},
        {"addSprite(\"fx\\nosuch\", 0, 1, 1, 1)", layer, "Texture not found"},
        // A beam is a trail of the layer's flares: a layer without takes none.
        {"addBeam(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1)", layer, "Layer has no flares"},
        {"bbPlayEfx(0, 1, 0, 0, 0)", layer, "Invalid effect ID"},
        {"bbPlayEfx(400, 1, 0, 0, 0)", layer, "Invalid effect ID"},
        {"cover(0, 0, sqrt(-1), 10)", layer, "Not a number"},
    };
    const size_t objects = layer->objects.size();
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.line, c.pool), 0.0f) << c.line;
        EXPECT_TRUE(OneErrorSaying(c.reason)) << c.line;
    }
    EXPECT_EQ(layer->objects.size(), objects);
    EXPECT_EQ(layer->cover[2], 0.0f);
    EXPECT_EQ(movie.currentView, v);
    EXPECT_EQ(layer->blueLimit, 1.0f);
}

TEST_F(MovieBuiltins, AMovieScriptBuildsItsSceneThroughMemberCallsAndFinishes) {
    WriteScript("scene",
                "Rule Event MovieInit Action \"M.V := bbAddView(); M.L := M.V:addLayer(0); "
                "M.S := M.L:addSprite('fx\\dot', 0, 1, 0, 0); M.S:position(512, 384, 8, 8); M.V:setCurrent(); "
                "Timer(TheEnd, 1, 0)\" end\n"
                "Rule Event TheEnd Action \"bbFinish()\" end\n");
    ASSERT_TRUE(movie.Start(nullptr, "scene"));
    Ticks(1, 0.02f);
    EXPECT_EQ(At(Frame(), 64, 48), 0xFF0000u) << "the script's red square";
    EXPECT_FALSE(movie.finished);
    Ticks(60, 0.02f);
    EXPECT_TRUE(movie.finished) << "the timer's bbFinish";
    EXPECT_TRUE(NoErrors());
}

}  // namespace
}  // namespace movietest
