#pragma once
// Colours (ARGB) the screens share.

#include <cstdint>

inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The blue of the frames and list edges of the front end's screens.
inline constexpr uint32_t kEdge = 0xFF5C84AEu;
