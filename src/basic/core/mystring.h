#pragma once
// my_string: owned text {Length, Text}. The text is NUL-terminated and
// belongs to the string; an empty string has Length 0 and a null Text
// (c_str() still gives ""). Used as the key of the script variable maps and
// by many GUI and data classes. Not thread-safe; copy it across threads.

#include <cstdint>

class my_string {
public:
    int32_t Length = 0;
    char* Text = nullptr;

    my_string() = default;
    // Copies the text; null or "" give the empty string.
    my_string(const char* text);                 // NOLINT: implicit on purpose, like a C string
    my_string(const char* text, int32_t count);  // the first `count` characters (clipped)
    my_string(const my_string& other);
    my_string(my_string&& other) noexcept;
    ~my_string();

    my_string& operator=(const my_string& other);
    my_string& operator=(my_string&& other) noexcept;
    my_string& operator=(const char* text);

    const char* c_str() const { return Text ? Text : ""; }
    bool IsEmpty() const { return Length == 0; }

    // New length n: the first min(n, Length) characters stay and a
    // terminator follows them; characters added by growing are for the
    // caller to fill (they read as blanks until then). n <= 0 empties.
    void Resize(int32_t n);
    void Clear() { Resize(0); }

    my_string& Append(const char* text);
    my_string& Append(const my_string& other) { return Append(other.c_str()); }
    my_string& operator+=(const char* text) { return Append(text); }
    my_string& operator+=(const my_string& other) { return Append(other.c_str()); }
    my_string operator+(const my_string& other) const;
    my_string operator+(const char* text) const;

    // Characters from `start` on, at most `count` of them (count < 0: to the
    // end). A negative start shortens the count by as much; the range is
    // clipped to the text.
    my_string Substring(int32_t start, int32_t count) const;
    // Inserts the text at the index (clipped to 0..Length).
    my_string& Insert(int32_t index, const char* text);

    // Comparisons: exact, and without regard to ASCII case.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;
    bool operator==(const my_string& other) const { return Compare(other.c_str()) == 0; }
    bool operator==(const char* text) const { return Compare(text) == 0; }

private:
    void Assign(const char* text, int32_t count);
};

// Orders my_string keys without regard to case (variable maps, constants).
struct MyStringNoCaseLess {
    bool operator()(const my_string& a, const my_string& b) const { return a.CompareNoCase(b.c_str()) < 0; }
};
