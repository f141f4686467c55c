/*
 * Builds and steps the layers of a movie picture: owned lists, a moving camera per layer, and two
 * lights handed to the movie's device lights. A view enters its movie's list when constructed, and
 * a layer enters its view's list in Init. Both leave through their destructors, which first delete
 * what they hold. The setters only store state; Update turns the camera values into the view and
 * projection matrices, and ApplyLights passes on the light values.
 */
#include "screens/briefing/blayer.h"

#include <algorithm>
#include <cmath>

#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "screens/briefing/bmovie.h"
#include "screens/briefing/bobjects.h"

namespace {

template <class T>
void Forget(std::vector<T*>& list, T* item) {
    // Erases the first match only; an item that is not in the list is ignored.
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

}  // namespace

void StepMovieWander(CamMotion& wander, Vector3& offset, float speed, float dt) {
    // Written as a negated test so that a NaN speed also returns here, leaving the offset where it
    // was.
    if (!(speed > 0)) return;
    const float r = 0.07f * speed;
    wander.Wander(dt, -r, r, 0.5f, 1.5f);
    offset = wander.Position;
}

// ---- BView ----

BView::BView(BMovie* m) : movie(m) {
    if (movie) movie->views.push_back(this);
}

// The loop ends only because each layer's destructor calls ForgetLayer, which shortens the list.
BView::~BView() {
    while (!layers.empty()) delete layers.back();  // each layer leaves the list
    if (movie) movie->ForgetView(this);
}

BLayer* BView::AddLayer(bool withFlares) {
    auto* layer = new BLayer();
    if (!layer->Init(this, withFlares)) {
        delete layer;
        return nullptr;
    }
    return layer;
}

void BView::ForgetLayer(BLayer* layer) { Forget(layers, layer); }

// ---- BLayer ----

BLayer::~BLayer() {
    while (!objects.empty()) delete objects.back();  // each object leaves the list
    if (view) view->ForgetLayer(this);
}

bool BLayer::Init(BView* v, bool withFlares) {
    // These checks come before the layer joins anything, so AddLayer can delete a failed layer
    // while its view is still null and no list is touched.
    if (!v || !v->movie || !v->movie->Device()) return false;
    view = v;
    movie = v->movie;
    view->layers.push_back(this);
    SScene::Init(movie->EffectsBase(), movie->Device(), withFlares);
    for (GfxLight& l : light) {
        l.Type = GFXLIGHT_DIRECTIONAL;
        l.Direction = {0, 0, 1};
        l.Diffuse = {1, 1, 1, 1};
    }
    View = LookAtMatrix(camera.position, camera.target, MakeVector(0, 1, 0), camera.roll);
    Projection = PerspectiveLH(camera.fov, DS->Aspect, kLayerNear, kLayerFar);
    return true;
}

void BLayer::Update(float dt) {
    SScene::Update(dt);
    BLayerCamera& c = camera;
    // Reaching a limit does not clear fovVelocity, so the zoom still counts towards the wander
    // below.
    c.fov = std::clamp(c.fov + c.fovVelocity * dt, kLayerFovMin, kLayerFovMax);
    c.position = VectorAdd(c.position, VectorScale(c.velocity, dt));
    c.target = VectorAdd(c.target, VectorScale(c.targetVelocity, dt));
    c.roll += c.rollVelocity * dt;

    // The camera wanders more the faster it moves or zooms.
    StepMovieWander(wander, wanderOffset, VectorLength(c.velocity) + std::fabs(c.fovVelocity) * 2000.0f, dt);

    Projection = PerspectiveLH(c.fov, DS->Aspect, kLayerNear, kLayerFar);
    const Vector3 eye = VectorAdd(c.position, wanderOffset);
    // Eye and target get the same offset, so the wander shifts the picture without turning the
    // camera.
    View = LookAtMatrix(eye, VectorAdd(c.target, wanderOffset), MakeVector(0, 1, 0), c.roll);
    CamPos = eye;
    ShakeValid = 0;

    blueLimit = std::clamp(blueLimit + blueLimitChange * dt, 0.0f, 1.0f);
    if (FlareSet) FlareSet->FrameTime = dt;
}

void BLayer::SetCameraPosition(const Vector3& position, const Vector3& target, float roll) {
    camera.position = position;
    camera.target = target;
    camera.roll = roll;
    wander.Set(Vector3{}, Vector3{}, Vector3{});
    wanderOffset = Vector3{};
}

void BLayer::SetCameraVelocity(const Vector3& velocity, const Vector3& targetVelocity, float rollVelocity) {
    camera.velocity = velocity;
    camera.targetVelocity = targetVelocity;
    camera.rollVelocity = rollVelocity;
}

void BLayer::SetFov(float radians) { camera.fov = std::clamp(radians, kLayerFovMin, kLayerFovMax); }

void BLayer::SetLight(int index, const Vector3& direction, const float diffuse[4], const float specular[4],
                      const float ambient[4]) {
    if (index < 0 || index > 1) return;
    GfxLight& l = light[index];
    l.Type = GFXLIGHT_DIRECTIONAL;
    l.Direction = {direction.x, direction.y, direction.z};
    l.Diffuse = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    // A null specular or ambient keeps the colour set earlier.
    if (specular) l.Specular = {specular[0], specular[1], specular[2], specular[3]};
    if (ambient) l.Ambient = {ambient[0], ambient[1], ambient[2], ambient[3]};
    lightOn[index] = true;
}

void BLayer::LightOff(int index) {
    if (index >= 0 && index <= 1) lightOn[index] = false;
}

void BLayer::SetCover(float x, float y, float width, float height) {
    cover[0] = x, cover[1] = y, cover[2] = width, cover[3] = height;
}

void BLayer::SetBlueLimit(float limit) { blueLimit = std::clamp(limit, 0.0f, 1.0f); }

void BLayer::ForgetObject(BObject* object) { Forget(objects, object); }

void BLayer::ApplyLights() {
    if (!movie) return;
    for (int i = 0; i < 2; ++i) {
        // The layers of a movie share these device lights, so the last layer to call this decides
        // their state.
        DLight* l = movie->lights[i];
        if (!l) continue;
        l->Light = light[i];
        l->Apply();  // a direction near zero becomes (0, 0, 1)
        l->Enable(lightOn[i]);
    }
}
