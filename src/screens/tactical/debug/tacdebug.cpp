/*
 * Builds the text pages that show what the tactical AI and a ship's own state hold for one unit.
 * FindDebugSubject turns a ship into its race and unit, DrawDebugPage picks a page by number, and
 * the page records coloured text runs in a DebugPen instead of drawing on the screen.
 * ShowDebugPage then replays the recorded runs on the overlay, while Lines gives the same runs as
 * plain strings. Pages call Head first: it rejects a missing unit and leaves the pen on the title
 * row, from which they work out their own rows.
 */
#include "screens/tactical/debug/tacdebug.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "basic/core/error.h"
#include "game/neighbours.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "gui/text/dscreen.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/craft/tcraft.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

// ---- the pen ----

void DebugPen::Print(const std::string& text) {
    // The pen position is stored but not advanced, because the width of the text is not known
    // here. A second Print without a move therefore keeps the start position of the first and is
    // marked as following it; the replay has to join the two.
    texts_.push_back({x_, y_, follows_, size_, colour_, text});
    follows_ = true;
}

// Formats into a fixed buffer, so text beyond 511 characters is cut; vsnprintf still ends it with
// a null.
void DebugPen::Printf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Print(buffer);
}

// Gives one string per positioned run, with y before x: a title at (210, 300) in size 18 begins
// "300 210 18 ". Following runs are joined to that string with just their colour in braces, so a
// change of size inside a line does not appear.
std::vector<std::string> DebugPen::Lines() const {
    std::vector<std::string> lines;
    for (const DebugText& t : texts_) {
        char head[96];
        std::snprintf(head, sizeof head, "%.0f %.0f %.0f %.2f,%.2f,%.2f|", double(t.y), double(t.x), double(t.size),
                      double(t.colour.r), double(t.colour.g), double(t.colour.b));
        // A following run needs a line to join. If it is the very first run, it gets a full head
        // of its own, as back() on an empty vector is undefined.
        if (t.follows && !lines.empty()) {
            std::snprintf(head, sizeof head, "{%.2f,%.2f,%.2f}", double(t.colour.r), double(t.colour.g),
                          double(t.colour.b));
            lines.back() += head + t.text;
        } else {
            lines.push_back(head + t.text);
        }
    }
    return lines;
}

namespace {

using namespace debugcol;

// Every table of the AI is kept per second already, so the per-step values
// of the pages divide by one step of one second.
constexpr float kStepLength = 1.0f;

// GetName is not callable on a const ship, hence the cast. A null ship gives an empty name, so
// pages can pass optional ships straight in.
const char* ShipName(const TShip* ship) { return ship ? const_cast<TShip*>(ship)->GetName() : ""; }

const char* TypeDisplayName(const UDeviceType* t) {
    if (!t) return "";
    return t->DisplayName.empty() ? t->Name.c_str() : t->DisplayName.c_str();
}

// The weapon class of a weapon type: the kind of its end effect.
int WeaponClass(const UDeviceType* t) { return t && t->Category == 1 ? t->v.weapon.End[0].effect : 0; }

// Bands run from 1 to 5. Anything else, or no loaded Universe, gives an empty string rather than
// an index outside the table.
const char* BandName(int band) {
    if (!Universe || band < 1 || band > 5) return "";
    return Universe->RangeBands[band].text;
}

// The common head: pen reset, title at (210, y) in size 18; false when
// the unit is missing or (needsDecMaker) has no decision maker. Otherwise
// " - " and the ship's name follow and the pen goes to size 14.
bool Head(DebugPen& pen, const char* title, const TAIUnit* unit, bool needsDecMaker, float y = 300) {
    pen.At(210, y);
    pen.Colour(Title);
    pen.Size(18);
    pen.Print(title);
    // The title is already recorded at this point, so a page that stops here still shows which
    // page it is. Print does not change the pen's y, so after a successful Head callers can read
    // the title's height from pen.Y().
    if (!unit || (needsDecMaker && !unit->DecMaker)) return false;
    pen.Print(" - ");
    pen.Print(ShipName(unit->Ship));
    pen.Size(14);
    return true;
}

// The unit columns: every unit index 1..29 the race has a unit for and the
// page's unit marks as a target.
std::vector<int> UnitColumns(const TAIRace* race, const TAIUnit* unit) {
    // A null race gives no columns. That is what lets ColumnHeads and the column loops of the
    // pages use race->Unit(i) without checking race or the unit again.
    std::vector<int> out;
    for (int i = 1; i < kAIUnits; ++i)
        if (race && race->Unit(i) && unit->Opponent[i]) out.push_back(i);
    return out;
}

// The start at 400 and the step of 130 are repeated in the cell loops of both pages that use these
// heads; change them together or the cells drift away from their names.
void ColumnHeads(DebugPen& pen, const TAIRace* race, const std::vector<int>& columns, float y) {
    float x = 400;
    for (int i : columns) {
        pen.At(x, y);
        pen.Colour(Label);
        pen.Print(ShipName(race->Unit(i)->Ship));
        x += 130;
    }
}

// The weapon rows of the unit's tables whose type has the weapon class.
template <typename F>
void ForWeaponRows(const TAIUnit* unit, int weaponClass, F f) {
    // Empty slots are skipped but w stays the slot number, not a row count, because callers use it
    // to index the unit's other per-weapon tables.
    for (int w = 0; w < unit->WeaponCount && w < kAIMaxWeapons; ++w) {
        const TWeapon* weapon = unit->Weapons[w];
        const TDevice* d = weapon;
        if (d && WeaponClass(d->DevType()) == weaponClass) f(w, d);
    }
}

}  // namespace

// ---- pages ----

void DrawWeaponDamagesPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit, int band) {
    std::string title = std::string("WeaponDamages - ") + BandName(band);
    if (!Head(pen, title.c_str(), unit, false)) return;
    // With the title at 300 the heads go to 320, and since each row adds 16 before drawing, the
    // first weapon is at 336.
    const float y0 = pen.Y();
    const std::vector<int> columns = UnitColumns(race, unit);
    ColumnHeads(pen, race, columns, y0 + 20);
    float y = y0 + 20;
    ForWeaponRows(unit, 1, [&](int w, const TDevice* d) {
        y += 16;
        pen.At(210, y);
        pen.Colour(Label);
        pen.Print(TypeDisplayName(d->DevType()));
        float x = 400;
        for (int i : columns) {
            pen.At(x, y);
            pen.Colour(Value);
            // Usability belongs to the weapon and band, not to the target, so an unusable weapon
            // shows dashes in each column. The dashes fill 14 characters, as three %4.0f values
            // with their blanks do.
            if (unit->Usable[w][band]) {
                const float* g = unit->Gain[w][i][band];
                pen.Printf("%4.0f %4.0f %4.0f", double(g[0] / kStepLength), double(g[1] / kStepLength),
                           double(g[2] / kStepLength));
            } else {
                pen.Print("   -    -    -");
            }
            x += 130;
        }
    });
}

void DrawSpecialWeaponGainsPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit) {
    if (!Head(pen, "Special Weapon Gains", unit, true)) return;
    const float head = pen.Y() + 20;
    const std::vector<int> columns = UnitColumns(race, unit);
    ColumnHeads(pen, race, columns, head);
    // A block per missile launcher (weapon class 3) and per bomber launcher
    // (class 5): what a launch at each column's unit would bring. A cell
    // is lit for the launcher's own target, green where the launch is
    // worth it; a launch the race did not weigh shows "-".
    float y = head + 16;
    // The same w indexes Weapons, Launchers and LaunchTargets, so slots of other classes are
    // passed over without renumbering.
    for (int w = 0; w < unit->WeaponCount && w < kAIMaxWeapons; ++w) {
        const TDevice* d = unit->Weapons[w];
        const int weaponClass = d ? WeaponClass(d->DevType()) : 0;
        if (weaponClass != 3 && weaponClass != 5) continue;
        pen.At(210, y);
        pen.Colour(Label);
        // DevType() cannot be null here: WeaponClass gives 0 for a missing type, and such a slot
        // was skipped above.
        pen.Print(d->DevType()->Name);
        if (weaponClass == 5) {
            // The launcher: free for a new target, its crafts' hull left of
            // a full load, their ammunition and how long they can stay.
            const AILauncher& l = unit->Launchers[w];
            pen.At(210, y + 16);
            pen.Colour(Value);
            pen.Printf("%c %2.0f/%2.0f %4u %3.0f", l.FreeUnit ? '*' : ' ', double(l.HullLeft), double(l.FullHull),
                       unsigned(l.Ammo), double(l.EffectiveStay));
        }
        float x = 400;
        for (int i : columns) {
            const AILaunchTarget& t = unit->LaunchTargets[w][i];
            pen.At(x, y);
            // The launcher's current target wins over the allowed mark, so a cell that is both is
            // drawn in OwnTarget. Testing d->Target first keeps an idle launcher from matching a
            // unit whose ship is null.
            pen.Colour(d->Target && d->Target == race->Unit(i)->Ship ? OwnTarget : t.Allowed ? Marked : Value);
            if (!t.Computed) {
                pen.Print("-");
            } else if (weaponClass == 3) {
                // Splash on the enemy, on own and allied ships, a hit
                // alone; the flight time and the share flak takes.
                for (const float* v : {t.Gain, t.Loss, t.HitDamage}) {
                    pen.Printf("%4.0f %4.0f %4.0f", double(v[0]), double(v[1]), double(v[2]));
                    // Moves down from the pen's own y, which Print leaves alone. The three rows
                    // land at y, y + 16 and y + 32, and the flight time line below at y + 48.
                    pen.At(x, pen.Y() + 16);
                }
                pen.Printf("%3.0f: %2.0f", double(t.TravelTime), double(t.TravelLoss * 100));
            } else {
                // The stay at the target with the hull and device damage
                // it brings; the flight time and the shares flak takes on
                // the way, back and per second there.
                pen.Printf("%3.0f: %4.0f %4.0f", double(t.MaxStay), double(t.Gain[1]), double(t.Gain[2]));
                pen.At(x, y + 16);
                pen.Printf("%3.0f: %2.0f %2.0f %2.0f", double(t.TravelTime), double(t.TravelLoss * 100),
                           double(t.ReturnLoss * 100), double(t.StayLoss * 100));
            }
            x += 130;
        }
        // A missile block has four lines, the last at y + 48, and a bomber block two, the last at
        // y + 16. The steps of 70 and 38 leave 22 pixels between blocks in both cases.
        y += weaponClass == 3 ? 70 : 38;
    }
}

void DrawMotionsFiresPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "Motions and Fires", unit, true)) return;
    const TAIDecMaker* dm = unit->DecMaker;
    float y = pen.Y() + 40;
    pen.At(210, y);
    pen.Size(16);
    pen.Colour(SubHead);
    pen.Print("Motions");
    pen.Size(14);
    y += 20;
    for (int m = 0; m < dm->MotionCount && m < kAIMaxMotions; ++m) {
        const AIMotion& mo = dm->Motions[m];
        // Motions without a target ship are left out and take no row, so the list has no gaps.
        if (!mo.Target) continue;
        pen.At(210, y);
        pen.Colour(Label);
        pen.Print(ShipName(mo.Target));
        // A motion to a point has no band to show, so its kind column stays empty and just the
        // name and weight are drawn.
        if (mo.Type != kMotionPoint) {
            pen.At(310, y);
            pen.Colour(Value);
            const char* kind = mo.Type == kMotionToShip ? "closeto  " : mo.Type == 4 ? "awayfrom " : "outaway  ";
            pen.Print(std::string(kind) + BandName(mo.Band));
        }
        pen.At(450, y);
        pen.Colour(Value);
        // Weights are fractions shown as percentages: 0.25 prints as 25.
        pen.Printf("%4.0f", double(mo.Weight * 100));
        y += 16;
    }
    // The ship's motion list, as the last steering wrote it.
    pen.At(510, 340);
    pen.Size(16);
    pen.Colour(SubHead);
    pen.Print("Processed");
    pen.Size(14);
    // This column uses fixed heights. Its heading at 340 lines up with "Motions" because that is
    // the default title height of 300 plus 40; a different title height would need these numbers
    // changed too.
    y = 358;
    int processed = 0;
    const TShip* ship = unit->Ship;
    for (int m = 0; ship && m < ship->NumClosing && m < kMaxClosing; ++m) {
        const ClosingOrder& c = ship->Closing[m];
        // Unused slots and avoidance orders are skipped before the count at the end of the loop,
        // so they neither leave a gap here nor push "Fires" down.
        if (c.Mode == 0 || c.Mode == kMotionAvoid) continue;
        pen.At(510, y);
        pen.Colour(Processed);
        if (c.Mode == kMotionShell) {
            pen.Print(c.TerrCenter ? c.TerrCenter->GetName() : "");
        } else if (c.Mode == kMotionPoint) {
            // Coordinates are shown in thousands, cut towards zero: 1500 prints as 1 and -1500 as
            // -1.
            pen.Printf("%d,%d,%d", int(c.AbsPos.x / 1000), int(c.AbsPos.y / 1000), int(c.AbsPos.z / 1000));
        } else {
            pen.Print(ShipName(c.Ship));
        }
        pen.At(610, y);
        pen.Colour(ProcessedKind);
        // Indexed by the order's Mode, so the texts must stay in the order of the mode values.
        // Modes from 6 up have no text and leave the kind empty.
        static const char* const kKinds[] = {"", "territory", "closeto  ", "outaway  ", "awayfrom ", "position"};
        std::string kind = c.Mode < 6 ? kKinds[c.Mode] : "";
        // For modes 2 to 4 Range holds a band number, which BandName turns into text; for the
        // others it is not read.
        if (c.Mode >= 2 && c.Mode <= 4) kind += BandName(int(c.Range));
        pen.Print(kind);
        static const char* const kSources[] = {"motivation", "territory", "command", "formation"};
        pen.At(750, y);
        // Tag names where the order came from. Values outside the four known sources are shown as
        // "others" instead of indexing past the table.
        pen.Printf("%4.0f  %s", double(c.Strength * 100), c.Tag >= 0 && c.Tag < 4 ? kSources[c.Tag] : "others");
        y += 16;
        // Counts rows drawn, not slots read. Three rows end at 390 and put the "Fires" heading at
        // 380 + 3 * 16 = 428.
        ++processed;
    }
    // "Fires" starts below the processed motions shown.
    y = 380 + 16.0f * float(processed);
    pen.At(510, y);
    pen.Size(16);
    pen.Colour(SubHead);
    pen.Print("Fires");
    pen.Size(14);
    y += 18;
    for (int f = 0; f < dm->FireCount && f < kAIMaxFireOrders; ++f) {
        const AIFireOrder& fo = dm->FireList[f];
        // The colour carries two facts: commanded fire uses Title or Dim and free fire Green or
        // DarkGreen, with the first of each pair for an order that was fired.
        const Colour c = fo.IsFireTo ? (fo.Fired ? Title : Dim) : (fo.Fired ? Green : DarkGreen);
        // An order may hold an index outside the unit's weapons. It then counts as no weapon and
        // its row keeps an empty name.
        const TWeapon* weapon =
            fo.Weapon >= 0 && fo.Weapon < unit->WeaponCount ? unit->Weapons[fo.Weapon] : nullptr;
        const TDevice* d = weapon;
        pen.Colour(c);
        pen.At(510, y);
        pen.Print(TypeDisplayName(d ? d->DevType() : nullptr));
        pen.At(660, y);
        pen.Print(fo.Target ? ShipName(fo.Target) : "-------");
        pen.At(760, y);
        pen.Printf("%5.0f", double(fo.Score / kStepLength));
        pen.At(820, y);
        pen.Print(fo.IsFireTo ? "cmnd" : "free");
        pen.At(870, y);
        pen.Print(fo.Fired ? "used" : "");
        y += 16;
    }
}

void DrawEnergyPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "Energy", unit, true)) return;
    const TShip* ship = unit->Ship;
    float y = pen.Y() + 30;
    pen.At(260, y);
    pen.Colour(Label);
    pen.Print("Reserve");
    pen.At(340, y);
    pen.Colour(Value);
    pen.Printf("%4.0f / %4.0f", double(ship->TotalReserve), double(ship->TotalReserveCap));
    y += 20;
    pen.At(260, y);
    pen.Colour(Label);
    pen.Print("           Available     Consumed     HullReq  RadiatReq  RadiatRem");
    for (int c = 1; c <= 4; ++c) {
        y += 20;
        pen.At(260, y);
        pen.Colour(Label);
        pen.Print(Universe ? Universe->DeviceCategories[c].text : "");
        const int state = ship->ConsumptionType[c];
        const float available = ship->CategoryOutput[c];
        // The extra energy a category may draw from the reserve: half its output in state 1, all
        // of it in state 2, otherwise none, capped by what the reserve holds. With output 40 and
        // 15 in reserve, state 1 asks for 20 and shows 15. The reserve is not reduced between
        // categories, so each share is worked out on its own.
        float share = state == 1 ? available / 2 : state == 2 ? available : 0;
        share = std::min(share, ship->TotalReserve);
        pen.At(340, y);
        pen.Colour(state == 0 ? Green : state == 1 ? Title : state == 2 ? Red : Label);
        pen.Printf("%3.0f + %3.0f       ", double(available), double(share));
        const float consumed = ship->Consumption[c];
        Colour used = Green;
        // Without output the colour stays green and the division is avoided. The small margins
        // absorb rounding: 60 used of 40 is 1.5 and still Title, while 61 of 40 is 1.525 and Red.
        if (available > 0) {
            if (consumed / available > 1.5001f)
                used = Red;
            else if (consumed / available > 1.0001f)
                used = Title;
        }
        pen.Colour(used);
        pen.Printf("%3.0f", double(consumed));
    }
    // The support the radiators still give: what the supply did not fall
    // short of.
    const float remaining = std::clamp(1.0f - ship->SupportShortfall, 0.0f, 1.0f);
    // There is no move before this print, so the three support figures continue the row of the
    // last category, under the right-hand headings. A shortfall of 0.3 shows as 70 remaining.
    pen.Colour(Value);
    pen.Printf("         %3.0f        %3.0f        %3.0f", double(ship->HullSupportDemand),
               double(ship->RadiationSupportDemand), double(remaining * 100));
}

void DrawItsMePage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit) {
    // Starts at 240 instead of the usual 300 because this page has many more rows.
    if (!Head(pen, "It's me", unit, true, 240)) return;
    const TShip* ship = unit->Ship;
    const UNPC* captain = ship->uShip ? ship->uShip->Captain : nullptr;
    float y = pen.Y() + 40;
    // Captures y by reference, so the caller moves to the next row by changing y before the call.
    // It leaves the pen in the value colour, ready for the value to follow the label.
    auto row = [&](const char* label) {
        pen.At(310, y);
        pen.Colour(Label);
        pen.Print(label);
        pen.Colour(Value);
    };
    row("Captain     ");
    if (captain) {
        // An out-of-range rank is shown as the nearest valid one. The upper limit is kRankCount
        // itself, so the name table must have an entry at that index.
        const int rank = std::clamp(captain->Rank, 0, kRankCount);
        pen.Print(RankShortNames[rank] + " " + captain->Name);
    } else {
        pen.Print("-----");
    }
    y += 20;
    row("Crew Level  ");
    pen.Print(CrewLevelNames[std::clamp(ship->CrewLevel, 0, kCrewLevelCount)]);
    y += 20;
    row("Crew Skills ");
    if (captain)
        pen.Printf("mil:%u eng:%u sci:%u", unsigned(captain->Skill[0]), unsigned(captain->Skill[1]),
                   unsigned(captain->Skill[2]));
    else
        pen.Print("-----");
    y += 20;
    row("Crew XP     ");
    if (captain)
        pen.Printf("%u + %u", unsigned(captain->XP), unsigned(std::max(0, ship->ComputeExperience())));
    else
        pen.Print("-----");
    y += 20;
    row("Crew Points ");
    pen.Printf("mil:%.0f eng:%.0f sci:%.0f", double(ship->CrewPoints.Tally[0]), double(ship->CrewPoints.Tally[1]),
               double(ship->CrewPoints.Tally[2]));
    y += 20;
    // What the race's enemies still have to lose.
    float hull = 0, shield = 0, device = 0, destroy = 0, boats = 0;
    for (int i = 1; i < kAIUnits; ++i) {
        const TAIUnit* u = race ? race->Unit(i) : nullptr;
        if (!u || u->Stance != TAIRace::kHostile || !u->Ship) continue;
        const TShip* e = u->Ship;
        const float max = e->HPmax();
        // HullPoints is subtracted from the maximum, so it acts as damage taken. A ship with a
        // maximum of 3000 and HullPoints of 500 adds 25 to hull and 3 to destroy.
        hull += (max - e->HullPoints()) / 100;
        shield += e->ShieldPointsRemain / 300;
        device += e->DevPointsRemain / 100;
        destroy += max / 1000;
        // Its squadron launchers' worth, and the boats it would launch
        // when evacuated.
        for (const TDevice* d = e->FirstDevice(); d; d = d->Next)
            if (d->IsCraftLauncher()) boats += float(d->DevType()->MPValue);
        boats += float(EvacuationBoatCount(e->Radius));
    }
    // Destroying boats weighs five per unit counted above, launcher worth and evacuation boats
    // alike, and enters the total as its own item.
    const float boatDestroy = 5 * boats;
    row("Remain Mil  ");
    pen.Printf("total:%.0f  hull:%.0f shield:%.0f device:%.0f destroy:%.0f boatdestr:%.0f",
               double(hull + shield + device + destroy + boatDestroy), double(hull), double(shield), double(device),
               double(destroy), double(boatDestroy));
    y += 20;
    row("Npc Bonuses ");
    // The factors are multipliers around 1, shown as the change they make: 1.15 prints as 15%, 0.9
    // as -10%.
    pen.Printf("mil:%.0f%% eng:%.0f%% sci:%.0f%%", double((ship->CrewWeaponFactor - 1) * 100),
               double((ship->CrewRepairFactor - 1) * 100), double((ship->CrewScanFactor - 1) * 100));
    y += 40;
    row("UsedWeaponEnergy ");
    // Cut before printing, because %.0f would round: a budget of 12.9 shows 12, not 13.
    pen.Printf("%.0f", double(std::trunc(unit->Budget)));
    y += 20;
    row("Hull ");
    pen.Printf("%5d/%5d", int(ship->HPmax() - ship->HullPoints()), int(ship->HPmax()));
    pen.Colour(Label);
    pen.Print("   Velocity");
    pen.Colour(Value);
    pen.Printf(" %4d", int(ship->AttPos.Speed));
    y += 40;
    pen.At(310, y);
    const Vector3& ap = ship->AttPos.Position;
    pen.Printf("AttPos %.0f %.0f %.0f   AttVel %.2f", double(ap.x), double(ap.y), double(ap.z),
               double(ship->AttPos.Speed));
    y += 20;
    pen.At(310, y);
    constexpr double kToDegrees = 180 / 3.1415927;
    const Vector3 &mp = ship->MvPos.Position, &ro = ship->MvRotOrg.Position, &rd = ship->MvRotDev.Position;
    // The two rotation values keep angles in radians in their Position vectors, hence the
    // conversion: 0.5 prints as 29 degrees. MvPos is a real position and is just cut to whole
    // units.
    pen.Printf("MvPos %.0f %.0f %.0f   MvRotOrg %.0f %.0f %.0f   MvRotDev %.0f %.0f %.0f   RotOrgZ %.0f",
               double(int(mp.x)), double(int(mp.y)), double(int(mp.z)), ro.x * kToDegrees, ro.y * kToDegrees,
               ro.z * kToDegrees, rd.x * kToDegrees, rd.y * kToDegrees, rd.z * kToDegrees,
               ship->RotOrgZ * kToDegrees);
    y += 40;
    pen.At(310, y);
    const Vector3& c = ship->RBehCenter;
    pen.Printf("RBehav %u   Ship %s   Range %u   Center %.0f %.0f %.0f", unsigned(ship->RBehav),
               ship->RBehShip ? ShipName(ship->RBehShip) : "--", unsigned(ship->RBehRange), double(int(c.x)),
               double(int(c.y)), double(int(c.z)));
    y += 40;
    pen.At(310, y);
    pen.Printf("DodgeImp %s", ship->DodgeEnabled ? "***" : "---");
}

void DrawTacticsPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "Tactics", unit, true)) return;
    float y = pen.Y() + 40;
    pen.At(310, y);
    pen.Colour(Label);
    pen.Print("Tactic ");
    pen.Colour(Dim);
    cRuleSet* tactic = unit->Race ? unit->Race->Tactics : nullptr;
    pen.Print(tactic ? tactic->name : "-");
    y += 20;
    pen.At(310, y);
    pen.Colour(Label);
    pen.Print("Command ");
    pen.Colour(Dim);
    cRuleSet* command = unit->Ship ? unit->Ship->OrderRules : nullptr;
    if (!command) {
        pen.Print("-");
        // Without an order there are no state machines to list, so the page ends here.
        return;
    }
    pen.Print(command->name);
    // The states of the order's state machines, numbered from 0.
    int n = 0;
    for (const cRuleSetMachine* m : command->machines)
        for (const cRuleSetState* st : m->states) {
            y += 20;
            pen.At(330, y);
            if (st->name.empty())
                pen.Printf("state %d N/A", n);
            else
                pen.Printf("state %d %s", n, st->name.c_str());
            // The count runs on across machines: if the first has three states, 0 to 2, the second
            // starts at 3.
            ++n;
        }
}

void DrawRangeAttacksPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "RangeAttacks and RangeTargets", unit, false)) return;
    pen.At(310, pen.Y() + 40);
    pen.Colour(Label);
    pen.Print("            RangeAttack(c)  RangeTarget(c)  RangeAttack(a)  RangeTarget(a)");
}

void DrawGainsDangersPage(DebugPen& pen, const TAIRace* race, const TAIUnit* unit) {
    if (!Head(pen, "Gains, Dangers", unit, true)) return;
    const TAIDecMaker* dm = unit->DecMaker;
    float y = pen.Y() + 20;
    pen.At(310, y);
    pen.Colour(Label);
    pen.Print("                                               HullHP          AvgDeviceHP");
    pen.At(310, y);
    // Prints a second time on the same row. The leading blanks step over the labels just drawn, so
    // the spacing of both strings has to be changed together.
    pen.Colour(Value);
    const TShip* ship = unit->Ship;
    pen.Printf("                                                      %4.0f                %4.0f",
               double(ship ? ship->HPmax() - ship->HullPoints() : 0), double(unit->AvgIntegrity));
    y += 20;
    pen.At(310, y);
    pen.Colour(Label);
    pen.Print("            Damage(c)         Damage(a)        DangerBase(c)   DangerBase(a)");
    for (int i = 1; i < kAIUnits; ++i) {
        const TAIUnit* enemy = race ? race->Unit(i) : nullptr;
        if (!enemy || enemy->Stance != TAIRace::kHostile) continue;
        y += 20;
        pen.At(310, y);
        pen.Colour(Dim);
        pen.Print(ShipName(enemy->Ship));
        pen.At(380, y);
        pen.Colour(Value);
        const float* c = unit->Damage[i][2];
        const float* a = unit->Damage[i][3];
        const float* d = dm->DangerBase[i];
        // The first two danger values belong under the (c) heading and the last two under (a).
        // They are fractions, shown as percentages.
        pen.Printf("%4.0f %4.0f %4.0f   %4.0f %4.0f %4.0f         %3.0f%% %3.0f%%       %3.0f%% %3.0f%%",
                   double(c[0] / kStepLength), double(c[1] / kStepLength), double(c[2] / kStepLength),
                   double(a[0] / kStepLength), double(a[1] / kStepLength), double(a[2] / kStepLength),
                   double(d[0] * 100), double(d[1] * 100), double(d[2] * 100), double(d[3] * 100));
    }
}

// Built on the first call and kept for the life of the program, so the reference stays valid. Each
// line holds a bit, its name and its column x. Lines with the same x must stay next to each other,
// because DrawForbidsPage starts again at the top whenever x changes.
const std::vector<ForbidLine>& ForbidTable() {
    static const std::vector<ForbidLine> table = [] {
        const ForbidLine raw[] = {
            {1, "MOTION", 250},           {2, "MOTION_MOTIVATION", 250}, {4, "MOTION_MOTIVATION_CLOSE", 250},
            {8, "MOTION_MOTIVATION_AWAY", 250}, {16, "MOTION_TERRITORY", 250}, {32, "FIRE", 430},
            {64, "FIRE_NOTSHOTBY", 430},  {128, "FIRE_COUNTED", 430},    {256, "FIRE_MISSILE", 430},
            {512, "FIRE_BOMBER", 430},    {1024, "FIRE_FREE", 430},      {2048, "SHIELD", 610},
            {8192, "ENGINE", 790},        {16384, "ENGINE_NORMAL", 790},
        };
        return std::vector<ForbidLine>(std::begin(raw), std::end(raw));
    }();
    return table;
}

void DrawForbidsPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "Forbids", unit, false)) return;
    if (!unit->DecMaker) return;
    const float top = pen.Y() + 40;
    // No line of the table has x -1, so the first forbid drawn always sets its column and starts
    // at the top.
    float column = -1, y = top;
    for (const ForbidLine& f : ForbidTable()) {
        if (!(unit->DecMaker->Forbid & f.bit)) continue;
        // With bits 1, 2 and 32 set and the title at 300, MOTION goes to (250, 340),
        // MOTION-MOTIVATION to (250, 360) and FIRE to (430, 340). Cleared bits take no row.
        if (f.x != column) column = f.x, y = top;
        std::string name = f.name;
        std::replace(name.begin(), name.end(), '_', '-');
        pen.At(f.x, y);
        pen.Colour(debugcol::Forbid);
        pen.Print(name);
        y += 20;
    }
}

Colour DeviceConditionColour(const TDevice* device) {
    static constexpr Colour A{0, 0.8f, 0, 1}, B{0.6f, 0.8f, 0, 1}, C{1, 0.6f, 0, 1}, D{1, 0.1f, 0.1f, 1},
        E{0.5f, 0.5f, 0.5f, 1};
    if (!device) return E;
    switch (device->Condition) {
        // A working device is split by wear: below the threshold it is green, and from the
        // threshold itself upwards yellow-green.
        case 0: return kDeviceWornThreshold > device->Damage ? A : B;
        case 1: return C;
        case 2: return D;
        default: return E;
    }
}

namespace {

// A generator: its type feeds one of the three energy categories weapons,
// shield and engines (whatever the device's own category).
bool IsGenerator(const TDevice* d) {
    const UDeviceType* t = d->DevType();
    return t && t->EnergyOutputCategory >= 1 && t->EnergyOutputCategory <= 3 && t->EnergyOutput > 0;
}

void RepairLine(DebugPen& pen, const TDevice* d, float x, float y, const TShip* ship) {
    pen.At(x, y);
    // A device in condition 2 shows neither priority nor progress. The seven blanks match a
    // one-digit priority with its blank plus the five characters each branch below prints, which
    // keeps the names in line.
    if (d->Condition == 2) {
        pen.Colour(Idle);
        pen.Print("       ");
    } else {
        // A block on the whole ship turns each line red, but a countdown is printed here just for
        // the device's own block; the ship's time is in the page's top line.
        const bool red = ship->RepairDisabTime > 0 || d->RepairDisabTime > 0;
        pen.Colour(red ? Red : d->Repairing ? Repairing : Idle);
        pen.Printf("%u ", unsigned(d->UDev ? d->UDev->RepairPriority : 0));
        if (red) {
            if (d->RepairDisabTime > 0)
                pen.Printf("%3.0fs ", double(d->RepairDisabTime));
            else
                pen.Print("     ");
        } else if (d->Repairing && ship->RepairCapacity > 0) {
            // The share of the ship's repair capacity this device got in the last step: 5 of a
            // capacity of 20 shows 25%. The test above keeps a zero capacity out of the division.
            pen.Printf("%3.0f%% ", double(d->LastRepair * 100 / ship->RepairCapacity / kStepLength));
        } else {
            pen.Print("     ");
        }
    }
    pen.Colour(DeviceConditionColour(d));
    pen.Printf("%3.0f%% %s", double(d->Damage * 100), TypeDisplayName(d->DevType()));
}

}  // namespace

void DrawRepairPage(DebugPen& pen, const TAIUnit* unit) {
    if (!Head(pen, "Repair", unit, false)) return;
    const TShip* ship = unit->Ship;
    float y = pen.Y() + 20;
    const bool disabled = ship->RepairDisabTime > 0;
    pen.At(210, y);
    pen.Colour(disabled ? Red : Label);
    pen.Printf("Full Capacity: %6.2f", double(ship->RepairCapacity));
    if (disabled) pen.Printf("  DISABLED %3.0fs", double(ship->RepairDisabTime));
    // The capacity line needs just the ship, so it is drawn even for a unit without a decision
    // maker; the device groups are not.
    if (!unit->DecMaker) return;
    const float top = y + 20;
    // One group: its label, then its devices 20 apart; returns the y after.
    auto group = [&](const char* label, float x, float gy, auto pick) {
        pen.At(x, gy);
        pen.Colour(Label);
        pen.Print(label);
        for (const TDevice* d = ship->FirstDevice(); d; d = d->Next) {
            if (!pick(d)) continue;
            gy += 20;
            RepairLine(pen, d, x, gy, ship);
        }
        // This is the height of the last device drawn, or of the label if none matched, so the
        // next group must add its own gap. With top at 340, two shield devices end at 380 and
        // "Engines" starts at 420.
        return gy;
    };
    group("Weapons", 210, top, [](const TDevice* d) { return d->Category == 1; });
    const float shieldEnd = group("Shield", 460, top, [](const TDevice* d) { return d->Category == 2; });
    group("Engines", 460, shieldEnd + 40, [](const TDevice* d) { return d->Category == 3; });
    const float genEnd = group("Generators", 710, top, [](const TDevice* d) { return IsGenerator(d); });
    // Generators are left out here because the group above has them. The other groups go by
    // category alone, so a weapon, shield or engine device that also feeds energy is listed twice.
    group("Supports", 710, genEnd + 40, [](const TDevice* d) { return d->Category == 4 && !IsGenerator(d); });
}

// Numbers outside 1 to 11 draw nothing and leave the pen untouched. Pages 3 and 4 are one page for
// bands 2 and 3. A null unit is allowed: Head stops the page after its title.
void DrawDebugPage(DebugPen& pen, int page, const TAIRace* race, const TAIUnit* unit) {
    switch (page) {
        case 1: DrawEnergyPage(pen, unit); break;
        case 2: DrawRangeAttacksPage(pen, unit); break;
        case 3: DrawWeaponDamagesPage(pen, race, unit, 2); break;
        case 4: DrawWeaponDamagesPage(pen, race, unit, 3); break;
        case 5: DrawGainsDangersPage(pen, race, unit); break;
        case 6: DrawSpecialWeaponGainsPage(pen, race, unit); break;
        case 7: DrawItsMePage(pen, race, unit); break;
        case 8: DrawTacticsPage(pen, unit); break;
        case 9: DrawMotionsFiresPage(pen, unit); break;
        case 10: DrawForbidsPage(pen, unit); break;
        case 11: DrawRepairPage(pen, unit); break;
        default: break;
    }
}

// Looks the ship up among the units of its own race's AI. The result has both race and unit, or
// neither when the ship is missing, its race index is out of range, the race has no AI or no unit
// holds the ship. Unit numbers start at 1.
DebugSubject FindDebugSubject(const TScene* scene, const TShip* ship) {
    if (!scene || !ship) return {};
    const int r = ship->GetRaceIndex();
    if (r < 0 || r >= TScene::kRaces || !scene->AIRaces[r]) return {};
    const TAIRace* race = scene->AIRaces[r];
    for (int i = 1; i < kAIUnits; ++i) {
        const TAIUnit* u = race->Unit(i);
        if (u && u->Ship == ship) return {race, u};
    }
    return {};
}

void ShowDebugPage(DScreen* overlay, const DebugPen& pen) {
    if (!overlay) return;
    // Removes what the overlay holds under this id before drawing, so that a new page does not
    // pile up on the last one.
    overlay->Erase(kDebugOverlayId, kDScreenAllSubIds, true);
    overlay->ResetPen();
    overlay->pen.id = kDebugOverlayId;
    for (const DebugText& t : pen.Texts()) {
        // Following runs do not set a position: they rely on the overlay's pen standing where its
        // last Print ended. The runs must therefore be replayed in recorded order, with nothing
        // else printed in between.
        if (!t.follows) overlay->pen.x = t.x, overlay->pen.y = t.y;
        overlay->pen.size = t.size;
        overlay->pen.color = t.colour;
        overlay->Print(t.text.c_str());
    }
}
