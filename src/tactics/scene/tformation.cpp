#include "tactics/scene/tformation.h"

#include <algorithm>
#include <strings.h>

#include "engine/crafts/sscanner.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {
template <class T>
void EraseOne(std::vector<T*>& list, const T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
constexpr int32_t kBeamEntityType = 74;
constexpr float kBlinkSeconds = 0.25f;
}  // namespace

// ---------------------------------------------------------------- formations

TFormation::~TFormation() {
    if (Scene) EraseOne(Scene->Formations, this);
}

ScriptVector TFormation::GetPosition() {
    if (Ships.empty()) return {};
    return Ships.front()->GetPosition();
}

bool TFormation::Init(TScene* scene) {
    Scene = scene;
    scene->Formations.push_back(this);
    return true;
}

bool TFormation::AddShip(TShip* ship) {
    if (!ship || Contains(ship)) return false;
    if (TFormation* old = FormationOf(Scene, ship)) old->RemoveShip(ship);
    Ships.push_back(ship);
    return true;
}

void TFormation::RemoveShip(TShip* ship) {
    if (!Contains(ship)) return;
    // The ship's own race's unit leaves its AI formation too.
    if (ship->AIUnit) ship->AIUnit->LeaveFormation();
    EraseOne(Ships, ship);
}

bool TFormation::Contains(const TShip* ship) const {
    return std::find(Ships.begin(), Ships.end(), ship) != Ships.end();
}

void TFormation::Start() {
    Started = true;
    NotBuiltYet("TFormation::Start (formation flight)");
}

void TFormation::Update(float) { NotBuiltYet("TFormation::Update (formation flight)"); }

void TFormation::SetDestination(const Vector3& point) {
    HasDestination = true;
    Destination = point;
}

TFormation* FormationOf(TScene* scene, const TShip* ship) {
    if (!scene) return nullptr;
    for (TFormation* f : scene->Formations)
        if (f->Contains(ship)) return f;
    return nullptr;
}

// ---------------------------------------------------------------- traffic

TTraffic::~TTraffic() {
    if (Scene) EraseOne(Scene->Traffic, this);
}

bool TTraffic::GetVar(const char* name, float& value) {
    if (strcasecmp(name, "traffic") == 0) {
        value = 1;
        return true;
    }
    return Vars::GetVar(name, value);
}

bool TTraffic::Init(TScene* scene) {
    Scene = scene;
    scene->Traffic.push_back(this);
    return true;
}

// ---------------------------------------------------------------- transmissions

TTransmission::~TTransmission() {
    if (Beam) Beam->Release();
    if (Scene) EraseOne(Scene->Transmissions, this);
}

bool TTransmission::Init(TScene* scene, TShip* a, TShip* b, float duration) {
    if (!scene || !a || !b || a == b) return false;
    EndTransmissionsOf(scene, a);
    EndTransmissionsOf(scene, b);
    Beam = new SScanner;
    if (!Beam->Init(scene, kBeamEntityType)) {
        delete Beam;
        Beam = nullptr;
        return false;
    }
    Beam->AddRef();
    Scene = scene;
    A = a;
    B = b;
    Left = duration;
    Tick(0);
    scene->Transmissions.push_back(this);
    return true;
}

bool TTransmission::Tick(float dt) {
    Left -= dt;
    if (Left <= 0) return false;
    if (Beam) {
        Beam->Local = TranslationMatrixFromVector(A->WorldPos);
        Beam->TargetFrame = TranslationMatrixFromVector(B->WorldPos);
        Beam->Dirty = 1;
        BlinkTimer -= dt;
        if (BlinkTimer <= 0) {
            BlinkTimer = kBlinkSeconds;
            Beam->Alternate = !Beam->Alternate;
            Beam->Intensity = Beam->Alternate ? 1.0f : 0.6f;
        }
    }
    return true;
}

TTransmission* StartTransmission(TScene* scene, TShip* a, TShip* b, float duration) {
    auto* t = new TTransmission;
    if (!t->Init(scene, a, b, duration)) {
        delete t;
        return nullptr;
    }
    return t;
}

void TickTransmissions(TScene* scene, float dt) {
    for (size_t i = 0; i < scene->Transmissions.size();) {
        TTransmission* t = scene->Transmissions[i];
        if (t->Tick(dt)) {
            ++i;
            continue;
        }
        delete t;  // unlinks itself
    }
}

void EndTransmissionsOf(TScene* scene, const TShip* ship) {
    for (size_t i = 0; i < scene->Transmissions.size();) {
        TTransmission* t = scene->Transmissions[i];
        if (t->Involves(ship))
            delete t;
        else
            ++i;
    }
}
