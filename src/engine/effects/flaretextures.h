#pragma once
// The flare textures: their names, and the part of each that a flare's
// square is drawn with (the middle `Width` x `Height` of the texture, as
// fractions of its sides; 0 for textures the trails draw with whole).
// A flare texture's shape lies inside that part and fades out before its
// edges, or the square shows. The demo's texture generator reads this
// table too.

struct FlareTextureInfo {
    const char* Name;
    float Width, Height;
};

constexpr int kFlareTextures = 15;

inline constexpr FlareTextureInfo FlareTextureTable[kFlareTextures] = {
    {"fx\\flare_disca", 1.0f, 1.0f},        {"fx\\flare_disc", 1.0f, 1.0f},
    {"fx\\flare_glow", 0.68f, 0.68f},       {"fx\\flare_star", 0.81f, 0.81f},
    {"fx\\flare_gring", 1.0f, 0.67f},       {"fx\\flare_ring", 1.0f, 1.0f},
    {"fx\\flare_streak", 1.0f, 0.07f},      {"fx\\flare_refl_ring", 1.0f, 1.0f},
    {"fx\\flare_refl_even", 1.0f, 1.0f},    {"fx\\flare_refl_dim", 1.0f, 1.0f},
    {"fx\\flare_refl_rainbow", 1.0f, 1.0f}, {"fx\\beam", 0, 0},
    {"fx\\flame", 0, 0},                    {"fx\\cloud_snake", 0, 0},
    {"fx\\cloud_snake_circ", 1.0f, 1.0f},
};
