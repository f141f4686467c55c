// Micro-jumps: whether an engine may jump, the energy the jump takes from
// the device reserves, and the jump itself through two flashing rifts.
#include <algorithm>
#include <cstdlib>

#include "basic/render/dutils.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "platform/random.h"

// A ship may jump with a jump engine when the battle is not at a hub, it
// has a micro-jump area or its position motion is running (the jump then
// follows its steering), and its reserves hold the engine's energy need.
bool TShip::CanMicroJump(int deviceType) const {
    if (!Universe || deviceType < 1 || deviceType >= kDeviceTypeCount) return false;
    const UDeviceType& type = Universe->DeviceTypes[deviceType];
    if (type.Category != 3 || !type.v.engine.Jump) return false;
    if (const auto* scene = dynamic_cast<const TScene*>(Battle); scene && scene->uQuarn) return false;
    if (!(MicroJumpRadius[1] > 0) && !MvPos.Moving) return false;
    return TotalReserve >= type.EnergyIn;
}

// Takes the amount from the reserves of the active devices, in list order.
void TShip::DrainReserve(float amount) {
    if (!(amount > 0)) return;
    float taken = 0;
    for (TDevice* d = FirstDevice(); d && amount > 0; d = d->Next) {
        UDevice* u = d->UDev;
        if (!u || !u->Active || !(u->Reserve > 0)) continue;
        const float take = std::min(amount, u->Reserve);
        u->Reserve = std::max(0.0f, u->Reserve - take);  // never above what it held
        d->ReserveChanged = 1;
        amount -= take;
        taken += take;
    }
    TotalReserve -= taken;
}

// ---------------------------------------------------------------- micro-jumps

namespace {
constexpr float kRiftFade = 0.5f;
constexpr float kPredictSeconds = 1000.0f;

// A rift of the jump: made, prepared, flashed open and left fading; null
// when it cannot be made ready (nothing is left behind then).
TGate* FlashRift(TScene* scene, const Vector3& position, const Vector3& direction) {
    auto* rift = new TGate;
    rift->Position = position;
    rift->Direction = direction;
    if (!rift->Init(scene, gkShipJump) || !rift->MakeReady()) {
        delete rift;
        return nullptr;
    }
    rift->Open();
    rift->CloseAfter(kRiftFade);
    rift->OneShot = 1;
    return rift;
}
}  // namespace

// A random point of the micro-jump area, or where the steering field
// would take the ship in 1000 seconds with no bias.
void TShip::MicroJump() {
    Vector3 destination;
    if (MicroJumpRadius[1] > 0) {
        const float r = Rand15Fraction();
        const float dist = MicroJumpRadius[0] + r * (MicroJumpRadius[1] - MicroJumpRadius[0]);
        destination = VectorAdd(MicroJumpCentre, VectorScale(RandomUnitVector(), dist));
    } else {
        AttPos.BaseDrift = Vector3{0, 0, 0};
        DriftField copy = AttPos;
        Vector3 velocity;
        copy.Predict(kPredictSeconds, &destination, &velocity);
    }
    MicroJumpTo(destination);
}

bool TShip::MicroJumpTo(const Vector3& destination) {
    if (!BehaviourFlags[6]) return false;
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return false;
    ClearAttackerRefs(false);
    // The campaign ship holds the current place (the entity's world
    // position lags until the next update).
    const Vector3 here = uShip ? uShip->Position : WorldPos;
    Vector3 back = VectorSub(here, destination);
    if (VectorLength(back) < 1e-6f) back = Vector3{0, 0, 1};
    back = NormalizedVector(back);
    // The entry rift opens at the ship's device extent towards the target.
    const Vector3 offset = VectorScale(back, -DeviceExtent);
    TGate* entry = FlashRift(scene, VectorAdd(here, offset), back);
    if (!entry) return false;
    TGate* exit = FlashRift(scene, VectorSub(destination, offset), VectorScale(back, -1.0f));
    if (!exit) {
        delete entry;
        return false;
    }
    MoveBy(VectorSub(destination, here));
    if (NetHostSession())
        TRecord(1221).U16(UnitNumber(this)).F32(destination.x).F32(destination.y).F32(destination.z).Record();
    return true;
}
