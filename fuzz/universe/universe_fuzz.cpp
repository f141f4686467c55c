// A mod folder's data from outside (mods and the game folder). The demo
// game's universe is loaded once, so references to races, types, entities
// and constants resolve as in a real load; each input is then one file of
// the folder, held by the disk in memory under its own name, the first byte
// choosing which file and so which reader takes the rest:
//   0  a data file's sections (main.ini, the tactics and strategy files)
//   1  an entity list (the NPCs of npcs.ini, the story's object files)
//   2  the story's diary
//   3  a ".mission" file
//   4  the system generator's "__sysgen.ini", then a generator run (the
//      second byte picks the template) on a fresh sun or planet
//   5  "mod_commands.ini" (with the built-in orders registered before it)
//   6  a rule set (".rules")
//   7  a text file (TEXT blocks; the second byte picks the language)
//   8  a briefing (".brief"; no device, no system view)
//   9  a player option file (the second byte picks which of the four)
//   10 the host's ban list
//   11 the favourite hosts (the input is the file's content after its
//      signature, scrambled as the game writes it)
//   12-31 an entity file or block by its keyword (systems, celestial
//      bodies and their orbits, locations, stations, fleets, hubs, gates,
//      ships, devices, NPCs, map objects, generator objects)
//   32 a campaign's header (the content after its signature, scrambled)
// The option, favourites and campaign header files are real files, written
// into a folder of the run's own below the temporary folder. What one input
// adds is removed again; names of type records become no constants (the
// demo's own are defined already). Input errors and the readers' fatal boxes
// leave through the hooks instead of ending the run; anything else (a crash,
// a sanitizer report, a hang) is a fault.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "game/game.h"
#include "game/saves/savefiles.h"
#include "net/session/favourites.h"
#include "net/session/gserver.h"
#include "screens/briefing/timeline/abriefing.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/scriptfiles.h"
#include "script/texts.h"
#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "universe/uentity.h"
#include "universe/umission.h"
#include "universe/usysgen.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }
void ThrowFatal(const char*) { throw InputErrorSeen{}; }

// The script engine's boxes: an input error that ends the program (its text
// asks to quit) refuses the input; the others, and runtime script errors,
// are shown to nobody.
struct QuietHost : ScriptHost {
    bool NoBoxes() override { return false; }
    void ConsoleLine(const char*, uint32_t) override {}
    ScriptBoxAnswer ScriptErrorBox(const char*, const char*) override { return ScriptBoxAnswer::Ignore; }
    void MessageBox(const char*, const char* text) override {
        if (std::string_view(text).ends_with("(Press OK to quit)")) throw InputErrorSeen{};
    }
};

constexpr const char* kEntityKeywords[] = {
    "SYSTEM", "CELESTIAL", "LOCATION", "STATION", "FLEET",    "QUARN",    "GATE",     "SHIP",
    "DEVICE", "NPC",       "ENTITY",   "EFFECT",  "OBSTACLE", "PIPE",     "PLACE",    "BGIMAGE",
    "NAVPOINT", "SPYPROBE", "ASTEROIDSCENE", "ASTEROIDFIELD"};

// Names of the files each reader stands for, so lines in the log and the
// error boxes name what a modder would see.
constexpr const char* kEntityFiles[] = {
    "universe\\systems\\fuzz.system", "fuzz.celestial", "fuzz.location", "fuzz.station", "fuzz.fleet",
    "universe\\quarnii\\fuzz.quarn", "fuzz.gate", "fuzz.ship", "fuzz.device", "fuzz.npc", "fuzz.entity",
    "fuzz.effect", "fuzz.obstacle", "fuzz.pipe", "fuzz.place", "fuzz.bgimage", "fuzz.navpoint",
    "fuzz.spyprobe", "fuzz.asteroidscene", "fuzz.asteroidfield"};
static_assert(std::size(kEntityKeywords) == std::size(kEntityFiles));

UUniverse* LoadDemo() {
    SetInputErrorHook(Throw);
    static QuietHost host;
    SetScriptHost(&host);
    LogEnable(false);
    RegisterCatalogue();
    ClearConstants();
    auto* global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    auto* disk = new CVDisk();
    disk->Init();
    disk->SetFolder(QUARN_SOURCE_DIR "/data/game");
    VDisk = disk;
    auto* u = new UUniverse();
    Universe = u;
    if (!u->Load()) __builtin_trap();
    // The readers' fatal boxes (an unknown section word in an entity list,
    // a name given twice as a constant) refuse the input as its error does.
    SetFatalErrorHook(ThrowFatal);
    return u;
}

// The run's own folder for the files that are read from the file system:
// made for one input and removed with what it holds after it (libFuzzer
// may end the run without running exit handlers).
struct Scratch {
    Scratch() { std::filesystem::create_directories(path / "options"); }
    ~Scratch() { std::filesystem::remove_all(path); }
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quarn-fuzz-universe-" + std::to_string(getpid()));
};

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Deletes what the input added below `parent` after its first `keep`
// children.
void DropChildrenAfter(UEntity* parent, int keep) {
    UEntity* c = parent->children->first;
    for (int i = 0; c && i < keep; ++i) c = c->next;
    while (c) {
        UEntity* next = c->next;
        delete c;
        c = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static UUniverse* universe = LoadDemo();
    if (size == 0) return 0;
    constexpr unsigned kFiles = 12;
    constexpr unsigned kCampaignHeader = kFiles + std::size(kEntityKeywords);
    const unsigned which = data[0] % (kCampaignHeader + 1);
    static constexpr const char* kNames[kFiles] = {"universe\\main.ini",
                                                   "universe\\strategy\\npcs.ini",
                                                   "universe\\story\\diary.ini",
                                                   "universe\\missions\\fuzz.mission",
                                                   "universe\\systems\\__sysgen.ini",
                                                   "universe\\tactics\\mod_commands.ini",
                                                   "universe\\story\\rules\\fuzz.rules",
                                                   "universe\\texts\\texts\\fuzz.ini",
                                                   "universe\\story\\briefings\\fuzz.brief",
                                                   "options.ini",
                                                   GServer::kBanListFile,
                                                   "__mpfavourites__.dat"};
    const char* name = which < kFiles            ? kNames[which]
                       : which < kCampaignHeader ? kEntityFiles[which - kFiles]
                                                 : "____header.ini";
    // The generator, text and option readers take a second byte.
    const uint8_t option = size > 1 ? data[1] : 0;
    const size_t skip = which == 4 || which == 7 || which == 9 ? 2 : 1;
    if (size < skip) return 0;
    VDisk->SetMemoryFile(name, data + skip, size - skip);
    CVReader r(VDisk);
    if (!r.OpenMemory(name, data + skip, size - skip)) return 0;
    const int children = universe->children->count;
    const size_t diary = universe->Story.Diary.size();
    bool hadMission[kMissionCount];
    for (int i = 0; i < kMissionCount; ++i) hadMission[i] = Missions[i] != nullptr;
    UEntity* made = nullptr;
    cRuleSet* rules = nullptr;
    try {
        switch (which) {
        case 0: universe->ReadSections(&r); break;
        case 1: universe->ReadEntityListFile(&r, universe); break;
        case 2: universe->ReadDiary(&r); break;
        case 3: LoadMissionFile(name); break;
        case 4: {
            auto* body = new UCelestial;
            made = body;
            body->Init();
            body->Type = option & 0x80 ? kPlanet : kSun;
            RunSystemGenerator(body, option & 0x7f);
            break;
        }
        case 5: RegisterCommands(); break;
        case 6:
            rules = new cRuleSet;
            LoadRuleSetFile(rules, name);
            break;
        case 7: {
            cTexts texts;
            texts.Load(name, option % kTextLanguageCount, option & 0x80);
            break;
        }
        case 8: {
            ABriefing briefing;
            briefing.Open("fuzz");
            break;
        }
        case 9: {
            static constexpr const char* kSections[] = {"Display", "Sound", "Misc", "Multiplayer"};
            const Scratch scratch;
            WriteFile(scratch.path / "options" / (std::string(kSections[option % 4]) + ".ini"), data + skip,
                      size - skip);
            Options::SetFolders(scratch.path.string().c_str(), scratch.path.string().c_str());
            Options::Read("options\\");
            Options::ResetToDefaults();
            break;
        }
        case 10: {
            GServer server;
            server.LoadBanList();
            break;
        }
        case 11: {
            const Scratch scratch;
            const std::string path = (scratch.path / "favourites.dat").string();
            CVFile out;
            if (!out.OpenOut(path.c_str(), "MPFAVOURITES", true, false)) break;
            out.Write(data + skip, static_cast<uint32_t>(size - skip));
            out.Close();
            FavouriteList list;
            list.Load(path);
            break;
        }
        case kCampaignHeader: {
            GGame game;
            const Scratch scratch;
            const std::string root = scratch.path.string() + "/";
            std::filesystem::create_directories(scratch.path / "campaign");
            CVFile out;
            if (!out.OpenOut((root + "campaign/____header.ini").c_str(), kSaveSignature, true, false)) break;
            out.Write(data + skip, static_cast<uint32_t>(size - skip));
            out.Close();
            std::snprintf(game.SaveRoot, sizeof game.SaveRoot, "%s", root.c_str());
            int level = 0;
            game.ReadCampaignHeader("campaign", level);
            break;
        }
        default: made = Entity_Load(&r, kEntityKeywords[which - kFiles]); break;
        }
    } catch (const InputErrorSeen&) {
    }
    VDisk->SetMemoryFile(nullptr, nullptr, 0);
    delete made;
    cRuleSet::Delete(rules);
    DeleteRetiredRuleSets();
    if (which == 5) ReleaseCommands();
    for (int i = 0; i < kMissionCount; ++i)
        if (!hadMission[i] && Missions[i]) {
            delete Missions[i];
            Missions[i] = nullptr;
        }
    DropChildrenAfter(universe, children);
    universe->Story.Diary.resize(diary);
    return 0;
}
