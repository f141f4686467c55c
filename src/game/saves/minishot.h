#pragma once
// saves/: the game object's saved games. Save folders per campaign with
// their "____header.ini", the save files themselves (header line, mini
// shot, the universe's body), the start-of-game and automatic saves, the
// readers the load/save screen lists saves with, and the mini shot: the
// picture of the moment a game was saved.
//
// This header holds the mini shot's picture code: the frame scaled down to
// 320 x 240 and packed as DXT1 (4 bits a pixel, 38 400 bytes: the 80 x 60
// blocks of 4 x 4 pixels row after row of blocks, as a locked DXT1 surface
// lays them out), and the way back to pixels. Any thread (no shared state).

#include <cstdint>
#include <vector>

constexpr int kMiniShotWidth = 320;
constexpr int kMiniShotHeight = 240;

// Scales a picture of 4-byte pixels (B, G, R, A in memory, `pitch` bytes
// a row, rows from the top) to 320 x 240 by averaging the source pixels
// each target pixel covers; the result is R, G, B, A bytes, alpha 255. Of a
// frame of other proportions than 4:3 the middle 4:3 part is taken (a wide
// frame's sides are cut), so the picture keeps the frame's shapes. Empty
// when the picture is empty.
std::vector<uint8_t> ScaleToMiniShot(const uint8_t* bgra, int width, int height, int pitch);

// Packs a 320 x 240 R, G, B, A picture into the 38 400 DXT1 bytes; empty
// when the picture has another size.
std::vector<uint8_t> EncodeMiniShot(const std::vector<uint8_t>& rgba);

// The 320 x 240 R, G, B, A picture of 38 400 DXT1 bytes.
std::vector<uint8_t> DecodeMiniShot(const uint8_t* dxt1);
