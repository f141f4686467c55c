// Engine movies: a recorded battle plays back bit for bit, seeks clamp and
// blend, ships come and go with the frames, tracks survive the file, a
// damaged file fails with its offset, and a sound track renders offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "../scene/scenefixture.h"
#include "basic/app/dapplication.h"
#include "basic/sound/soundfile.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/smesh.h"
#include "engine/shields/sshield.h"
#include "gui/text/dscreen.h"
#include "platform/random.h"
#include "tactics/movie/tmovie.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

using Frames = std::map<std::string, std::vector<Matrix4>>;

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Hands each object record of a frame of the movie's bytes to `visit`, in
// file order, until it returns false.
void ForEachRecordOfFrame(const std::vector<uint8_t>& bytes, const movie::MovieIndex& index, size_t frame,
                          const std::function<bool(const movie::ObjectRecord&)>& visit) {
    movie::FrameParser p;
    p.Reader = movie::ByteReader(bytes.data() + index.FrameOffsets[frame], index.FrameLength(frame),
                                 index.FrameOffsets[frame]);
    p.NameCount = index.Names.size();
    movie::ObjectRecord rec;
    while (p.Next(&rec))
        if (!visit(rec)) return;
}
bool SameBits(const Matrix4& a, const Matrix4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class MovieTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // What a recorded battle does (which race sees which ship) draws on
        // the game's random sequence: each case starts it afresh, whatever
        // the cases before it drew.
        Rand15Seed(1);
        MissionWithAsteroids(false);
        empty_ = new ULocation;
        empty_->Init();
        empty_->SetName("Stage");
        empty_->SetParent(universe_.get(), 0);
        path_ = (dir_.Path() / "battle.emv").string();
    }
    void TearDown() override {
        movie_.reset();
        SceneFixture::TearDown();
    }

    // Records `frames` frames of three ships moving on their own paths; the
    // ship "Leaver" leaves at frame `leaveAt`; "Rock" is an asteroid.
    Frames Record(int frames, int leaveAt = 1000) {
        ShipAt(1, 1, "Alpha", Vector3(0, 0, 0));
        ShipAt(2, 2, "Leaver", Vector3(500, 0, 0));
        ShipAt(1, 2, "Rock", Vector3(0, 800, 0))->Behaviour = 4;
        Build();
        TMovie rec;
        EXPECT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
        Frames seen;
        for (int f = 0; f < frames; ++f) {
            rec.NextFrame();
            if (f == leaveAt)
                for (TShip* s = scene_->Ships.First; s; s = s->Next)
                    if (s->uShip->Name == "Leaver") {
                        scene_->DeleteShip(s);
                        break;
                    }
            int n = 0;
            for (TShip* s = scene_->Ships.First; s; s = s->Next, ++n)
                if (s->uShip->Behaviour != 4)
                    s->SetTransform(Vector3(100.0f * n + 3.7f * f, 0.25f * f * f, -11.0f * f),
                                    Vector3(0.013f * f, 0.021f * f * n, 0.007f * f));
            scene_->Process(1.0f / 30.0f);
            rec.RecordFrame();
            for (TShip* s = scene_->Ships.First; s; s = s->Next) {
                auto& v = seen[s->uShip->Name];
                v.resize(size_t(frames));
                v[size_t(f)] = s->World;
            }
        }
        rec.Stop();
        scene_.reset();
        return seen;
    }
    // Opens the recorded movie on an empty stage.
    bool Play(const std::string& path) {
        Build({empty_});
        movie_ = std::make_unique<TMovie>();
        if (!movie_->OpenForPlayback(path.c_str())) return false;
        movie_->SetScene(scene_.get());
        return true;
    }
    TShip* Puppet(const char* name) {
        for (TMovObj* o : movie_->Objects)
            if (o->Ship && o->Ship->uShip->Name == name) return o->Ship;
        return nullptr;
    }

    // The log names the damaged file and the offset of the fault.
    void ExpectLogged(const std::string& path, uint64_t offset, const char* what) {
        const std::string log = Log();
        EXPECT_NE(log.find(path), std::string::npos) << what;
        EXPECT_NE(log.find("offset " + std::to_string(offset)), std::string::npos) << what << "\n" << log;
    }
    // The played object of a kind (the n-th of it in the movie's list).
    TMovObj* Played(int32_t kind, int n = 0) {
        for (TMovObj* o : movie_->Objects)
            if (o->Kind == kind && n-- == 0) return o;
        return nullptr;
    }

    // What a battle shows besides its ships, as recorded in one frame.
    struct Things {
        Vector3 efxPos;
        float efxStrength = 0, efxBrightness = 0;
        EfxFlashPart flash{};
        Matrix4 shieldWorld;
        float shieldFade = 0;
        std::vector<ShieldHit> hits;
        Vector3 lensPos;
        float lensSize = 0, sphereStrength = 0;
        Vector3 flarePos;
        float flareColour[4] = {};
        uint8_t flareVisible = 0;
        std::vector<TrailNode> snake;
        int32_t snakeHead = 0;
        Vector3 stripEnd;
    };
    // Records `frames` frames of a ship with a shield (hit at frame 5), an
    // effect with a flash, a lens and a sphere distortion, a flare and a
    // snake trail in the first flare set and a strip in the second, each
    // changing every frame.
    std::vector<Things> RecordThings(int frames) {
        ShipAt(1, 1, "Alpha", Vector3(0, 0, 0));
        Build();
        TShip* ship = scene_->Ships.First;
        EXPECT_TRUE(ship && ship->CreateShieldBubble(0));
        SShield* shield = ship->Shield;
        if (shield) shield->Shown = 1;  // raised: its hits glow
        EffectDef desc;
        std::memset(static_cast<void*>(&desc), 0, sizeof desc);
        desc.Flash.Type = 2;
        desc.Flash.Radius = 40;
        desc.Flash.Decay = -1;
        desc.Ring.Speed = 3;
        desc.Spark.Count = 6;
        desc.Spark.MaxSpeed = 50;
        const Vector3 at(1, 2, 3);
        SEfx* efx = SEfx::CreateFromDesc(scene_.get(), desc, 1.0f, &at);
        EXPECT_NE(efx, nullptr);
        efx->AddRef();  // the test holds it while it plays
        auto* lens = new SPlanarDist();
        EXPECT_TRUE(lens->Init(scene_.get()));
        auto* sphere = new SSphereDist();
        EXPECT_TRUE(sphere->Init(scene_.get()));
        DFlareSet* second = scene_->BackgroundFlareSet;
        EXPECT_TRUE(scene_->SScene::FlareSet && second);
        DFlare* flare = DFlare::Create(scene_->SScene::FlareSet);
        if (flare) flare->Reflection = 0.125f;  // tells it from the ship's own flares
        DTrail* snake = DTrail::Create(scene_->SScene::FlareSet);
        EXPECT_TRUE(snake && snake->SetCapacity(4));
        DTrail* strip = DTrail::Create(second);
        EXPECT_TRUE(flare && strip);
        TMovie rec;
        EXPECT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
        std::vector<Things> seen;
        seen.resize(size_t(frames));
        for (int f = 0; f < frames; ++f) {
            rec.NextFrame();
            const float t = float(f);
            efx->SetPosition(Vector3(10 * t, -3 * t, 7));
            efx->Strength = 0.5f + 0.01f * t;
            lens->Local = lens->World = TranslationMatrixFromVector(Vector3(t, 0, 100));
            lens->Size = 200 + t;
            sphere->Local = sphere->World = TranslationMatrixFromVector(Vector3(0, 0, 90000));
            sphere->Strength = 0.25f * t;
            flare->Position = Vector3(t, 1, 2);
            flare->ColorA[0] = 0.05f * t;
            flare->Visible = f % 3 != 0;
            for (int i = 0; i < 4; ++i) {
                snake->Nodes[i].Position = Vector3(float(i), t, 0);
                snake->Nodes[i].Age = 0.1f * t + float(i);
            }
            snake->Head = f % 4;
            snake->Count = 4;
            strip->End = Vector3(0, 0, 10 * t);
            if (f == 5) {
                const float angles[3] = {0.1f, 0.2f, 0.3f};
                ShieldHit* h = shield->AddHit(1, 0.0f, angles);
                EXPECT_NE(h, nullptr);
                if (h) h->Duration = 10.0f;  // glows to the end of the recording
            }
            scene_->Process(1.0f / 30.0f);
            rec.RecordFrame();
            Things& k = seen[size_t(f)];
            k.efxPos = efx->Position();
            k.efxStrength = efx->Strength;
            k.efxBrightness = efx->Brightness;
            k.flash = efx->Desc.Flash;
            k.shieldWorld = shield->World;
            k.shieldFade = shield->Fade;
            k.hits.assign(shield->Hits, shield->Hits + kShieldHits);
            k.lensPos = Vector3(lens->World.m[3][0], lens->World.m[3][1], lens->World.m[3][2]);
            k.lensSize = lens->Size;
            k.sphereStrength = sphere->Strength;
            k.flarePos = flare->Position;
            std::memcpy(k.flareColour, flare->ColorA, sizeof k.flareColour);
            k.flareVisible = flare->Visible;
            k.snake.assign(snake->Nodes, snake->Nodes + 4);
            k.snakeHead = snake->Head;
            k.stripEnd = strip->End;
        }
        rec.Stop();
        efx->Release();
        scene_.reset();
        return seen;
    }

    ULocation* empty_ = nullptr;
    std::string path_;
    std::unique_ptr<TMovie> movie_;
};

template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(MovieTest, PlaybackGivesEveryRecordedShipMatrixBitForBit) {
    const Frames seen = Record(60);
    ASSERT_TRUE(Play(path_)) << Log();
    EXPECT_EQ(movie_->FrameCount, 60);
    EXPECT_EQ(movie_->MissionNumber, 1);
    // In order, backwards and jumping about.
    std::vector<int> order;
    for (int f = 0; f < 60; ++f) order.push_back(f);
    for (int f = 59; f >= 0; f -= 7) order.push_back(f);
    for (int f : order) {
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        for (const char* name : {"Alpha", "Leaver"}) {
            TShip* p = Puppet(name);
            ASSERT_NE(p, nullptr) << name << " frame " << f;
            EXPECT_TRUE(SameBits(p->World, seen.at(name)[size_t(f)])) << name << " frame " << f;
        }
    }
    // Seeking clamps to the first and the last frame.
    ASSERT_TRUE(movie_->SeekFrame(1.0f, -5));
    EXPECT_EQ(movie_->CurrentFrame, 0);
    EXPECT_TRUE(SameBits(Puppet("Alpha")->World, seen.at("Alpha")[0]));
    ASSERT_TRUE(movie_->SeekFrame(1.0f, 1000));
    EXPECT_EQ(movie_->CurrentFrame, 59);
    EXPECT_TRUE(SameBits(Puppet("Alpha")->World, seen.at("Alpha")[59]));
}

// Effects, shields, distortions, flares and trails play back as recorded,
// bit for bit, in any order of frames; the distortion is reported.
TEST_F(MovieTest, EffectsShieldsDistortionsFlaresAndTrailsPlayBackBitForBit) {
    const std::vector<Things> seen = RecordThings(20);
    ASSERT_TRUE(Play(path_)) << Log();
    const int32_t flares = scene_->SScene::FlareSet->Flares.Count, trails = scene_->SScene::FlareSet->Trails.Count,
                  backTrails = scene_->BackgroundFlareSet->Trails.Count;
    std::vector<int> order;
    for (int f = 0; f < 20; ++f) order.push_back(f);
    for (int f : {19, 3, 11, 5, 4, 0}) order.push_back(f);
    for (int f : order) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        const Things& k = seen[size_t(f)];
        EXPECT_TRUE(movie_->DistortionsPresent);
        TMovObj* efx = Played(mokEffect);
        ASSERT_TRUE(efx && efx->Entity);
        const auto* e = static_cast<SEfx*>(efx->Entity);
        EXPECT_TRUE(SameBytes(e->Position(), k.efxPos));
        EXPECT_EQ(e->Strength, k.efxStrength);
        EXPECT_EQ(e->Brightness, k.efxBrightness);
        EXPECT_TRUE(SameBytes(e->Desc.Flash, k.flash));
        EXPECT_EQ(e->Desc.Ring.Speed, 3.0f);
        EXPECT_EQ(e->Desc.Spark.Count, 6);
        EXPECT_EQ(e->Desc.Flare.Type, 0) << "flare-set parts play from their own records";

        TMovObj* shield = Played(mokShield);
        ASSERT_TRUE(shield && shield->Entity && shield->Parent);
        EXPECT_EQ(shield->Parent->Ship, Puppet("Alpha"));
        const auto* sh = static_cast<SShield*>(shield->Entity);
        EXPECT_EQ(Puppet("Alpha")->Shield, sh);
        EXPECT_TRUE(SameBits(sh->World, k.shieldWorld));
        EXPECT_EQ(sh->Fade, k.shieldFade);
        for (int i = 0; i < kShieldHits; ++i) {
            EXPECT_EQ(sh->Hits[i].Used, k.hits[size_t(i)].Used) << i;
            if (!k.hits[size_t(i)].Used) continue;
            EXPECT_TRUE(SameBits(sh->Hits[i].Orientation, k.hits[size_t(i)].Orientation));
            EXPECT_EQ(sh->Hits[i].Layer, k.hits[size_t(i)].Layer);
            EXPECT_EQ(sh->Hits[i].Age, k.hits[size_t(i)].Age);
            EXPECT_TRUE(SameBytes(sh->Hits[i].Colour, k.hits[size_t(i)].Colour));
        }
        const bool hit = std::any_of(sh->Hits, sh->Hits + kShieldHits,
                                     [](const ShieldHit& h) { return h.Used && h.Layer == 1 && h.Duration == 10.0f; });
        EXPECT_EQ(hit, f >= 5) << "the hit of frame 5 glows on";

        TMovObj* lens = Played(mokDistortion, 0);
        TMovObj* sphere = Played(mokDistortion, 1);
        ASSERT_TRUE(lens && sphere && lens->Entity && sphere->Entity);
        EXPECT_EQ(lens->Entity->Type, ENT_PLANARDIST);
        EXPECT_EQ(sphere->Entity->Type, ENT_SPHEREDIST);
        EXPECT_TRUE(SameBytes(lens->Entity->WorldPos, k.lensPos));
        EXPECT_EQ(static_cast<SDistortion*>(lens->Entity)->Size, k.lensSize);
        EXPECT_EQ(static_cast<SDistortion*>(sphere->Entity)->Strength, k.sphereStrength);

        TMovObj* flare = nullptr;
        for (int n = 0; TMovObj* o = Played(mokFlare, n); ++n)
            if (o->Flare->Reflection == 0.125f) flare = o;
        ASSERT_TRUE(flare && flare->Flare);
        EXPECT_TRUE(SameBytes(flare->Flare->Position, k.flarePos));
        EXPECT_TRUE(SameBytes(flare->Flare->ColorA, k.flareColour));
        EXPECT_EQ(flare->Flare->Visible, k.flareVisible);

        TMovObj* snake = Played(mokTrail, 0);
        TMovObj* strip = Played(mokTrail, 1);
        ASSERT_TRUE(snake && strip && snake->Trail && strip->Trail);
        EXPECT_EQ(snake->FlareSetIndex, 0);
        EXPECT_EQ(strip->FlareSetIndex, 1);
        EXPECT_EQ(strip->Trail->Set, scene_->BackgroundFlareSet);
        ASSERT_EQ(snake->Trail->Capacity, 4);
        EXPECT_EQ(snake->Trail->Head, k.snakeHead);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(SameBytes(snake->Trail->Nodes[i], k.snake[size_t(i)])) << i;
        EXPECT_FALSE(strip->Trail->IsSnake());
        EXPECT_TRUE(SameBytes(strip->Trail->End, k.stripEnd));
    }
    // A played snake stands still when the flare set steps its trails: even
    // one that is ending with no node left stays the movie's.
    {
        TMovObj* snake = Played(mokTrail, 0);
        ASSERT_TRUE(snake && snake->Trail->Visible && snake->Trail->Row() >= 0);
        DFlareSet* set = scene_->SScene::FlareSet;
        snake->Trail->Ending = 1;
        snake->Trail->Count = 0;
        set->FrameTime = 0.5f;
        set->BuildTrails();
        bool listed = false;
        for (DTrail* t = set->Trails.Head; t; t = t->Next) listed = listed || t == snake->Trail;
        EXPECT_TRUE(listed);
        ASSERT_TRUE(movie_->SeekFrame(1.0f, 3));
        EXPECT_TRUE(SameBytes(snake->Trail->Nodes[1], seen[3].snake[1]));
    }
    // Dropping the movie takes every thing it made out of the scene.
    movie_.reset();
    for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene)
        EXPECT_TRUE(e->Type != ENT_SHIELD && e->Type != ENT_PLANARDIST && e->Type != ENT_SPHEREDIST) << e->Type;
    EXPECT_EQ(scene_->SScene::FlareSet->Trails.Count, trails);
    EXPECT_EQ(scene_->SScene::FlareSet->Flares.Count, flares);
    EXPECT_EQ(scene_->BackgroundFlareSet->Trails.Count, backTrails);
}

// Seeking with factor 0.5 moves the blended values of every kind halfway
// and keeps a flare's on flag only when both flags are set.
TEST_F(MovieTest, HalfFactorBlendsEffectsShieldsDistortionsFlaresAndTrails) {
    const std::vector<Things> seen = RecordThings(20);
    ASSERT_TRUE(Play(path_)) << Log();
    ASSERT_TRUE(movie_->SeekFrame(1.0f, 1));
    TMovObj* flare = nullptr;
    for (int n = 0; TMovObj* o = Played(mokFlare, n); ++n)
        if (o->Flare->Reflection == 0.125f) flare = o;
    TMovObj *efx = Played(mokEffect), *shield = Played(mokShield), *lens = Played(mokDistortion, 0),
            *snake = Played(mokTrail, 0);
    ASSERT_TRUE(flare && efx && shield && lens && snake);
    ASSERT_EQ(flare->Flare->Visible, 1);
    struct Case {
        const char* name;
        std::function<float()> played;
        float recorded;  // in frame 19
    };
    const Things& k = seen[19];
    const Case cases[] = {
        {"effect position", [&] { return static_cast<SEfx*>(efx->Entity)->Position().x; }, k.efxPos.x},
        {"effect strength", [&] { return static_cast<SEfx*>(efx->Entity)->Strength; }, k.efxStrength},
        {"shield fade", [&] { return static_cast<SShield*>(shield->Entity)->Fade; }, k.shieldFade},
        {"lens size", [&] { return static_cast<SDistortion*>(lens->Entity)->Size; }, k.lensSize},
        {"lens position", [&] { return lens->Entity->WorldPos.x; }, k.lensPos.x},
        {"flare position", [&] { return flare->Flare->Position.x; }, k.flarePos.x},
        {"flare colour", [&] { return flare->Flare->ColorA[0]; }, k.flareColour[0]},
        {"snake node", [&] { return snake->Trail->Nodes[2].Position.y; }, k.snake[2].Position.y},
        {"snake node age", [&] { return snake->Trail->Nodes[1].Age; }, k.snake[1].Age},
    };
    std::vector<float> before;
    for (const Case& c : cases) before.push_back(c.played());
    ASSERT_TRUE(movie_->SeekFrame(0.5f, 19));
    for (const Case& c : cases) {
        const float from = before[size_t(&c - cases)];
        EXPECT_NE(from, c.recorded) << c.name << " changed between the frames";
        EXPECT_EQ(c.played(), from + (c.recorded - from) * 0.5f) << c.name;
    }
    // The on flag is the AND of the current and the recorded one.
    EXPECT_EQ(flare->Flare->Visible, k.flareVisible);
    flare->Flare->Visible = 0;
    ASSERT_TRUE(movie_->SeekFrame(0.5f, 19));
    EXPECT_EQ(flare->Flare->Visible, 0) << "off now, on in the frame: stays off";
}

// Damaged records of the kinds beside ships: a trail node count larger
// than the frame, a distortion of an unknown type, a spark count out of
// range and a shield hit on a layer the shield has not are faults of the
// file at their offset; a shield naming no ship and a ship of a class the
// game does not define fail the seek. Each failure is logged with the file
// and the offset.
TEST_F(MovieTest, DamagedRecordsOfEachKindFailWithFileAndOffset) {
    RecordThings(7);
    const std::vector<uint8_t> good = ReadFile(path_);
    movie::MovieIndex index;
    movie::Fault fault;
    ASSERT_TRUE(movie::ParseHeader(good.data(), good.size(), good.size(), &index, &fault));
    ASSERT_TRUE(movie::ParseIndex(good.data() + index.IndexOffset, good.size() - index.IndexOffset, &index, &fault));
    // The first record of a frame that passes the test.
    auto find = [&](size_t frame, std::function<bool(const movie::ObjectRecord&)> pick) {
        movie::ObjectRecord found{};
        ForEachRecordOfFrame(good, index, frame, [&](const movie::ObjectRecord& r) {
            if (!pick(r)) return true;
            found = r;
            return false;
        });
        return found;
    };
    const movie::ObjectRecord snake = find(1, [](const movie::ObjectRecord& r) {
        return r.Kind == mokTrail && (r.Payload[1] | r.Payload[2] | r.Payload[3] | r.Payload[4]) != 0;
    });
    const movie::ObjectRecord lens = find(1, [](const movie::ObjectRecord& r) { return r.Kind == mokDistortion; });
    const movie::ObjectRecord shield = find(1, [](const movie::ObjectRecord& r) { return r.Kind == mokShield; });
    const movie::ObjectRecord efx = find(1, [](const movie::ObjectRecord& r) { return r.Kind == mokEffect; });
    const movie::ObjectRecord hit = find(6, [](const movie::ObjectRecord& r) { return r.Kind == mokShield; });
    const movie::ObjectRecord ship = find(0, [](const movie::ObjectRecord& r) { return r.Kind == mokShip; });
    ASSERT_TRUE(snake.Offset && lens.Offset && shield.Offset && efx.Offset && hit.Offset && ship.Offset);
    ASSERT_EQ(efx.Payload[0], 1) << "the effect's sparks are recorded";
    // The layer of the first glowing hit of frame 6: after the header, the
    // ship id, 81 bytes and the slots before it.
    uint64_t layer = 0;
    for (size_t at = 81; at < hit.Payload.size() && !layer; at += hit.Payload[at] ? 105 : 1)
        if (hit.Payload[at]) layer = hit.Offset + 12 + at + 1;
    ASSERT_NE(layer, 0u) << "frame 6 has the hit of frame 5";
    struct Case {
        const char* name;
        uint64_t at;        // where the damage goes
        uint32_t value;
        int frame;          // the first frame it spoils
        bool fileFault;     // found by the reader of the file
        uint64_t offset;    // logged
    };
    const Case cases[] = {
        {"trail node count", snake.Offset + 9, 0x01000000u, 1, true, snake.Offset + 9},
        {"distortion type", lens.Offset + 8, 46u, 1, true, lens.Offset + 8},
        {"spark count", efx.Offset + 9, 0x7FFFFFFFu, 1, true, efx.Offset + 9},
        {"negative spark count", efx.Offset + 9, 0xFFFFFFFFu, 1, true, efx.Offset + 9},
        {"shield hit layer", layer, 3u, 6, true, layer},
        {"shield of no ship", shield.Offset + 8, 0xF8FFFFF0u, 1, false, shield.Offset},
        {"ship of an undefined class", ship.Offset + 8, 249u, 0, false, ship.Offset},
        {"ship of a class past the table", ship.Offset + 8, 250u, 0, false, ship.Offset},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        Put32(bad, size_t(c.at), c.value);
        const std::string path = (dir_.Path() / (std::string("kind") + std::to_string(&c - cases) + ".emv")).string();
        WriteFile(path, bad);
        movie::Fault f;
        EXPECT_EQ(movie::CheckMovieBytes(bad.data(), bad.size(), &f), !c.fileFault) << c.name;
        if (c.fileFault) {
            EXPECT_EQ(f.Offset, c.offset) << c.name;
        }
        scene_.reset();
        ASSERT_TRUE(Play(path)) << c.name;
        if (c.frame > 0) EXPECT_TRUE(movie_->SeekFrame(1.0f, 0)) << c.name << ": frame 0 is whole";
        EXPECT_FALSE(movie_->SeekFrame(1.0f, c.frame)) << c.name;
        ExpectLogged(path, c.offset, c.name);
        movie_.reset();
    }
}

// A shield's hit counts are what its played slots hold, not the counts the
// record gives: a file whose counts disagree with its slots (here, the
// lowest and the highest 32-bit values) plays a shield that counts the
// hits that glow in each frame played.
TEST_F(MovieTest, PlayedShieldHitCountsFollowItsSlots) {
    RecordThings(7);
    std::vector<uint8_t> bytes = ReadFile(path_);
    movie::MovieIndex index;
    movie::Fault fault;
    ASSERT_TRUE(movie::ParseHeader(bytes.data(), bytes.size(), bytes.size(), &index, &fault));
    ASSERT_TRUE(movie::ParseIndex(bytes.data() + index.IndexOffset, bytes.size() - index.IndexOffset, &index, &fault));
    for (size_t frame = 0; frame < index.FrameOffsets.size(); ++frame)
        ForEachRecordOfFrame(bytes, index, frame, [&](const movie::ObjectRecord& rec) {
            if (rec.Kind == mokShield) {
                // After the header, the ship id, the matrix and three values.
                Put32(bytes, size_t(rec.Offset + 85), 0x80000000u);
                Put32(bytes, size_t(rec.Offset + 89), 0x7FFFFFFFu);
            }
            return true;
        });
    WriteFile(path_, bytes);
    ASSERT_TRUE(Play(path_)) << Log();
    for (int f : {6, 0, 6}) {
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        TMovObj* o = Played(mokShield);
        ASSERT_TRUE(o && o->Entity);
        auto* shield = static_cast<SShield*>(o->Entity);
        int used = 0, strong = 0;
        for (const ShieldHit& h : shield->Hits) used += h.Used, strong += h.Used && h.Strength > 0;
        if (f == 6) EXPECT_GT(used, 0) << "the hit of frame 5 glows on";
        EXPECT_EQ(shield->UsedHits, used) << "frame " << f;
        EXPECT_EQ(shield->StrongHits, strong) << "frame " << f;
    }
}

// The demo movie (the build records it from mission 1's battle) plays:
// its device meshes hang on the puppet ships, its effects are made in the
// scene.
TEST_F(MovieTest, TheDemoMoviePlaysWithDeviceMeshesOnItsShips) {
    const std::string demo = std::string(QUARN_GAME_DIR) + "/movies/demo.emv";
    ASSERT_TRUE(Play(demo)) << Log();
    ASSERT_GT(movie_->FrameCount, 100);
    const std::vector<uint8_t> bytes = ReadFile(demo);
    for (int f : {0, 45, 149, 10}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        // The device mesh matrices the file holds for the frame.
        std::map<uint32_t, Matrix4> recorded;
        movie::FrameParser p;
        const uint32_t at = movie_->FrameOffsets[size_t(f)];
        const uint32_t end = size_t(f) + 1 < movie_->FrameOffsets.size() ? movie_->FrameOffsets[size_t(f) + 1]
                                                                          : movie_->IndexOffset;
        p.Reader = movie::ByteReader(bytes.data() + at, end - at, at);
        p.NameCount = movie_->Names.size();
        movie::ObjectRecord rec;
        while (p.Next(&rec))
            if (rec.Kind == mokDeviceMesh) recorded[rec.Id] = rec.Mesh.World;
        int meshes = 0, effects = 0;
        for (TMovObj* o : movie_->Objects) {
            if (o->Kind == mokDeviceMesh) {
                ++meshes;
                ASSERT_TRUE(o->Entity && o->Parent && o->Parent->Ship);
                EXPECT_EQ(o->Entity->Parent, static_cast<SEntity*>(o->Parent->Ship));
                EXPECT_TRUE(o->Owned);
                ASSERT_EQ(recorded.count(o->Id), 1u);
                EXPECT_TRUE(SameBits(o->Entity->World, recorded[o->Id]));
            }
            if (o->Kind == mokEffect) effects += o->Entity != nullptr;
        }
        EXPECT_GT(meshes, 0);
        EXPECT_EQ(size_t(meshes), recorded.size());
        // The puppets' own lamps stay dark when drawn: the recorded lamp
        // flares burn in their place.
        int lamps = 0;
        for (TMovObj* o : movie_->Objects) {
            if (o->Kind != mokShip) continue;
            const uint8_t visible = o->Ship->Visible;
            o->Ship->Visible = o->Ship->Renderable = 1;
            for (SLamp* l = o->Ship->Lamps.First; l; l = l->NextLamp) {
                l->Phase = l->DarkTime;  // lit, were it on
                l->Render();
                for (int i = 0; i < l->FlareCount; ++i) {
                    ++lamps;
                    EXPECT_EQ(l->Flares[i]->Visible, 0);
                }
            }
            o->Ship->Visible = visible;
        }
        EXPECT_GT(lamps, 0) << "the demo ships carry lamps";
        if (f >= 45) {
            EXPECT_GT(effects, 0) << "the ship that broke up at frame 30";
        }
    }
}

// A movie opened for playback on a device has its overlay in the font
// "fonts\arial_28": text printed into it types itself in as playback
// ticks; stopping the movie drops it.
TEST_F(MovieTest, PlaybackOverlayTicksWithThePlaybackAndGoesWithTheMovie) {
    Record(3);
    Build({empty_});
    movie_ = std::make_unique<TMovie>();
    movie_->Device = ds_.get();
    ASSERT_TRUE(movie_->OpenForPlayback(path_.c_str())) << Log();
    movie_->SetScene(scene_.get());
    ASSERT_NE(movie_->Overlay, nullptr) << Log();
    EXPECT_EQ(movie_->Overlay->FontCount(), 1);
    ASSERT_TRUE(movie_->Overlay->Print("Frame 2"));
    EXPECT_EQ(movie_->Overlay->ShownCount(), 0) << "printed text types itself in";
    for (int i = 0; i < 30; ++i) movie_->TickPlayback(0.1f);
    EXPECT_GT(movie_->Overlay->ShownCount(), 0);
    movie_->Stop();
    EXPECT_EQ(movie_->Overlay, nullptr);
    // Recording makes none.
    TMovie rec;
    rec.Device = ds_.get();
    ShipAt(1, 1, "Alpha");
    Build();
    ASSERT_TRUE(rec.StartRecording((dir_.Path() / "again.emv").string().c_str(), scene_.get()));
    EXPECT_EQ(rec.Overlay, nullptr);
    rec.Stop();
}

// A ship whose shield is made anew while recording has its shield under a
// new id from that frame on, while the old id still holds the shield it
// played until the frame ends: the new object takes the shield over, and
// seeking on, back and again plays the one shield of the puppet.
TEST_F(MovieTest, AShieldMadeAnewWhileRecordingPlaysOnUnderItsNewId) {
    ShipAt(1, 1, "Alpha", Vector3(0, 0, 0));
    Build();
    TShip* ship = scene_->Ships.First;
    ASSERT_TRUE(ship && ship->CreateShieldBubble(0));
    TMovie rec;
    ASSERT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
    std::vector<uint32_t> ids;
    std::vector<float> fades;
    for (int f = 0; f < 4; ++f) {
        rec.NextFrame();
        if (f == 2) {
            delete ship->Shield;
            ASSERT_TRUE(ship->CreateShieldBubble(0));
        }
        ship->Shield->Fade = 0.25f * float(f);
        scene_->Process(1.0f / 30.0f);
        rec.RecordFrame();
        fades.push_back(ship->Shield->Fade);
        for (TMovObj* o : rec.Objects)
            if (o->Kind == mokShield && (ids.empty() || ids.back() != o->Id)) ids.push_back(o->Id);
    }
    rec.Stop();
    scene_.reset();
    ASSERT_EQ(ids.size(), 2u) << "the new shield is recorded under an id of its own";
    ASSERT_TRUE(Play(path_)) << Log();
    for (int f : {0, 1, 2, 3, 1, 3, 2}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        TShip* puppet = Puppet("Alpha");
        ASSERT_TRUE(puppet && puppet->Shield);
        int shields = 0;
        for (TMovObj* o : movie_->Objects)
            if (o->Kind == mokShield) {
                ++shields;
                EXPECT_EQ(o->Id, ids[f < 2 ? 0 : 1]);
                EXPECT_EQ(o->Entity, static_cast<SEntity*>(puppet->Shield));
            }
        EXPECT_EQ(shields, 1);
        EXPECT_EQ(puppet->Shield->Fade, fades[size_t(f)]);
    }
    movie_.reset();
}

// A thing the battle drops and makes again between two frames is a new
// movie object from that frame on, even where the new thing is the old one's
// memory, as a pooled effect or flare-set record always is (the scene's and
// the flare sets' pools hand the last record back first): the old object and
// its id end with the old thing.
TEST_F(MovieTest, AThingMadeAnewBetweenTwoFramesIsRecordedUnderANewId) {
    Build();
    EffectDef desc;
    std::memset(static_cast<void*>(&desc), 0, sizeof desc);
    desc.Flash.Type = 2;
    desc.Flash.Radius = 40;
    desc.Flash.Decay = -1;
    DFlareSet* first = scene_->SScene::FlareSet;
    DFlareSet* second = scene_->BackgroundFlareSet;
    ASSERT_TRUE(first && second);
    struct Case {
        const char* name;
        int32_t kind;
        std::function<const void*()> make;  // the thing made, null when it cannot be
        std::function<void(const void*)> drop;
        const void* thing = nullptr;
        std::vector<uint32_t> ids = {};  // its movie object's id in each frame
    };
    Case cases[] = {
        {"effect", mokEffect,
         [&]() -> const void* {
             const Vector3 at(1, 2, 3);
             SEfx* e = SEfx::CreateFromDesc(scene_.get(), desc, 1.0f, &at);
             if (e) e->AddRef();  // the test holds it while it plays
             return e;
         },
         [](const void* e) {
             auto* x = static_cast<SEfx*>(const_cast<void*>(e));
             x->Stop();
             x->Release();
         }},
        {"flare", mokFlare, [&]() -> const void* { return DFlare::Create(first); },
         [](const void* f) { static_cast<DFlare*>(const_cast<void*>(f))->Release(); }},
        {"animated effect of the second flare set", mokAniEfx, [&]() -> const void* { return DAniEfx::Create(second, 1); },
         [](const void* a) { static_cast<DAniEfx*>(const_cast<void*>(a))->Release(); }},
        {"trail of the second flare set", mokTrail, [&]() -> const void* { return DTrail::Create(second); },
         [](const void* t) { static_cast<DTrail*>(const_cast<void*>(t))->Release(); }},
    };
    // What a recorded object stands for.
    auto held = [](const TMovObj* o) -> const void* {
        switch (o->Kind) {
            case mokFlare: return o->Flare;
            case mokAniEfx: return o->Ani;
            case mokTrail: return o->Trail;
            default: return o->Entity;
        }
    };
    for (Case& c : cases) {
        c.thing = c.make();
        ASSERT_NE(c.thing, nullptr) << c.name;
    }
    TMovie rec;
    ASSERT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
    for (int f = 0; f < 3; ++f) {
        rec.NextFrame();
        if (f == 2)
            for (Case& c : cases) {
                c.drop(c.thing);
                c.thing = c.make();
                ASSERT_NE(c.thing, nullptr) << c.name;
            }
        scene_->Process(1.0f / 30.0f);
        rec.RecordFrame();
        for (Case& c : cases) {
            SCOPED_TRACE(c.name);
            const auto o = std::find_if(rec.Objects.begin(), rec.Objects.end(),
                                        [&](const TMovObj* x) { return x->Kind == c.kind && held(x) == c.thing; });
            ASSERT_NE(o, rec.Objects.end()) << "frame " << f;
            c.ids.push_back((*o)->Id);
        }
    }
    rec.Stop();
    const std::vector<uint8_t> bytes = ReadFile(path_);
    movie::MovieIndex index;
    movie::Fault fault;
    ASSERT_TRUE(movie::ParseHeader(bytes.data(), bytes.size(), bytes.size(), &index, &fault));
    ASSERT_TRUE(movie::ParseIndex(bytes.data() + index.IndexOffset, bytes.size() - index.IndexOffset, &index, &fault));
    ASSERT_EQ(index.FrameOffsets.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids[0], c.ids[1]);
        EXPECT_NE(c.ids[2], c.ids[1]) << "the new thing goes on under the old one's id";
        // The last frame holds the new id and not the old one.
        std::vector<uint32_t> last;
        ForEachRecordOfFrame(bytes, index, 2, [&](const movie::ObjectRecord& r) {
            if (r.Kind == c.kind) last.push_back(r.Id);
            return true;
        });
        EXPECT_EQ(std::count(last.begin(), last.end(), c.ids[2]), 1);
        EXPECT_EQ(std::count(last.begin(), last.end(), c.ids[1]), 0);
    }
    for (Case& c : cases) c.drop(c.thing);
}

// Free meshes (only read; the editor's movies may hold them): a mesh is
// made from the name table's model, hangs on the mesh its parent id names
// and is re-attached when that id changes; an id naming nothing fails the
// seek with the file and offset.
TEST_F(MovieTest, FreeMeshesAreMadeAndReattachedByTheirParentIds) {
    const uint32_t a = movie::kIdBase | 1, b = movie::kIdBase | 2;
    auto mesh = [](movie::ByteWriter& w, uint32_t id, uint32_t parent, float x) {
        w.U32(id);
        w.U32(mokMesh);
        w.U32(0);  // model: name 0
        w.U32(parent);
        w.U8(1);
        w.Matrix(TranslationMatrixFromVector(Vector3(x, 2, 3)));
        w.U8(0);
    };
    // Frame 0: b alone; frame 1: b on a; frame 2: b alone again; frame 3: b
    // on an id that names nothing.
    const uint32_t parents[] = {0, a, 0, movie::kIdBase | 77};
    movie::ByteWriter w;
    w.U32(0);
    w.U32(0);
    w.U32(1);
    std::vector<uint32_t> offsets, records;
    for (uint32_t parent : parents) {
        offsets.push_back(uint32_t(w.Bytes.size()));
        mesh(w, a, 0, 100);
        records.push_back(uint32_t(w.Bytes.size()));
        mesh(w, b, parent, 7);
        w.U32(0);
    }
    const uint32_t index = uint32_t(w.Bytes.size());
    w.U32(uint32_t(offsets.size()));
    for (uint32_t o : offsets) w.U32(o);
    const std::string model = "meshes\\devices\\repair";
    w.U32(1);
    w.U16(uint16_t(model.size()));
    w.Raw(model.data(), model.size());
    const uint32_t tracks = uint32_t(w.Bytes.size());
    w.U32(0);
    w.U32(0);
    Put32(w.Bytes, 0, index);
    Put32(w.Bytes, 4, tracks);
    WriteFile(path_, w.Bytes);
    movie::Fault fault;
    ASSERT_TRUE(movie::CheckMovieBytes(w.Bytes.data(), w.Bytes.size(), &fault)) << fault.What << " " << fault.Offset;

    ASSERT_TRUE(Play(path_)) << Log();
    for (int f : {0, 1, 2, 1}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f)) << Log();
        TMovObj* ma = movie_->FindObject(a);
        TMovObj* mb = movie_->FindObject(b);
        ASSERT_TRUE(ma && mb && ma->Entity && mb->Entity);
        EXPECT_EQ(ma->Entity->Parent, nullptr);
        EXPECT_EQ(mb->Entity->Parent, parents[f] ? ma->Entity : nullptr);
        EXPECT_EQ(mb->Parent, parents[f] ? ma : nullptr);
        EXPECT_EQ(mb->Entity->World.m[3][0], 7.0f) << "the world matrix is the recorded one wherever it hangs";
        EXPECT_NE(static_cast<SMesh*>(mb->Entity)->Mesh, nullptr) << "made from the model named";
    }
    EXPECT_FALSE(movie_->SeekFrame(1.0f, 3));
    ExpectLogged(path_, records[3], "a parent id naming nothing");
    movie_.reset();
    for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene)
        EXPECT_NE(e->Type, ENT_MESH) << "the movie's meshes go with it";
}

// Playing a frame with a distortion keeps the game's post-effect frames;
// a frame without one leaves them.
TEST_F(MovieTest, PlayedDistortionsKeepTheGamesPostEffects) {
    struct Case {
        const char* name;
        bool distortions;
    };
    for (const Case& c : {Case{"effects, shields and distortions", true}, Case{"ships only", false}}) {
        if (c.distortions)
            RecordThings(2);
        else
            Record(2);
        ASSERT_TRUE(Play(path_)) << c.name;
        ASSERT_TRUE(movie_->SeekFrame(1.0f, 1)) << c.name;
        EXPECT_EQ(movie_->DistortionsPresent, c.distortions) << c.name;
        DApplication app;
        DApplication* saved = Game;
        Game = &app;
        movie_->TickPlayback(1.0f / 30.0f);
        Game = saved;
        EXPECT_EQ(app.KeepPostEffects, c.distortions) << c.name;
        movie_.reset();
        scene_.reset();
    }
}

TEST_F(MovieTest, ShipsComeAndGoWithTheFramesButTheAsteroidOfFrameZeroStays) {
    Record(40, 20);
    ASSERT_TRUE(Play(path_));
    // Opened on a later frame, the asteroid (only in frame 0) is not there.
    ASSERT_TRUE(movie_->SeekFrame(1.0f, 10));
    EXPECT_NE(Puppet("Leaver"), nullptr);
    EXPECT_EQ(Puppet("Rock"), nullptr);
    ASSERT_TRUE(movie_->SeekFrame(1.0f, 0));
    ASSERT_NE(Puppet("Rock"), nullptr);
    const Matrix4 rock = Puppet("Rock")->World;
    for (int f : {35, 5, 19, 20, 1, 39}) {
        ASSERT_TRUE(movie_->SeekFrame(1.0f, f));
        ASSERT_NE(Puppet("Rock"), nullptr) << f;
        EXPECT_TRUE(SameBits(Puppet("Rock")->World, rock));
        EXPECT_EQ(Puppet("Leaver") != nullptr, f < 20) << f;
        EXPECT_NE(Puppet("Alpha"), nullptr);
    }
    // A released puppet left the scene too, and its campaign ship the
    // stage: every seek that made "Leaver" anew made one, and only the
    // puppets that play have one; the dropped movie takes the rest. (Besides
    // Alpha and Rock a navigation point the battle left may play: a ship
    // lost from a race's sight when Leaver went leaves one under its name.)
    const std::vector<std::string> names = ShipNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Leaver"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Rock"), 1);
    auto stageShips = [&] {
        std::vector<UEntity*> ships;
        empty_->CollectByType(kUShip, ships);
        std::sort(ships.begin(), ships.end());
        return ships;
    };
    std::vector<UEntity*> playing;
    for (TMovObj* o : movie_->Objects)
        if (o->Ship) playing.push_back(o->Ship->uShip);
    std::sort(playing.begin(), playing.end());
    EXPECT_GE(playing.size(), 2u) << "Alpha and Rock";
    EXPECT_EQ(stageShips(), playing);
    movie_.reset();
    EXPECT_EQ(stageShips(), std::vector<UEntity*>{});
}

TEST_F(MovieTest, HalfFactorMovesBlendedValuesHalfwayAndAndsTheVisibleFlag) {
    const Frames seen = Record(30);
    ASSERT_TRUE(Play(path_));
    ASSERT_TRUE(movie_->SeekFrame(1.0f, 0));
    TShip* alpha = Puppet("Alpha");
    TShip* leaver = Puppet("Leaver");
    ASSERT_TRUE(alpha && leaver);
    ASSERT_TRUE(alpha->Visible && leaver->Visible) << "the recorded ships were visible";
    alpha->Visible = 0;
    const Matrix4 from = leaver->World;
    ASSERT_TRUE(movie_->SeekFrame(0.5f, 29));
    const Matrix4& to = seen.at("Leaver")[29];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(leaver->World.m[i][j], from.m[i][j] + (to.m[i][j] - from.m[i][j]) * 0.5f) << i << j;
    EXPECT_NE(leaver->World.m[3][0], to.m[3][0]) << "the ship moved between the frames";
    EXPECT_EQ(alpha->Visible, 0);
    EXPECT_EQ(leaver->Visible, 1);
    EXPECT_EQ(movie_->BlendFactor, 1.0f);
}

// The name table read from an index: names that run past the file refuse
// it before any name is kept, and a read table takes little more room than
// its bytes, however many (empty) names it has.
TEST(MovieNameTable, ReadsInTheRoomOfItsBytesAndRefusesWhatTheFileCannotHold) {
    struct Case {
        const char* name;
        std::function<void(movie::ByteWriter&)> names;  // count and names
        const char* fault;                              // null: reads
        uint64_t offset;                                // of the fault, in the file
        size_t count;                                   // names read
    };
    const Case cases[] = {
        {"a name runs past the file",
         [](movie::ByteWriter& w) {
             w.U32(50);
             w.U16(5);
             w.Raw("Alpha", 5);
             w.U16(0xFFFF);
             w.Raw(std::string(91, 'x').data(), 91);
         },
         "truncated", 12 + 4 + 4 + 2 + 5 + 2, 0},
        {"more names than two bytes each",
         [](movie::ByteWriter& w) {
             w.U32(4);
             w.Raw("\0\0\0\0\0\0\0", 7);
         },
         "name count larger than the file", 12 + 4 + 4, 0},
        {"100,000 empty names",
         [](movie::ByteWriter& w) {
             w.U32(100000);
             for (int i = 0; i < 100000; ++i) w.U16(0);
         },
         nullptr, 0, 100000},
        {"names with a zero byte inside",
         [](movie::ByteWriter& w) {
             w.U32(3);
             w.U16(4);
             w.Raw("Ab\0c", 4);
             w.U16(0);
             w.U16(4);
             w.Raw("Rock", 4);
         },
         nullptr, 0, 3},
    };
    for (const Case& c : cases) {
        movie::ByteWriter w;
        w.U32(0);  // no frames
        c.names(w);
        const size_t tableBytes = w.Bytes.size() - 8;
        movie::MovieIndex index;
        index.IndexOffset = 12;
        index.TrackOffset = 12 + uint32_t(w.Bytes.size());
        movie::Fault fault;
        const bool ok = movie::ParseIndex(w.Bytes.data(), w.Bytes.size(), &index, &fault);
        EXPECT_EQ(ok, c.fault == nullptr) << c.name;
        if (c.fault) {
            EXPECT_STREQ(fault.What, c.fault) << c.name;
            EXPECT_EQ(fault.Offset, c.offset) << c.name;
        }
        EXPECT_EQ(index.Names.size(), c.count) << c.name;
        // Text, a zero byte and a 32-bit start per name, and a little slack.
        EXPECT_LE(index.Names.Bytes(), tableBytes / 2 * 5 + 64) << c.name;
    }
    movie::ByteWriter w;
    w.U32(0);
    cases[3].names(w);
    movie::MovieIndex index;
    index.IndexOffset = 12;
    index.TrackOffset = 12 + uint32_t(w.Bytes.size());
    movie::Fault fault;
    ASSERT_TRUE(movie::ParseIndex(w.Bytes.data(), w.Bytes.size(), &index, &fault));
    EXPECT_STREQ(index.Names[0], "Ab");
    EXPECT_EQ(index.Names.Length(0), 4u);
    EXPECT_STREQ(index.Names[1], "");
    EXPECT_STREQ(index.Names[2], "Rock");
    EXPECT_EQ(index.Names.Length(2), 4u);
    EXPECT_EQ(index.Names.Find("ROCK"), 2);
    EXPECT_EQ(index.Names.Find("Roc"), -1);
}

TEST_F(MovieTest, MovieWithoutTracksEndsInTwoZeroWords) {
    Record(3);
    const std::vector<uint8_t> b = ReadFile(path_);
    const uint32_t q = Get32(b, 4);
    ASSERT_EQ(q + 8, b.size());
    EXPECT_EQ(Get32(b, q), 0u);
    EXPECT_EQ(Get32(b, q + 4), 0u);
    movie::Fault fault;
    EXPECT_TRUE(movie::CheckMovieBytes(b.data(), b.size(), &fault)) << fault.What;
}

TEST_F(MovieTest, TrackWithoutKeysGivesTheDefaultCamera) {
    TMovie m;
    TMovieTrack t(&m);
    t.SetTime(3.0f);
    EXPECT_FLOAT_EQ(t.Fov, 1.2217305f);
    EXPECT_EQ(t.WorldPosition.z, 0.0f);
    EXPECT_EQ(t.WorldTarget.z, 1000.0f);
    // Looking along +Z: a point ahead stays on the axis in front.
    const Vector3 ahead = TransformCoord(Vector3(0, 0, 500), t.View);
    EXPECT_NEAR(ahead.x, 0, 1e-4);
    EXPECT_NEAR(ahead.y, 0, 1e-4);
    EXPECT_NEAR(ahead.z, 500, 1e-3);
    EXPECT_EQ(t.FirstKeyTime, -1.0f);
}

TEST_F(MovieTest, TrackKeysSortMergeAndDelete) {
    TMovie m;
    TMovieTrack t(&m);
    t.SetKey(2.0f, Vector3(20, 0, 0), Vector3(0, 0, 1), 0, 1.0f, 0, Vector3(), false);
    t.SetKey(1.0f, Vector3(10, 0, 0), Vector3(0, 0, 1), 0, 1.0f, 0, Vector3(), false);
    t.SetKey(2.0f, Vector3(30, 0, 0), Vector3(0, 0, 1), 0, 1.0f, 0, Vector3(), false);
    EXPECT_EQ(t.KeyCount(), 2);
    EXPECT_EQ(t.FirstKeyTime, 1.0f);
    EXPECT_EQ(t.LastKeyTime, 2.0f);
    t.SetTime(2.0f);
    EXPECT_FLOAT_EQ(t.Position.x, 30.0f);
    t.DeleteKey(0);
    EXPECT_EQ(t.KeyCount(), 1);
    EXPECT_EQ(t.FirstKeyTime, 2.0f);
    t.DeleteKey(5);  // no such key: nothing changes
    EXPECT_EQ(t.KeyCount(), 1);
}

TEST_F(MovieTest, TracksSavedAndExportedReadBackEqual) {
    Record(4);
    const std::string other = (dir_.Path() / "other.emv").string();
    WriteFile(other, ReadFile(path_));
    ASSERT_TRUE(Play(path_));
    for (int n = 0; n < 2; ++n) {
        movie_->Tracks.push_back(std::make_unique<TMovieTrack>(movie_.get()));
        TMovieTrack* t = movie_->Tracks.back().get();
        t->Value = 7 + n;
        for (int k = 0; k < 3 + n; ++k)
            t->SetKey(0.5f * k, Vector3(k, 2.0f * k, -k), Vector3(1, n, k), 0.1f * k, 1.0f, 3.0f, Vector3(k, k, k), false);
        t->SetKeyParams(1, 0.25f, -0.5f, 0.75f);
    }
    const movie::TrackRecord want0 = movie_->Tracks[0]->ToRecord(), want1 = movie_->Tracks[1]->ToRecord();
    auto same = [](const movie::TrackRecord& a, const movie::TrackRecord& b) {
        movie::ByteWriter wa, wb;
        movie::WriteTrack(wa, a);
        movie::WriteTrack(wb, b);
        return wa.Bytes == wb.Bytes;
    };
    ASSERT_TRUE(movie_->SaveTracks());
    ASSERT_TRUE(movie_->ExportTracks(other.c_str()));
    for (const std::string& p : {path_, other}) {
        TMovie back;
        ASSERT_TRUE(back.OpenForPlayback(p.c_str())) << p << Log();
        ASSERT_EQ(back.Tracks.size(), 2u) << p;
        EXPECT_TRUE(same(back.Tracks[0]->ToRecord(), want0)) << p;
        EXPECT_TRUE(same(back.Tracks[1]->ToRecord(), want1)) << p;
        EXPECT_EQ(back.Tracks[0]->ToRecord().Keys[1].Tension, 0.25f);
        // The frames are still there.
        EXPECT_EQ(back.FrameCount, 4);
    }
}

// Damaged files: each fault is found at its offset, opening or seeking
// fails with a log line naming the file and the offset.
TEST_F(MovieTest, DamagedMoviesFailWithFileAndOffset) {
    Record(3);
    const std::vector<uint8_t> good = ReadFile(path_);
    const uint32_t p = Get32(good, 0), q = Get32(good, 4);
    const uint32_t frame1 = Get32(good, p + 8);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint64_t offset;
        bool atOpen;
    };
    const Case cases[] = {
        {"index offset past the end", [&](auto& b) { Put32(b, 0, uint32_t(b.size())); }, 0, true},
        {"track offset before the index", [&](auto& b) { Put32(b, 4, p); }, 4, true},
        {"huge frame count", [&](auto& b) { Put32(b, p, 0x40000000u); }, p + 4, true},
        {"frame offset past the index", [&](auto& b) { Put32(b, p + 8, p + 100); }, p + 8, true},
        {"huge name count", [&](auto& b) { Put32(b, p + 16, 0x7FFFFFFFu); }, p + 20, true},
        {"huge track count", [&](auto& b) { Put32(b, q + 4, 1000000u); }, q + 8, true},
        {"name index out of range", [&](auto& b) { Put32(b, frame1 + 12, 999u); }, frame1 + 12, false},
        {"truncated frame", [&](auto& b) { Put32(b, frame1 + 8 + 24, 9999u); }, frame1 + 8 + 24, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        const std::string path = (dir_.Path() / (std::string("bad") + std::to_string(&c - cases) + ".emv")).string();
        WriteFile(path, bad);
        movie::Fault fault;
        EXPECT_FALSE(movie::CheckMovieBytes(bad.data(), bad.size(), &fault)) << c.name;
        if (!c.atOpen) {
            // The mesh name index of a frame is checked where it stands.
            EXPECT_GE(fault.Offset, frame1) << c.name;
        } else {
            EXPECT_EQ(fault.Offset, c.offset) << c.name << ": " << (fault.What ? fault.What : "");
        }
        scene_.reset();
        const bool opened = Play(path);
        EXPECT_EQ(opened, !c.atOpen) << c.name;
        if (opened) {
            EXPECT_FALSE(movie_->SeekFrame(1.0f, 1)) << c.name;
        }
        ExpectLogged(path, fault.Offset, c.name);
        movie_.reset();
    }
}

TEST_F(MovieTest, BadIdOrKindIsTheFatalAssertion) {
    Record(2);
    const std::vector<uint8_t> good = ReadFile(path_);
    const uint32_t frame0 = Get32(good, Get32(good, 0) + 4);
    for (auto [at, value] : {std::pair<uint32_t, uint32_t>{frame0, 0x12345678u}, {frame0 + 4, 10u}}) {
        std::vector<uint8_t> bad = good;
        Put32(bad, at, value);
        WriteFile(path_, bad);
        ASSERT_TRUE(Play(path_));
        EXPECT_EXIT(movie_->SeekFrame(1.0f, 0), ::testing::ExitedWithCode(3), "");
        movie_.reset();
        scene_.reset();
    }
}

TEST_F(MovieTest, RecordingStopsPastTheSizeLimitAndLeavesAPlayableMovie) {
    ShipAt(1, 1, "Alpha");
    Build();
    TMovie rec;
    ASSERT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
    rec.MaxBytes = 1000;
    int frames = 0;
    while (rec.Recording && frames < 100) {
        rec.NextFrame();
        rec.RecordFrame();
        ++frames;
    }
    EXPECT_FALSE(rec.Recording);
    EXPECT_LT(frames, 100);
    EXPECT_NE(Log().find("recording stopped"), std::string::npos);
    rec.Stop();
    scene_.reset();
    ASSERT_TRUE(Play(path_)) << Log();
    EXPECT_EQ(movie_->FrameCount, frames);
    EXPECT_TRUE(movie_->SeekFrame(1.0f, frames - 1));
}

TEST_F(MovieTest, SoundsPlayedWhileRecordingLandInTheTrackWithTheirFrame) {
    ShipAt(1, 1, "Alpha");
    Build();
    TMovie rec;
    ASSERT_TRUE(rec.StartRecording(path_.c_str(), scene_.get()));
    for (int f = 0; f < 5; ++f) {
        rec.NextFrame();
        if (f == 3) {
            SoundTrackRecord r;
            r.Kind = SoundTrackRecord::ONE_SHOT;
            r.First = 12;
            RecordSound(r);
        }
        rec.RecordFrame();
    }
    rec.Stop();
    EXPECT_EQ(SoundHost.Recorder, nullptr);
    const std::vector<uint8_t> track = ReadFile(path_ + "s");
    ASSERT_EQ(track.size(), size_t(kSoundTrackRecordSize));
    SoundTrackRecord back;
    ASSERT_TRUE(SoundTrackRecord::Decode(track.data(), &back));
    EXPECT_EQ(back.Frame, 3);
    EXPECT_EQ(back.First, 12);
}

// A track whose last record is at frame 300 renders 10 seconds of sound,
// in steps of one movie frame or in the long steps of a slow machine (which
// must not render past the last record).
TEST_F(MovieTest, OfflineRenderEndsAfterTenSecondsWithAStereoWave) {
    const std::string track = (dir_.Path() / "battle.emvs").string();
    std::vector<uint8_t> bytes;
    for (int frame : {0, 150, 300}) {
        SoundTrackRecord r;
        r.Frame = frame;
        r.Kind = SoundTrackRecord::SOURCE_RELEASED;
        r.Serial = 5;
        uint8_t b[kSoundTrackRecordSize];
        r.Encode(b);
        bytes.insert(bytes.end(), b, b + sizeof b);
    }
    WriteFile(track, bytes);
    for (const float step : {1.0f / 30.0f, 0.45f}) {
        SCOPED_TRACE(step);
        TSoundTrackRender render;
        ASSERT_TRUE(render.Open(track.c_str())) << Log();
        int ticks = 0;
        while (render.Tick(step) && ticks < 1000) ++ticks;
        render.Close();
        EXPECT_GE(render.Clock, 10.0f - 1.5f / 30.0f);
        EXPECT_LT(render.Clock, 10.0f + step + 0.5f / 30.0f);
        const std::vector<uint8_t> wav = ReadFile((dir_.Path() / "battle.wav").string());
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
        EXPECT_EQ(wav[22] | wav[23] << 8, 2);       // channels
        EXPECT_EQ(Get32(wav, 24), 44100u);          // samples a second
        EXPECT_EQ(Get32(wav, 28), 176400u);         // bytes a second
        EXPECT_EQ(wav[32] | wav[33] << 8, 4);       // block
        EXPECT_EQ(wav[34] | wav[35] << 8, 16);      // bits
        // The data chunk after the format chunk: 1470 stereo samples for
        // each of the 300 frames.
        const size_t fmtEnd = 20 + Get32(wav, 16);
        ASSERT_GE(wav.size(), fmtEnd + 8);
        EXPECT_EQ(std::string(wav.begin() + long(fmtEnd), wav.begin() + long(fmtEnd) + 4), "data");
        const uint32_t data = Get32(wav, fmtEnd + 4);
        EXPECT_EQ(data, wav.size() - fmtEnd - 8);
        EXPECT_EQ(data, 300u * 1470u * 4u);
    }
}

}  // namespace
