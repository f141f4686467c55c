// The ship's script properties: the named values mission and AI scripts
// read and write on a ship. Names are compared case-insensitively; names
// the ship does not know fall through to its own variables (OwnVars).
// Every value is a float; objects travel as their ids, and new vector,
// rotation, colour and string values are made for each read and left to
// the script value pool. Main thread only.

#include <algorithm>
#include <cmath>

#include "engine/shields/sshield.h"
#include "script/scriptio.h"
#include "script/values.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taiunit.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"

namespace {

// A zero from the comparison means a match whatever the case, so the table's "HP" and the setter's
// "hp" name the same property.
bool Is(const char* a, const char* b) { return ScriptStricmp(a, b) == 0; }
// Getters pass null here whenever the ship lacks the object asked for, so a script sees a missing
// object as id 0.
float Ref(Vars* o) { return Vars::IdOrZero(o); }
float Truth(bool b) { return b ? 1.0f : 0.0f; }
// Degrees in one radian (180 / pi); the heading, pitch and bank getters scale by it.
constexpr float kDegrees = 57.29577951f;

// The shot that carries a launched craft (its launch record), or null.
TShot* LaunchShot(const TShip* s) { return static_cast<TShot*>(s->LaunchRecord); }

// A launched craft's record takes a new target: the ship of that id, none
// for 0; an id of no ship leaves it as it was. A count the old target kept
// of shots aimed at it moves with the record.
void RetargetLaunch(TShot* shot, Vars* object) {
    // A null object means clear the target, while an object that is not a ship ends the call on
    // the next line with the record untouched. The two cases must stay apart, since both leave
    // target null.
    TShip* target = object ? object->AsTShip() : nullptr;
    if (object && !target) return;
    // Writing the present target again changes nothing, so the counts and TargetDev survive a
    // script that repeats its order.
    if (shot->Target == target) return;
    // Only a record already counted moves its count. With old target A at 3 and new target B at 0,
    // they end at 2 and 1. The decrement stops at zero, and clearing the target drops the flag, so
    // a later call here adds no count until something sets it again.
    if (shot->TargetInced) {
        if (shot->Target && shot->Target->TargetedCount > 0) --shot->Target->TargetedCount;
        if (target) ++target->TargetedCount;
        shot->TargetInced = target != nullptr;
    }
    shot->Target = target;
    // Dropped on each real change of target, so the record does not go on pointing at a device
    // picked under the old one.
    shot->TargetDev = nullptr;
}

// Any of the four goals of the unit AI's command: move to, keep away from,
// fire at, guard.
bool HasMotionGoal(const TShip* s) {
    // A ship without a unit AI, or whose AI has no decision maker, has no goals and reads as
    // false.
    const TAIDecMaker* d = s->AIUnit ? s->AIUnit->DecMaker : nullptr;
    if (!d) return false;
    const TAICommand& c = d->Command;
    bool away = false;
    // The slots of AwayFrom may be partly empty; one with a ship set is enough to count as a goal.
    for (const TAIAwayFrom& a : c.AwayFrom) away = away || a.Ship;
    return c.MoveTo || away || c.FireTo.Active || c.Guard.Active;
}

// The ship lies whole inside the up shield of the fortress that covers it:
// its distance from the fortress (the scene's pair table, as the cover
// test measures it) plus its own radius within the shield's radius. A
// fortress ship is wholly inside its own shield.
bool FullyUnderFort(const TShip* s) {
    // FortShip is the covering fortress, null when there is none. A fortress may be its own
    // FortShip, which is settled first by its shield state alone, with no distance measured.
    const TShip* f = s->FortShip;
    if (!f) return false;
    if (f == s) return f->ShieldIsUp();
    if (!f->Shield || !f->ShieldIsUp()) return false;
    // The far edge of the hull must not pass the shield. With distance 300, radius 50 and shield
    // radius 400, 350 fits; at distance 360 the sum of 410 does not. Touching the edge still
    // counts as inside, and the sign of the shield's radius is ignored.
    return s->FortressDistance(f) + s->Radius <= std::fabs(f->Shield->Radius);
}

// One test shared by shieldintegrity, shieldlevel and isshielded, so the three agree: a device
// that is absent, inactive or in condition 2 or higher reads as no shield and zero strength.
bool WorkingShield(const TShip* s) {
    return s->ShieldDevice && s->ShieldDevice->Condition < 2 && s->ShieldDevice->IsActive();
}

// Readable properties computed from the ship alone, in lookup order.
struct Readable {
    const char* Name;
    // A plain function pointer, which only lambdas without captures convert to, so a getter must
    // take everything it needs from the ship it is handed or from globals.
    float (*Get)(TShip* s);
};

// GetProperty scans this table from the top and stops at the first match. An entry therefore hides
// a variable of the same name in OwnVars, and a name found here counts as known even when its
// value is 0 for a missing object.
const Readable kReadable[] = {
    {"ship", [](TShip* s) { return Truth(s->AIUnit && s->Behaviour() == 0 && s->State.Condition == 0); }},
    {"wreck", [](TShip* s) { return Truth(s->Behaviour() == 2); }},
    {"asteroid", [](TShip* s) { return Truth(s->Behaviour() == 4); }},
    {"navpoint", [](TShip* s) { return Truth(s->Behaviour() == 5); }},
    {"uobject", [](TShip* s) { return Ref(s->uShip); }},
    {"name", [](TShip* s) { return Ref(new VString(s->GetName())); }},
    {"color",
     [](TShip* s) {
         // A ship without a universe record reads as opaque white rather than as id 0, so scripts
         // get a colour value either way.
         const float* c = s->uShip ? s->uShip->Color : nullptr;
         return Ref(c ? new VColor(c[0], c[1], c[2], c[3]) : new VColor(1, 1, 1, 1));
     }},
    {"station",
     [](TShip* s) { return Ref(s->uShip && s->uShip->StationBlock ? (Vars*)s->uShip->Station : nullptr); }},
    {"ownerstation", [](TShip* s) { return Ref(s->OwnerStation); }},
    {"fleet", [](TShip* s) { return Ref((Vars*)s->Fleet); }},
    {"captain", [](TShip* s) { return Ref(s->uShip ? (Vars*)s->uShip->Captain : nullptr); }},
    {"class", [](TShip* s) { return s->uShip && s->uShip->Class ? float(s->uShip->Class->ID) : 0.0f; }},
    {"shiptype", [](TShip* s) { return s->uShip && s->uShip->ShipType ? float(s->uShip->ShipType->ID) : 0.0f; }},
    {"behaviour", [](TShip* s) { return float(s->Behaviour()); }},
    {"race", [](TShip* s) { return float(s->GetRaceIndex()); }},
    {"civilization",
     [](TShip* s) {
         const URace* r = s->uShip ? s->uShip->race : nullptr;
         // No civilization reads as -1, unlike class and shiptype, which use 0 for none.
         return r && r->Civilization ? float(r->Civilization->ID) : -1.0f;
     }},
    {"security", [](TShip* s) { return s->Security; }},
    {"position", [](TShip* s) { return Ref(new VVector(s->WorldPos.x, s->WorldPos.y, s->WorldPos.z)); }},
    {"positionx", [](TShip* s) { return s->WorldPos.x; }},
    {"positiony", [](TShip* s) { return s->WorldPos.y; }},
    {"positionz", [](TShip* s) { return s->WorldPos.z; }},
    {"orientation",
     [](TShip* s) {
         // The raw angles in radians go into the rotation value unchanged. The separate heading
         // and bank properties flip the sign and use degrees: an Orientation.x of 0.5 reads as a
         // heading of about -28.65.
         const Vector3 o = s->uShip ? s->uShip->Orientation : Vector3{};
         return Ref(new VRotation(o.x, o.y, o.z));
     }},
    {"heading", [](TShip* s) { return s->uShip ? -s->uShip->Orientation.x * kDegrees : 0.0f; }},
    {"pitch", [](TShip* s) { return s->uShip ? s->uShip->Orientation.y * kDegrees : 0.0f; }},
    {"bank", [](TShip* s) { return s->uShip ? -s->uShip->Orientation.z * kDegrees : 0.0f; }},
    {"velocity", [](TShip* s) { return Ref(new VVector(s->Velocity.x, s->Velocity.y, s->Velocity.z)); }},
    {"boxmin", [](TShip* s) { return Ref(new VVector(s->BoxMin.x, s->BoxMin.y, s->BoxMin.z)); }},
    {"boxmax", [](TShip* s) { return Ref(new VVector(s->BoxMax.x, s->BoxMax.y, s->BoxMax.z)); }},
    {"radius", [](TShip* s) { return s->Radius; }},
    {"energylevel", [](TShip* s) { return s->FullCap * 100; }},
    {"availsuppfordevices", [](TShip* s) { return s->AvailSuppForDevices; }},
    {"shieldintegrity", [](TShip* s) { return WorkingShield(s) ? s->ShieldDevice->Integrity : 0.0f; }},
    {"shieldlevel",
     [](TShip* s) {
         if (!WorkingShield(s)) return 0.0f;
         const UDeviceType* t = s->ShieldDevice->DevType();
         const float max = t ? t->v.shield.MaxIntegrity : 0.0f;
         // Percent of the device type's maximum: 150 of 600 gives 25. A missing type leaves max at
         // 0, which returns 0 instead of dividing by it.
         return max > 0 ? s->ShieldDevice->Integrity * 100 / max : 0.0f;
     }},
    {"reserve", [](TShip* s) { return s->TotalReserve; }},
    {"reservelevel",
     [](TShip* s) { return s->TotalReserveCap > 0 ? s->TotalReserve * 100 / s->TotalReserveCap : 0.0f; }},
    {"mobile", [](TShip* s) { return Truth(s->IsMobile()); }},
    {"disabled", [](TShip* s) { return Truth(s->IsDisabled(false)); }},
    {"disablednosquads", [](TShip* s) { return Truth(s->IsDisabled(true)); }},
    {"damage", [](TShip* s) { return s->State.Damage * 100; }},
    {"HP", [](TShip* s) { return s->HPmax() - s->HullPoints(); }},
    {"HPmax", [](TShip* s) { return s->HPmax(); }},
    {"crewlevel", [](TShip* s) { return float(s->CrewLevel); }},
    {"boat", [](TShip* s) { return Truth(s->LaunchRecord != nullptr); }},
    {"missile", [](TShip* s) { return Truth(s->CraftKind == 3); }},
    {"bomber", [](TShip* s) { return Truth(s->CraftKind == 5); }},
    {"commando", [](TShip* s) { return Truth(s->CraftKind == 4 || s->CraftKind == 8); }},
    {"probe", [](TShip* s) { return Truth(s->CraftKind == 11); }},
    {"transport", [](TShip* s) { return Truth(s->CraftKind == 6); }},
    {"docking", [](TShip* s) { return float(s->State.Docking); }},
    {"docktarget", [](TShip* s) { return Ref(s->State.DockTarget); }},
    {"dockpoint", [](TShip* s) { return s->State.DockTarget ? float(s->State.DockGuide + 1) : 0.0f; }},
    {"launcher", [](TShip* s) { return Ref(LaunchShot(s) ? LaunchShot(s)->Ship.Get() : nullptr); }},
    {"launcherweapon", [](TShip* s) { return Ref(LaunchShot(s) ? LaunchShot(s)->Weapon : nullptr); }},
    {"target", [](TShip* s) { return Ref(LaunchShot(s) ? LaunchShot(s)->Target.Get() : nullptr); }},
    {"targettype", [](TShip* s) { return s->uShip && s->uShip->Class ? float(s->uShip->Class->TargetType) : 0.0f; }},
    {"transportrace", [](TShip* s) { return float(s->TransportRace); }},
    {"closing",
     [](TShip* s) {
         // Only the first closing order is looked at: mode 2 reads as 1, mode 5 as 2. Other modes
         // read as 0, just like having no order; hasmotion tells those apart.
         if (s->NumClosing <= 0) return 0.0f;
         return s->Closing[0].Mode == 2 ? 1.0f : s->Closing[0].Mode == 5 ? 2.0f : 0.0f;
     }},
    {"closedship",
     [](TShip* s) { return s->NumClosing > 0 && s->Closing[0].Mode == 2 ? Ref(s->Closing[0].Ship) : 0.0f; }},
    {"closedrange",
     [](TShip* s) { return s->NumClosing > 0 && s->Closing[0].Mode == 2 ? float(s->Closing[0].Range) : 0.0f; }},
    {"maneuver", [](TShip* s) { return float(s->CurrentManeuver); }},
    {"groupleader", [](TShip* s) { return Ref(s->PlayerCommandGroup ? s->PlayerCommandGroup->Leader : nullptr); }},
    {"isgroupleader",
     [](TShip* s) { return Truth(s->PlayerCommandGroup && s->PlayerCommandGroup->Leader == s); }},
    {"formleader",
     [](TShip* s) {
         const TAIDecMaker* d = s->AIUnit ? s->AIUnit->DecMaker : nullptr;
         if (!d) return 0.0f;
         // A leader answers with itself; other ships go through their leader's AI unit, and a ship
         // with no leader unit gives 0.
         if (d->Formation.IsLeader) return Ref(s);
         const TAIUnit* leader = d->Formation.LeaderUnit;
         return Ref(leader ? leader->Ship : nullptr);
     }},
    {"isformleader",
     [](TShip* s) { return Truth(s->AIUnit && s->AIUnit->DecMaker && s->AIUnit->DecMaker->Formation.IsLeader); }},
    {"formedinto", [](TShip* s) { return Ref(FormationOf(dynamic_cast<TScene*>(s->Battle), s)); }},
    {"isshielded", [](TShip* s) { return Truth(WorkingShield(s)); }},
    {"fort", [](TShip* s) { return Ref(s->FortShip); }},
    {"fullyunderfort", [](TShip* s) { return Truth(FullyUnderFort(s)); }},
    {"hascommand", [](TShip* s) { return Truth(s->PlayerCommand != nullptr); }},
    {"hasdirection", [](TShip* s) { return Truth(HasMotionGoal(s)); }},
    {"hasmotion", [](TShip* s) { return Truth(s->NumClosing > 0); }},
    {"hasfire",
     [](TShip* s) {
         // The walk ends at the first category 1 device that has a target.
         for (TDevice* d = s->FirstDevice(); d; d = d->Next)
             if (d->Category == 1 && d->Target) return 1.0f;
         return 0.0f;
     }},
    {"selected",
     [](TShip* s) {
         // Selection has two meanings: a flag on each ship of the player's race, but for other
         // ships being the battle's single TargetShip. The setter keeps the same split.
         if (s->IsPlayerRaceShip()) return Truth(s->Selected);
         return Truth(s->Battle && s->Battle->TargetShip == s);
     }},
    {"commandbehaviour", [](TShip* s) { return float(s->PlayerCommandBehaviour); }},
    {"longrange", [](TShip* s) { return Ref(s->LongRangeDrive); }},
    {"longrangedir", [](TShip* s) { return Ref(new VVector(s->LongRangeDir.x, s->LongRangeDir.y, s->LongRangeDir.z)); }},
    {"theory",
     [](TShip* s) {
         const TechCatRecord* t = s->uShip ? s->uShip->techCategory : nullptr;
         return t && t->Theory ? float(t->Theory->ID) : 0.0f;
     }},
    {"availtheorypoints",
     [](TShip* s) { return s->uShip ? float(s->GetAvailTheoryPoints() - s->uShip->techPointsScanned) : 0.0f; }},
    {"secret", [](TShip* s) { return s->uShip && s->uShip->secret ? float(s->uShip->secret->ID) : 0.0f; }},
    {"missingsecretpoints",
     [](TShip* s) {
         const UTheory* t = s->uShip ? s->uShip->secret : nullptr;
         return t ? float(t->Point - t->ScannedPoints) : 0.0f;
     }},
};

// Names whose values come from the multiplayer game's player records: the
// id of the ship's player and its team (0 for none, and outside a session).
float OwnerValue(const TShip* s, bool team) {
    const TNetLink* link = GetTNetLink();
    // A negative PlayerIndex marks a ship with no player, and must be ruled out before the index
    // is used as a slot.
    if (!link || !NetInSession() || s->PlayerIndex < 0) return 0;
    return team ? float(link->PlayerTeamOfSlot(s->PlayerIndex)) : float(link->PlayerIdOfSlot(s->PlayerIndex));
}

}  // namespace

// Looks in the table first, then at the session names, then in the ship's own variables. With a
// null name, or an unknown name on a ship that has no OwnVars, it returns false and leaves value
// untouched.
bool TShip::GetProperty(const char* name, float& value) {
    if (!name) return false;
    for (const Readable& r : kReadable)
        if (Is(name, r.Name)) {
            value = r.Get(this);
            return true;
        }
    if (Is(name, "team") || Is(name, "player")) {
        value = OwnerValue(this, Is(name, "team"));
        return true;
    }
    return OwnVars && OwnVars->GetVar(name, value);
}

// The first matching branch takes the write even if it then rejects the value, so a bad value for
// a known name never ends up as an own variable. Whole-number properties drop the fraction through
// int().
void TShip::SetProperty(const char* name, float value) {
    if (!name) return;
    if (Is(name, "name")) {
        // The value must be the id of a string value; with anything else the ship keeps its name.
        if (VObject* v = Vars::AsValueOfKind(Vars::FromID(value), kVString))
            SetName(static_cast<VString*>(v)->Text().c_str());
    } else if (Is(name, "behaviour")) {
        SetBehaviour(int(value));
    } else if (Is(name, "color")) {
        if (VObject* v = Vars::AsValueOfKind(Vars::FromID(value), kVColor); v && uShip) {
            const VColor* c = static_cast<VColor*>(v);
            // The components are copied into the universe ship, so the colour holds after the
            // script's value is gone.
            uShip->HasColor = true;
            uShip->Color[0] = c->r;
            uShip->Color[1] = c->g;
            uShip->Color[2] = c->b;
            uShip->Color[3] = c->a;
        }
    } else if (Is(name, "player")) {
        // Only the host gives ships to players; an id no player has is
        // ignored.
        const TNetLink* link = GetTNetLink();
        // Off the host, without a link, or for a value below 1, the slot stays -1 and the ship
        // keeps its player.
        const int slot = NetHostSession() && link && value >= 1 && value <= 4294967295.0f
                             ? link->PlayerSlotOfId(static_cast<uint32_t>(value))
                             : -1;
        if (slot >= 0) SetPlayer(slot);
    } else if (Is(name, "race")) {
        SetRace(int(value));
    } else if (Is(name, "transportrace")) {
        // Out of range values are pulled to the nearest end: 70.9 becomes 64 and -3 becomes 0.
        TransportRace = std::clamp(int(value), 0, 64);
    } else if (Is(name, "security")) {
        Security = value;
    } else if (Is(name, "energylevel")) {
        // Scripts use percent and the ship a fraction, so 75 is passed on as 0.75.
        SetFullCap(value / 100);
    } else if (Is(name, "shieldintegrity")) {
        SetShieldIntegrity(value);
    } else if (Is(name, "reserve")) {
        SetTotalReserve(value);
    } else if (Is(name, "reservelevel")) {
        // Percent of the ship's total capacity: 50 with a capacity of 800 asks for a reserve of
        // 400.
        SetTotalReserve(value / 100 * TotalReserveCap);
    } else if (Is(name, "hp")) {
        // HullPoints counts damage taken, not strength left, so the value is turned round: hp 700
        // with HPmax 1000 sets 300 damage.
        SetHullDamage(HPmax() - value);
    } else if (Is(name, "damage")) {
        // Percent of HPmax: 25 with HPmax 400 sets 100 damage. This must come before the decal
        // update, which reads HullPoints back.
        SetHullDamage(value / 100 * HPmax());
        // A full ship's hull decals show the new damage at once (a launched
        // craft has none of its own).
        if (!LaunchRecord && HPmax() > 0) SetDamageLevel(HullPoints() / HPmax());
    } else if (Is(name, "target")) {
        // On a ship that was not launched the write is simply dropped.
        if (TShot* shot = LaunchShot(this)) RetargetLaunch(shot, Vars::FromID(value));
    } else if (Is(name, "selected")) {
        if (IsPlayerRaceShip()) {
            // BehaviourFlags[1] permits selecting ships of the player's race; BehaviourFlags[2]
            // permits targeting the others.
            if (BehaviourFlags[1]) SetSelected(value != 0);
        } else if (BehaviourFlags[2] && Battle) {
            if (value != 0)
                Battle->TargetShip = this;
            else if (Battle->TargetShip == this)
                Battle->TargetShip = nullptr;
        }
    } else if (Is(name, "commandbehaviour")) {
        SetCommandBehaviour(int(value), false);
    } else {
        // The variable tree is made on the first write that needs it, which is why GetProperty
        // must allow for a null one.
        if (!OwnVars) OwnVars = new VarTree();
        OwnVars->SetVar(name, value);
    }
}
