#pragma once
// Small helpers shared by the converters: little-endian byte output, file
// names given with either separator and in any letter case, whole-file
// reads with a size bound, and output files that appear only when complete.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

inline constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Little-endian output into a growing byte buffer.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) {
        if (kLittleEndian) return Bytes(&v, 2);
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        if (kLittleEndian) return Bytes(&v, 4);
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // Runs of values, as U16 or F32 one after another would write them.
    void U16s(const uint16_t* v, size_t count) {
        if (kLittleEndian) return Bytes(v, count * 2);
        for (size_t i = 0; i < count; ++i) U16(v[i]);
    }
    void U32s(const uint32_t* v, size_t count) {
        if (kLittleEndian) return Bytes(v, count * 4);
        for (size_t i = 0; i < count; ++i) U32(v[i]);
    }
    void F32s(const float* v, size_t count) {
        if (kLittleEndian) return Bytes(v, count * 4);
        for (size_t i = 0; i < count; ++i) F32(v[i]);
    }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + size);
    }
    // Room for this many more bytes without growing.
    void Reserve(size_t more) { bytes_.reserve(bytes_.size() + more); }
    void Zeros(size_t size) { bytes_.insert(bytes_.end(), size, 0); }
    // A NUL-terminated text in a fixed room; longer texts are cut so that
    // the terminating NUL always fits.
    void FixedText(std::string_view text, size_t room) {
        size_t n = text.size() < room ? text.size() : room - 1;
        Bytes(text.data(), n);
        Zeros(room - n);
    }
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void PatchU8(size_t at, uint8_t v) { bytes_[at] = v; }
    size_t Size() const { return bytes_.size(); }
    std::vector<uint8_t>& Data() { return bytes_; }
    const std::vector<uint8_t>& Data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Texts between pairs of "#" characters (first with second, third with
// fourth ...), each cut to `room` characters.
std::vector<std::string> TextsBetweenHashes(const std::string& name, size_t room);

// Letter-case-blind comparisons of ASCII texts.
bool EqualNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view text, std::string_view tail);
bool ContainsNoCase(std::string_view text, std::string_view part);

// Everything up to and including the last "/" or "\" (empty when none).
std::string FolderOf(std::string_view path);
// The part after the last "/" or "\".
std::string FileNameOf(std::string_view path);

// Turns a path with "\" or "/" separators into a path for this file system,
// matching each existing folder and file name without regard to case. Parts
// that do not exist are kept as given.
std::string ResolvePath(std::string_view path);
bool FileExists(std::string_view path);

// Reads a whole file; fails when it cannot be read or is larger than maxBytes.
bool ReadWholeFile(std::string_view path, std::vector<uint8_t>& out, size_t maxBytes);

// Writes the bytes to a temporary file in the target's folder and renames it
// over the target; on any failure the temporary file is removed and the
// target is left as it was. `created` (when given) tells whether the
// temporary file could be created at all.
bool WriteFileAtomic(std::string_view path, const void* data, size_t size, bool* created = nullptr);

// Copies a message into a caller's buffer of the given room, cut to fit.
void CopyMessage(char* out, size_t room, std::string_view text);
