#pragma once
// Little-endian field access for the multiplayer records: every record is
// read and written field by field at its offset, never as a memory image of
// a struct. Texts stand NUL-terminated in fixed rooms.
// Any thread (pure functions on the caller's bytes).

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wire {

inline void Put8(uint8_t* p, size_t at, uint8_t v) { p[at] = v; }
inline void Put16(uint8_t* p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v);
    p[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutI32(uint8_t* p, size_t at, int32_t v) { Put32(p, at, static_cast<uint32_t>(v)); }
inline void PutF32(uint8_t* p, size_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(p, at, bits);
}

inline uint8_t Get8(const uint8_t* p, size_t at) { return p[at]; }
inline uint16_t Get16(const uint8_t* p, size_t at) {
    return static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
}
inline uint32_t Get32(const uint8_t* p, size_t at) {
    return p[at] | (uint32_t{p[at + 1]} << 8) | (uint32_t{p[at + 2]} << 16) | (uint32_t{p[at + 3]} << 24);
}
inline int32_t GetI32(const uint8_t* p, size_t at) { return static_cast<int32_t>(Get32(p, at)); }
inline float GetF32(const uint8_t* p, size_t at) {
    uint32_t bits = Get32(p, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Writes the text into a room of `room` bytes: at most room - 1 characters,
// the rest of the room zero.
inline void PutText(uint8_t* p, size_t at, size_t room, const char* text) {
    size_t n = text ? strnlen(text, room - 1) : 0;
    std::memcpy(p + at, text, n);
    std::memset(p + at + n, 0, room - n);
}
// Copies a room into a buffer of the same size, always terminated: bytes of
// a room that holds no zero are cut at its last byte.
inline void GetText(const uint8_t* p, size_t at, size_t room, char* out) {
    std::memcpy(out, p + at, room);
    out[room - 1] = 0;
}
// True when the room holds its terminating zero.
inline bool TextEnds(const uint8_t* p, size_t at, size_t room) {
    return std::memchr(p + at, 0, room) != nullptr;
}
// Copies a text into a char room of its size, cut to room - 1 characters.
inline void CopyText(char* room, size_t size, const char* text) {
    size_t n = text ? strnlen(text, size - 1) : 0;
    std::memcpy(room, text, n);
    std::memset(room + n, 0, size - n);
}

}  // namespace wire
