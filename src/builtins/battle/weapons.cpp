// Scripts reach into the fittings of battle ships and into the scene:
// reload or aim a weapon, set its fire mode and precision, ask for its
// "Fired" event, mark devices as focused or scanned for a race, select,
// open and close jump gates, play an effect and set off an area
// explosion. The battle objects send the host's state records (1260 device
// scanned, 3070 device focus, 3090 weapon target, 3100 weapon mode).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/effectdef.h"
#include "engine/effects/sefx.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"

namespace {

// Script calls are turned into actions on weapons, devices, gates and effects. OneWeapon,
// DeviceAndRace and OneGate require the battle first and then resolve the object, stopping at the
// first failure; the bodies use the pointer without a further test once they return true. Simple
// values such as the load, the precision and the event flag are written straight into the object,
// while targets, modes, focus and scans go through the object's own methods. playEfx and
// areaExplosion create something new and release it again when its set-up fails.
bool OneWeapon(ExpElement* E, Vars* pool, TWeapon** weapon) {
    return RequireBattle(E, pool) && EvalWeaponParam(E, pool, weapon);
}

// The race is argument 1 in each call that uses this. Devicefocused and getDevScanned index the
// device's arrays with it directly, so EvalRaceParam is the check they rely on.
bool DeviceAndRace(ExpElement* E, Vars* pool, TDevice** device, int32_t* race) {
    return RequireBattle(E, pool) && EvalDeviceParam(E, pool, device) && EvalRaceParam(E, pool, 1, race);
}

bool OneGate(ExpElement* E, Vars* pool, TGate** gate) { return RequireBattle(E, pool) && EvalGateParam(E, pool, gate); }

// An effect id of the effects database (argument i, truncated): "Invalid
// effect ID" outside the table or for an entry the database does not
// define. 0 is accepted where it means "no effect".
bool EvalEffectId(ExpElement* E, Vars* pool, int i, bool zeroMeansNone, int32_t* out) {
    // The result is written only on success. An id of 0 passes for areaExplosion, which allows "no
    // effect", and is refused for playEfx.
    int32_t id = 0;
    if (!EvalWholeInRange(E, pool, i, 0, kEffectIds - 1, &id)) return Reject(E, pool, i, "Invalid effect ID");
    if (id == 0 && zeroMeansNone) {
        *out = 0;
        return true;
    }
    // While EfxBase is null the table cannot be consulted, so a nonzero id within the range is
    // accepted.
    if (id == 0 || (EfxBase && EfxBase->Effects[id].Id == 0)) return Reject(E, pool, i, "Invalid effect ID");
    *out = id;
    return true;
}

float loadWeapon(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    if (!OneWeapon(E, pool, &weapon)) return 0;
    // Held in 64 bits so that adding it to Count cannot overflow before the clamp.
    const int64_t amount = EvalWhole(E, pool, 1);
    if (UDevice* u = weapon->UDev) {
        // A negative FullCount becomes 0, because std::clamp needs its lower bound not to exceed
        // the upper one.
        const int64_t full = std::max<int64_t>(0, u->FullCount);
        // An amount of 0 means a full reload; other amounts are added, and negative ones unload.
        // With FullCount 10 and Count 4, 3 gives 7, 20 gives 10, -9 gives 0 and 0 gives 10.
        u->Count = int32_t(amount == 0 ? full : std::clamp<int64_t>(int64_t(u->Count) + amount, 0, full));
    }
    return 1;
}

float targetWeapon(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    if (!OneWeapon(E, pool, &weapon)) return 0;
    Vars* target = EvalObject(E, pool, 1);
    // No object as the target switches the weapon off and still counts as success.
    if (!target) {
        weapon->SetActive(false, false);
        return 1;
    }
    // Checked before SetActive, so a target of the wrong kind leaves the weapon's state alone.
    if (!target->AsTShip() && !target->AsTGate()) return Reject(E, pool, 1, "Ship or gate expected");
    weapon->SetActive(true, false);
    weapon->SetTarget(target, false);
    return 1;
}

float focusDevice(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    int32_t race = 0;
    if (!DeviceAndRace(E, pool, &device, &race)) return 0;
    device->SetTargetedByRace(unsigned(race), EvalFlag(E, pool, 2), false);
    return 1;
}

float Devicefocused(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    int32_t race = 0;
    if (!DeviceAndRace(E, pool, &device, &race)) return 0;
    // A 0 can also mean that the device or the race did not resolve; the result alone does not
    // tell the two apart.
    return device->Targeted[race] ? 1.0f : 0.0f;
}

float weaponMode(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    if (!OneWeapon(E, pool, &weapon)) return 0;
    const int32_t mode = EvalWhole(E, pool, 1);
    Vars* target = EvalObject(E, pool, 2);
    // Unlike targetWeapon, this accepts a null target or one of another kind and leaves the
    // decision to SetMode.
    weapon->SetMode(uint32_t(mode), target, false);
    return 1;
}

float setPrecision(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    float percent = 0;
    if (!OneWeapon(E, pool, &weapon) || !EvalFiniteParam(E, pool, 1, &percent)) return 0;
    // The sign selects the case: 75 stores 0.75, and 0 is a real setting of 0. A negative value
    // such as -1 only clears PrecisionSet, and the old Precision stays unused in the field.
    weapon->PrecisionSet = percent >= 0;
    if (weapon->PrecisionSet) weapon->Precision = percent * 0.01f;
    return 1;
}

float requestFiredEvent(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    if (!OneWeapon(E, pool, &weapon)) return 0;
    weapon->FiredEvent = EvalFlag(E, pool, 1);
    return 1;
}

float setDevScanned(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    int32_t race = 0;
    if (!DeviceAndRace(E, pool, &device, &race)) return 0;
    device->SetScanned(race, EvalFlag(E, pool, 2));
    return 1;
}

float getDevScanned(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    int32_t race = 0;
    if (!DeviceAndRace(E, pool, &device, &race)) return 0;
    return device->Scanned[race] ? 1.0f : 0.0f;
}

float selectGate(ExpElement* E, Vars* pool) {
    TGate* gate = nullptr;
    if (!OneGate(E, pool, &gate)) return 0;
    // OneGate has already required the battle, so tScene is used without a test.
    tScene->SelectedGate = gate;
    return 1;
}

float openGate(ExpElement* E, Vars* pool) {
    TGate* gate = nullptr;
    if (!OneGate(E, pool, &gate)) return 0;
    gate->Open();
    return 1;
}

float closeGate(ExpElement* E, Vars* pool) {
    // Evaluated before the gate is resolved, so the expression runs even when the gate is invalid.
    // Its value is checked only afterwards, which lets a bad gate be reported first.
    const float delay = (*E)[1]->Evaluate(pool, true);
    TGate* gate = nullptr;
    if (!OneGate(E, pool, &gate)) return 0;
    if (!std::isfinite(delay)) return Reject(E, pool, 1, "Not a finite number");
    gate->CloseAfter(delay);
    return 1;
}

float playEfx(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    // The position takes arguments 2 to 4. It and the parameter are evaluated before the effect id
    // is checked, so they run even for a bad id.
    const ScriptVector p = __EVALVEC(E, pool, 2);
    const float parameter = (*E)[1]->Evaluate(pool, true);
    int32_t id = 0;
    if (!EvalEffectId(E, pool, 0, false, &id)) return 0;
    const Vector3 position = MakeVector(p.x, p.y, p.z);
    SEfx* e = SEfx::Create(scene, id, parameter, &position);
    // Create may give null, hence the test before Prepare. An effect that cannot be prepared is
    // released here, and the script still gets 1.
    if (e && !e->Prepare()) e->Release();
    return 1;
}

float areaExplosion(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    float values[5] = {};  // device damage, hull damage, penetration, shield damage, radius
    // Arguments are read from last to first: i = 0 takes argument 10, the device damage, and i = 4
    // takes argument 6, the radius. The statements below go on downwards to the position at 0.
    for (int i = 0; i < 5; ++i)
        if (!EvalFiniteParam(E, pool, 10 - i, &values[i])) return 0;
    const int32_t substance = EvalWhole(E, pool, 5);
    const float parameter = (*E)[4]->Evaluate(pool, true);
    int32_t effect = 0;
    if (!EvalEffectId(E, pool, 3, true, &effect)) return 0;
    const ScriptVector p = __EVALVEC(E, pool, 0);
    // Made only once every argument has been accepted, so the early returns above have no shot to
    // release.
    TShot* shot = NewShot(scene);
    if (!shot) return 0;
    // Passing values from 4 down to 0 restores the script's order, radius first and device damage
    // last. After a success the shot is not released here; after a failure this call has to do it.
    if (!shot->InitBlast(scene, MakeVector(p.x, p.y, p.z), effect, parameter, substance, values[4], values[3],
                         values[2], values[1], values[0])) {
        // The blast hit; only its effect could not be shown.
        LogPrint("areaExplosion: effect %d could not be made", int(effect));
        shot->Release();
    }
    return 1;
}

// Counts match the highest argument index plus one: areaExplosion reads 0 to 10, hence 11, and
// playEfx 0 to 4, hence 5.
const BuiltinBinding kWeaponBindings[] = {
    {"loadWeapon", 2, loadWeapon},
    {"targetWeapon", 2, targetWeapon},
    {"focusDevice", 3, focusDevice},
    {"Devicefocused", 2, Devicefocused},
    {"weaponMode", 3, weaponMode},
    {"setPrecision", 2, setPrecision},
    {"requestFiredEvent", 2, requestFiredEvent},
    {"setDevScanned", 3, setDevScanned},
    {"getDevScanned", 2, getDevScanned},
    {"selectGate", 1, selectGate},
    {"openGate", 1, openGate},
    {"closeGate", 2, closeGate},
    {"playEfx", 5, playEfx},
    {"areaExplosion", 11, areaExplosion},
};

}  // namespace

bool RegisterWeaponBuiltins() { return BindBuiltins(kWeaponBindings); }
