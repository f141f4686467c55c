// The jump range (mission 91) played as a player would: the Far Runner,
// its bow away from its jump direction, is given the LongRange order (F12)
// and turns into the direction while its drive charges, then leaves; three
// corvettes pass the Mars pipe together, shrinking into its entry gate,
// and come out of a wormhole at its far end later, arranged as they went
// in; the mission is won. Screenshots taken along the way log where the
// ships passing a gate stand.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// One logged look at a ship passing a gate.
struct GatePassage {
    int gateX = 0, gateY = 0;
    float progress = 0, scale = 0;
    int x = 0, y = 0;
};

// The passages of each ship logged between two lines of the log.
std::map<std::string, std::vector<GatePassage>> GatePassagesIn(const std::string& log, size_t from, size_t to) {
    std::map<std::string, std::vector<GatePassage>> out;
    const std::string key = "screenshot: ship \"";
    for (size_t at = log.find(key, from); at != std::string::npos && at < to; at = log.find(key, at + 1)) {
        const size_t nameEnd = log.find('"', at + key.size());
        const std::string name = log.substr(at + key.size(), nameEnd - at - key.size());
        GatePassage p;
        if (std::sscanf(log.c_str() + nameEnd, "\" passes a gate at %d %d, progress %f, scale %f, at %d %d", &p.gateX,
                        &p.gateY, &p.progress, &p.scale, &p.x, &p.y) == 6)
            out[name].push_back(p);
    }
    return out;
}

float GapToGate(const GatePassage& p) { return std::hypot(float(p.x - p.gateX), float(p.y - p.gateY)); }

TEST(ZerithJumpRange, ARunnerTurnsAndJumpsLongRangeAndAFormationPassesThePipe) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    // Frames of a fifteenth of a second. The runner is selected when the
    // battle starts: F12 gives it the LongRange order. A picture of it
    // facing away, one once it has turned, then one every three frames
    // while the corvettes pass the pipe's entry and come out of its exit.
    std::string script = "wait 30\nkey f12\nwait 15\nkey ctrl+h\nwait 390\nkey ctrl+h\nwait 40\n";
    for (int i = 0; i < 50; ++i) script += "key ctrl+h\nwait 3\n";
    script += "wait 600\nclose\n";
    const std::vector<std::string> env = {"QUARN_FIXED_STEP=15", "QUARN_RANDOM_SEED=7"};
    const int code = RunZerithUntil(root, script, {"battle: winner 1"}, env, {"/c", "mission 91"}, 600);
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;

    // The runner charged facing away from its direction, turned into it
    // (the jump-out begins only once it faces it) and left.
    const std::string charge = "long-range: \"Far Runner\" charges its drive, jump direction (";
    const size_t charged = log.find(charge);
    ASSERT_NE(charged, std::string::npos) << log;
    float facing = 1;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("facing it at ", charged), "facing it at %f", &facing), 1);
    EXPECT_LT(facing, -0.9f) << "its bow pointed away from its jump direction";
    ExpectInOrder(log, {"battle screen: order LongRange to 1 ship(s)", charge,
                        "long-range: \"Far Runner\" has turned into its jump direction and jumps out",
                        "long-range: \"Far Runner\" left the battle", "mission 91: objective 1 state 1"});

    // The corvettes went into the pipe together, left the battle, came out
    // at its far end later, arranged by their placement record, and the
    // mission was won.
    ExpectInOrder(log, {"formation of \"Pipe Lead\": 3 ships start through their entry gate",
                        "formation of \"Pipe Lead\": 3 ships passed their gate into its pipe",
                        "pipe: 3 ships in the pipe for ",
                        "formation of \"Pipe Lead\": 3 ships arranged by their placement record",
                        "pipe: 3 ships out at ",
                        "formation of \"Pipe Lead\": 3 ships start through their exit gate",
                        "mission 91: objective 2 state 1", "battle: winner 1"});
    const size_t entered = log.find("3 ships passed their gate into its pipe");
    const size_t left = log.find("pipe: 3 ships out at ");
    ASSERT_NE(entered, std::string::npos);
    float inPipe = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("pipe: 3 ships in the pipe for "), "pipe: 3 ships in the pipe for %f",
                          &inPipe),
              1);
    EXPECT_GE(inPipe, 2.0f) << "they come out later, not at once";

    // Each corvette shrinks into the entry gate: the further through, the
    // smaller, and the nearer the gate's point on the screen (not the
    // world's origin far behind the camera).
    const auto into = GatePassagesIn(log, 0, entered);
    for (const char* name : {"Pipe Lead", "Pipe Wing A", "Pipe Wing B"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(into.count(name), 1u) << log;
        // Once the camera has come to rest (the gate stays on one spot of
        // the screen).
        std::vector<GatePassage> seen;
        for (const GatePassage& p : into.at(name))
            if (p.progress > 0.3f && p.progress < 1) seen.push_back(p);
        ASSERT_FALSE(seen.empty()) << log;
        std::erase_if(seen, [&](const GatePassage& p) {
            return p.gateX != seen.back().gateX || p.gateY != seen.back().gateY;
        });
        ASSERT_GE(seen.size(), 2u) << "pictures taken while it went through";
        for (size_t i = 1; i < seen.size(); ++i) {
            EXPECT_LT(seen[i].scale, seen[i - 1].scale);
            EXPECT_LT(GapToGate(seen[i]), GapToGate(seen[i - 1])) << "towards the gate";
        }
        EXPECT_LT(seen.back().scale, 0.6f);
    }
    // Out of the exit they grow back to their size, apart from each other.
    const auto out = GatePassagesIn(log, left, std::string::npos);
    std::vector<GatePassage> last;
    for (const char* name : {"Pipe Lead", "Pipe Wing A", "Pipe Wing B"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(out.count(name), 1u) << log;
        EXPECT_LT(out.at(name).back().progress, 0.3f);
        EXPECT_GT(out.at(name).back().scale, 0.95f);
        last.push_back(out.at(name).back());
    }
    EXPECT_GT(std::hypot(float(last[1].x - last[0].x), float(last[1].y - last[0].y)), 10.0f) << "not on one spot";
    EXPECT_GE(Screenshots(root).size(), 40u);
    EXPECT_EQ(log.find("SCRIPT ERROR"), std::string::npos) << log;
}

}  // namespace
