// Steering goes by battle time, not by frames: one battle scene of ships
// that only follow move orders (one race, no race AI, no attackers, so
// nobody evades; a fixed seed), played for 20 s of battle time with frames
// of 1/10, 1/25, 1/60 and 1/144 s. Each ship ends within 1 % of the
// distance it travelled of where it ends with frames of 1/25 s (one frame
// a step). The ships start facing one way and their orders lie all around,
// so they turn while they speed up.
#include <cmath>
#include <string>
#include <vector>

#include "../scene/scenefixture.h"
#include "basic/maths/angles.h"
#include "platform/random.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

constexpr float kBattleSeconds = 20.0f;
constexpr int kShips = 6;

class FrameRates : public scenetest::SceneFixture {
protected:
    struct Run {
        std::vector<Vector3> start, end;
        std::vector<float> path;  // the length of each ship's path
        double time = 0;
    };

    // Where the i-th ship starts: on a ring 3 km wide, facing +z, so that
    // most ships first turn towards their orders.
    static Vector3 StartOf(int i) {
        const float a = 2 * kPi * float(i) / kShips;
        return Vector3(3000 * std::cos(a), 200.0f * float(i % 3) - 200, 3000 * std::sin(a));
    }
    // The i-th ship's order: 9 km further out from the ring.
    static Vector3 OrderOf(int i) {
        const float a = 2 * kPi * float(i) / kShips;
        return VectorAdd(StartOf(i), Vector3(9000 * std::cos(a), 0, 9000 * std::sin(a)));
    }

    // Builds the scene anew and plays it with `fps` frames a second.
    Run Play(int fps) {
        scene_.reset();
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Frames");
        location_->SetParent(universe_.get(), 0);
        Rand15Seed(2024);
        for (int i = 0; i < kShips; ++i) {
            // Frigates and corvettes, each with an ion drive and the
            // reactor that feeds it.
            UShip* u = ShipAt(i % 2 ? 1 : 2, 1, ("Mover" + std::to_string(i)).c_str(), StartOf(i));
            for (int device : {4, 9}) EXPECT_NE(u->InstallDevice(device, 0), nullptr) << device;
        }
        // No race AI takes the ships over: they follow their orders alone.
        for (URace& race : universe_->Races) {
            delete race.AI;
            race.AI = nullptr;
        }
        TScene* scene = Build({location_});
        std::vector<TShip*> ships;
        for (TShip* s = scene->Ships.First; s; s = s->Next) ships.push_back(s);
        EXPECT_EQ(int(ships.size()), kShips);
        Run run;
        if (int(ships.size()) != kShips) return run;
        for (int i = 0; i < kShips; ++i) {
            TShip* s = ships[size_t(i)];
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
            s->ActivateBestEngine();
            EXPECT_NE(s->Engine, nullptr) << s->uShip->Name;
            s->SetSpeedFactor(1.0f, false);
            s->CloseAbs(OrderOf(i), false);
            run.start.push_back(s->MvPos.Position);
        }
        run.path.assign(ships.size(), 0.0f);
        std::vector<Vector3> last = run.start;
        scene->Process(0);
        const double before = scene->Time;
        const int frames = int(kBattleSeconds) * fps;
        for (int f = 0; f < frames; ++f) {
            scene->Process(1.0f / float(fps));
            for (size_t i = 0; i < ships.size(); ++i) {
                run.path[i] += VectorLength(VectorSub(ships[i]->MvPos.Position, last[i]));
                last[i] = ships[i]->MvPos.Position;
            }
        }
        run.time = scene->Time - before;
        for (TShip* s : ships) run.end.push_back(s->MvPos.Position);
        return run;
    }
};

TEST_F(FrameRates, ShipsFollowingMoveOrdersEndAtOnePlaceWhateverTheFrames) {
    const Run one = Play(25);
    ASSERT_EQ(one.end.size(), size_t(kShips));
    ASSERT_NEAR(one.time, kBattleSeconds, 1e-3);
    const std::vector<float>& travelled = one.path;
    for (int i = 0; i < kShips; ++i) {
        // The orders lie far beyond what 20 s can reach: every ship is
        // still under way at the end, far from where it started.
        EXPECT_GT(VectorLength(VectorSub(one.end[size_t(i)], one.start[size_t(i)])), 2000.0f) << "ship " << i;
    }
    for (int fps : {10, 60, 144}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        const Run run = Play(fps);
        ASSERT_EQ(run.end.size(), size_t(kShips));
        EXPECT_NEAR(run.time, kBattleSeconds, 1e-3);
        for (int i = 0; i < kShips; ++i) {
            EXPECT_LT(VectorLength(VectorSub(run.start[size_t(i)], one.start[size_t(i)])), 1e-3f);
            const float off = VectorLength(VectorSub(run.end[size_t(i)], one.end[size_t(i)]));
            EXPECT_LE(off, 0.01f * travelled[size_t(i)])
                << "ship " << i << " ends " << off << " from its place with one frame a step (travelled "
                << travelled[size_t(i)] << ")";
        }
    }
}

}  // namespace
