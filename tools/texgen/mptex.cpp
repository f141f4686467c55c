/*
 * Lists one 256 x 128 preview per entry of kGames, each with a function that paints it later.
 * Paint works from back to front: sky, stars, team or player marks, frame and title.
 */
#include "mptex.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

struct Game {
    const char* file;  // base name of the ".mpgame" file
    const char* title;
    int teams;         // coloured sides; 0 = every player alone
};

constexpr Game kGames[] = {
    {"duel", "DUEL OVER MARS", 2},
    {"freeforall", "FREE FOR ALL", 0},
    {"mirror", "MIRROR MATCH", 2},
};

void Paint(Image& im, const Game& g, const FontRaster& font) {
    const int w = im.Width(), h = im.Height();
    im.Fill(Rgba{0.02f, 0.03f, 0.08f, 1});
    // A fixed sprinkle of stars (the same in every build).
    uint32_t s = 0x5EED0000u + static_cast<uint32_t>(g.teams) * 977u + static_cast<uint32_t>(g.title[0]);
    for (int i = 0; i < 90; ++i) {
        s = s * 214013u + 2531011u;
        // Takes the upper bits, since the low bits of such a generator repeat with short periods.
        float x = static_cast<float>((s >> 16) % static_cast<uint32_t>(w));
        s = s * 214013u + 2531011u;
        float y = static_cast<float>((s >> 16) % static_cast<uint32_t>(h));
        float b = 0.4f + 0.6f * static_cast<float>((s >> 8) & 0xFF) / 255.0f;
        im.Disc(x + 0.5f, y + 0.5f, 0.8f, Rgba{b, b, b, 1});
    }
    const Rgba blue{0.3f, 0.6f, 1.0f, 1}, orange{1.0f, 0.55f, 0.2f, 1};
    // Two teams face each other left and right; any other count takes the ring of eight dots, 45
    // degrees apart.
    if (g.teams == 2) {
        im.Glow(w * 0.2f, h * 0.55f, h * 0.45f, 2.0f, Rgba{blue.r, blue.g, blue.b, 0.8f});
        im.Glow(w * 0.8f, h * 0.55f, h * 0.45f, 2.0f, Rgba{orange.r, orange.g, orange.b, 0.8f});
        for (int i = 0; i < 3; ++i) {
            im.Disc(w * 0.2f, h * (0.4f + 0.12f * i), 4, blue);
            im.Disc(w * 0.8f, h * (0.4f + 0.12f * i), 4, orange);
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            float a = 2.0f * 3.14159265f * static_cast<float>(i) / 8.0f;
            Rgba c{0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a), 0.8f, 1};
            im.Disc(w * 0.5f + std::cos(a) * h * 0.3f, h * 0.55f + std::sin(a) * h * 0.3f, 4, c);
        }
    }
    im.Frame(1, 1, static_cast<float>(w - 1), static_cast<float>(h - 1), 2, Rgba{0.36f, 0.52f, 0.68f, 1});
    font.Draw(im, (w - font.Measure(g.title)) / 2, font.Ascent() + 6, g.title, Rgba{0.82f, 0.62f, 0, 1});
}

}  // namespace

std::vector<PlanetTexture> MultiplayerPreviews(const FontRaster& font) {
    std::vector<PlanetTexture> out;
    for (const Game& g : kGames)
        out.push_back({std::string("multiplayer\\") + g.file, 256, 128,
                       [g, &font](Image& im) { Paint(im, g, font); }});
    return out;
}
