// The ".prt" reader and the particle system's step.
#include <cmath>

#include "efxfixture.h"
#include "platform/random.h"

using efxtest::ReadPrt;

namespace {

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        cParticleSystem::CreateEmpty();
        set_.Init(nullptr);
        Rand15Seed(7);
    }
    void TearDown() override { cParticleSystem::Destroy(); }
    cParticleSystem& Sys() { return *cParticleSystem::Instance; }
    const cParticleDesc* Desc(const char* name) { return GetParticleDesc(name); }
    int Count() {
        int n = 0;
        for (cParticle* p = Sys().Head; p; p = p->Next) ++n;
        return n;
    }
    DFlareSet set_;
};

// ---- values ----

TEST_F(Particles, RandomRangesExponentsAndSigns) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "u" duration [2, 4] END
PARTICLE "x" duration [2, 4, 2] END
PARTICLE "s" duration [/2, 4] END
PARTICLE "c" duration 3 END)"));
    double sumU = 0, sumX = 0;
    int neg = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const float u = Desc("u")->Duration.Draw(), x = Desc("x")->Duration.Draw(), s = Desc("s")->Duration.Draw();
        ASSERT_TRUE(u >= 2 && u < 4) << u;
        ASSERT_TRUE(x >= 2 && x < 4) << x;
        ASSERT_TRUE((s >= 2 && s < 4) || (s > -4 && s <= -2)) << s;
        sumU += u, sumX += x, neg += s < 0;
    }
    EXPECT_NEAR(sumU / n, 3.0, 0.05);      // uniform
    EXPECT_NEAR(sumX / n, 2.0 + 2.0 / 3, 0.05);  // r squared: mean 1/3 of the range
    EXPECT_NEAR(double(neg) / n, 0.5, 0.04);
    EXPECT_EQ(Desc("c")->Duration.Draw(), 3.0f);
}

TEST_F(Particles, RandomVectorStaysOnItsSegment) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"v\" position [<0,0,0>, <1,2,3>] END"));
    for (int i = 0; i < 500; ++i) {
        const Vector3 v = Desc("v")->Position.Base.Value.Draw();
        ASSERT_NEAR(v.y, 2 * v.x, 1e-5);
        ASSERT_NEAR(v.z, 3 * v.x, 1e-5);
        ASSERT_TRUE(v.x >= 0 && v.x < 1);
    }
}

TEST_F(Particles, SequenceTypeCoversEveryInteger) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"q\" SEQUENCE type [1, 3] END END"));
    int seen[5] = {};
    for (int i = 0; i < 3000; ++i) ++seen[int(Desc("q")->Sequence.Type.Draw())];
    EXPECT_EQ(seen[0] + seen[4], 0);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(seen[k], 1000, 120) << k;
}

TEST_F(Particles, ExpressionsEffectorsAndDefaults) {
    ASSERT_TRUE(ReadPrt(R"(// effectors
PARTICLE "e"
  position { intv 0, 1 cons <1,1,1> } { to 2 lerp <0,0,0>, <2,0,0> }
  velocity <1, 0, 0> * 2
  FLARE size { cont cons 5 } pulse [0.5, 1] END
  SNAKE type 13 period 0.2 END
END
PARTICLE "f" FLARE END END
PARTICLE END)"));
    const cParticleDesc* e = Desc("e");
    ASSERT_EQ(e->Position.Effectors.size(), 2u);
    EXPECT_EQ(e->Position.Effectors[1].Start, 1.0f);  // "to 2" after "intv 0, 1"
    EXPECT_EQ(e->Position.Effectors[1].End, 2.0f);
    EXPECT_EQ(e->Position.Effectors[1].Kind, EFF_LERP);
    EXPECT_EQ(e->Velocity.Base.Factor.Draw().y, 2.0f);  // single-number factor on all axes
    EXPECT_EQ(e->Flare.Size.Base.Value.Draw(), 0.0f);   // "{" keeps the default base
    EXPECT_EQ(e->Flare.Pulse.Base.Value.Exponent, 1.0f);
    EXPECT_FLOAT_EQ(e->Snake.Period, 0.2f);
    EXPECT_EQ(Desc("f")->Flare.Type, 1);  // FLARE without type: the first kind
    EXPECT_NE(Desc(""), nullptr);         // unnamed: the empty name
    EXPECT_EQ(Desc("e")->Snake.Attack, 0.1f);
}

// A particle whose emitter emits an inline particle whose emitter emits
// one, `levels` deep, a level a line.
std::string NestedEmitters(int levels) {
    std::string text = "PARTICLE \"a\"\n";
    for (int i = 0; i < levels; ++i) text += " EMITTER EMIT\n";
    return text;
}

// Inline emitters nested as deep as the reader takes read whole, each
// level emitting the next.
TEST_F(Particles, InlineEmittersNestedToTheLimitRead) {
    std::string text = NestedEmitters(64);
    for (int i = 0; i < 64; ++i) text += " END END\n";
    ASSERT_TRUE(ReadPrt(text + "END\n"));
    const cParticleDesc* d = Desc("a");
    ASSERT_NE(d, nullptr);
    int levels = 0;
    for (const cParticleDesc* at = d; at && at->Emitters.size() == 1; at = at->Emitters[0]->Emit) ++levels;
    EXPECT_EQ(levels, 64);
}

TEST(ParticleFileDeath, MessagesNameFileAndLine) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"PARTICLE \"a\"\n wobble 1\nEND", "Line: 2(.|\n)*Unrecognized particle property"},
        {"BLOB", "Invalid keyword"},
        {"PARTICLE FLARE size 1 shine END END", "Unrecognized flare property"},
        {"PARTICLE SEQUENCE glow END END", "Unrecognized sequence property"},
        {"PARTICLE STRIP glow END END", "Unrecognized strip property"},
        {"PARTICLE SNAKE glow END END", "Unrecognized snake property"},
        {"PARTICLE EMITTER glow END END", "Unrecognized emitter property"},
        {"PARTICLE position { cont wiggle 1 } END", "Unrecognized effector type"},
        {"PARTICLE position p.wobble END", "Unrecognized particle variable"},
        {"PARTICLE duration [1 2] END", "Not the expected symbol"},
        {"PARTICLE position 1 END", "Not a vector"},
        {"PARTICLE FLARE type x END END", "Not an integer"},
        {"PARTICLE duration 1", "Unexpected end of file"},
        {"PARTICLE FLARE type", "Unexpected end of file"},
        // An EMIT naming a definition not read before it.
        {"PARTICLE \"a\" EMITTER\n EMIT \"later\" END END\nPARTICLE \"later\" END", "Line: 2(.|\n)*Particle not defined"},
        // Emitters of inline particles nested 20,000 deep: refused where
        // the 65th inline particle's body begins, not by the stack
        // running out.
        {NestedEmitters(20000), "Line: 67(.|\n)*Particles nested too deeply"},
    };
    for (const auto& c : cases) {
        cParticleSystem::CreateEmpty();
        EXPECT_EXIT(ReadPrt(c.text, "bad.prt"), ::testing::ExitedWithCode(3),
                    std::string("File: bad.prt(.|\n)*") + c.message)
            << c.text;
        cParticleSystem::Destroy();
    }
}

// Numbers no float holds are refused where they are read, naming the file
// and the line. The first case is a fuzz finding: a 200-digit bound that
// used to read as an infinity and reach an int conversion.
TEST(ParticleFileDeath, NumbersNoFloatHoldsAreRefused) {
    const std::string huge = "2" + std::string(198, '2') + "6";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"PARTICLE \"a\"\n SEQUENCE\n  type [30, " + huge + "]\n END\nEND",
         "Line: 3(.|\n)*Value out of range"},
        {"PARTICLE\n SEQUENCE type 1\n  fps [1, 1e39] END END", "Line: 3(.|\n)*Value out of range"},
        {"PARTICLE\n FLARE\n  size 1e999 END END", "Line: 3(.|\n)*Value out of range"},
        {"PARTICLE\n SEQUENCE size [-1e39, 1] END END", "Line: 2(.|\n)*Value out of range"},
        {"PARTICLE EMITTER\n maxcount [1, -" + huge + "] END END", "Line: 2(.|\n)*Value out of range"},
        {"PARTICLE duration [1, 2, 1e40] END", "Value out of range"},  // the exponent
        {"PARTICLE\n SNAKE type 1\n  period 1e39 END END", "Line: 3(.|\n)*Value out of range"},
        // NaN as some run-time libraries print it: not a number here.
        {"PARTICLE\n SEQUENCE type 1.#QNAN END END", "Line: 2(.|\n)*Constant not defined"},
    };
    for (const auto& c : cases) {
        cParticleSystem::CreateEmpty();
        EXPECT_EXIT(ReadPrt(c.text, "bad.prt"), ::testing::ExitedWithCode(3),
                    std::string("File: bad.prt(.|\n)*") + c.message)
            << c.text;
        cParticleSystem::Destroy();
    }
}

// Ranges that hold only floats can still draw past what an int field holds,
// an infinity (max - min overflows) or NaN (0 x infinity): the kind, the
// frame and the count they become are held to their fields, and a step
// through them ends. The suite runs under UBSan, which reports any
// conversion left unbounded.
TEST_F(Particles, DrawsBeyondTheIntFieldsAreBounded) {
    const char* kWide = "[-3.4e38, 3.4e38]";
    struct Case {
        std::string body;
        int sequence;   // 1: a sequence is shown, 0: none, -1: either
        int remaining;  // the emitter's count after creation; 0: no emitter
    } cases[] = {
        {"SEQUENCE type [3e38, 3.4e38] END", 0, 0},
        {std::string("SEQUENCE type ") + kWide + " END", 0, 0},
        {"SEQUENCE type [-5, -2] END", 0, 0},
        {"SEQUENCE type [1, 1, -1] END", -1, 0},  // a negative exponent: r = 0 draws infinity
        {"SEQUENCE type 1 fps [3e38, 3.4e38] END", 1, 0},
        {std::string("SEQUENCE type 1 fps ") + kWide + " startframe " + kWide + " END", 1, 0},
        {"SEQUENCE type 1 fps -10 END", 1, 0},
        {std::string("SEQUENCE type 1 size ") + kWide + " * 3e38 rotation " + kWide + " END", 1, 0},
        {std::string("FLARE size ") + kWide + " * 3e38 END STRIP type 1 radius " + kWide + " END", -1, 0},
        {"EMITTER maxcount [3e38, 3.4e38] EMIT END END", -1, INT32_MAX},
        {"EMITTER maxcount [-3.4e38, -3e38] EMIT END END", -1, INT32_MIN},
        {"EMITTER maxcount [1e10, 2e10] period 0.001 EMIT END END", -1, INT32_MAX},
        {"velocity <3e38, 0, 0> EMITTER distanceperiod 0.001 EMIT END END", -1, 0},
        {"EMITTER period [-3.4e38, -3e38] EMIT END END", -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        cParticleSystem::Destroy();
        cParticleSystem::CreateEmpty();
        ASSERT_TRUE(ReadPrt("PARTICLE \"p\" " + c.body + " END"));
        for (int i = 0; i < 20; ++i) {
            cParticle* p = cParticle::Create(&set_, Desc("p"));
            ASSERT_NE(p, nullptr);
            if (c.sequence >= 0) {
                EXPECT_EQ(p->Sequence != nullptr, c.sequence == 1);
            }
            if (c.remaining) {
                EXPECT_EQ(p->FirstEmitter->Remaining, c.remaining);
            }
            for (int k = 0; k < 3; ++k) {
                Sys().Update(0.1f);
                if (p->Sequence) {
                    const int f = p->Sequence->CurrentFrame();
                    EXPECT_TRUE(f >= -1 && f < p->Sequence->NumFrames) << f;
                }
            }
            EXPECT_LE(Sys().LiveCount, kMaxLiveParticles + 20);
            if (c.remaining) break;  // the emitters fill the system at once
        }
    }
}

TEST_F(Particles, DuplicateNamesAreRefused) {
    EXPECT_TRUE(ReadPrt("PARTICLE \"a\" END"));
    EXPECT_FALSE(ReadPrt("PARTICLE \"A\" END"));
    EXPECT_FALSE(ReadPrt("PARTICLE END PARTICLE END"));
}

// ---- the step ----

TEST_F(Particles, LifeEndsAndTheParticleGoes) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"d\" duration 1.0 END"));
    cParticle* p = cParticle::Create(&set_, Desc("d"));
    ASSERT_NE(p, nullptr);
    Sys().Update(0.5f);
    EXPECT_EQ(Sys().LiveCount, 1);
    Sys().Update(0.5f);
    EXPECT_EQ(Sys().LiveCount, 0);
    EXPECT_EQ(Sys().Head, nullptr);
    Sys().Update(0.0f);  // a step of 0 does not flip the alternate flag
    EXPECT_FALSE(Sys().Alternate);
}

TEST_F(Particles, PeriodicEmissionSpreadsAlongThePath) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "child" END
PARTICLE "parent" velocity <10, 0, 0> EMITTER period 0.1 EMIT "child" END END)"));
    cParticle* p = cParticle::Create(&set_, Desc("parent"));
    Sys().Update(0.1f);  // first step: no path, first child at 0.1
    const int before = Sys().LiveCount;
    Sys().Update(0.35f);
    const int made = Sys().LiveCount - before;
    EXPECT_TRUE(made == 3 || made == 4) << made;
    // Children of this step were emitted dt - t before its end and then
    // stepped with it: ages in [dt, 2 dt).
    int n = 0;
    for (cParticle* c = p->Next; c; c = c->Next, ++n) {
        if (n < before - 1) continue;
        EXPECT_TRUE(c->Age >= 0.35f - 1e-4f && c->Age < 0.7f) << c->Age;
    }
    for (cParticle* c = p->Next; c; c = c->Next) {
        EXPECT_EQ(c->EmitterParticle(), p);
        EXPECT_LE(c->Position.Value.x, p->Position.Value.x + 1e-3f);
    }
}

TEST_F(Particles, BurstEmitsAtOnceAndRespectsTheCap) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"c\" END PARTICLE \"b\" EMITTER maxcount 5 EMIT \"c\" END END"));
    cParticle* p = cParticle::Create(&set_, Desc("b"));
    Sys().Update(0.1f);
    EXPECT_EQ(Sys().LiveCount, 6);
    Sys().Update(0.1f);
    EXPECT_EQ(Sys().LiveCount, 6);
    EXPECT_EQ(p->FirstEmitter->Remaining, 0);

    // At 3000 live particles a burst makes nothing but still uses its count.
    while (Sys().LiveCount < kMaxLiveParticles) cParticle::Create(&set_, Desc("c"));
    cParticle* q = cParticle::Create(&set_, Desc("b"));
    const int live = Sys().LiveCount;
    Sys().Update(0.1f);
    EXPECT_EQ(Sys().LiveCount, live);
    EXPECT_EQ(q->FirstEmitter->Remaining, 0);
}

TEST_F(Particles, ParentWaitsFrozenForItsChildren) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "c" duration 1 END
PARTICLE "p" duration 0.2 velocity <1,0,0> EMITTER maxcount 1 EMIT "c" END END)"));
    cParticle* p = cParticle::Create(&set_, Desc("p"));
    Sys().Update(0.1f);
    ASSERT_EQ(Sys().LiveCount, 2);
    Sys().Update(0.15f);  // the parent's life is over, the child's is not
    EXPECT_EQ(Sys().LiveCount, 2);
    const float x = p->Position.Value.x;
    Sys().Update(0.3f);
    EXPECT_EQ(Sys().LiveCount, 2);
    EXPECT_EQ(p->Position.Value.x, x);  // frozen
    Sys().Update(1.0f);
    EXPECT_EQ(Sys().LiveCount, 0);
}

TEST_F(Particles, ChildOutlivesADestroyedEmitter) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "c" duration 1 velocity { cont vel e.wind } END
PARTICLE "p" EMITTER maxcount 2 EMIT "c" END END)"));
    cParticle* p = cParticle::Create(&set_, Desc("p"));
    p->RefCount = 2;  // held like an effect entity holds it
    Sys().Update(0.1f);
    ASSERT_EQ(Sys().LiveCount, 3);
    // The holder destroys it while its children live.
    p->Destroy();
    for (cParticle* c = Sys().Head; c; c = c->Next) EXPECT_EQ(c->EmitterParticle(), nullptr);
    Sys().Update(0.5f);
    EXPECT_EQ(Sys().LiveCount, 2);
    Sys().Update(0.5f);
    EXPECT_EQ(Sys().LiveCount, 0);
}

TEST_F(Particles, SelfReferenceToALaterVariableReadsZero) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"r\" position p.flare.color * 3 FLARE color <1,2,3> END END"));
    for (int i = 0; i < 3; ++i) {  // pooled records are reused
        cParticle* p = cParticle::Create(&set_, Desc("r"));
        EXPECT_EQ(p->Position.Value.x, 0.0f);
        EXPECT_EQ(p->FlareColor.Value.z, 3.0f);
        p->RefCount = 0;
        p->Dead = 1;
        Sys().Update(0.1f);
    }
}

TEST_F(Particles, EvaluationOfLerpToAndHeat) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "l"
  FLARE size 4 { intv 1, 2 lerpto 8 } heatcolor <0.5, 2, 99> END
END)"));
    cParticle* p = cParticle::Create(&set_, Desc("l"));
    Sys().Update(0.5f);
    EXPECT_FLOAT_EQ(p->FlareSize.Value, 4.0f);
    Sys().Update(1.0f);  // age 1.5: halfway from 4 to 8
    EXPECT_FLOAT_EQ(p->FlareSize.Value, 6.0f);
    // Heat colours ignore the third component.
    float a[4], b[4];
    const float none[4] = {};
    ParticleColor(MakeVector(0.5f, 2, 99), 1, true, none, a);
    ParticleColor(MakeVector(0.5f, 2, 0), 1, true, none, b);
    EXPECT_EQ(a[0], b[0]);
    ASSERT_NE(p->Flare, nullptr);
    EXPECT_FLOAT_EQ(p->Flare->ColorA[0], a[0]);
}

TEST_F(Particles, DestroyingAFlareSetTakesOnlyItsParticles) {
    ASSERT_TRUE(ReadPrt("PARTICLE \"s\" FLARE END SNAKE type 13 END END"));
    auto other = std::make_unique<DFlareSet>();
    other->Init(nullptr);
    cParticle* mine = cParticle::Create(&set_, Desc("s"));
    cParticle* theirs = cParticle::Create(other.get(), Desc("s"));
    cParticle* held = theirs;
    theirs->SetHolder(&held);
    ASSERT_EQ(Sys().LiveCount, 2);
    // A held particle that died stays out of the step, still alive.
    cParticle* gone = cParticle::Create(other.get(), Desc("s"));
    gone->Duration = 0.05f;
    gone->RefCount = 2;
    cParticle* heldDead = gone;
    gone->SetHolder(&heldDead);
    Sys().Update(0.1f);
    EXPECT_EQ(Sys().LiveCount, 3);
    EXPECT_EQ(Sys().HeldHead, gone);
    other.reset();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(heldDead, nullptr);
    EXPECT_EQ(Sys().HeldHead, nullptr);
    EXPECT_EQ(Sys().LiveCount, 1);
    EXPECT_EQ(Sys().Head, mine);
    Sys().Update(0.1f);
    EXPECT_EQ(set_.Flares.Count, 1);
}

}  // namespace

namespace {

TEST_F(Particles, SnakesOfManyParticlesOverManyFrames) {
    ASSERT_TRUE(ReadPrt(R"(PARTICLE "p"
  duration [0.5, 3]
  velocity [<-1,-1,-1>, <1,1,1>]
  FLARE type 2 size 3 END
  SNAKE type 13 period 0.1 attack 0.1 sustain 0.2 decay 0.5 startradius 1 endradius 3 color <0.4,0.4,0.4> END
END)"));
    for (int i = 0; i < 300; ++i) cParticle::Create(&set_, Desc("p"));
    int vertices = 0;
    for (int frame = 0; frame < 300; ++frame) {
        Sys().Update(1.0f / 60);
        set_.FrameTime = 1.0f / 60;
        set_.BuildTrails();
        vertices += set_.TrailRows[4].Count;
        if (frame % 50 == 0)
            for (int i = 0; i < 50; ++i) cParticle::Create(&set_, Desc("p"));
    }
    EXPECT_GT(vertices, 0);
    // Dead particles left their snakes to fade out and release themselves.
    for (int frame = 0; frame < 200; ++frame) {
        Sys().Update(1.0f / 60);
        set_.FrameTime = 1.0f / 60;
        set_.BuildTrails();
    }
    EXPECT_EQ(Sys().LiveCount, 0);
    EXPECT_EQ(set_.Trails.Count, 0);
}

}  // namespace

namespace {

class ParticleFolders : public efxtest::DiskFixture {};

TEST_F(ParticleFolders, BothFoldersAreRead) {
    Put("universe/engine/particles/a.prt", "PARTICLE \"Smoke\" END\nPARTICLE \"Spark\" END\n");
    Put("universe/engine/particles/notes.txt", "not read");
    Put("universe/engine/mod_particles/m.prt", "PARTICLE \"ModSmoke\" EMITTER EMIT \"smoke\" END END\n");
    cParticleSystem::Create();
    EXPECT_NE(GetParticleDesc("SMOKE"), nullptr);
    ASSERT_NE(GetParticleDesc("modsmoke"), nullptr);
    EXPECT_EQ(GetParticleDesc("modsmoke")->Emitters[0]->Emit, GetParticleDesc("Smoke"));
}

TEST_F(ParticleFolders, ModCannotRedefineAName) {
    Put("universe/engine/particles/a.prt", "PARTICLE \"Smoke\" END\n");
    Put("universe/engine/mod_particles/m.prt", "PARTICLE \"smoke\" END\n");
    EXPECT_EXIT(cParticleSystem::Create(), ::testing::ExitedWithCode(3), "File: WoxAssocMap(.|\n)*Expression: false");
}

TEST_F(ParticleFolders, UnopenableListedFile) {
    Put("universe/engine/particles/a.prt", "PARTICLE END\n");
    const auto file = dir_.Path() / "universe/engine/particles/a.prt";
    std::filesystem::permissions(file, std::filesystem::perms::none);
    if (FILE* f = std::fopen(file.c_str(), "rb")) {  // privileged user: can still open it
        std::fclose(f);
        GTEST_SKIP() << "files without permissions can be read here";
    }
    EXPECT_EXIT(cParticleSystem::Create(), ::testing::ExitedWithCode(3), "File: ParticleSystem(.|\n)*Expression: 0");
}

}  // namespace
