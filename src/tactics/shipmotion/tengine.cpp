// Engine devices: switching the ship's active engine, and micro-jumps.
#include "tactics/shipmotion/tengine.h"

#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"

bool TEngine::Init(TShip* ship, UDevice* device) {
    if (!TDevice::Init(ship, device)) return false;
    Type = ENT_TENGINE;
    return true;
}

bool TEngine::GetVar(const char* name, float& value) {
    if (TDevice::GetVar(name, value)) return true;
    if (ScriptStricmp(name, "engine") != 0) return false;
    value = 1;
    return true;
}

bool TEngine::SetActive(bool on, bool request) {
    if (!Ship || !UDev) return false;
    if (on == UDev->Active) return false;
    if (on && (Ship->DestructionState > 0 || Condition > 0)) return false;
    const UDeviceType* type = UDev->Type;

    if (on && type && type->v.engine.Jump) {
        // A micro-jump engine jumps instead of driving; it stays off.
        if (NetIsClient()) {
            TRecord(kDeviceActivationMessage).U16(UnitNumber(this)).U8(1).Request();
            return false;
        }
        if (!Ship->CanMicroJump(type->ID)) return false;
        if (Ship->Battle && Ship->Battle->Running && ActiveMissionRules) {
            VarTree args;
            args.SetVar("ship", IdToFloat(Ship->GetID()));
            if (cRuleSet::FireEvent(ActiveMissionRules, &args, "MicroJumping") != 0) return false;  // vetoed
        }
        Ship->DrainReserve(type->EnergyIn);
        Ship->EnergyCrisis(type->Crisis);
        Ship->MicroJump();
        return true;
    }

    // A player's request on a multiplayer client only goes to the host; the
    // host's records then switch the engines here.
    if (NetIsClient() && request) return TDevice::SetActive(on, request);

    Ship->LatestEngine = Ship->Engine;
    if (on) {
        if (Ship->Engine) Ship->Engine->SetActive(false, false);
        Ship->Engine = this;
        if (Ship->CrisisEnabled && type && type->Crisis > 0)
            Ship->SetEnergyLevel((1.0f - type->Crisis) * Ship->EnergyLevel);
    } else {
        Ship->Engine = nullptr;
    }
    return TDevice::SetActive(on, request);
}
