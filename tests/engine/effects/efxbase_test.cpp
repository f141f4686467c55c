// The effects database: engine files, effect definitions and their errors.
#include <cmath>

#include "basic/sound/musicset.h"
#include "efxfixture.h"

using efxtest::ReadText;

namespace {

// Checks how keyword text becomes the tables of DEfxBase, from single blocks up to a whole
// start-up. The first tests feed strings to the parser through ReadText; the EfxInit tests write
// engine files to a temporary disk, or use the demo game's folder, and call Init, which also fills
// the particle system and the animated textures. Input errors end the process with code 3, so they
// run as exit tests in a child process and are matched by their message. The last test needs no
// files: it sets overlay colours by hand and counts draws.
constexpr float kDeg = 3.14159265f / 180.0f;

TEST(EfxFov, AspectPicksTheNearestClass) {
    // The class numbers don't rise with the aspect: 4:3 is 0, 5:4 is 1, 16:9 is 2, 16:10 is 3 and
    // the widest is 4. They pick the column of the FOV list, so 1280 / 1024 = 1.25 takes the
    // second number.
    struct Case {
        int w, h, cls;
    } cases[] = {{1920, 1200, 3}, {1280, 1024, 1}, {2560, 1080, 4}, {1024, 768, 0}, {1920, 1080, 2}};
    for (const auto& c : cases) EXPECT_EQ(FovClassForAspect(float(c.w) / float(c.h)), c.cls) << c.w << "x" << c.h;
}

TEST(EfxRendering, FovAndTripleHeadFactors) {
    DEfxBase db;
    db.DisplayAspect = 4.0f / 3.0f;
    // A block ends where its opening keyword comes again. FakeLods stands without a value and
    // counts as set. C++ halves the backslashes, so the text holds two of them before the closing
    // quote.
    ReadText(db, "RENDERING\n FOV 40 40 60 56 70\n THFOVFact 1 1.5 1\n ShotFormat JPG 85\n EmvPath \"movies\\\\\"\n"
                 " FakeLods\nRENDERING\n", "rendering.ini");
    EXPECT_NEAR(db.FieldOfView[0], 40 * kDeg, 1e-5);
    // Class 0 takes the first FOV number, 40, and the middle THFOVFact multiplies it: 40 x 1.5 =
    // 60 degrees, stored in radians.
    EXPECT_NEAR(db.FieldOfView[1], 60 * kDeg, 1e-5);
    EXPECT_NEAR(db.FieldOfView[2], 40 * kDeg, 1e-5);
    EXPECT_STREQ(db.ShotFormat, "jpg");
    EXPECT_EQ(db.ShotQuality, 85);
    EXPECT_EQ(db.FakeLods, 1);
    EXPECT_EQ(db.Inscriptions, 0);

    DEfxBase wide;
    wide.DisplayAspect = 2560.0f / 1080.0f;
    ReadText(wide, "RENDERING FOV 40 40 60 56 70 RENDERING\n", "rendering.ini");
    // 2560 / 1080 is about 2.37, class 4, so the fifth number counts. Without THFOVFact it stays
    // at 70.
    EXPECT_NEAR(wide.FieldOfView[1], 70 * kDeg, 1e-5);
}

TEST(EfxEffects, PartsLinksAndDefaults) {
    DEfxBase db;
    // Colours are given both as bare numbers and as <r, g, b>, and flags such as Behind, Additive
    // and Reverse have no value.
    ReadText(db, R"(EFX 5
  Link 7
  FLARE Type 3 Size 12 Color 0.5 0.25 1 ColorB <0.1, 0.2, 0.3> ShakeFactor 0.002 Multiply 4 10 0.5 0.2 Behind FLARE
  SNAKE Texture 13 Period 0.05 Color <1, 0.5, 0> Additive SNAKE
  SOUND Index 10 11 Level 0.5 SOUND
EFX
EFX 7
  RING Speed 60 Reverse RING
EFX
)");
    const EffectDef& e = db.Effects[5];
    EXPECT_EQ(e.Id, 5);
    // The link is a pointer into the database's own Effects array, not a copy of the definition.
    ASSERT_EQ(e.LinkedDef, &db.Effects[7]);  // a link to a later id resolves
    EXPECT_EQ(e.LinkedDef->Id, 7);
    EXPECT_EQ(e.Flare.Type, 3);
    EXPECT_FLOAT_EQ(e.Flare.Color[1], 0.25f);
    EXPECT_FLOAT_EQ(e.Flare.Color[3], 1.0f);
    EXPECT_FLOAT_EQ(e.Flare.ColorB[2], 0.3f);
    // The stored value is not the number in the text: 0.002 reads back as 200.
    EXPECT_FLOAT_EQ(e.Flare.ShakeFactor, 200.0f);
    EXPECT_EQ(e.Flare.Multiply.Count, 4);
    EXPECT_FLOAT_EQ(e.Flare.Multiply.DelayVariation, 0.2f);
    EXPECT_EQ(e.Flare.Behind, 1);
    EXPECT_FLOAT_EQ(e.Flare.Decay, -1.0f);  // default kept
    EXPECT_FLOAT_EQ(e.Snake.Period, 0.05f);
    EXPECT_FLOAT_EQ(e.Snake.TexScale, 20.0f);
    EXPECT_EQ(e.Snake.Additive, 1);
    EXPECT_EQ(e.Sound.Index[1], 11);
    EXPECT_EQ(db.Effects[7].Ring.Reverse, 1);
    EXPECT_FLOAT_EQ(db.Effects[7].Ring.Color[0], 1.0f);
    // No block defined id 6, so its Id stays 0, yet its element fields already hold their
    // defaults.
    EXPECT_EQ(db.Effects[6].Id, 0);
    EXPECT_FLOAT_EQ(db.Effects[6].Spark.HeatDecay, 0.1f);
}

TEST(EfxEffectsDeath, BadInputNamesFileAndLine) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"EFX 1\n FLARE\n  Size 3\nEFX\nEFX 2\n", "File: efx.ini\nLine: 4(.|\n)*Description: Invalid keyword"},
        {"EFX 400\nEFX\n", "Line: 1(.|\n)*Description: Invalid effect ID"},
        {"EFX 0\n", "Description: Invalid effect ID"},
        {"EFX 3 Wobble 2 EFX\n", "Description: Invalid keyword"},
        {"42\n", "Description: Not an identifier"},
        {"EFX 3\n Particle \"nothing\" 1.0\nEFX\n", "Line: 2(.|\n)*Description: Particle not defined"},
        {"EFX 3 FLARE Size x FLARE EFX\n", "Description: Not a float"},
    };
    for (const auto& c : cases) {
        // The "nothing" case looks a particle up by name, so a particle system must exist, though
        // without entries.
        cParticleSystem::CreateEmpty();
        DEfxBase db;
        EXPECT_EXIT(ReadText(db, c.text), ::testing::ExitedWithCode(3), c.pattern) << c.text;
        cParticleSystem::Destroy();
    }
}

TEST(EfxEffectsDeath, SameIdInTheModFile) {
    DEfxBase db;
    ReadText(db, "EFX 12 FLARE Type 1 FLARE EFX\n", "efx.ini");
    EXPECT_EXIT(ReadText(db, "// mod\nEFX 12\nEFX\n", "mod_efx.ini"), ::testing::ExitedWithCode(3),
                "File: mod_efx.ini\nLine: 2(.|\n)*Description: Effect ID already defined");
}

class EfxInit : public efxtest::DiskFixture {};

TEST_F(EfxInit, ReadsTheEngineFilesInOrder) {
    PutEngine("EFX 20\n Particle \"Spark\" 2.0\n FLARE Type 1 FLARE\nEFX\n", "EFX 21 Link 20 EFX\n",
              "RENDERING FOV 40 40 60 56 70 RENDERING\n");
    // Effect 20 names this particle, so Init must have read the .prt files by the time it resolves
    // the effects.
    Put("universe/engine/particles/a.prt", "PARTICLE \"Spark\" duration 1 END\n");
    Put("universe/engine/mod_ani.ini", "Ani 40 \"fx\\\\mod_sheet\" 3 1 16 4 4\n");
    DEfxBase db;
    ASSERT_TRUE(db.Init(nullptr, nullptr));
    EXPECT_NEAR(db.FieldOfView[0], 40 * kDeg, 1e-5);
    ASSERT_NE(db.Effects[20].Particle.Desc, nullptr);
    // The lookup ignores case: the file says "Spark".
    EXPECT_EQ(db.Effects[20].Particle.Desc, GetParticleDesc("spark"));
    EXPECT_FLOAT_EQ(db.Effects[20].Particle.Scale, 2.0f);
    EXPECT_EQ(db.Effects[21].LinkedDef, &db.Effects[20]);
    EXPECT_EQ(AniTextures().Defs[40].Frames, 16);
    // The mod's sheet adds one texture entry behind the standard ones.
    EXPECT_EQ(AniTextures().NumTexs, kAniStandardEntries + 1);
    // No "MusicFade" in any file: the fade ends up 0.
    EXPECT_EQ(db.MusicSet->FadeTime, 0.0f);
    for (auto* o : db.ImageEfx) ASSERT_NE(o, nullptr);
    EXPECT_EQ(db.ImageEfx[0]->Kind, 3);
    EXPECT_EQ(db.ImageEfx[3]->Kind, 8);

    // Reloading reads the effects again without the animated textures.
    db.ReloadEffects();
    EXPECT_EQ(db.Effects[21].LinkedDef, &db.Effects[20]);
    EXPECT_EQ(AniTextures().NumTexs, kAniStandardEntries + 1);
}

TEST_F(EfxInit, AReloadWithAnInputErrorEndsTheProgramThroughTheInputErrorBox) {
    PutEngine("EFX 20\n FLARE Type 1 FLARE\nEFX\n");
    DEfxBase db;
    ASSERT_TRUE(db.Init(nullptr, nullptr));
    // The file changed while the game ran: an unknown keyword.
    Put("universe/engine/efx.ini", "EFX 20\n FLARE Type 1 Glimmer 3 FLARE\nEFX\n");
    EXPECT_EXIT(db.ReloadEffects(), ::testing::ExitedWithCode(3), "efx.ini.*Line: 2.*Invalid keyword");
}

TEST_F(EfxInit, MusicFadeComesFromTheSoundFiles) {
    PutEngine();
    Put("universe/engine/mod_sound.ini", "SOUNDSYSTEM MusicFade 0.75 SOUNDSYSTEM\n");
    DEfxBase db;
    ASSERT_TRUE(db.Init(nullptr, nullptr));
    EXPECT_FLOAT_EQ(db.MusicSet->FadeTime, 0.75f);
}

TEST_F(EfxInit, EveryEngineFileMustExist) {
    PutEngine();
    std::filesystem::remove(dir_.Path() / "universe/engine/mod_efx.ini");
    // The disk keeps folder listings; without this it could still believe the removed file exists.
    CVDisk::ForgetListings();
    // The database is built inside the statement, so the failing Init runs in the child process
    // alone.
    EXPECT_EXIT(
        {
            DEfxBase db;
            db.Init(nullptr, nullptr);
        },
        ::testing::ExitedWithCode(3), "File: defxbase(.|\n)*Expression: false");
}

TEST_F(EfxInit, DemoGameFilesLoad) {
    // Replaces the fixture's temporary folder, so PutEngine is not needed here.
    disk_->SetFolder(QUARN_SOURCE_DIR "/data/game");
    CVDisk::ForgetListings();
    DEfxBase db;
    ASSERT_TRUE(db.Init(nullptr, nullptr));
    // Ids the engine names: rift ends, alarm, wormhole exit.
    for (int id : {3, 8, 285}) EXPECT_EQ(db.Effects[id].Id, id);
    int withParticles = 0;
    for (const auto& e : db.Effects) withParticles += e.Particle.Desc != nullptr;
    EXPECT_GE(withParticles, 2);
    EXPECT_NE(GetParticleDesc("Smoke"), nullptr);
}

TEST_F(EfxInit, StartUpCreatesTheDatabase) {
    disk_->SetFolder(QUARN_SOURCE_DIR "/data/game");
    CVDisk::ForgetListings();
    DEfxBase* db = CreateEffectsDatabase(nullptr, nullptr);
    ASSERT_EQ(db, EfxBase);
    EXPECT_STREQ(db->MusicSet->Folder, "music\\");
    EXPECT_FLOAT_EQ(db->MusicSet->FadeTime, 2.0f);  // the demo's MusicFade
    EXPECT_EQ(db->Effects[23].Particle.Desc, GetParticleDesc("Explosion"));
    // Frees the database and the particle system with it; db must not be used from here on.
    DestroyEffectsDatabase();
    EXPECT_EQ(EfxBase, nullptr);
    EXPECT_EQ(cParticleSystem::Instance, nullptr);
}

TEST(EfxOverlays, FlashColoursAreCappedAndCleared) {
    DEfxBase db;
    const int kinds[4] = {3, 7, 6, 8};
    // Init is not run, so the overlays are made by hand, without a device. Their Draws counters
    // stand in for a picture.
    for (int i = 0; i < 4; ++i) db.ImageEfx[i] = DImageEfx::Create(nullptr), db.ImageEfx[i]->Kind = kinds[i];
    db.ImageColors[0][1][0] = db.ImageColors[0][1][1] = db.ImageColors[0][1][2] = 1.0f;  // luminance 1
    db.ImageEfx[0]->Alpha = 1.0f;
    db.ImageEfx[1]->Alpha = 1.0f;
    db.ImageColors[0][2][1] = 0.4f;
    db.RenderImageEfx(0);
    // Equal channels of 1 give luminance 1, twice the cap, so each is halved.
    EXPECT_NEAR(db.ImageEfx[0]->Color[0], 0.5f, 1e-5);  // scaled to luminance 0.5
    EXPECT_EQ(db.ImageEfx[1]->Draws, 2u);              // the second overlay twice
    EXPECT_EQ(db.ImageEfx[2]->Draws, 0u);              // alpha 0
    EXPECT_EQ(db.ImageEfx[0]->Alpha, 0.0f);            // cleared after part 0
    EXPECT_EQ(db.ImageColors[0][1][0], 0.0f);
    // Clearing a colour puts its fourth component back to 1, not 0.
    EXPECT_EQ(db.ImageColors[0][1][3], 1.0f);

    // A screen without the image-effect flag 0x20 leaves them alone.
    db.ImageEfx[0]->Alpha = 1.0f;
    // EfxScreen is global: it is reset before the checks so that later tests don't inherit this
    // screen.
    EfxScreen.HasScreen = true;
    EfxScreen.Flags = 0x02;
    db.RenderImageEfx(0);
    EfxScreen = EfxScreenState();
    // Still the one draw from the first call.
    EXPECT_EQ(db.ImageEfx[0]->Draws, 1u);
    EXPECT_EQ(db.ImageEfx[0]->Alpha, 1.0f);
}

}  // namespace
