// The galaxy of the demo game, "meshes\cosmic\galaxy.cos" (scrambled,
// signature "GALAXY"): a two-armed spiral of flat mist puffs and a bright
// core, lying face-on to the galaxy camera in the plane z = 40000 where the
// star systems' markers stand.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <string>

#include "astron/cosmic.h"
#include "basic/files/vfile.h"
#include "basic/render/dspace.h"
#include "platform/random.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kPlaneZ = 40000;
float Rand01() { return float(Rand15()) / 32768.0f; }

// One flat puff of the galaxy at (x, y) on the plane; heat and brightness
// ranges colour it from the heat ramp (hot blue-white to cool red).
bool AddPuff(CCosmic& set, float x, float y, float size, float heatLow, float heatHigh, float bright) {
    auto* it = new CCosmicItem();
    const float h = (0.7f + 0.6f * Rand01()) * size;
    if (!it->InitRandomShape(&set, MakeVector(x, y, kPlaneZ), -kPi + 2 * kPi * Rand01(), size, h, 4, 4, 30000,
                             false)) {
        delete it;
        return false;
    }
    it->FadeCentre = -1;  // seen from every distance the galaxy camera allows
    it->HeatBand(heatLow, heatHigh, 2, 0.3f * bright, bright, 1);
    it->BuildVertices(1);
    return true;
}

}  // namespace

bool WriteGalaxy(DSpace& ds, const std::string& root) {
    Rand15Seed(2148);  // the same bytes on every build
    CCosmic galaxy;
    if (!galaxy.Init(&ds)) return false;
    bool ok = true;
    // The core: a few large warm puffs.
    for (int i = 0; i < 12 && ok; ++i) {
        const float r = 4000 * Rand01(), a = 2 * kPi * Rand01();
        ok = AddPuff(galaxy, r * std::cos(a), r * std::sin(a), 14000 + 6000 * Rand01(), 0.55f, 0.8f, 1.0f);
    }
    // Two logarithmic arms of smaller, bluer puffs that thin out outward.
    for (int arm = 0; arm < 2 && ok; ++arm)
        for (int i = 0; i < 110 && ok; ++i) {
            const float t = float(i) / 110.0f;
            const float r = 5000 + 55000 * t;
            const float a = float(arm) * kPi + 4.2f * t + 0.35f * (Rand01() - 0.5f);
            const float spread = 2500 + 5000 * t;
            const float x = r * std::cos(a) + spread * (Rand01() - 0.5f);
            const float y = r * std::sin(a) + spread * (Rand01() - 0.5f);
            ok = AddPuff(galaxy, x, y, 9000 - 4000 * t + 3000 * Rand01(), 0.7f + 0.2f * t, 0.98f, 0.9f - 0.5f * t);
        }
    if (!ok) {
        std::fprintf(stderr, "skygen: a galaxy puff could not be laid out\n");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(root + "/meshes/cosmic", ec);
    const std::string out = root + "/meshes/cosmic/galaxy.cos";
    CVFile f;
    if (!f.OpenOut(out.c_str(), "GALAXY", true, false) || !galaxy.Write(&f) || !f.Close()) {
        std::fprintf(stderr, "skygen: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}
