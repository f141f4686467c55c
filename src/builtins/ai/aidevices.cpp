// The device built-ins: mission scripts install, remove and move devices,
// switch them, ask about a ship's devices and defences, and test whether a
// weapon type gets through a ship's defence. The ship and device
// operations keep the multiplayer state; the built-ins only check their
// arguments and pick the devices.
#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

const UDeviceType* DefinedDeviceType(int32_t id) {
    if (!Universe || id < 1 || id >= kDeviceTypeCount || Universe->DeviceTypes[id].ID != id) return nullptr;
    return &Universe->DeviceTypes[id];
}

bool EvalDeviceType(ExpElement* E, Vars* pool, int i, const UDeviceType** out) {
    int32_t id = 0;
    if (EvalWholeInRange(E, pool, i, 1, kDeviceTypeCount - 1, &id) && (*out = DefinedDeviceType(id))) return true;
    return Reject(E, pool, i, "Invalid device type");
}

// Switches one device as a local change (the host's device operation
// records it for the clients).
void Switch(TDevice* device, bool on) { device->SetActive(on, false); }

// Category 4 holds every device that is neither weapon, shield nor engine.
bool InCategory(const TDevice* device, int32_t category) {
    const int32_t c = int32_t(device->Category);
    return category == 4 ? (c < 1 || c > 3) : c == category;
}

float installDevice(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    const UDeviceType* type = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship) || !EvalDeviceType(E, pool, 1, &type)) return 0;
    TDevice* device = ship->InstallDevice(type->ID, 0);
    // A full hull or a slot the type does not fit: the script hears of it.
    if (!device) return Reject(E, pool, 1, "Device could not be installed");
    return IdToFloat(device->GetID());
}

float deleteDevice(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    if (!EvalDeviceParam(E, pool, &device)) return 0;
    device->Remove();
    return 1;
}

float hasDevType(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    const UDeviceType* type = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship) || !EvalDeviceType(E, pool, 1, &type)) return 0;
    return ship->FindDeviceOfType(type->ID, true) ? 1.0f : 0.0f;
}

float inSet(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    int32_t set = 0;
    if (!EvalDeviceParam(E, pool, &device)) return 0;
    if (!EvalWholeInRange(E, pool, 1, 1, kDeviceSetFlags - 1, &set)) return Reject(E, pool, 1, "Invalid device set");
    const UDeviceType* t = device->DevType();
    return t && t->Sets[set] ? 1.0f : 0.0f;
}

float transferDevice(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    TShip* ship = nullptr;
    if (!EvalDeviceParam(E, pool, &device) || !EvalShipParam(E, pool, 1, &ship)) return 0;
    if (device->Ship == ship) return 1;
    // A device the new ship has no slot for would end the game in the
    // campaign ship's slot choice: the script is told instead.
    const UDeviceType* t = device->DevType();
    if (!ship->uShip || !t || !ship->uShip->CanWinSlot(t->ID)) return Reject(E, pool, 1, "No suitable slot");
    device->SetParent(ship);
    return 1;
}

float transferSquadron(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    if (!EvalWeaponParam(E, pool, &weapon)) return 0;
    if (!weapon->IsCraftLauncher()) return Reject(E, pool, 0, "Not a squadron type weapon");
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 1, &ship)) return 0;
    weapon->TransferTo(ship, false);
    return 1;
}

float enableActivateEvents(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    if (!EvalDeviceParam(E, pool, &device)) return 0;
    device->ActivateEventsEnabled = EvalFlag(E, pool, 1);
    return 1;
}

float activateDevice(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    if (!EvalDeviceParam(E, pool, &device)) return 0;
    Switch(device, EvalFlag(E, pool, 1));
    return 1;
}

float enableDevice(ExpElement* E, Vars* pool) {
    TDevice* device = nullptr;
    if (!EvalDeviceParam(E, pool, &device)) return 0;
    device->SetEnabled(EvalFlag(E, pool, 1));
    return 1;
}

float activateDevType(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    const UDeviceType* type = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship) || !EvalDeviceType(E, pool, 1, &type)) return 0;
    const bool on = EvalFlag(E, pool, 2);
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (d->DevType() == type) Switch(d, on);
    return 1;
}

float activateDevCat(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t category = 0;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    if (!EvalWholeInRange(E, pool, 1, 1, 4, &category)) return Reject(E, pool, 1, "Invalid device category");
    const bool on = EvalFlag(E, pool, 2);
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (InCategory(d, category)) Switch(d, on);
    return 1;
}

float activateShieldComp(ExpElement* E, Vars* pool) {
    TShield* shield = nullptr;
    int32_t component = 0;
    if (!EvalShieldParam(E, pool, &shield)) return 0;
    if (!EvalWholeInRange(E, pool, 1, 1, 5, &component)) return Reject(E, pool, 1, "Invalid shield component");
    if (shield->UDev) shield->UDev->ActShieldComps[component] = EvalFlag(E, pool, 2) ? 1 : 0;
    return 1;
}

float getDefense(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t substance = 0;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    if (!EvalWholeInRange(E, pool, 1, 1, 3, &substance)) return Reject(E, pool, 1, "Invalid substance");
    return ship->ShieldDefense[substance];
}

float deactivateEngine(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    if (ship->Engine) Switch(ship->Engine, false);
    return 1;
}

float purpose(ExpElement* E, Vars* pool) {
    TWeapon* weapon = nullptr;
    int32_t p = 0;
    if (!EvalWeaponParam(E, pool, &weapon)) return 0;
    if (!EvalWholeInRange(E, pool, 1, 1, 6, &p)) return Reject(E, pool, 1, "Invalid purpose");
    const UDeviceType* t = weapon->DevType();
    return t ? float(t->v.weapon.Purpose[p]) : 0.0f;
}

float canPenetrate(ExpElement* E, Vars* pool) {
    const UDeviceType* type = nullptr;
    if (!EvalDeviceType(E, pool, 0, &type)) return 0;
    if (type->Category != 1) return Reject(E, pool, 0, "Not a weapon type");
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 1, &ship)) return 0;
    const int32_t s = type->v.weapon.Substance;
    const float defence = s >= 1 && s <= 3 ? ship->ShieldDefense[s] : 0.0f;
    if (defence <= 0.001f) return 1;
    // The same threshold the AI uses when it weighs a weapon against a shield.
    const float threshold = Universe ? Universe->EnergySystem.ShieldLimit : 0.0f;
    return type->v.weapon.PenetrateShield / defence >= threshold ? 1.0f : 0.0f;
}

const BuiltinBinding kDeviceBuiltins[] = {
    {"installDevice", 2, installDevice},
    {"deleteDevice", 1, deleteDevice},
    {"hasDevType", 2, hasDevType},
    {"inSet", 2, inSet},
    {"transferDevice", 2, transferDevice},
    {"transferSquadron", 2, transferSquadron},
    {"enableActivateEvents", 2, enableActivateEvents},
    {"activateDevice", 2, activateDevice},
    {"enableDevice", 2, enableDevice},
    {"activateDevType", 3, activateDevType},
    {"activateDevCat", 3, activateDevCat},
    {"activateShieldComp", 3, activateShieldComp},
    // The registered form carries a third argument that is not read.
    {"getDefense", 3, getDefense},
    {"deactivateEngine", 1, deactivateEngine},
    {"purpose", 2, purpose},
    {"canPenetrate", 2, canPenetrate},
};

}  // namespace

bool RegisterAIDeviceBuiltins() { return BindBuiltins(kDeviceBuiltins); }
