/*
 * Implements an owned, NUL-terminated text in which a non-empty result of a change is built in a
 * fresh heap block before the old one is freed. Constructors and copying assignments go through
 * Assign, Resize and Insert do the same work themselves, and moves just hand the block over.
 * Lengths measured from C strings are capped at INT32_MAX - 1, so that adding the terminator still
 * fits an int32.
 */
#include "basic/core/mystring.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "basic/core/namemap.h"

namespace {
int32_t ClampedLength(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    return n > static_cast<size_t>(INT32_MAX - 1) ? INT32_MAX - 1 : static_cast<int32_t>(n);
}
}  // namespace

// The old block is freed last, so text may point into it. When malloc fails, the string ends up
// empty instead of keeping its old text.
void my_string::Assign(const char* text, int32_t count) {
    char* fresh = nullptr;
    if (count > 0) {
        fresh = static_cast<char*>(std::malloc(static_cast<size_t>(count) + 1));
        if (!fresh)
            count = 0;
        else {
            std::memcpy(fresh, text, static_cast<size_t>(count));
            fresh[count] = 0;
        }
    } else {
        count = 0;
    }
    std::free(Text);
    Text = fresh;
    Length = count;
}

my_string::my_string(const char* text) { Assign(text, ClampedLength(text)); }

my_string::my_string(const char* text, int32_t count) {
    // The whole text is measured first, so it must be NUL-terminated even when count is small; a
    // negative count gives the empty string.
    int32_t n = ClampedLength(text);
    Assign(text, count < n ? count : n);
}

my_string::my_string(const my_string& other) { Assign(other.Text, other.Length); }

my_string::my_string(my_string&& other) noexcept : Length(other.Length), Text(other.Text) {
    other.Length = 0;
    other.Text = nullptr;
}

my_string::~my_string() { std::free(Text); }

my_string& my_string::operator=(const my_string& other) {
    if (this != &other) Assign(other.Text, other.Length);
    return *this;
}

my_string& my_string::operator=(my_string&& other) noexcept {
    if (this != &other) {
        std::free(Text);
        Length = other.Length;
        Text = other.Text;
        other.Length = 0;
        other.Text = nullptr;
    }
    return *this;
}

my_string& my_string::operator=(const char* text) {
    if (text >= Text && Text && text < Text + Length + 1) {  // a part of ourselves
        my_string copy(text);
        *this = std::move(copy);
    } else {
        Assign(text, ClampedLength(text));
    }
    return *this;
}

void my_string::Resize(int32_t n) {
    if (n < 0) n = 0;
    if (n == Length) return;
    char* fresh = nullptr;
    if (n > 0) {
        fresh = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (!fresh) return;  // out of memory: the string stays as it was
        int32_t keep = n < Length ? n : Length;
        if (keep > 0) std::memcpy(fresh, Text, static_cast<size_t>(keep));
        // Grown characters are the caller's to fill; blanks keep the text
        // well defined until then.
        if (n > keep) std::memset(fresh + keep, ' ', static_cast<size_t>(n - keep));
        // After growing, this terminator replaces the first blank: "abc" resized to 5 has Length
        // 5, but c_str() still reads as "abc" until the caller fills position 3.
        fresh[keep] = 0;
        fresh[n] = 0;
    }
    std::free(Text);
    Text = fresh;
    Length = n;
}

my_string& my_string::Append(const char* text) { return Insert(Length, text); }

my_string my_string::operator+(const my_string& other) const {
    my_string out(*this);
    out.Append(other.c_str());
    return out;
}

my_string my_string::operator+(const char* text) const {
    my_string out(*this);
    out.Append(text);
    return out;
}

my_string my_string::Substring(int32_t start, int32_t count) const {
    if (count < 0) count = Length;
    // With "hello", start -2 and count 4 become start 0 and count 2, giving "he".
    if (start < 0) {
        count += start;
        start = 0;
    }
    if (start >= Length || count <= 0) return my_string();
    // Comparing with the remainder avoids the overflow that start + count could cause.
    if (count > Length - start) count = Length - start;
    return my_string(Text + start, count);
}

my_string& my_string::Insert(int32_t index, const char* text) {
    int32_t add = ClampedLength(text);
    if (add == 0) return *this;
    if (index < 0) index = 0;
    if (index > Length) index = Length;
    if (add > INT32_MAX - 1 - Length) add = INT32_MAX - 1 - Length;
    int32_t n = Length + add;
    char* fresh = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!fresh) return *this;
    if (index > 0) std::memcpy(fresh, Text, static_cast<size_t>(index));
    // text may lie inside Text, as in s.Append(s.c_str()), because the old block is still alive
    // here. Inserting "XY" at index 2 of "abcd" puts "cd" at 4.
    std::memcpy(fresh + index, text, static_cast<size_t>(add));
    if (Length > index) std::memcpy(fresh + index + add, Text + index, static_cast<size_t>(Length - index));
    fresh[n] = 0;
    std::free(Text);
    Text = fresh;
    Length = n;
    return *this;
}

int my_string::Compare(const char* text) const { return std::strcmp(c_str(), text ? text : ""); }

// The :: is needed, since the member's name hides the free function.
int my_string::CompareNoCase(const char* text) const { return ::CompareNoCase(c_str(), text); }
