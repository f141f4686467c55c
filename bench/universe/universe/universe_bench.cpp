// Universe load time on a generated campaign about fifty times the demo's
// keyword text: many device types, ship classes, ship types, theories, tech
// categories, all 65 races with relations, hit chance rows, warnings and
// formations. Reported as megabytes of keyword text per second; the
// reference is the tokenizer alone reading the same files, and the closing
// ratio line gives the load's rate as a fraction of the tokenizer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "universe/uuniverse.h"

namespace fs = std::filesystem;

namespace {

// Result of the one-time generation. Put fills files and bytes together, so bytes is the size of
// exactly the files listed, and both benchmarks use it as their bytes per iteration. demoBytes is
// the size of the same ten files in the demo, the divisor of x_demo.
struct Generated {
    fs::path root;
    std::vector<std::string> files;  // data names of the keyword files
    size_t bytes = 0;
    size_t demoBytes = 0;
};

// Writes one file below the root and records it under its data name, in which backslashes replace
// the slashes: universe/main.ini is recorded as universe\main.ini. The stream is a temporary, so
// the file is closed by the end of the statement and can be read at once.
void Put(Generated& g, const std::string& name, const std::string& text) {
    fs::path p = g.root / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    std::string dataName = name;
    for (char& c : dataName)
        if (c == '/') c = '\\';
    g.files.push_back(dataName);
    g.bytes += text.size();
}

// The attribute has the compiler check the arguments against the format string. It stands on a
// declaration of its own because GCC does not accept it in this place on a definition.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 4095 characters is cut off by vsnprintf, so one call should format one block or
// less; longer texts are built by appending calls.
std::string Fmt(const char* format, ...) {
    char buf[4096];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    return buf;
}

// The static's initializer runs on the first call, and every later call returns the same campaign
// without writing files again.
Generated& Campaign() {
    static Generated g = [] {
        Generated out;
        // The process id keeps runs side by side apart; the removal clears what an earlier process
        // with the same id may have left.
        out.root = fs::temp_directory_path() / ("quarn_universe_bench_" + std::to_string(::getpid()));
        fs::remove_all(out.root);
        const fs::path demo = fs::path(QUARN_BENCH_SOURCE_DIR) / "data/game/universe";
        // A demo file that cannot be opened gives an empty string, not an error.
        auto demoText = [&](const char* rel) {
            std::ifstream in(demo / rel, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // The demo's own civilizations and races come first: the demo's
        // captains and story name them by constant (#Halvari ...).
        std::string races = demoText("tactics/races.ini"), ai, types, strategy, warnings;
        for (int c = 2; c < 10; ++c)
            races += Fmt("CIVILIZATION %d\n\tName \"Civ%d\"\n\tEffectColor 1 0.5 0.2 1\n\tTheoryId %d\nEND\n", c, c, c + 1);
        // The four backslashes in the literal become two in the written text. Civilizations go
        // round by r % 10, so race 12 joins 2, while races 10 and 11 join 0 and 1, which the loop
        // above does not make and the demo's text has to supply.
        for (int r = 3; r < 65; ++r)
            races += Fmt("RACE %d\n\tName \"Race%02d\"\n\tPicture \"races\\\\r%02d\"\n\tCivilization %d\n"
                         "\tGUIColor 0.5 0.5 1 1\n\tAvailable\nEND\n",
                         r, r, r, r % 10);
        races += "RELATIONS\n";
        // Each unordered pair comes once, 65 * 64 / 2 = 2080 lines, with values going round 0 to
        // 3: races 1 and 2 get 3.
        for (int a = 0; a < 65; ++a)
            for (int b = a + 1; b < 65; ++b) races += Fmt("\tRel %d %d %d\n", a, b, (a + b) % 4);
        races += "END\n";
        for (int r = 3; r < 65; ++r) ai += Fmt("RACEAI %d\nRACEAI\n", r);
        for (int f = 1; f < 10; ++f) {
            ai += Fmt("FORMATION %d\n", f);
            for (int p = 0; p < 10; ++p) ai += Fmt("\tPosition %d 0 %d\n", p * 100, -p * 150);
            ai += "FORMATION\n";
        }
        ai += demoText("tactics/tacticsai.ini");
        for (int d = 1; d <= 499; ++d) {
            // Categories go round 1 to 4 with the id, so any four consecutive devices cover all
            // four. Device 6 is of category 2 with Sets 2 40. The set numbers 30, 40, 41 and 50
            // are those in the Slots line of the ship classes below.
            int cat = (d - 1) % 4 + 1;
            types += Fmt("DEVICETYPE %d\n\tName \"Dev%03d\"\n\tScanName 0 \"Device %d\"\n\tMesh \"devices\\\\d%03d\"\n"
                         "\tCategory %d\n\tSets %d %d ;\n\tHPmax %d\n\tEnergyIn 4.5\n\tDetector 110\n\tMPValue %d\n",
                         d, d, d, d, cat, cat, cat == 1 ? 30 : cat == 2 ? 40 : cat == 3 ? 41 : 50, 100 + d, d % 20);
            if (cat == 1)
                types += "\tMaxCount 6\n\tCountDec 1\n\tCharge 2\n\tHitChanceCat 1\n\tDamageHull 20\n\tMaxHullDam 40\n"
                         "\tStart 21 1 0 0\n\tTravel 22 1 0 0\n\tEnd 286 1 0 0\n\tShipMaxFireAng 45\n";
            else if (cat == 2) types += "\tMaxIntegrity 400\n\tDefense 30\n\tFort 1 2\n";
            else if (cat == 3) types += "\tVelocityFactor 100\n\tSideVelFact 40\n\tInfo_Speed 250\n";
            else types += "\tMaxReserve 20\n\tCCM 1 10 2 20 ;\n";
            types += "DEVICETYPE\n";
        }
        for (int c = 1; c <= 249; ++c) {
            // The default devices are four consecutive ids, one of each category: class 1 gets 5
            // to 8. The modulo keeps the highest at 119 * 4 + 4 = 480, within the 499 generated
            // devices. The doubled percent sign in Serial leaves a literal %03d in the text.
            types += Fmt("SHIPCLASS %d\n\tName \"Class%03d\"\n\tMesh \"ships\\\\c%03d\"\n\tSerial \"C%d-%%03d\"\n\tTargetType %d\n"
                         "\tVelocity 300\n\tRotVelFact 110\n\tHPmax %d\n\tArmor 4\n\tWeapCntFact 1.25\n"
                         "\tSlots 30 30 40 41 50 ;\n\tDefDevices %d %d %d %d ;\n\tRangeBehav 1 2\n\tMPValue %d\n",
                         c, c, c, c, c % 29, 1000 + c * 10, (c % 120) * 4 + 1, (c % 120) * 4 + 2, (c % 120) * 4 + 3,
                         (c % 120) * 4 + 4, c);
            for (int n = 0; n < 10; ++n) types += Fmt("\tDefName \"Hull %d-%d\"\n", c, n);
            types += "END\n";
        }
        for (int t = 1; t <= 240; ++t)
            types += Fmt("SHIPTYPE %d\n\tName \"Type%03d\"\n\tClass %d\n\tXPFactor 1 1.1\n\tDevices %d %d ;\n"
                         "\tDefDevices %d %d %d ;\nSHIPTYPE\n",
                         t, t, t, t * 2 - 1, t * 2, t * 2 - 1, t * 2, t * 2 + 1);
        for (int h = 1; h < 30; ++h) {
            types += Fmt("BASEHITCHANCE %d\n", h);
            for (int tt = 1; tt < 30; ++tt) types += Fmt("\t%d 1 90  %d 2 70  %d 3 50  %d 4 30  %d 5 10\n", tt, tt, tt, tt, tt);
            types += "BASEHITCHANCE\n";
        }
        for (int m = 1; m < 10; ++m)
            types += Fmt("MANEUVER %d\n\tName \"Maneuver%d\"\n\tEngineEnergy 80\n\tFormDecayRad 200\nMANEUVER\n", m, m);
        for (int t = 1; t <= 199; ++t) strategy += Fmt("THEORY %d\n\tName \"Theory%03d\"\n\tPoint %d\nTHEORY\n", t, t, t % 7 + 1);
        for (int t = 1; t <= 199; ++t) strategy += Fmt("TECHCAT %d\n\tTheory %d\n\tMaxPoints 40\nTECHCAT\n", t, t);
        for (int w = 0; w < 200; ++w) warnings += Fmt("WARNING %d\n\tName \"Warning%03d\"\nWARNING\n", w, w);
        // Fifty times the demo's keyword text: the rest is AI system blocks
        // read again and again (each replaces the values of the last).
        size_t demoBytes = 0;
        // These are the ten files written below, so the generated and the demo sizes compare like
        // with like.
        for (const char* rel : {"tactics/races.ini", "tactics/tacticsbase.ini", "tactics/tacticsai.ini",
                                "tactics/tacticstypes.ini", "tactics/warnings.ini", "strategy/strategytypes.ini",
                                "main.ini", "strategy/npcs.ini", "story/diary.ini", "story/rules/start.rules"})
            demoBytes += demoText(rel).size();
        const std::string aiBlock = demoText("tactics/tacticsai.ini");
        // The captains, diary and rules files are not counted here, so the finished campaign comes
        // out a little above fifty times.
        size_t have = races.size() + ai.size() + types.size() + strategy.size() + warnings.size() +
                      demoText("tactics/tacticsbase.ini").size() + demoText("main.ini").size();
        size_t aiSystemStart = aiBlock.find("AISYSTEM");
        // The block opens and closes with the same word of eight letters. The search resumes past
        // the first to find the second, and the last 8 takes the closing word into the copy. The
        // demo's file must contain such a block.
        size_t aiSystemEnd = aiBlock.find("AISYSTEM", aiSystemStart + 8) + 8;
        const std::string aiSystem = aiBlock.substr(aiSystemStart, aiSystemEnd - aiSystemStart) + "\n";
        while (have < demoBytes * 50) {
            ai += aiSystem;
            have += aiSystem.size();
        }
        out.demoBytes = demoBytes;
        Put(out, "universe/tactics/races.ini", races);
        Put(out, "universe/tactics/tacticsbase.ini", demoText("tactics/tacticsbase.ini"));
        Put(out, "universe/tactics/tacticsai.ini", ai);
        Put(out, "universe/tactics/tacticstypes.ini", types);
        Put(out, "universe/tactics/warnings.ini", warnings);
        Put(out, "universe/strategy/strategytypes.ini", strategy);
        Put(out, "universe/main.ini", demoText("main.ini"));
        Put(out, "universe/strategy/npcs.ini", demoText("strategy/npcs.ini"));
        Put(out, "universe/story/diary.ini", demoText("story/diary.ini"));
        Put(out, "universe/story/rules/start.rules", demoText("story/rules/start.rules"));
        return out;
    }();
    return g;
}

struct Mounted {
    CVDisk disk;
    VarTree* global = nullptr;
    Mounted() {
        disk.Init();
        // The call to Campaign generates the files before the disk is pointed at their folder.
        disk.SetFolder(Campaign().root.string().c_str());
        VDisk = &disk;
        RegisterCoreBuiltins();
        global = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global->PushPool('U');
        // One load first: the race, class and type names it defines are the
        // named constants (#Halvari ...) the captains' file uses, which the
        // tokenizer alone must know too.
        ClearConstants();
        auto* u = new UUniverse;
        if (!u->Load()) std::abort();
        delete u;
        DeleteRetiredRuleSets();
    }
};

// VDisk points into this object, so it is a static that outlives the benchmarks; whichever of them
// runs first pays for the set-up, outside its timed loop.
Mounted& Mount() {
    static Mounted m;
    return m;
}

// The tokenizer alone over every generated keyword file.
double TokenizeAll() {
    // Opening and deleting a reader for each file is part of the measured time. The token count is
    // returned so that the caller can keep the work from being optimized away.
    char tok[TOKEN_BUFFER_SIZE];
    size_t tokens = 0;
    for (const std::string& name : Campaign().files) {
        CVReader* r = VDisk->Open(name.c_str());
        while (r->NextToken(tok) != TOKEN_END) ++tokens;
        delete r;
    }
    return static_cast<double>(tokens);
}

void BM_TokenizeCampaign(benchmark::State& state) {
    Mount();
    for (auto _ : state) benchmark::DoNotOptimize(TokenizeAll());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Campaign().bytes));
}
BENCHMARK(BM_TokenizeCampaign)->Unit(benchmark::kMillisecond);

// The whole start-up load of the universe over the same files; only Load
// itself is timed (building and deleting the universe object are not).
void BM_LoadCampaign(benchmark::State& state) {
    Mount();
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the names left by the previous load makes each iteration define them anew, as
        // the first load did.
        ClearConstants();
        auto* u = new UUniverse;
        state.ResumeTiming();
        if (!u->Load()) state.SkipWithError("load failed");
        state.PauseTiming();
        delete u;
        DeleteRetiredRuleSets();
        // The timer has to run again before the body ends, since the next iteration begins by
        // pausing it.
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Campaign().bytes));
    state.counters["text_MB"] = static_cast<double>(Campaign().bytes) / 1e6;
    state.counters["x_demo"] = static_cast<double>(Campaign().bytes) / static_cast<double>(Campaign().demoBytes);
}
BENCHMARK(BM_LoadCampaign)->Unit(benchmark::kMillisecond);

}  // namespace

// With 100 ms for the tokenizer and 150 ms for the load, the ratio is 0.67; the bound of 0.5 lets
// the load take up to twice the tokenizer's time.
int main(int argc, char** argv) {
    // Same bytes on both sides: the time ratio is the rate ratio inverted.
    const int rc = bench_support::RunWithRatios(argc, argv, "Ratio (CPU time per iteration)",
                                                {{"universe load rate / tokenizer rate", "BM_TokenizeCampaign",
                                                  "BM_LoadCampaign", bench_support::kCpuTime, ">= 0.5"}});
    // The folder goes only after the runs, which reopen its files in each iteration. With the
    // error code, a failed removal neither throws nor changes the exit code.
    std::error_code ec;
    fs::remove_all(Campaign().root, ec);
    return rc;
}
