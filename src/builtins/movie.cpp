// The briefing-movie built-ins: starting and finishing a movie, its views,
// layers and their objects (meshes, sprites, wormholes, beams, effects),
// the layer cameras and lights, the captions, saturation and music.
//
// A movie's script reaches a view, layer or object by its id through the
// member operator, so the object is the call's pool. Every body checks the
// pool's class before it writes a field: a call on another kind of object
// is a bad argument ("Not a view", "Not a layer", ...). Built-ins that use
// the movie itself need one running ("No movie"). Creation failures (a
// missing mesh or texture, a layer without flares) are reported as script
// errors, never the assertion box. Only a beam needs a layer with flares
// (it is a trail of the layer's flare set); meshes and wormholes on a layer
// without flares show no flares, flames or particle streaks.
#include <cmath>
#include <string>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/sound/musicset.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "game/worldview/gvspace.h"
#include "gui/text/dscreen.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bmovie.h"
#include "screens/briefing/bobjects.h"
#include "script/builtinparams.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/vars.h"

namespace {

// ---------------------------------------------------------------- preconditions

BMovie* RequireMovie(ExpElement* E, Vars* pool) {
    if (!bMovie || !bMovie->started) {
        Missing(E, pool, "No movie");
        return nullptr;
    }
    return bMovie;
}

// The call's pool as a movie object of kind T, else reported (index -1).
template <typename T>
T* Current(ExpElement* E, Vars* pool, const char* reason) {
    T* object = dynamic_cast<T*>(pool);
    if (!object) Reject(E, pool, -1, reason);
    return object;
}

BLayer* CurrentLayer(ExpElement* E, Vars* pool) { return Current<BLayer>(E, pool, "Not a layer"); }
BMesh* CurrentMesh(ExpElement* E, Vars* pool) { return Current<BMesh>(E, pool, "Not a mesh"); }
BSprite* CurrentSprite(ExpElement* E, Vars* pool) { return Current<BSprite>(E, pool, "Not a sprite"); }
BWormhole* CurrentWormhole(ExpElement* E, Vars* pool) { return Current<BWormhole>(E, pool, "Not a wormhole"); }

template <typename T>
const char* KindReason();
template <>
const char* KindReason<BLayer>() { return "Not a layer"; }
template <>
const char* KindReason<BMesh>() { return "Not a mesh"; }
template <>
const char* KindReason<BWormhole>() { return "Not a wormhole"; }

// ---------------------------------------------------------------- arguments

// Arguments first..first+n-1 as numbers; false (reported at the first bad
// one) when one is not finite, so that NaN never reaches a camera or light.
bool EvalFinite(ExpElement* E, Vars* pool, int first, int n, float* out) {
    for (int i = 0; i < n; ++i) {
        out[i] = (*E)[first + i]->Evaluate(pool, true);
        if (!std::isfinite(out[i])) return Reject(E, pool, first + i, "Not a number");
    }
    return true;
}

bool FiniteVector(const ScriptVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A vector argument group (a vector object or three numbers).
bool EvalVector(ExpElement* E, Vars* pool, int i, Vector3* out) {
    const ScriptVector v = __EVALVEC(E, pool, i);
    if (!FiniteVector(v)) return Reject(E, pool, i, "Not a number");
    *out = MakeVector(v.x, v.y, v.z);
    return true;
}

// A rotation group in the mesh's convention: the reader's (b, -a, -c) in
// radians with x and y negated, so (-b, a, -c) x pi / 180; a rotation
// object R gives (-R.x, -R.y, R.z).
bool EvalMeshAngles(ExpElement* E, Vars* pool, int i, Vector3* out) {
    const ScriptVector r = EvalRotationParam(E, pool, i);
    if (!FiniteVector(r)) return Reject(E, pool, i, "Not a number");
    *out = MakeVector(-r.x, -r.y, r.z);
    return true;
}

// A colour group (a colour object or three numbers, alpha 1).
bool EvalColour(ExpElement* E, Vars* pool, int i, float out[4]) {
    __EVALCOL(E, pool, i, out);
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(out[k])) return Reject(E, pool, i, "Not a number");
    return true;
}

// Argument i as a finite number.
bool EvalNumber(ExpElement* E, Vars* pool, int i, float* out) { return EvalFinite(E, pool, i, 1, out); }

// The built-ins that set one number of the current object; an angle is
// given in degrees and set in radians. (The unit is a flag, not a float
// template argument, which not every compiler takes yet.)
enum class NumberUnit { Plain, Degrees };
template <typename T, void (T::*Set)(float), NumberUnit Unit = NumberUnit::Plain>
float SetNumber(ExpElement* E, Vars* pool) {
    T* object = Current<T>(E, pool, KindReason<T>());
    float v;
    if (!object || !EvalNumber(E, pool, 0, &v)) return 0.0f;
    (object->*Set)(Unit == NumberUnit::Degrees ? v * kDegree : v);
    return 1.0f;
}

// A name from a script that becomes part of a data path below its folder
// (meshes, textures): no "..", drive letters or absolute paths.
bool EvalDataName(ExpElement* E, Vars* pool, int i, std::string* out) {
    *out = EvalText(E, pool, i);
    if (!IsContainedDataName(out->c_str())) return Reject(E, pool, i, "Invalid name");
    return true;
}

// ---------------------------------------------------------------- the movie

float B_bbPlay(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    std::string event = WrittenName(E, 1);
    cRuleSet* rules = !event.empty() && pool ? pool->GetRuleSet() : nullptr;
    if (!rules) event.clear();
    GVSpace* v = WorldView();
    if (!v) return Missing(E, pool, "No world view"), kScriptFalse;
    // A movie that cannot start has ended already and raised its event.
    if (!v->PlayMovie(name.c_str(), rules, event.empty() ? nullptr : event.c_str()))
        return Reject(E, pool, 0, IsScriptFileName(name) ? "Movie not found" : "Invalid name"), kScriptFalse;
    LogPrint("briefing movie \"%s\" plays; its end raises %s", name.c_str(), event.empty() ? "no event" : event.c_str());
    return kScriptTrue;
}

float B_bbFinish(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    if (!m) return kScriptFalse;
    m->Finish();
    return kScriptTrue;
}

float B_bbAddView(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    return m ? Vars::IdOrZero(m->AddView()) : kScriptFalse;
}

float B_bbClearView(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    if (!m) return kScriptFalse;
    m->ClearView();
    return kScriptTrue;
}

float B_setCurrent(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    BView* view = m ? Current<BView>(E, pool, "Not a view") : nullptr;
    if (!view) return kScriptFalse;
    m->SetCurrentView(view);
    return kScriptTrue;
}

float B_bbSaturation(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    float v[3];
    if (!m || !EvalFinite(E, pool, 0, 3, v)) return kScriptFalse;
    m->saturation[0] = v[0], m->saturation[1] = v[1];
    m->saturationOn = v[2] != 0;
    return kScriptTrue;
}

// ---------------------------------------------------------------- captions

DScreen* RequireOverlay(ExpElement* E, Vars* pool) {
    BMovie* m = RequireMovie(E, pool);
    if (m && !m->Overlay()) Missing(E, pool, "No movie");
    return m ? m->Overlay() : nullptr;
}

float B_bbTextColor(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    if (!s) return kScriptFalse;
    float c[4];
    EvalColor4Param(E, pool, c);
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(c[k])) return Reject(E, pool, k, "Not a number"), kScriptFalse;
    s->pen.color = Colour{c[0], c[1], c[2], c[3]};
    return kScriptTrue;
}

float B_bbTextSize(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    float v[2];
    if (!s || !EvalFinite(E, pool, 0, 2, v)) return kScriptFalse;
    s->pen.size = v[0];
    s->pen.scale = v[1];
    return kScriptTrue;
}

float B_bbTextAlign(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    if (!s) return kScriptFalse;
    s->pen.align = EvalWhole(E, pool, 0) & 15;
    return kScriptTrue;
}

float B_bbTextFade(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    float v[2];
    if (!s || !EvalFinite(E, pool, 0, 2, v)) return kScriptFalse;
    s->pen.fadeInTime = v[0];
    s->pen.fadeOutTime = v[1];
    return kScriptTrue;
}

float B_bbTextOut(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    float at[2];
    if (!s || !EvalFinite(E, pool, 0, 2, at)) return kScriptFalse;
    const std::string text = EvalText(E, pool, 2);
    s->pen.x = at[0];
    s->pen.y = at[1];
    s->Print(text.c_str());
    return kScriptTrue;
}

float B_bbTextClear(ExpElement* E, Vars* pool) {
    DScreen* s = RequireOverlay(E, pool);
    if (!s) return kScriptFalse;
    s->Erase(kDScreenAllIds, kDScreenAllSubIds, true);
    return kScriptTrue;
}

// ---------------------------------------------------------------- music

float B_bbPlayMusic(ExpElement* E, Vars* pool) {
    const int32_t track = EvalWhole(E, pool, 0);
    // Without a sound device there is no music set: the music is silent
    // whatever the track.
    if (::EfxBase && ::EfxBase->MusicSet) ::EfxBase->MusicSet->StartTrack(track);
    return kScriptTrue;
}

// ---------------------------------------------------------------- layers

float B_addLayer(ExpElement* E, Vars* pool) {
    BView* view = Current<BView>(E, pool, "Not a view");
    if (!view) return kScriptFalse;
    BLayer* layer = view->AddLayer(EvalFlag(E, pool, 0));
    if (!layer) {
        LogPrint("briefing movie: a layer cannot be made");
        return Reject(E, pool, -1, "Layer not made"), kScriptFalse;
    }
    return Vars::IdOrZero(layer);
}

float B_layActive(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    if (!l) return kScriptFalse;
    l->SetActive(EvalFlag(E, pool, 0));
    return kScriptTrue;
}

float B_cover(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    float v[4];
    if (!l || !EvalFinite(E, pool, 0, 4, v)) return kScriptFalse;
    l->SetCover(v[0], v[1], v[2], v[3]);
    return kScriptTrue;
}

// Light 1 or 2 of argument 0 as the layer's index 0 or 1; -1 reported.
int EvalLightIndex(ExpElement* E, Vars* pool) {
    int32_t n = 0;
    if (!EvalWholeInRange(E, pool, 0, 1, 2, &n)) return Reject(E, pool, 0, "Invalid light index"), -1;
    return n - 1;
}

float B_setLight(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    if (!l) return kScriptFalse;
    const int index = EvalLightIndex(E, pool);
    float c[4], factor[3];
    Vector3 direction{};
    if (index < 0 || !EvalColour(E, pool, 1, c) || !EvalFinite(E, pool, 4, 3, factor) ||
        !EvalVector(E, pool, 7, &direction))
        return kScriptFalse;
    float scaled[3][4];
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < 3; ++k) scaled[f][k] = c[k] * factor[f];
        scaled[f][3] = c[3];
    }
    // The factors stand in the order ambient, diffuse, specular.
    l->SetLight(index, direction, scaled[1], scaled[2], scaled[0]);
    return kScriptTrue;
}

float B_lightOff(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    if (!l) return kScriptFalse;
    const int index = EvalLightIndex(E, pool);
    if (index < 0) return kScriptFalse;
    l->LightOff(index);
    return kScriptTrue;
}

// ---------------------------------------------------------------- cameras

// The three groups of cameraPos and cameraVel: a point (or velocity), a
// target (or its velocity) and a roll in degrees.
bool EvalCameraGroups(ExpElement* E, Vars* pool, Vector3* a, Vector3* b, float* roll) {
    if (!EvalVector(E, pool, 0, a) || !EvalVector(E, pool, 3, b) || !EvalNumber(E, pool, 6, roll)) return false;
    *roll *= kDegree;
    return true;
}

float B_cameraPos(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    Vector3 position{}, target{};
    float roll = 0;
    if (!l || !EvalCameraGroups(E, pool, &position, &target, &roll)) return kScriptFalse;
    l->SetCameraPosition(position, target, roll);
    return kScriptTrue;
}

float B_cameraVel(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    Vector3 velocity{}, targetVelocity{};
    float roll = 0;
    if (!l || !EvalCameraGroups(E, pool, &velocity, &targetVelocity, &roll)) return kScriptFalse;
    l->SetCameraVelocity(velocity, targetVelocity, roll);
    return kScriptTrue;
}

// ---------------------------------------------------------------- objects

// An object made on the layer, or reported and freed when Init failed.
template <typename T>
float Made(ExpElement* E, Vars* pool, T* object, bool ok, const char* reason) {
    if (ok) return Vars::IdOrZero(object);
    delete object;  // leaves the layer's list
    return Reject(E, pool, -1, reason), kScriptFalse;
}

float B_addMesh(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    std::string name;
    if (!l || !EvalDataName(E, pool, 0, &name)) return kScriptFalse;
    auto* mesh = new BMesh();
    return Made(E, pool, mesh, mesh->Init(l, name.c_str()), "Mesh not found");
}

float B_addSprite(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    std::string name;
    float colour[4];
    float flag = 0;
    if (!l || !EvalDataName(E, pool, 0, &name) || !EvalNumber(E, pool, 1, &flag) || !EvalColour(E, pool, 2, colour))
        return kScriptFalse;
    auto* sprite = new BSprite();
    if (!sprite->Init(l, name.c_str())) return Made(E, pool, sprite, false, "Texture not found");
    sprite->flag = flag;
    sprite->SetColour(colour[0], colour[1], colour[2], 1.0f);
    return Vars::IdOrZero(sprite);
}

float B_addWormhole(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    Vector3 at{};
    if (!l || !EvalVector(E, pool, 0, &at)) return kScriptFalse;
    auto* hole = new BWormhole();
    if (!hole->Init(l)) return Made(E, pool, hole, false, "Wormhole not made");
    hole->SetPosition(at);
    return Vars::IdOrZero(hole);
}

float B_addBeam(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    if (!l) return kScriptFalse;
    if (!l->FlareSet) return Reject(E, pool, -1, "Layer has no flares"), kScriptFalse;
    Vector3 from{}, to{};
    float size = 0, lifetime = 0, colour[4];
    if (!EvalVector(E, pool, 0, &from) || !EvalVector(E, pool, 3, &to) || !EvalNumber(E, pool, 6, &size) ||
        !EvalColour(E, pool, 7, colour) || !EvalNumber(E, pool, 10, &lifetime))
        return kScriptFalse;
    auto* beam = new BBeam();
    if (!beam->Init(l)) return Made(E, pool, beam, false, "Beam not made");
    beam->SetEnds(from, to);
    beam->SetWidth(size);
    beam->SetColour(colour[0], colour[1], colour[2], 1.0f);
    beam->SetLifetime(lifetime);
    return kScriptTrue;
}

float B_bbPlayEfx(ExpElement* E, Vars* pool) {
    BLayer* l = CurrentLayer(E, pool);
    if (!l) return kScriptFalse;
    int32_t id = 0;
    DEfxBase* base = l->movie ? l->movie->EffectsBase() : nullptr;
    if (!EvalWholeInRange(E, pool, 0, 1, kEffectIds - 1, &id) || !base || base->Effects[id].Id == 0) {
        LogPrint("briefing movie: no effect of id %d in the effects database", id);
        return Reject(E, pool, 0, "Invalid effect ID"), kScriptFalse;
    }
    float parameter = 0;
    Vector3 at{};
    if (!EvalNumber(E, pool, 1, &parameter) || !EvalVector(E, pool, 2, &at)) return kScriptFalse;
    // The effect plays in the layer's scene and frees itself when done.
    if (!SEfx::CreateFromDesc(l, base->Effects[id], parameter, &at))
        return Reject(E, pool, 0, "Effect not made"), kScriptFalse;
    return kScriptTrue;
}

float B_active(ExpElement* E, Vars* pool) {
    BObject* o = Current<BObject>(E, pool, "Not a movie object");
    if (!o) return kScriptFalse;
    o->SetActive(EvalFlag(E, pool, 0));
    return kScriptTrue;
}

float B_meshPosition(ExpElement* E, Vars* pool) {
    BMesh* m = CurrentMesh(E, pool);
    Vector3 p{}, angles{};
    if (!m || !EvalVector(E, pool, 0, &p) || !EvalMeshAngles(E, pool, 3, &angles)) return kScriptFalse;
    m->SetPosition(p, angles);
    return kScriptTrue;
}

float B_meshVelocity(ExpElement* E, Vars* pool) {
    BMesh* m = CurrentMesh(E, pool);
    Vector3 v{}, spin{};
    if (!m || !EvalVector(E, pool, 0, &v) || !EvalMeshAngles(E, pool, 3, &spin)) return kScriptFalse;
    m->SetVelocity(v, spin);
    return kScriptTrue;
}

float B_playAnim(ExpElement* E, Vars* pool) {
    BMesh* m = CurrentMesh(E, pool);
    if (!m) return kScriptFalse;
    const std::string name = EvalText(E, pool, 0);
    m->PlayAnim(name.c_str(), EvalFlag(E, pool, 1), false, 0.0f);
    return kScriptTrue;
}

float B_combust(ExpElement* E, Vars* pool) {
    BMesh* m = CurrentMesh(E, pool);
    Vector3 at{};
    float strength = 0;
    if (!m || !EvalVector(E, pool, 0, &at) || !EvalNumber(E, pool, 3, &strength)) return kScriptFalse;
    m->TrailOffset = at;
    m->SetTrail(strength);
    return kScriptTrue;
}

float B_spritePosition(ExpElement* E, Vars* pool) {
    BSprite* s = CurrentSprite(E, pool);
    float v[4];
    if (!s || !EvalFinite(E, pool, 0, 4, v)) return kScriptFalse;
    s->SetPosition(v[0], v[1]);
    s->SetScales(v[2], v[3]);
    s->StopWander();
    return kScriptTrue;
}

float B_spriteVelocity(ExpElement* E, Vars* pool) {
    BSprite* s = CurrentSprite(E, pool);
    float v[4];
    if (!s || !EvalFinite(E, pool, 0, 4, v)) return kScriptFalse;
    s->SetVelocity(v[0], v[1]);
    s->SetScaleVelocities(v[2], v[3]);
    return kScriptTrue;
}

float B_accel(ExpElement* E, Vars* pool) {
    BSprite* s = CurrentSprite(E, pool);
    float v[2];
    if (!s || !EvalFinite(E, pool, 0, 2, v)) return kScriptFalse;
    s->SetAcceleration(v[0], v[1]);
    return kScriptTrue;
}

const BuiltinBinding kMovieBuiltins[] = {
    {"bbPlay", 2, B_bbPlay},
    {"bbPlayMusic", 1, B_bbPlayMusic},
    {"bbFinish", 0, B_bbFinish},
    {"bbAddView", 0, B_bbAddView},
    {"bbSaturation", 3, B_bbSaturation},
    {"bbTextColor", 4, B_bbTextColor},
    {"bbTextSize", 2, B_bbTextSize},
    {"bbTextAlign", 1, B_bbTextAlign},
    {"bbTextFade", 2, B_bbTextFade},
    {"bbTextOut", 3, B_bbTextOut},
    {"bbTextClear", 0, B_bbTextClear},
    {"bbClearView", 0, B_bbClearView},
    {"setCurrent", 0, B_setCurrent},
    {"addLayer", 1, B_addLayer},
    {"layActive", 1, B_layActive},
    {"setLight", 10, B_setLight},
    {"lightOff", 1, B_lightOff},
    {"cameraFOV", 1, SetNumber<BLayer, &BLayer::SetFov, NumberUnit::Degrees>},
    {"cameraFOVVel", 1, SetNumber<BLayer, &BLayer::SetFovVelocity, NumberUnit::Degrees>},
    {"cameraPos", 7, B_cameraPos},
    {"cameraVel", 7, B_cameraVel},
    {"cover", 4, B_cover},
    {"blueLimit", 1, SetNumber<BLayer, &BLayer::SetBlueLimit>},
    {"blueLimitChg", 1, SetNumber<BLayer, &BLayer::SetBlueLimitChange>},
    {"addMesh", 1, B_addMesh},
    {"addSprite", 5, B_addSprite},
    {"addWormhole", 3, B_addWormhole},
    {"addBeam", 11, B_addBeam},
    {"bbPlayEfx", 5, B_bbPlayEfx},
    {"active", 1, B_active},
    {"position", 6, B_meshPosition},
    {"velocity", 6, B_meshVelocity},
    {"engine", 1, SetNumber<BMesh, &BMesh::SetThrottle>},
    {"engineChg", 1, SetNumber<BMesh, &BMesh::SetThrottleRate>},
    {"playAnim", 2, B_playAnim},
    {"combust", 4, B_combust},
    {"position", 4, B_spritePosition},
    {"velocity", 4, B_spriteVelocity},
    {"accel", 2, B_accel},
    {"size", 1, SetNumber<BWormhole, &BWormhole::SetSize>},
    {"sizeChg", 1, SetNumber<BWormhole, &BWormhole::SetSizeRate>},
};
static_assert(sizeof(kMovieBuiltins) / sizeof(kMovieBuiltins[0]) == 41);

}  // namespace

bool RegisterMovieBuiltins() { return BindBuiltins(kMovieBuiltins); }
