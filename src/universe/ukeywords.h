#pragma once
// Keyword lookup of the universe's block readers. Each block kind has one
// table of its keywords, built at compile time; a word read is found in it
// by its code (a case-insensitive hash) in one or two probes and confirmed
// by a compare, and the reader switches on the keyword's index:
//
//     static constexpr KeywordTable kWords({"Name", "Mesh"});
//     switch (kWords.Find(word)) {
//     case kWords["Name"]: ...
//
// A keyword listed twice, or a case naming a word the table lacks, does not
// compile. Words are compared as strcasecmp compares them in the C locale.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// True when the word names a keyword (ASCII letters compared without regard
// to case).
constexpr bool KeyIs(const char* word, const char* keyword) {
    for (;; ++word, ++keyword) {
        unsigned char a = static_cast<unsigned char>(*word), b = static_cast<unsigned char>(*keyword);
        if (static_cast<unsigned>(a - 'A') < 26u) a = static_cast<unsigned char>(a | 0x20);
        if (static_cast<unsigned>(b - 'A') < 26u) b = static_cast<unsigned char>(b | 0x20);
        if (a != b) return false;
        if (!a) return true;
    }
}

namespace keyword_detail {
static_assert(std::endian::native == std::endian::little, "the word code reads eight letters at a time");
constexpr uint64_t Mix(uint64_t x) {
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 32);
}
// Up to eight bytes as one little-endian number.
constexpr uint64_t Bytes(const char* p, size_t n) {
    if (!std::is_constant_evaluated() && n == 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    uint64_t v = 0;
    for (size_t b = 0; b < n; ++b) v |= uint64_t{static_cast<unsigned char>(p[b])} << (8 * b);
    return v;
}
}  // namespace keyword_detail

// The code of a word, eight bytes a step. Every byte gets bit 5 set, which
// makes capitals small letters: words equal but for case share a code
// (other words may too; the table's compare tells them apart).
constexpr uint64_t KeywordCode(const char* word) {
    using namespace keyword_detail;
    const size_t n = std::char_traits<char>::length(word);
    uint64_t h = n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) h = Mix(h ^ (Bytes(word + i, 8) | 0x2020202020202020ull));
    return Mix(h ^ (Bytes(word + i, n - i) | 0x2020202020202020ull));
}

template <size_t N>
class KeywordTable {
public:
    consteval KeywordTable(const char* const (&words)[N]) {
        for (size_t s = 0; s < kSlots; ++s) slots_[s] = -1;
        for (size_t i = 0; i < N; ++i) {
            for (size_t j = 0; j < i; ++j)
                if (KeyIs(words[i], words[j])) throw "a keyword listed twice in one table";
            words_[i] = words[i];
            codes_[i] = KeywordCode(words[i]);
            size_t s = codes_[i] & (kSlots - 1);
            while (slots_[s] >= 0) s = (s + 1) & (kSlots - 1);
            slots_[s] = static_cast<int16_t>(i);
        }
    }
    // The index of the word's keyword, or -1 when it is none of the table's.
    int Find(const char* word) const {
        const uint64_t code = KeywordCode(word);
        for (size_t s = code & (kSlots - 1); slots_[s] >= 0; s = (s + 1) & (kSlots - 1)) {
            const int i = slots_[s];
            if (codes_[i] == code && KeyIs(word, words_[i])) return i;
        }
        return -1;
    }
    // The index of a keyword of the table, for a case label.
    consteval int operator[](const char* keyword) const {
        for (size_t i = 0; i < N; ++i)
            if (KeyIs(words_[i], keyword)) return static_cast<int>(i);
        throw "not a keyword of this table";
    }

private:
    static constexpr size_t kSlots = std::bit_ceil(2 * N);
    const char* words_[N] = {};
    uint64_t codes_[N] = {};
    int16_t slots_[kSlots] = {};
};
template <size_t N>
KeywordTable(const char* const (&)[N]) -> KeywordTable<N>;
