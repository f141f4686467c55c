// The battle scene's TSCENE block: a battle in mid-fight saved in a game's
// body, loaded into a battle built anew and written again gives the same
// text and goes on as a battle that was never saved; fog, areas, ships
// named by their universe ship, the battle clock and older saves' lines;
// the bad input the reader refuses with an input error naming the file and
// line; the fixed layout of the camera rig's and the distances' images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/camera/camerarig.h"
#include "scenefixture.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscenesave.h"
#include "tactics/ship/tstatistics.h"
#include "tactics/shipstate/tshipsave.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/usave.h"
#include "universe/ustory.h"
#include "universe/usystem.h"

namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

std::string Hex(uint32_t id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", id);
    return buf;
}

// " { 00 00 .. }" of n bytes.
std::string ZeroBytes(size_t n) {
    std::string s = " {";
    for (size_t i = 0; i < n; ++i) s += " 00";
    return s + " }";
}

class SceneSave : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        SetInputErrorHook(ThrowInputError);
    }
    void TearDown() override {
        SetInputErrorHook(nullptr);
        scene_.reset();
        SceneFixture::TearDown();
    }

    std::string Written(const std::function<void(CVFile*)>& write) {
        return quarn::test::WrittenText(tmp_.Path() / "battle.sav", write);
    }
    std::string SceneText() {
        return Written([&](CVFile* f) { EXPECT_TRUE(scene_->WriteState(f, "")); });
    }
    // Reads the block body into the scene; the input error's text, or "".
    std::string ReadBody(const std::string& body) {
        return quarn::test::ReadTextError(
            "\t" + body + "\nEND\n", [&](CVReader* r) { scene_->ReadState(r); }, "scene.sav");
    }
    static bool HasLine(const std::string& text, const std::string& start) {
        return text.find("\n\t" + start) != std::string::npos;
    }

    quarn::test::TempDir tmp_;
};

// ---------------------------------------------------------------- bad input

TEST_F(SceneSave, BadInputStopsWithTheMessageAndNamesFileAndLine) {
    TShip* ship = (ShipAt(1, 1, "Alpha"), ShipAt(1, 2, "Beta"), Build())->Ships.First;
    ASSERT_NE(ship, nullptr);
    TGroup::Create(scene_.get(), 1, 2);
    const std::string shipId = Hex(ship->GetID()), locationId = Hex(location_->GetID());
    std::string many = "XPCategories";
    for (int i = 0; i < 25; ++i) many += " 1";
    const struct {
        std::string body;
        const char* message;
    } cases[] = {
        {"Bogus 1", "Invalid keyword"},
        {many + " ;", "Too many values"},
        {"XPCategories 3 -1 ;", "Value out of range"},
        {"Area 20 1 <0, 0, 0> 5", "Invalid area index"},
        {"Area -1 1 <0, 0, 0> 5", "Invalid area index"},
        {"Area 3 0 0x00000000 5", "No object"},
        {"Area 3 1 <0, 0, 0> 5 0xF8000001", "Invalid object id"},
        {"Area 3 1 <0, 0, 0> 5 0xFFFFFFFA", "Invalid object id"},
        {"TGROUP 65 0", "Invalid race"},
        {"TGROUP 1 4", "Invalid group index"},
        {"TGROUP 1 2\nEND", "Group already loaded"},
        {"TAIRACE -1", "Invalid race"},
        {"LostShipEntry 2 1 -1 -1 0 0 0 0 \"A\"", "Value out of range"},
        {"LostShipEntry 0 250 -1 -1 0 0 0 0 \"A\"", "Value out of range"},
        {"LostShipEntry 0 1 -1 -1 0 0 -3 0 \"A\"", "Value out of range"},
        {"LostShipEntry 0 1 -1 -1 0 0 0 0 5", "Not a string"},
        {"KillCount 0 1 -2", "Value out of range"},
        {"TSHIP 0x00000000", "No object"},
        {"TSHIP 0xF0FFFFF0", "Object not found"},
        {"TSHIP " + locationId, "Ship not found"},
        {"ShipSteering " + locationId + " 0 0 0", "Not a ship"},
        {"EscapedShip " + locationId, "Ship not found"},
        {"TGATE " + shipId, "Gate not found"},
        {"LookedShip " + locationId, "Not a ship"},
        {"TargetShip 0xF0FFFFF0", "Object not found"},
        {"FollowedWeapon " + shipId, "Not a weapon"},
        {"SelectedGate " + shipId, "Not a gate"},
        {"Countdown 5 7", "Not a string"},
        {"SceneRadius x", "Not a float"},
        {"TripleMode", "Not an integer"},
        {"5 SceneRadius 1", "Not an identifier"},
        // Byte images of the wrong length, or not of bytes.
        {"State { 00 00 00 }", "Wrong number of bytes"},
        {"GUIEnable" + ZeroBytes(10), "Wrong number of bytes"},
        {"Camera" + ZeroBytes(kCameraImageSize - 1), "Wrong number of bytes"},
        {"MvFollCam" + ZeroBytes(kMotionImageSize + 1), "Wrong number of bytes"},
        {"Distance" + ZeroBytes(900), "Wrong number of bytes"},
        {"State { 00 00 0G 00 }", "Not a hex byte"},
        {"State { 00 00 100 00 }", "Not a hex byte"},
        {"ShipLetters { 00 00", "Not a hex byte"},  // runs into the END
    };
    for (const auto& c : cases) {
        const std::string error = ReadBody("\n\t" + c.body);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.body << "\n" << error;
        EXPECT_NE(error.find("File: scene.sav"), std::string::npos) << c.body;
        // The body starts on line 2 (line 1 holds a TAB).
        EXPECT_TRUE(error.find("Line: 2\n") != std::string::npos || error.find("Line: 3\n") != std::string::npos)
            << c.body << "\n" << error;
    }
    EXPECT_EQ(scene_->Groups[1][2] != nullptr, true) << "the group read first stays";
    // A ship's territory centre is looked up once the whole block is read
    // (an area's line follows the ships): an id that no object of the block
    // took by then is refused at its end.
    const std::string territory = ReadBody("\n\tTSHIP " + shipId +
                                           "\n\t\tSTATE\n\t\t\tCLOSING\n\t\t\t\tMode 1\n\t\t\t\tTerrCenter "
                                           "0xF0FFFFF0\n\t\t\tEND\n\t\tEND\n\tEND");
    EXPECT_NE(territory.find("Object not found"), std::string::npos) << territory;
    // A value cut off by the end of the data.
    const std::string cut =
        quarn::test::ReadTextError("\tTSCENE\n\tSceneRadius", [&](CVReader* r) {
            char tok[TOKEN_BUFFER_SIZE];
            r->NextToken(tok);
            scene_->ReadState(r);
        }, "scene.sav");
    EXPECT_NE(cut.find("Unexpected end of file"), std::string::npos) << cut;
    EXPECT_NE(cut.find("File: scene.sav"), std::string::npos) << cut;
    // A block cut short between two lines, in its own lines or in a ship's
    // block (whose reader stops at the end of the data): the battle is
    // refused, not loaded half.
    for (const std::string& text : {std::string("\tTSCENE\n\tSceneRadius 5\n"),
                                    "\tTSCENE\n\tTSHIP " + shipId + "\n\t\tActive 1\n"}) {
        const std::string error = quarn::test::ReadTextError(text, [&](CVReader* r) {
            char tok[TOKEN_BUFFER_SIZE];
            r->NextToken(tok);
            scene_->ReadState(r);
        }, "scene.sav");
        EXPECT_NE(error.find("Unexpected end of file"), std::string::npos) << text << "\n" << error;
    }
}

// ---------------------------------------------------------------- fog, areas, ships

TEST_F(SceneSave, FogIsWrittenOnlyWithFogAndReadsBackAsItWas) {
    auto* system = static_cast<USystem*>(universe_->FindByName("Sol"));
    ASSERT_NE(system, nullptr);
    ASystem view;
    ASSERT_TRUE(view.Init(nullptr, ds_.get(), system));
    scene_ = std::make_unique<TScene>();
    ASSERT_TRUE(scene_->Init(&view, 0, {location_}));

    system->FogDensity = 0;
    const std::string clear = SceneText();
    EXPECT_EQ(clear.find("Fog"), std::string::npos) << clear;
    system->FogDensity = 0.37f;  // as Init left it
    EXPECT_EQ(ReadBody(clear.substr(clear.find("TSCENE") + 6)), "");
    EXPECT_EQ(system->FogDensity, 0.37f) << "no Fog line keeps the fog Init made";

    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.5f};
    std::copy(colour, colour + 4, system->FogColor);
    for (float density : {0.0123f, 0.37f, 1.0f / 3}) {
        system->FogDensity = density;
        const std::string foggy = SceneText();
        ASSERT_TRUE(HasLine(foggy, "Fog ")) << foggy;
        system->FogDensity = 0;
        std::fill(system->FogColor, system->FogColor + 4, 0.0f);
        EXPECT_EQ(ReadBody(foggy.substr(foggy.find("TSCENE") + 6)), "");
        EXPECT_EQ(system->FogDensity, density);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(system->FogColor[i], colour[i]);
        EXPECT_EQ(system->FogColor[3], 1.0f) << "the colour is read with alpha 1";
        EXPECT_EQ(SceneText(), foggy);
    }
    scene_.reset();
}

TEST_F(SceneSave, AreasWriteTheirObjectOrTheirPointAndReadBack) {
    ShipAt(1, 1, "Alpha");
    Build();
    TShip* alpha = scene_->Ships.First;
    TArea* areas = scene_->Areas;
    areas[4].Used = true, areas[4].IsPoint = false, areas[4].Object = alpha, areas[4].Radius = 250.5f;
    areas[7].Used = true, areas[7].IsPoint = true, areas[7].Point = Vector3(1.5f, -2, 1e7f), areas[7].Radius = 0.1f;
    areas[9].IsPoint = true, areas[9].Radius = 3;  // not used: not written
    const std::string text = SceneText();
    const uint32_t id4 = areas[4].GetID(), id7 = areas[7].GetID();
    ASSERT_NE(id4, 0u);
    EXPECT_TRUE(HasLine(text, "Area 4 0 " + Hex(alpha->GetID()) + " 250.5 " + Hex(id4) + "\r\n")) << text;
    EXPECT_TRUE(HasLine(text, "Area 7 1 <1.5, -2, 1E+07> 0.1 " + Hex(id7) + "\r\n")) << text;
    EXPECT_FALSE(HasLine(text, "Area 9")) << text;

    // A battle that gave its areas other ids: each area takes its saved
    // id back, so that what names it by id (a territory) finds it.
    for (int i = 0; i < TScene::kAreas; ++i) areas[i].ClearVars(), areas[i].Radius = 0, areas[i].IsPoint = false;
    areas[4].SetID(0);
    areas[7].SetID(0);
    ASSERT_NE(areas[4].GetID(), id4);
    EXPECT_EQ(ReadBody(text.substr(text.find("TSCENE") + 6)), "");
    EXPECT_EQ(areas[4].GetID(), id4);
    EXPECT_EQ(Vars::FromBits(id4), &areas[4]);
    EXPECT_EQ(Vars::FromBits(id7), &areas[7]);
    EXPECT_TRUE(areas[4].Used && !areas[4].IsPoint);
    EXPECT_EQ(areas[4].Object, alpha);
    EXPECT_EQ(areas[4].Radius, 250.5f);
    EXPECT_TRUE(areas[7].Used && areas[7].IsPoint);
    EXPECT_EQ(areas[7].Point.z, 1e7f);
    EXPECT_EQ(areas[7].Radius, 0.1f);
    EXPECT_FALSE(areas[9].Used);
    EXPECT_EQ(SceneText(), text);

    // Lines of older saves end at the radius; the line after still reads.
    const uint32_t now = areas[4].GetID();
    scene_->ScanEnabled = false;
    EXPECT_EQ(ReadBody("Area 4 1 <1, 2, 3> 60\n\tScanEnabled 1"), "");
    EXPECT_EQ(areas[4].Radius, 60.0f);
    EXPECT_EQ(areas[4].GetID(), now);
    EXPECT_TRUE(scene_->ScanEnabled);
    EXPECT_NE(ReadBody("Area 4 1 <1, 2, 3> 60 12").find("Invalid object id"), std::string::npos);
}

TEST_F(SceneSave, AShipBlockNamingAUniverseShipWithoutBattleShipMakesOneAndOnlyOne) {
    ShipAt(1, 1, "Alpha");
    Build();
    UShip* outside = NewUShip(1, 2, "Straggler");  // not at the battle's location
    ASSERT_EQ(scene_->Ship_Find(outside, true), nullptr);
    int before = 0;
    for (TShip* s = scene_->Ships.First; s; s = s->Next) ++before;
    // The battle's own ship is named too: a ship no block names leaves.
    const std::string own = "TSHIP " + Hex(scene_->Ships.First->GetID()) + "\n\tEND";
    const std::string ref = "TSHIP " + Hex(outside->GetID()) + "\n\tEND";
    EXPECT_EQ(ReadBody("\n\t" + own + "\n\t" + ref + "\n\t" + ref), "");
    TShip* made = scene_->Ship_Find(outside, true);
    ASSERT_NE(made, nullptr);
    int after = 0;
    for (TShip* s = scene_->Ships.First; s; s = s->Next) ++after;
    for (TShip* s = scene_->RemovedShips.First; s; s = s->Next) ++after;
    EXPECT_EQ(after, before + 1) << "the second block finds the ship the first made";
}

TEST_F(SceneSave, TheClockReadsBackExactlyAndOlderLinesStillRead) {
    Build();
    for (double t : {1234.5678, 0.1, 1.0 / 3, 86400.000001, 0.0}) {
        scene_->Time = t;
        const std::string text = SceneText();
        scene_->Time = -1;
        EXPECT_EQ(ReadBody(text.substr(text.find("TSCENE") + 6)), "");
        EXPECT_EQ(scene_->Time, t) << text.substr(text.find("Time"), 30);
    }
    scene_->Time = 1234.5678;
    EXPECT_TRUE(HasLine(SceneText(), "Time 1234.5678\r\n"));
    // Six-digit lines of older saves, and their unit id lists, still read.
    EXPECT_EQ(ReadBody("Time 1234.57\n\tUnitIDs 1 5 29 ;\n\tScanEnabled 1"), "");
    EXPECT_EQ(scene_->Time, 1234.57);
    EXPECT_TRUE(scene_->ScanEnabled) << "the line after the unit ids is read";
    EXPECT_NE(ReadBody("UnitIDs 30 ;").find("Id out of range"), std::string::npos);
    // The random sequence's place goes with the clock.
    Rand15Seed(4242);
    const uint32_t place = Rand15State();
    const std::string text = SceneText();
    EXPECT_TRUE(HasLine(text, "Random " + std::to_string(place) + "\r\n")) << text;
    Rand15Seed(1);
    EXPECT_EQ(ReadBody(text.substr(text.find("TSCENE") + 6)), "");
    EXPECT_EQ(Rand15State(), place);
}

// The camera shake's swing draws from the game's one random sequence, so it
// goes into the save; an older save without the line leaves it as it was.
TEST_F(SceneSave, TheCameraShakeReadsBackAndOlderSavesWithoutItStillRead) {
    Build();
    const SShakeOscillator swing[2] = {{0.25f, -0.5f, 41.5f}, {-1.0f / 3, 0.75f, 47.25f}};
    scene_->ShakeAmplitude = 2.5f;
    std::copy(swing, swing + 2, scene_->Osc);
    const std::string text = SceneText();
    EXPECT_TRUE(HasLine(text, "Shake 2.5 0.25 -0.5 41.5 -0.33333334 0.75 47.25\r\n")) << text;
    scene_->ShakeAmplitude = 0;
    std::fill(scene_->Osc, scene_->Osc + 2, SShakeOscillator{});
    EXPECT_EQ(ReadBody(text.substr(text.find("TSCENE") + 6)), "");
    EXPECT_EQ(scene_->ShakeAmplitude, 2.5f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(scene_->Osc[i].Value, swing[i].Value);
        EXPECT_EQ(scene_->Osc[i].Target, swing[i].Target);
        EXPECT_EQ(scene_->Osc[i].Speed, swing[i].Speed);
    }
    EXPECT_EQ(ReadBody("Time 5\n\tShipSpeedFactor 1"), "");
    EXPECT_EQ(scene_->Osc[1].Speed, 47.25f);
    EXPECT_NE(ReadBody("Shake 1 2 3").find("Not a float"), std::string::npos) << "a short line is an input error";
}

// ---------------------------------------------------------------- a battle saved in mid-fight

// The world view's part of the save body as the tests place it: the
// battle's location and its TSCENE block. Reading builds the battle anew on
// the loaded location and reads the block over it.
struct SavedBattle {
    static TScene* scene;
    static std::unique_ptr<TScene>* owner;
    static DSpace* ds;
    static bool Save(CVFile* f, const std::string& in) {
        bool ok = f->WriteFormatted("\n%sGVSPACE\n", in.c_str());
        for (UEntity* e : scene->Entities) ok &= f->WriteFormatted("%s\tLocation 0x%08X\n", in.c_str(), unsigned(e->GetID()));
        ok &= scene->WriteState(f, in + "\t");
        return ok & f->WriteFormatted("%sEND\n", in.c_str());
    }
    static void Load(CVReader* r) {
        char tok[TOKEN_BUFFER_SIZE];
        std::vector<UEntity*> entities;
        while (r->NextToken(tok) == TOKEN_IDENTIFIER && std::strcmp(tok, "END") != 0) {
            if (std::strcmp(tok, "Location") == 0) {
                entities.push_back(dynamic_cast<UEntity*>(Vars::FromBits(uint32_t(r->ReadInteger()))));
                ASSERT_NE(entities.back(), nullptr);
            } else {
                ASSERT_STREQ(tok, "TSCENE");
                ASSERT_FALSE(entities.empty());
                *owner = std::make_unique<TScene>();
                scene = owner->get();
                scene->DS = ds;
                ASSERT_TRUE(scene->Init(nullptr, 0, entities));
                scene->ReadState(r);
            }
        }
    }
};
TScene* SavedBattle::scene = nullptr;
std::unique_ptr<TScene>* SavedBattle::owner = nullptr;
DSpace* SavedBattle::ds = nullptr;

class MidFightSave : public SceneSave {
protected:
    void SetUp() override {
        SceneSave::SetUp();
        if (HasFatalFailure()) return;
        USaveWorldView v;
        v.SaveSection = SavedBattle::Save;
        v.LoadSection = SavedBattle::Load;
        SetSaveWorldView(v);
        SavedBattle::owner = &scene_;
        SavedBattle::ds = ds_.get();
    }
    void TearDown() override {
        SetSaveWorldView(USaveWorldView{});
        // The effects database holds textures of this fixture's device: it
        // goes with the battle, before the device.
        scene_.reset();
        DestroyEffectsDatabase();
        SceneSave::TearDown();
    }
    std::string SaveBody() {
        SavedBattle::scene = scene_.get();
        return Written([&](CVFile* f) { EXPECT_TRUE(WriteSaveBody(f, nullptr)); });
    }
    void LoadBody(const std::string& text) {
        scene_.reset();  // the battle goes with the world it was built on
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("battle.sav", text.data(), text.size()));
        try {
            ASSERT_TRUE(LoadSaveBody(&r));
        } catch (const InputErrorSeen& e) {
            FAIL() << e.text;
        }
    }
    // Ship positions by universe ship name after the steps: where the motion
    // has it, where the world sees it and how fast it goes there.
    std::vector<std::string> Run(int steps) {
        const float period = universe_->EnergySystem.Period;
        for (int i = 0; i < steps; ++i) scene_->Process(period);
        std::vector<std::string> out;
        for (TShip* s = scene_->Ships.First; s; s = s->Next) {
            char line[320];
            const Vector3 p = s->MvPos.Position, w = s->WorldPos, v = s->Velocity;
            std::snprintf(line, sizeof line, "%s %.9g %.9g %.9g world %.9g %.9g %.9g velocity %.9g %.9g %.9g",
                          s->uShip ? s->uShip->Name.c_str() : "craft", double(p.x), double(p.y), double(p.z),
                          double(w.x), double(w.y), double(w.z), double(v.x), double(v.y), double(v.z));
            out.push_back(line);
        }
        return out;
    }
    // Two fleets of two with their race AIs close on each other and fire
    // (a group, two areas and a target ship besides; a formation and a
    // hub's jump gate where asked), stopped after 12 seconds in mid-fight
    // and saved into saved_.
    void StartFight() {
        Rand15Seed(2029);
        universe_->Scanning.NoScan = true;
        const struct {
            const char* name;
            int cls, race;
            float x, z;
            std::initializer_list<int> devices;
        } entries[] = {
            {"Orun Lance", 1, 1, -1500, 0, {1, 10, 3, 4, 7, 8, 9}},
            {"Orun Bastion", 2, 1, 1500, 0, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
            {"Kesh Fang", 1, 2, -1500, 6000, {1, 10, 3, 4, 7, 8, 9}},
            {"Kesh Maw", 2, 2, 1500, 6000, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
        };
        for (const auto& e : entries) {
            UShip* u = ShipAt(e.cls, e.race, e.name, Vector3(e.x, 0, e.z));
            for (int d : e.devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << e.name << " device " << d;
        }
        for (const FightShip& e : extra_) {
            UShip* u = ShipAt(e.cls, e.race, e.name, Vector3(e.x, 0, e.z));
            for (int d : e.devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << e.name << " device " << d;
        }
        // A jump gate of a hub stands in the battle.
        std::vector<UEntity*> entities{location_};
        if (withGate_) {
            auto* hub = new UQuarn;
            hub->Init();
            hub->SetName("Hub");
            auto* gate = new UQuarnGate;
            gate->Init();
            gate->SetName("Gate");
            gate->Quarn = hub;
            gate->LeadsToQuarn = true;
            hub->Gates.push_back(gate);
            gate->SetParent(location_, 0);
            entities.push_back(gate);
        }
        if (!::EfxBase) EXPECT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
        TScene* scene = Build(entities);
        if (afterBuild_) afterBuild_(scene);
        EXPECT_EQ(scene->GateList.size(), size_t(withGate_));
        std::vector<TShip*> side[3];
        for (TShip* s = scene->Ships.First; s; s = s->Next) {
            side[s->GetRaceIndex()].push_back(s);
            for (int race : {1, 2}) s->Detected[race] = s->LastDetected[race] = 1, s->Identified[race] = 1;
            if (TShield* sh = s->ShieldDevice) sh->SetActive(true, false);
        }
        for (int race : {1, 2})
            for (TShip* s : side[race]) {
                TShip* target = side[3 - race].front();
                s->CloseShip(target, 2, false);
                for (TDevice* d = s->FirstDevice(); d; d = d->Next)
                    if (TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr) {
                        w->SetActive(true, false);
                        w->SetTarget(target, false);
                    }
            }
        TGroup* group = TGroup::Create(scene, 1, 0);
        for (TShip* s : side[1]) group->AddShip(s), s->PlayerCommandGroup = group;
        group->UpdateLeader();
        if (withFormation_) {
            auto* formation = new TFormation;
            formation->Init(scene);
            for (TShip* s : side[2]) formation->AddShip(s);
            formation->Start();
        }
        scene->Areas[2].Used = true, scene->Areas[2].IsPoint = false, scene->Areas[2].Object = side[2].front();
        scene->Areas[2].Radius = 900;
        scene->Areas[5].Used = true, scene->Areas[5].IsPoint = true, scene->Areas[5].Point = Vector3(10, 20, 30);
        scene->TargetShip = side[2].back();
        Run(int(12.0f / universe_->EnergySystem.Period));
        if (beforeSave_) beforeSave_(scene);

        int shots = 0;
        for (SEntity* e = scene->SScene::Entities.First; e; e = e->NextInScene) shots += e->Type == kShotEntityType;
        saved_ = SaveBody();
        const std::string block = Block(saved_);
        EXPECT_NE(block, "");
        // What was saved: both fleets' two blocks each, the group and the shots.
        size_t shipBlocks = 0;
        for (size_t at = block.find("\tTSHIP "); at != std::string::npos; at = block.find("\tTSHIP ", at + 1)) ++shipBlocks;
        if (!beforeSave_) EXPECT_GE(shipBlocks, 8u);  // an operation may change the ships
        EXPECT_NE(block.find("\tTGROUP 1 0"), std::string::npos);
        EXPECT_EQ(block.find("\tTGATE ") != std::string::npos, withGate_);
        EXPECT_NE(block.find("\tTAIRACE "), std::string::npos);
        EXPECT_EQ(block.find("\tTFORMATION") != std::string::npos, withFormation_);
        if (!beforeSave_) EXPECT_NE(block.find("\tArea 2 0 "), std::string::npos);
        EXPECT_GT(shots, 0) << "shots are in flight";
        EXPECT_NE(block.find("\tTSHOT\r\n"), std::string::npos);
    }
    // Ships a test adds to the two fleets, and what it does to the battle
    // once it is built and after the 12 seconds, before the save.
    struct FightShip {
        const char* name;
        int cls, race;
        float x, z;
        std::vector<int> devices;
    };
    std::vector<FightShip> extra_;
    std::function<void(TScene*)> afterBuild_, beforeSave_;
    TShip* Named(const char* name) const {
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (s->uShip && s->uShip->Name == name) return s;
        return nullptr;
    }
    std::string saved_;
    bool withFormation_ = false;  // the Kesh pair flies in formation
    bool withGate_ = false;       // a hub's jump gate stands in the battle
    // The first line where the texts differ, with its number; "" when equal.
    static std::string FirstDifference(const std::string& a, const std::string& b) {
        size_t at = 0, line = 1;
        while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
        if (at == a.size() && at == b.size()) return "";
        const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        auto lineOf = [&](const std::string& t) { return t.substr(start, std::min<size_t>(t.find('\n', start) - start, 200)); };
        return "line " + std::to_string(line) + ": \"" + lineOf(a) + "\" vs \"" + lineOf(b) + "\"";
    }
    static std::string Block(const std::string& body) {
        const size_t from = body.find("TSCENE");
        return from == std::string::npos ? "" : body.substr(from);
    }
};

// Written, read into a battle built anew and written again, the saved game
// is the same text; the loaded battle starts where the saved one was and
// its first steps go as those of the battle that was never saved.
TEST_F(MidFightSave, ReadsBackByteIdenticalAndGoesOnAsABattleNeverSaved) {
    StartFight();
    if (HasFailure()) return;
    EXPECT_EQ(FirstDifference(SaveBody(), saved_), "") << "saving again writes the same and changes nothing";
    const std::vector<std::string> atSave = Run(0);
    Rand15Seed(77);
    std::vector<std::vector<std::string>> control;
    for (int i = 0; i < 10; ++i) control.push_back(Run(1));

    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    const std::string again = SaveBody();
    EXPECT_EQ(FirstDifference(Block(again), Block(saved_)), "");
    EXPECT_EQ(FirstDifference(again, saved_), "");
    EXPECT_EQ(Run(0), atSave);
    Rand15Seed(77);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(Run(1), control[size_t(i)]) << "step " << i;
}

// A ship that keeps to a territory around an area (a mission's hunters keep
// to one) names the area in its state block, which comes before the
// area's own line: the loaded ship keeps to the loaded area, and the
// battle saves again the same.
TEST_F(MidFightSave, ATerritoryAroundAnAreaReadsBack) {
    beforeSave_ = [](TScene* scene) {
        TShip* s = scene->Ships.First;
        ASSERT_LT(s->NumClosing, kMaxClosing);
        ClosingOrder& c = s->Closing[s->NumClosing++];
        c = ClosingOrder{};
        c.Mode = 1;
        c.Strength = 1;
        c.TerrCenter = &scene->Areas[5];
        c.TerrMaxRad = 900;
    };
    StartFight();
    if (HasFailure()) return;
    const std::string centre = "TerrCenter " + Hex(scene_->Areas[5].GetID());
    ASSERT_NE(saved_.find(centre), std::string::npos);
    ASSERT_LT(saved_.find(centre), saved_.find("\tArea 5 1 "));
    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    const TShip* s = scene_->Ships.First;
    ASSERT_GT(s->NumClosing, 0);
    EXPECT_EQ(s->Closing[s->NumClosing - 1].TerrCenter, &scene_->Areas[5]);
    EXPECT_EQ(FirstDifference(SaveBody(), saved_), "");
}

// While battle time stands still (the player's pause, the in-game menu's
// pause under which a battle is saved, a drag) the ships' steering stands
// still too: goal points, positions and evasion countdowns stay where they
// were however many frames go by, so that what is saved is the battle as
// it stopped; they run on once the time does.
TEST_F(MidFightSave, ShipsSteerOnlyWhileBattleTimeRuns) {
    StartFight();
    if (HasFailure()) return;
    TScene* s = scene_.get();
    const struct {
        const char* name;
        bool paused, menu;
        int drag;
    } pauses[] = {{"pause", true, false, 0}, {"menu", false, true, 0}, {"drag", false, false, 1}};
    for (const auto& p : pauses) {
        SCOPED_TRACE(p.name);
        std::vector<Vector3> goals, places;
        std::vector<float> evasions;
        for (TShip* t = s->Ships.First; t; t = t->Next)
            goals.push_back(t->AttPos.Position), places.push_back(t->MvPos.Position), evasions.push_back(t->EvadeTime);
        s->Paused = p.paused, s->MenuPaused = p.menu, s->DragMode = p.drag;
        for (int i = 0; i < 200; ++i) s->Process(universe_->EnergySystem.Period);
        size_t i = 0;
        float moved = 0;
        for (TShip* t = s->Ships.First; t; t = t->Next, ++i) {
            ASSERT_LT(i, goals.size());
            EXPECT_EQ(VectorLength(VectorSub(t->AttPos.Position, goals[i])), 0.0f) << i;
            EXPECT_EQ(VectorLength(VectorSub(t->MvPos.Position, places[i])), 0.0f) << i;
            EXPECT_EQ(t->EvadeTime, evasions[i]) << i;
        }
        s->Paused = false, s->MenuPaused = false, s->DragMode = 0;
        s->Process(universe_->EnergySystem.Period);
        i = 0;
        for (TShip* t = s->Ships.First; t; t = t->Next, ++i) moved += VectorLength(VectorSub(t->AttPos.Position, goals[i]));
        EXPECT_GT(moved, 1.0f) << "the goal points move on";
    }
}

// A battle with a formation and a jump gate in it reads back and writes the
// same text.
TEST_F(MidFightSave, AFormationAndAGateReadBackByteIdentical) {
    withFormation_ = true;
    withGate_ = true;
    StartFight();
    if (HasFailure()) return;
    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    EXPECT_EQ(scene_->Formations.size(), 1u);
    EXPECT_EQ(scene_->GateList.size(), 1u);
    EXPECT_EQ(FirstDifference(SaveBody(), saved_), "");
}

// The same over 100 steps, bit for bit, with the random sequence going on
// from where the save left it: the smallest state left behind (a ship's
// local matrix with its sway, the values of the last period step) would
// grow in the fight into other positions, and so would a draw the loaded
// battle makes more or less often than the saved one (a gate's drawn rift
// or wormhole, shield sparks, booster flicker, the camera shake: what is
// only shown draws from the visual sequence, which the save does not carry).
struct FightKind {
    const char* name;
    bool gate, formation;
};
void PrintTo(const FightKind& k, std::ostream* os) { *os << k.name; }

class MidFightSaveSteps : public MidFightSave, public ::testing::WithParamInterface<FightKind> {};

TEST_P(MidFightSaveSteps, AHundredStepsAfterLoadingGoAsInABattleNeverSaved) {
    withGate_ = GetParam().gate;
    withFormation_ = GetParam().formation;
    StartFight();
    if (HasFailure()) return;
    // Not seeded again: the place in the random sequence comes with the save.
    const std::vector<std::string> control = Run(100);
    const uint32_t draws = Rand15State();
    Rand15Seed(12345);
    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    EXPECT_EQ(Run(100), control);
    EXPECT_EQ(Rand15State(), draws) << "the same random numbers were drawn";
}

INSTANTIATE_TEST_SUITE_P(Battles, MidFightSaveSteps,
                         ::testing::Values(FightKind{"TwoFleets", false, false}, FightKind{"BesideAJumpGate", true, false},
                                           FightKind{"InFormationBesideAJumpGate", true, true}),
                         [](const ::testing::TestParamInfo<FightKind>& info) { return std::string(info.param.name); });

// A battle saved just after a ship operation (a split, a merge, a ram's
// hit, a device moved to another ship, a gate locked by a scan) reads back
// and goes on over 100 steps as the battle that was never saved.
enum class ShipOperation { Split, Merge, Ram, Transfer, GateLock };
struct OperationCase {
    const char* name;
    ShipOperation op;
};
void PrintTo(const OperationCase& k, std::ostream* os) { *os << k.name; }

class ShipOperationSave : public MidFightSave, public ::testing::WithParamInterface<OperationCase> {
protected:
    // Steps of the battle until the condition holds (at most the seconds).
    bool RunUntil(const std::function<bool()>& done, float seconds) {
        const int limit = int(seconds / universe_->EnergySystem.Period);
        for (int i = 0; i < limit && !done(); ++i) Run(1);
        return done();
    }
};

TEST_P(ShipOperationSave, TheBattleGoesOnTheSameAfterLoading) {
    withGate_ = true;
    const ShipOperation op = GetParam().op;
    if (op == ShipOperation::Ram) {
        // Far behind its fleet: its run ends after the first 12 seconds. It
        // does not miss.
        extra_ = {{"Orun Ram", 1, 1, 3000, -9000, {38, 3, 4, 7, 8, 9}}};
        afterBuild_ = [this](TScene*) {
            for (TDevice* d = Named("Orun Ram")->FirstDevice(); d; d = d->Next)
                if (TWeapon* w = d->AsTWeapon()) w->PrecisionSet = true, w->Precision = 1;
        };
    }
    // A scanning ship of a third race, out of the fight (no shield: a
    // shield blinds the beam).
    if (op == ShipOperation::GateLock) extra_ = {{"Seeker", 7, 0, 0, -1500, {30, 4, 7, 8, 9}}};

    std::function<void()> check;  // what must hold before and after loading
    beforeSave_ = [&](TScene* s) {
        switch (op) {
            case ShipOperation::Split: {
                std::vector<TShip*> parts;
                ASSERT_TRUE(s->Ship_Split(Named("Kesh Fang"), 2, 1, &parts));
                Run(1);
                check = [this] {
                    int n = 0;
                    for (TShip* t = scene_->Ships.First; t; t = t->Next) n += t->uShip && t->uShip->Name == "Kesh Fang";
                    EXPECT_EQ(n, 2) << "both parts carry the name";
                };
                break;
            }
            case ShipOperation::Merge:
                ASSERT_NE(s->Ship_Merge({Named("Orun Lance"), Named("Orun Bastion")}, 2), nullptr);
                Run(1);
                check = [this] {
                    int n = 0;
                    for (TShip* t = scene_->Ships.First; t; t = t->Next) n += t->GetRaceIndex() == 1;
                    EXPECT_EQ(n, 1) << "one Orun ship left";
                };
                break;
            case ShipOperation::Ram: {
                TShip* ram = Named("Orun Ram");
                ASSERT_NE(ram, nullptr);
                ASSERT_EQ(ram->State.Condition, 0) << "still on its way";
                ASSERT_TRUE(RunUntil([&] { return ram->HullPoints() >= ram->HPmax(); }, 40)) << "the ram hit";
                ASSERT_TRUE(RunUntil([&] { return ram->State.Condition == 2; }, 1)) << "the hull update wrecks it";
                check = [this] {
                    TShip* r = Named("Orun Ram");
                    EXPECT_TRUE(r == nullptr || r->State.Condition == 2) << "wrecked";
                };
                break;
            }
            case ShipOperation::Transfer: {
                TShip* lance = Named("Orun Lance");
                TShip* bastion = Named("Orun Bastion");
                TDevice* shield = lance->ShieldDevice;
                ASSERT_NE(shield, nullptr);
                shield->SetParent(bastion);
                ASSERT_EQ(shield->Ship, bastion);
                Run(1);
                check = [this] {
                    int shields = 0;
                    for (TDevice* d = Named("Orun Bastion")->FirstDevice(); d; d = d->Next) shields += d->Category == 2;
                    EXPECT_EQ(shields, 2);
                };
                break;
            }
            case ShipOperation::GateLock: {
                UQuarnGate* ug = s->GateList.front()->QuarnGate;
                ug->LockableBy[0] = 0, ug->LockableBy[1] = 2;
                TShip* seeker = Named("Seeker");
                ASSERT_NE(seeker, nullptr);
                TWeapon* scanner = seeker->ScannerWeapon ? seeker->ScannerWeapon->AsTWeapon() : nullptr;
                ASSERT_NE(scanner, nullptr);
                scanner->SetActive(true, false);
                scanner->SetTarget(s->GateList.front(), false);
                // Within scanning range of the gate's jump centre.
                const Vector3 near = VectorAdd(s->GateList.front()->GetJumpCentre(), Vector3(0, 0, -800));
                seeker->MoveBy(VectorSub(near, seeker->WorldPos));
                ASSERT_TRUE(RunUntil([&] { return ug->Locked; }, 20)) << "the scans locked the gate";
                // Its work done, the scanner is switched off: a saved game
                // does not carry how far a beam is open (it opens anew).
                scanner->SetActive(false, false);
                Run(int(1.0f / universe_->EnergySystem.Period));
                check = [this] { EXPECT_TRUE(scene_->GateList.front()->QuarnGate->Locked); };
                break;
            }
        }
    };
    StartFight();
    if (HasFailure()) return;
    ASSERT_TRUE(check);
    check();
    // A ship that was exploding at the save comes back after the others (the
    // battle is built without destroyed campaign ships; their blocks add
    // them), so the ships are compared by name and place, not list order.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<std::string> control = sorted(Run(100));
    const uint32_t draws = Rand15State();
    Rand15Seed(12345);
    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    check();
    EXPECT_EQ(sorted(Run(100)), control);
    EXPECT_EQ(Rand15State(), draws) << "the same random numbers were drawn";
}

INSTANTIATE_TEST_SUITE_P(Operations, ShipOperationSave,
                         ::testing::Values(OperationCase{"Split", ShipOperation::Split},
                                           OperationCase{"Merge", ShipOperation::Merge},
                                           OperationCase{"Ram", ShipOperation::Ram},
                                           OperationCase{"Transfer", ShipOperation::Transfer},
                                           OperationCase{"GateLock", ShipOperation::GateLock}),
                         [](const ::testing::TestParamInfo<OperationCase>& info) {
                             return std::string(info.param.name);
                         });

// A battle loads back as it was saved, whatever happened in it before the
// save: the loaded battle holds exactly the saved ships, in the saved
// order, and the same lost-ship and kill entries, and saving it again
// writes the same text. A navigation point dropped in the fight leaves its
// universe ship behind until the mission ends (the battle built anew from
// the universe makes a ship of it, which no block names); a ship moved in
// the list steers round the others in that order; a destroyed ship's
// "LostShip" line counts into the battle's lost-ship list. What the
// player's race fired reaches the mission's statistics (launched torpedoes
// and missiles) from the loaded battle as from the saved one; the player's
// release switches stay as they were (the next order sets the unit AI's
// fire bits from them); a ship still fading in shows (and the ships
// steering round it see) the opacity it had, before its next step.
enum class BeforeSave { DroppedNavigationPoint, ListOrder, LostShipEntry, FiredCounts, ReleaseSwitches, Fading };
struct ExactCase {
    const char* name;
    BeforeSave what;
};
void PrintTo(const ExactCase& k, std::ostream* os) { *os << k.name; }

class ExactLoad : public MidFightSave, public ::testing::WithParamInterface<ExactCase> {
protected:
    // The ships' ids and universe names in list order, the removed ones after.
    std::vector<std::string> ShipList() const {
        std::vector<std::string> out;
        for (TListHeader<TShip>* list : {&scene_->Ships, &scene_->RemovedShips})
            for (TShip* t = list->First; t; t = t->Next)
                out.push_back(Hex(t->GetID()) + " " + (t->uShip ? t->uShip->Name : std::string("craft")));
        return out;
    }
};

TEST_P(ExactLoad, TheLoadedBattleHoldsTheSavedShipsAndSavesTheSame) {
    const BeforeSave what = GetParam().what;
    beforeSave_ = [&](TScene* s) {
        switch (what) {
            case BeforeSave::DroppedNavigationPoint: {
                const float colour[4] = {1, 1, 0, 1};
                TShip* point = s->Ship_AddNavigPoint("Mark", Vector3(100, 0, 100), colour, 1, 0, true, false);
                ASSERT_NE(point, nullptr);
                UShip* left = point->uShip;
                s->DeleteShip(point);
                ASSERT_EQ(s->Ship_Find(left, true), nullptr);
                ASSERT_NE(left->parent, nullptr) << "the universe ship stays";
                break;
            }
            case BeforeSave::ListOrder: {
                TShip* first = s->Ships.First;
                s->UnlinkShip(first);
                s->LinkShip(first, false);
                break;
            }
            case BeforeSave::LostShipEntry: {
                TLostShip* other = s->AppendLostShip();
                std::snprintf(other->Name, sizeof other->Name, "Gone \"Before\"");
                other->ClassId = 2, other->CaptainId = 5, other->CaptainFace = 7, other->CaptainRank = 3;
                other->BoatsLaunched = 4, other->BoatsArrived = 1, other->Deleted = true;
                TLostShip* entry = s->AppendLostShip();
                std::snprintf(entry->Name, sizeof entry->Name, "Kesh Maw");
                entry->PlayerSide = false, entry->ClassId = 2;
                Named("Kesh Maw")->LostShip = entry;
                TKillCount* kill = s->AppendKill();
                kill->PlayerSide = true, kill->ClassId = 1, kill->Count = 3;
                break;
            }
            case BeforeSave::FiredCounts:
                s->FiredProjectiles = 17, s->FiredCraftBlasts = 3;
                break;
            case BeforeSave::ReleaseSwitches:
                Named("Orun Lance")->FireFlags[0] = 0, Named("Orun Lance")->FireFlags[1] = 1;
                break;
            case BeforeSave::Fading: {
                TShip* fang = Named("Kesh Fang");
                fang->FullOpac = 0.25f, fang->CloakOpac = 0.5f;
                fang->Opacity = fang->FadedOpacity();
                break;
            }
        }
    };
    StartFight();
    if (HasFailure()) return;
    const std::vector<std::string> ships = ShipList();
    std::vector<float> opacity;
    for (TShip* t = scene_->Ships.First; t; t = t->Next) opacity.push_back(t->Opacity);
    LoadBody(saved_);
    ASSERT_NE(scene_, nullptr);
    EXPECT_EQ(ShipList(), ships);
    std::vector<float> loadedOpacity;
    for (TShip* t = scene_->Ships.First; t; t = t->Next) loadedOpacity.push_back(t->Opacity);
    EXPECT_EQ(loadedOpacity, opacity) << "what the ships before another one in the list steer by";
    EXPECT_EQ(FirstDifference(SaveBody(), saved_), "");
    if (what == BeforeSave::LostShipEntry) {
        const TLostShip* entry = Named("Kesh Maw")->LostShip;
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->Name, "Kesh Maw");
        ASSERT_NE(scene_->LostShips.First, nullptr);
        const TLostShip& other = *scene_->LostShips.First;
        EXPECT_EQ(other.Next, entry);
        EXPECT_STREQ(other.Name, "Gone 'Before'") << "a quote would end the saved name";
        EXPECT_EQ(std::vector<int>({other.ClassId, other.CaptainId, other.CaptainFace, other.CaptainRank,
                                    other.BoatsLaunched, other.BoatsArrived, int(other.Deleted)}),
                  std::vector<int>({2, 5, 7, 3, 4, 1, 1}));
        ASSERT_NE(scene_->Kills.First, nullptr);
        EXPECT_EQ(scene_->Kills.First->Count, 3);
    }
    if (what == BeforeSave::FiredCounts) {
        MissionStatistics statistics;
        statistics.FiredTorpedoes = 2;  // an earlier battle of the mission
        RecordBattleStatistics(*scene_, statistics);
        EXPECT_EQ(statistics.FiredTorpedoes, 19u);
        EXPECT_EQ(statistics.FiredMissiles, 3u);
    }
    if (what == BeforeSave::ReleaseSwitches) {
        const TShip* lance = Named("Orun Lance");
        EXPECT_EQ(std::vector<int>({lance->FireFlags[0], lance->FireFlags[1]}), std::vector<int>({0, 1}));
    }
    if (what == BeforeSave::Fading) EXPECT_EQ(Named("Kesh Fang")->Opacity, 0.125f);
}

INSTANTIATE_TEST_SUITE_P(Fights, ExactLoad,
                         ::testing::Values(ExactCase{"DroppedNavigationPoint", BeforeSave::DroppedNavigationPoint},
                                           ExactCase{"ListOrder", BeforeSave::ListOrder},
                                           ExactCase{"LostShipEntry", BeforeSave::LostShipEntry},
                                           ExactCase{"FiredCounts", BeforeSave::FiredCounts},
                                           ExactCase{"ReleaseSwitches", BeforeSave::ReleaseSwitches},
                                           ExactCase{"Fading", BeforeSave::Fading}),
                         [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- byte images

float FloatAt(const uint8_t* p) {
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

TEST(SceneSaveImages, TheCameraRigIsStoredFieldByFieldInItsFixedLayout) {
    CameraRig rig;
    rig.Free = true, rig.MinDistance = 12.5f, rig.MaxDistance = 9e5f;
    rig.Tracking = false, rig.Upright = true, rig.LogDistance = true;
    rig.Place(0.25f, Vector3(100, 200, 300), Vector3(1, 2, 3));
    rig.SetFreeMode(false);
    rig.Orbit(2, 0.3f, -0.2f, 0.5f);
    rig.FlyTo(3, Vector3(-50, 10, 0), Vector3(4, 5, 6), 0.5f, true, true);
    rig.Update(0.7f);
    rig.Free = true;
    rig.EyeMotion.MoveTo(1.5f, Vector3(7, 8, 9), Vector3(0, 0, 1));
    rig.FreeAngles.Linear = true;
    rig.FreeAngles.WrapAngles = true;
    rig.Base.m[1][2] = 0.75f;

    uint8_t image[kCameraImageSize];
    std::memset(image, 0xEE, sizeof image);
    EncodeCameraRig(rig, image);
    // Flags are one byte, padded to four with zeros; motions are 316 bytes.
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(image[1] | image[2] | image[3], 0);
    EXPECT_EQ(FloatAt(image + 4), 12.5f);
    EXPECT_EQ(FloatAt(image + 8), 9e5f);
    EXPECT_EQ(image[12], 0);
    EXPECT_EQ(image[13], 1);
    EXPECT_EQ(image[14], 1);
    EXPECT_EQ(image[15], 0);
    const struct {
        size_t offset;
        const CamMotion* motion;
    } motions[] = {{16, &rig.OrbitMotion},
                   {16 + 316, &rig.TargetMotion},
                   {16 + 2 * 316, &rig.RollMotion},
                   {964 + 128, &rig.EyeMotion},
                   {964 + 128 + 316, &rig.FreeAngles}};
    for (const auto& m : motions) {
        uint8_t own[kMotionImageSize];
        EncodeMotion(*m.motion, own);
        EXPECT_EQ(std::memcmp(image + m.offset, own, sizeof own), 0) << m.offset;
    }
    EXPECT_EQ(FloatAt(image + 964 + 6 * 4), 0.75f) << "the base orientation, row by row";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FloatAt(image + 1724 + 4 * i), (&rig.Eye.x)[i]);

    CameraRig back;
    DecodeCameraRig(image, &back);
    uint8_t again[kCameraImageSize];
    EncodeCameraRig(back, again);
    EXPECT_EQ(std::memcmp(image, again, sizeof image), 0);
    // The decoded rig moves on as the original does.
    rig.Update(0.4f), back.Update(0.4f);
    EXPECT_EQ(std::memcmp(&rig.Eye, &back.Eye, sizeof rig.Eye), 0);
    EXPECT_EQ(std::memcmp(&rig.TargetMotion.Position, &back.TargetMotion.Position, sizeof(Vector3)), 0);
}

}  // namespace
