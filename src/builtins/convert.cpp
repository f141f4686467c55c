// The conventions every built-in family shares: converters, reports,
// current object, preconditions and the host's state records.
#include "builtins/convert.h"

#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "universe/uentity.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace {

// Longest script name accepted as part of a file path (the world view's
// path buffers hold the folder and extension besides).
constexpr size_t kFileNameLimit = 200;

// Argument i as a whole number in lo..hi, else the reason reported.
bool WholeOrReject(ExpElement* E, Vars* pool, int i, int32_t lo, int32_t hi, int32_t* out, const char* reason) {
    // EvalWholeInRange makes no report of its own, so this wrapper adds the reason. On failure
    // *out keeps its old value, as it does in the other converters that write it last.
    if (EvalWholeInRange(E, pool, i, lo, hi, out)) return true;
    return Reject(E, pool, i, reason);
}

// Argument i as an object whose kind view is not null, else the reason.
template <typename T>
bool KindOrReject(ExpElement* E, Vars* pool, int i, T* (Vars::*view)(), T** out, const char* reason) {
    Vars* object = EvalObject(E, pool, i);
    // The view is a member pointer that also fixes T. No object and an object of the wrong kind
    // both end as null and share one reason.
    T* found = object ? (object->*view)() : nullptr;
    if (!found) return Reject(E, pool, i, reason);
    *out = found;
    return true;
}

bool EntityOfKind(UEntity* entity, int kind) { return entity && entity->IsKindOf(kind); }

}  // namespace

// ---------------------------------------------------------------- reports

bool Reject(ExpElement* E, Vars* pool, int paramIndex, const char* reason) {
    // The counter silences only the message. The result is false either way, so a body still stops
    // when reports are off.
    if (!ParamCheckSilent()) ScriptError(E, pool, paramIndex, reason);
    return false;
}

bool Missing(ExpElement* E, Vars* pool, const char* what) { return Reject(E, pool, -1, what); }

// ---------------------------------------------------------------- numbers

bool TruncateWhole(float value, int32_t* out) {
    // This test has to come first: NaN compares false with both limits below, so it would pass
    // them and reach a cast with no defined result.
    if (!std::isfinite(value)) return false;
    const double t = std::trunc(static_cast<double>(value));
    // Both limits are exact in double. The float nearest 2147483647 is 2147483648, which is
    // refused here, while -2147483648 is accepted.
    if (t < -2147483648.0 || t > 2147483647.0) return false;
    *out = static_cast<int32_t>(t);
    return true;
}

bool EvalWholeInRange(ExpElement* E, Vars* pool, int i, int32_t lo, int32_t hi, int32_t* out) {
    int32_t n = 0;
    // Truncation comes before the limits, so with lo 0 the value -0.9 becomes 0 and passes, and
    // with hi 5 the value 5.9 becomes 5 and passes. The argument is evaluated exactly once.
    if (!TruncateWhole((*E)[i]->Evaluate(pool, true), &n) || n < lo || n > hi) return false;
    *out = n;
    return true;
}

int32_t EvalWhole(ExpElement* E, Vars* pool, int i, int32_t fallback) {
    int32_t n = fallback;
    // Finite values beyond the 32-bit range, such as 3e9, give the fallback too. A caller cannot
    // tell the fallback from an argument that really has that value.
    return TruncateWhole((*E)[i]->Evaluate(pool, true), &n) ? n : fallback;
}

// NaN differs from 0.0 and so counts as true, while -0.0 equals it and counts as false.
bool EvalFlag(ExpElement* E, Vars* pool, int i) { return (*E)[i]->Evaluate(pool, true) != 0.0f; }

bool EvalFiniteParam(ExpElement* E, Vars* pool, int i, float* out) {
    const float v = (*E)[i]->Evaluate(pool, true);
    if (!std::isfinite(v)) return Reject(E, pool, i, "Not a finite number");
    *out = v;
    return true;
}

// ---------------------------------------------------------------- objects

Vars* EvalObject(ExpElement* E, Vars* pool, int i) { return Vars::FromID((*E)[i]->Evaluate(pool, true)); }

// Null passes through, so callers can chain this onto a lookup that found nothing and test only
// the final result.
UEntity* GetEntity(Vars* object) { return object ? object->GetUniverseObject() : nullptr; }

bool EvalEntityParam(ExpElement* E, Vars* pool, int i, UEntity** out) {
    UEntity* entity = GetEntity(EvalObject(E, pool, i));
    if (!entity) return Reject(E, pool, i, "Not a universe object");
    *out = entity;
    return true;
}

bool EvalEntityOfKindParam(ExpElement* E, Vars* pool, int i, int kind, UEntity** out) {
    UEntity* entity = nullptr;
    // EvalEntityParam has already reported its failure. Returning directly keeps it to one report
    // for each bad argument.
    if (!EvalEntityParam(E, pool, i, &entity)) return false;
    if (!EntityOfKind(entity, kind)) return Reject(E, pool, i, "Not the expected object type");
    *out = entity;
    return true;
}

bool CurrentEntity(ExpElement* E, Vars* pool, UEntity** out) {
    // The pool itself is the object here, so no argument is evaluated and the report carries index
    // -1.
    UEntity* entity = GetEntity(pool);
    if (!entity) return Reject(E, pool, -1, "Not a universe object");
    *out = entity;
    return true;
}

bool CurrentEntityOfKind(ExpElement* E, Vars* pool, int kind, UEntity** out) {
    UEntity* entity = nullptr;
    if (!CurrentEntity(E, pool, &entity)) return false;
    if (!EntityOfKind(entity, kind)) return Reject(E, pool, -1, "Not the expected object type");
    *out = entity;
    return true;
}

bool CurrentShip(ExpElement* E, Vars* pool, TShip** out) {
    TShip* ship = pool ? pool->AsTShip() : nullptr;
    if (!ship) return Reject(E, pool, -1, "Not a ship");
    *out = ship;
    return true;
}

// ---------------------------------------------------------------- converters

bool EvalSceneObjectParam(ExpElement* E, Vars* pool, int i, bool allowNone, Vars** out) {
    Vars* object = EvalObject(E, pool, i);
    Vars* scene = object ? object->AsTacticalObject() : nullptr;
    // A live object that is not in the scene is refused even with allowNone, because only a null
    // object counts as none. In that accepted case scene is null, and this is what *out receives.
    if (scene || (allowNone && !object)) {
        *out = scene;
        return true;
    }
    return Reject(E, pool, i, "Not a scene object");
}

bool EvalDeviceParam(ExpElement* E, Vars* pool, TDevice** out) {
    return KindOrReject(E, pool, 0, &Vars::AsTDevice, out, "Not a device");
}
bool EvalWeaponParam(ExpElement* E, Vars* pool, TWeapon** out) {
    return KindOrReject(E, pool, 0, &Vars::AsTWeapon, out, "Not a weapon");
}
bool EvalShieldParam(ExpElement* E, Vars* pool, TShield** out) {
    return KindOrReject(E, pool, 0, &Vars::AsTShield, out, "Not a shield");
}
bool EvalFormationParam(ExpElement* E, Vars* pool, TFormation** out) {
    return KindOrReject(E, pool, 0, &Vars::AsTFormation, out, "Not a formation");
}
bool EvalGateParam(ExpElement* E, Vars* pool, TGate** out) {
    return KindOrReject(E, pool, 0, &Vars::AsTGate, out, "Not a gate");
}
bool EvalShipParam(ExpElement* E, Vars* pool, int i, TShip** out) {
    return KindOrReject(E, pool, i, &Vars::AsTShip, out, "Not a ship");
}

bool EvalShipTypeParam(ExpElement* E, Vars* pool, int32_t* out) {
    int32_t n = 0;
    // The order matters: the range test bounds n before it indexes ShipTypes, and Universe is
    // checked before it is used. An entry counts as defined when its ID equals its own index, so
    // entry 12 must hold ID 12.
    if (!EvalWholeInRange(E, pool, 0, 1, kShipTypeCount - 1, &n) || !Universe || Universe->ShipTypes[n].ID != n)
        return Reject(E, pool, 0, "Invalid ship type");
    *out = n;
    return true;
}

bool EvalShipClassParam(ExpElement* E, Vars* pool, int i, int32_t* out) {
    int32_t n = 0;
    // The same scheme as for ship types, with the argument index left to the caller. Without a
    // universe every class is invalid.
    if (!EvalWholeInRange(E, pool, i, 1, kShipClassCount - 1, &n) || !Universe || Universe->ShipClasses[n].ID != n)
        return Reject(E, pool, i, "Invalid ship class");
    *out = n;
    return true;
}

bool EvalRangeParam(ExpElement* E, Vars* pool, int i, int32_t* out) {
    return WholeOrReject(E, pool, i, 1, 5, out, "Invalid range");
}

bool EvalAreaIndexParam(ExpElement* E, Vars* pool, int i, int32_t* out) {
    return WholeOrReject(E, pool, i, 0, TScene::kAreas - 1, out, "Invalid area index");
}

bool EvalAreaParam(ExpElement* E, Vars* pool, int i, TArea** out) {
    // The scene is checked before the argument is evaluated, so without a battle the missing scene
    // is reported and not a bad index.
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return false;
    int32_t n = 0;
    if (!EvalAreaIndexParam(E, pool, i, &n)) return false;
    // A scene can exist while its area array is null; that is reported as if there were no battle.
    if (!scene->Areas) return Missing(E, pool, "No battle scene");
    *out = &scene->Areas[n];
    return true;
}

bool EvalRaceParam(ExpElement* E, Vars* pool, int i, int32_t* out) {
    int32_t n = 0;
    // Race 0 skips the table and is valid even without a universe. Race 3, for example, needs both
    // a universe and Races[3].Defined.
    if (!EvalWholeInRange(E, pool, i, 0, kRaceCount - 1, &n) || (n != 0 && (!Universe || !Universe->Races[n].Defined)))
        return Reject(E, pool, i, "Invalid race ID");
    *out = n;
    return true;
}

// ---------------------------------------------------------------- texts

std::string EvalText(ExpElement* E, Vars* pool, int i) { return (*E)[i]->EvalString(pool); }

// The date "%04u.%2u.%2u." as a day count; false when the text does not
// match in full or names no day of the calendar (month 0, 13, day 32 ...).
bool ParseScriptDate(const std::string& text, double* days) {
    unsigned y = 0, m = 0, d = 0;
    int used = -1;
    // The %n is not counted in the result of sscanf, so "2250.03.15" without its last point still
    // returns 3. Only used, left at -1, shows that the final point was not reached.
    if (std::sscanf(text.c_str(), "%04u.%2u.%2u.%n", &y, &m, &d, &used) != 3 || used < 0) return false;
    // These rough limits also catch signed input, since %u turns "-1" into a huge unsigned number,
    // and they keep the casts to int below in range.
    if (m < 1 || m > 12 || d < 1 || d > 31 || y > 9999) return false;
    const double t = UUniverse::DateToDays(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
    int ry = 0, rm = 0, rd = 0;
    UUniverse::DaysToDate(t, &ry, &rm, &rd);
    // The day count is turned back into a date and must give the same three numbers. This catches
    // a day 31 in a shorter month, which the rough limits let through, without a table of month
    // lengths here.
    if (ry != static_cast<int>(y) || rm != static_cast<int>(m) || rd != static_cast<int>(d)) return false;
    *days = t;
    return true;
}

std::string LiteralText(ExpElement* E, int i) {
    ExpElement* p = (*E)[i];
    return p && p->type == EXPELEMENT_STRING ? std::string(p->text) : std::string();
}

std::string WrittenName(ExpElement* E, int i) {
    ExpElement* p = (*E)[i];
    if (!p) return "";
    if (p->type == EXPELEMENT_STRING || p->type == EXPELEMENT_VARIABLE) return p->text;
    // "U:Name": the member operator over a pool letter and a name.
    constexpr int32_t kMemberOperator = 15;
    // For "U:Name" only the right side is returned, giving "Name". The right side must be a plain
    // identifier; anything else falls through to the empty name.
    if (p->type == EXPELEMENT_OPERATOR && p->op == kMemberOperator && p->R && p->R->type == EXPELEMENT_VARIABLE)
        return p->R->text;
    return "";
}

bool IsScriptFileName(const std::string& name) { return IsSafeDataName(name.c_str(), kFileNameLimit); }

bool EvalFileNameParam(ExpElement* E, Vars* pool, int i, std::string* out) {
    std::string name = EvalText(E, pool, i);
    // The name is tested in a local and moved out only when accepted, so a refused name never
    // reaches the caller's string.
    if (!IsScriptFileName(name)) return Reject(E, pool, i, "Invalid name");
    *out = std::move(name);
    return true;
}

// ---------------------------------------------------------------- preconditions

TScene* RequireBattle(ExpElement* E, Vars* pool) {
    // The result of Missing is not needed, because the null scene is itself the sign of failure.
    // Callers must test it even when reports are off.
    if (!tScene) Missing(E, pool, "No battle scene");
    return tScene;
}

UMission* RequireMission(ExpElement* E, Vars* pool) {
    if (!ActMission) Missing(E, pool, "No active mission");
    return ActMission;
}

bool RequireSystemView(ExpElement* E, Vars* pool) {
    // The world view is tested before its system is read, and the lack of either gives the same
    // report.
    if (WorldView() && WorldView()->aSystem) return true;
    return Missing(E, pool, "No system view");
}

// ---------------------------------------------------------------- host records

bool AppendHostState(const uint8_t* record, size_t size) {
    // Not hosting is an ordinary case and is not logged, so a false result alone does not mean
    // that the record was bad.
    if (!NetHostSession()) return false;
    if (size == 0 || size > 255) {
        LogPrint("host state record of %zu bytes refused (1 to 255 fit the length byte)", size);
        return false;
    }
    NetRecord(record, size);
    return true;
}

// ---------------------------------------------------------------- binding

bool BindBuiltins(const BuiltinBinding* table, size_t count) {
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        // Overloads share a name, so name and count together pick the descriptor: "dialog" with 3
        // and "dialog" with 4 are bound separately. The loop goes on after a failure, so one run
        // logs every entry that could not be bound.
        if (BindBuiltin(table[i].name, table[i].count, table[i].body)) continue;
        LogPrint("built-in %s with %d arguments: no such descriptor in the catalogue", table[i].name,
                 static_cast<int>(table[i].count));
        ok = false;
    }
    return ok;
}
