// Type records and tactics tables from outside (universe data files and
// mods): the block readers of device types, ship classes and types,
// theories, tech categories, maneuvers, formations and the AI, crew,
// scanning and energy tables over the input. Each block goes to a fresh
// record; names become no constants (the universe is not loading). Input
// errors leave through the hook instead of ending the run; anything else (a
// crash, a sanitizer report, a hang) is a fault.
#include <cstdint>
#include <memory>

#include "basic/files/vreader.h"
#include "universe/ukeywords.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

// A numbered record block into a fresh record, when its id lies in
// [1, count - 1].
template <class Record>
void ReadNumbered(CVReader& r, int count, void (*read)(Record*, CVReader*)) {
    int64_t id = 0;
    if (!r.ReadIntegerIn(1, count - 1, &id)) return;
    auto record = std::make_unique<Record>();
    record->ID = static_cast<int32_t>(id);
    read(record.get(), &r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UUniverse* universe = [] {
        SetInputErrorHook(Throw);
        return new UUniverse();
    }();
    CVReader r;
    if (!r.OpenMemory("types.ini", data, size)) return 0;
    universe->LoadingData = false;
    static constexpr KeywordTable kSections({"SHIPCLASS", "DEVICETYPE", "SHIPTYPE", "THEORY", "TECHCAT",
                                             "MANEUVER", "FORMATION", "AISYSTEM", "CREW", "SCANNING",
                                             "ENERGYSYSTEM", "RACETACTICS", "RACEAI", "BASEHITCHANCE"});
    try {
        char tok[TOKEN_BUFFER_SIZE];
        for (int blocks = 0; blocks < 256; ++blocks) {
            const TokenKind k = r.NextToken(tok);
            if (k == TOKEN_END) break;
            if (k != TOKEN_IDENTIFIER) continue;
            switch (kSections.Find(tok)) {
            case kSections["SHIPCLASS"]: ReadNumbered(r, kShipClassCount, ReadShipClassBlock); break;
            case kSections["DEVICETYPE"]: ReadNumbered(r, kDeviceTypeCount, ReadDeviceTypeBlock); break;
            case kSections["SHIPTYPE"]: ReadNumbered(r, kShipTypeCount, ReadShipTypeBlock); break;
            case kSections["THEORY"]: {
                auto t = std::make_unique<UTheory>();
                ReadTheoryBlock(t.get(), &r);
                break;
            }
            case kSections["TECHCAT"]: {
                TechCatRecord c{};
                ReadTechCatBlock(&c, &r);
                break;
            }
            case kSections["MANEUVER"]: {
                ManeuverRecord m{};
                ReadManeuverBlock(&m, &r);
                break;
            }
            case kSections["FORMATION"]: {
                FormationRecord f{};
                ReadFormation(&f, &r);
                break;
            }
            case kSections["AISYSTEM"]: ReadAISystem(&universe->AISystem, &r); break;
            case kSections["CREW"]: ReadCrew(&universe->Crew, &r); break;
            case kSections["SCANNING"]: ReadScanning(&universe->Scanning, &r); break;
            case kSections["ENERGYSYSTEM"]: ReadEnergySystem(&universe->EnergySystem, &r); break;
            case kSections["RACETACTICS"]: {
                RaceTactics t{};
                ReadRaceTactics(&t, &r);
                break;
            }
            case kSections["RACEAI"]: ReadRaceAI(&r); break;
            case kSections["BASEHITCHANCE"]: {
                int64_t id = 0;
                if (r.ReadIntegerIn(1, kHitChanceCategories - 1, &id)) ReadBaseHitChance(static_cast<int>(id), &r);
                break;
            }
            }
        }
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
