#pragma once
// Engine devices of battle ships. An engine switched on becomes its ship's
// active engine (the one whose type drives the motion) and switches the
// previous one off, costing the ship the type's share of its energy level
// while energy crises are enabled. An engine whose type can jump is a
// micro-jump engine instead: switching it on makes one micro-jump, paid
// from the ship's device reserve, which the active mission's rules may
// veto through "MicroJumping"; it never becomes the active engine.
#include "tactics/devices/tdevice.h"

class TShip;
class UDevice;

constexpr int32_t kEngineEntityType = 104;
constexpr uint16_t kDeviceActivationMessage = 3060;

class TEngine : public TDevice {
public:
    bool GetVar(const char* name, float& value) override;
    bool Init(TShip* ship, UDevice* device) override;
    bool SetActive(bool on, bool request) override;
    TEngine* AsTEngine() override { return this; }
};
