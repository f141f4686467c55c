#pragma once
// Keyword lookup of the universe's block readers. Each block kind has one
// table of its keywords, built at compile time; a word read is found in it
// by its code (a case-insensitive hash) in one or two probes and confirmed
// by its length and folded bytes, and the reader switches on the keyword's
// index:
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
static_assert(std::endian::native == std::endian::little, "a word's bytes are read as little-endian numbers");
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The capitals among eight bytes made small letters at once, every other
// byte (digits, '_', bytes above 127 ...) left as it is: the fold of
// strcasecmp in the C locale.
constexpr uint64_t Fold(uint64_t x) {
    const uint64_t set = x | kHigh;  // no borrow crosses a byte below
    const uint64_t fromA = set - kOnes * 'A';
    const uint64_t pastZ = set - kOnes * ('Z' + 1);
    const uint64_t capitals = fromA & ~pastZ & ~x & kHigh;
    return x | (capitals >> 2);
}

// The n (at most eight) bytes at p as one little-endian number, read in at
// most two loads that stay inside the n bytes.
constexpr uint64_t Load(const char* p, size_t n) {
    if (std::is_constant_evaluated()) {
        uint64_t v = 0;
        for (size_t b = 0; b < n; ++b) v |= uint64_t{static_cast<unsigned char>(p[b])} << (8 * b);
        return v;
    }
    if (n == 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    if (n >= 4) {  // two loads overlapping on equal bytes
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return lo | uint64_t{hi} << (8 * (n - 4));
    }
    if (n == 0) return 0;
    const auto byte = [p](size_t b) { return uint64_t{static_cast<unsigned char>(p[b])} << (8 * b); };
    return byte(0) | byte(n >> 1) | byte(n - 1);
}

// What tells words apart without regard to case: the length, the first and
// the last eight bytes, folded (both the same for a word of up to eight).
// Words of up to sixteen bytes are wholly in it; longer ones are compared
// in full when the key matches.
struct WordKey {
    uint64_t head = 0, tail = 0;
    size_t length = 0;
};
constexpr size_t kWholeInKey = 16;

constexpr WordKey KeyOf(const char* word, size_t n) {
    if (n <= 8) {
        const uint64_t v = Fold(Load(word, n));
        return {v, v, n};
    }
    return {Fold(Load(word, 8)), Fold(Load(word + n - 8, 8)), n};
}

// Whether two words of the same length n (above eight) are equal but for
// case, eight bytes at a time.
constexpr bool SameFolded(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i + 8 < n; i += 8)
        if (Fold(Load(a + i, 8)) != Fold(Load(b + i, 8))) return false;
    return Fold(Load(a + n - 8, 8)) == Fold(Load(b + n - 8, 8));
}

constexpr uint64_t Mix(uint64_t x) {
    x *= 0x9E3779B97F4A7C15ull;
    return x ^ (x >> 32);
}
constexpr uint64_t CodeOf(const WordKey& k) { return Mix(Mix(k.head ^ k.length) ^ k.tail); }
}  // namespace keyword_detail

// The code of a word: words equal but for case share it (other words may
// too; a table's compare tells them apart).
constexpr uint64_t KeywordCode(const char* word) {
    using namespace keyword_detail;
    return CodeOf(KeyOf(word, std::char_traits<char>::length(word)));
}

// A word read where a keyword may stand, with its length and lookup code
// worked out once: a block reader tries the same word as its closing word,
// as "END" and in one table or more (a type's, then its base's), and the
// loader reads tens of thousands of keywords.
class KeywordText {
public:
    constexpr explicit KeywordText(const char* word)
        : text_(word), key_(keyword_detail::KeyOf(word, std::char_traits<char>::length(word))),
          code_(keyword_detail::CodeOf(key_)) {}
    // The word itself, for readers that take it as text.
    constexpr operator const char*() const { return text_; }
    constexpr size_t Length() const { return key_.length; }
    // Whether both name the same keyword, case aside.
    constexpr bool Is(const KeywordText& other) const {
        return key_.head == other.key_.head && key_.tail == other.key_.tail && key_.length == other.key_.length &&
               (key_.length <= keyword_detail::kWholeInKey || keyword_detail::SameFolded(text_, other.text_, key_.length));
    }

private:
    template <size_t>
    friend class KeywordTable;
    const char* text_;
    keyword_detail::WordKey key_;
    uint64_t code_;
};

template <size_t N>
class KeywordTable {
public:
    consteval KeywordTable(const char* const (&words)[N]) {
        for (size_t s = 0; s < kSlots; ++s) slots_[s] = -1;
        for (size_t i = 0; i < N; ++i) {
            for (size_t j = 0; j < i; ++j)
                if (KeyIs(words[i], words[j])) throw "a keyword listed twice in one table";
            words_[i] = words[i];
            keys_[i] = keyword_detail::KeyOf(words[i], std::char_traits<char>::length(words[i]));
            if (keys_[i].length > longest_) longest_ = keys_[i].length;
            size_t s = keyword_detail::CodeOf(keys_[i]) & (kSlots - 1);
            while (slots_[s] >= 0) s = (s + 1) & (kSlots - 1);
            slots_[s] = static_cast<int16_t>(i);
        }
    }
    // The index of the word's keyword, or -1 when it is none of the table's.
    int Find(const KeywordText& word) const {
        using namespace keyword_detail;
        const WordKey& key = word.key_;
        if (key.length > longest_) return -1;
        for (size_t s = word.code_ & (kSlots - 1); slots_[s] >= 0; s = (s + 1) & (kSlots - 1)) {
            const int i = slots_[s];
            const WordKey& k = keys_[i];
            if (k.head == key.head && k.tail == key.tail && k.length == key.length &&
                (key.length <= kWholeInKey || SameFolded(word.text_, words_[i], key.length)))
                return i;
        }
        return -1;
    }
    int Find(const char* word) const { return Find(KeywordText(word)); }
    // Whether the table holds the word (for checks at compile time).
    consteval bool Contains(const char* word) const {
        for (size_t i = 0; i < N; ++i)
            if (KeyIs(words_[i], word)) return true;
        return false;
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
    keyword_detail::WordKey keys_[N] = {};
    size_t longest_ = 0;
    int16_t slots_[kSlots] = {};
};
template <size_t N>
KeywordTable(const char* const (&)[N]) -> KeywordTable<N>;
