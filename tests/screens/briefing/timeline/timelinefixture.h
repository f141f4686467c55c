#pragma once
// Fixture of the timeline briefing tests: a small universe built in memory
// (system "Sol" with the sun, "Earth" and "Mars", the station "Base" and
// the fleet "Fleet1" at Earth; system "Kesh" with "KeshPrime"), a game
// folder on the virtual disk that also hands out speech files, and a
// briefing without device or system view whose text the test gives.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundfile.h"
#include "screens/briefing/timeline/abitems.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace timelinetest {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// The description and line of an input error's text ("" and 0 without).
struct ErrorSeen {
    std::string description;
    int line = 0;
};

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk.Init());
        disk.SetFolder(dir.Path().string().c_str());
        VDisk = &disk;
        SetSoundDisk(&disk);
        universe = std::make_unique<UUniverse>();
        sol = System("Sol");
        sun = Body(sol, "Sun", kSun);
        earth = Body(sun, "Earth", kPlanet);
        mars = Body(sun, "Mars", kPlanet);
        base = Place<UStation>(earth, "Base");
        fleet = Place<UFleet>(earth, "Fleet1");
        kesh = System("Kesh");
        keshPrime = Body(kesh, "KeshPrime", kSun);
        b.universe = universe.get();
    }
    void TearDown() override {
        SetInputErrorHook(nullptr);
        b.Close();
        universe.reset();
        SetSoundOpener(nullptr);
        VDisk = nullptr;
        CVDisk::ForgetListings();
    }

    USystem* System(const char* name) {
        auto* s = new USystem();
        s->Init();
        s->Name = name;
        s->SetParent(universe.get(), 0);
        return s;
    }
    UCelestial* Body(UEntity* parent, const char* name, int type) {
        auto* c = new UCelestial();
        c->Init();
        c->Name = name;
        c->Type = type;
        c->MotionMode = 0;
        c->SetParent(parent, 0);
        return c;
    }
    template <class T>
    T* Place(UEntity* parent, const char* name) {
        auto* l = new T();
        l->Init();
        l->Name = name;
        l->SetParent(parent, 0);
        return l;
    }

    // Reads the text into the briefing and prepares it; the input error
    // seen, if any.
    ErrorSeen Read(const std::string& text) {
        SetInputErrorHook(ThrowInputError);
        CVReader r(&disk);
        EXPECT_TRUE(r.OpenMemory("universe\\story\\briefings\\t.brief", text.data(), text.size()));
        ErrorSeen seen;
        try {
            b.Read(&r);
            EXPECT_TRUE(b.PrepareItems());
        } catch (const InputErrorSeen& e) {
            const size_t d = e.text.find("Description: ");
            if (d != std::string::npos) seen.description = e.text.substr(d + 13);
            const size_t l = e.text.find("Line: ");
            if (l != std::string::npos) seen.line = std::atoi(e.text.c_str() + l + 6);
            if (seen.line == 0) seen.line = -1;
        }
        SetInputErrorHook(nullptr);
        return seen;
    }
    void MustRead(const std::string& text) {
        const ErrorSeen e = Read(text);
        ASSERT_EQ(e.line, 0) << e.description;
    }
    // What the writer makes of the briefing.
    std::string Saved() {
        return quarn::test::WrittenText(dir.File("saved.brief"), [&](CVFile* f) { b.WriteTo(f); });
    }
    // A fresh briefing read from the text.
    void Reread(const std::string& text) {
        b.Close();
        b.universe = universe.get();
        MustRead(text);
    }
    // A PCM WAV of the given seconds (8 kHz mono 16 bits) on the disk.
    void PutWave(const std::string& path, float seconds) {
        const uint32_t rate = 8000, bytes = uint32_t(seconds * rate) * 2;
        std::string w = "RIFF";
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char(v >> (8 * i) & 255); };
        auto u16 = [&](uint16_t v) { w += char(v & 255), w += char(v >> 8); };
        u32(36 + bytes);
        w += "WAVEfmt ";
        u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
        w += "data";
        u32(bytes);
        w += std::string(bytes, '\0');
        dir.Write(path, w);
        CVDisk::ForgetListings();
    }
    ABriefingItem* Item(size_t n) { return b.items.at(n).get(); }

    quarn::test::TempDir dir;
    CVDisk disk;
    std::unique_ptr<UUniverse> universe;
    USystem *sol = nullptr, *kesh = nullptr;
    UCelestial *sun = nullptr, *earth = nullptr, *mars = nullptr, *keshPrime = nullptr;
    UStation* base = nullptr;
    UFleet* fleet = nullptr;
    ABriefing b;
};

}  // namespace timelinetest
