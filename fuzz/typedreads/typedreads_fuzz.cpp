// Typed number reads against the tokens they stand for: the reads take the
// common numbers in place, without a token, so each read of the input is
// checked against a second reader that lexes the token and converts its
// text. Values, lines, the marks an input error would show and the position
// must agree; a difference aborts the run. Input errors leave through the
// hook and end the input.
//
// The first byte chooses the reads; the rest is the file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/files/vreader.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

[[noreturn]] void Differ(const char* what, const char* token) {
    std::fprintf(stderr, "typed read and token differ: %s (token \"%s\")\n", what, token);
    std::abort();
}

// The error marks are compared after number reads only: other tokens go
// the same way in both readers.
void SameState(const CVReader& typed, const CVReader& lexed, const char* token, bool marks) {
    if (typed.Line() != lexed.Line()) Differ("line", token);
    if (typed.Tell() != lexed.Tell()) Differ("position", token);
    if (!marks) return;
    std::string a, b;
    typed.FormatInputError("", nullptr, &a);
    lexed.FormatInputError("", nullptr, &b);
    if (a != b) Differ("error marks", token);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool hooked = (SetInputErrorHook(Throw), true);
    (void)hooked;
    const uint8_t mode = data[0];
    CVReader typed, lexed;
    typed.OpenMemory("fuzz.ini", data + 1, size - 1);
    lexed.OpenMemory("fuzz.ini", data + 1, size - 1);
    char tok[TOKEN_BUFFER_SIZE];
    for (int i = 0; i < 4096; ++i) {
        TokenKind kind = TOKEN_END;
        try {
            kind = lexed.NextToken(tok);  // bad tokens (undefined constants ...) end the input
        } catch (const InputErrorSeen&) {
            return 0;
        }
        if (kind == TOKEN_END) break;
        if (kind != TOKEN_INTEGER && kind != TOKEN_FLOAT) {
            // Not a number: both step over it.
            char other[TOKEN_BUFFER_SIZE];
            if (typed.NextToken(other) != kind || std::strcmp(other, tok) != 0) Differ("other token", tok);
            SameState(typed, lexed, tok, false);
            continue;
        }
        try {
            switch ((mode + i) % 4) {
            case 0: {
                if (kind != TOKEN_INTEGER) break;
                errno = 0;
                const long long wide = std::strtoll(tok, nullptr, 10);
                const bool expected = errno != ERANGE && wide >= -1000 && wide <= 1000;
                int64_t v = -1;
                if (typed.ReadIntegerIn(-1000, 1000, &v) != expected || v != (expected ? wide : 0))
                    Differ("ReadIntegerIn", tok);
                break;
            }
            case 1: {
                int32_t field = 0;
                if (kind != TOKEN_INTEGER || !IntegerTokenValue(tok, &field)) break;
                if (typed.ReadInteger() != field) Differ("ReadInteger", tok);
                break;
            }
            case 2: {
                const double v = std::strtod(tok, nullptr);
                if (!std::isfinite(v)) break;
                const double got = typed.ReadFloat();
                if (!(got == v)) Differ("ReadFloat", tok);
                break;
            }
            case 3: {
                float v = 0;
                if (!FloatTokenValue(tok, &v)) break;
                if (!(typed.ReadSingle() == v)) Differ("ReadSingle", tok);
                break;
            }
            }
        } catch (const InputErrorSeen&) {
            Differ("input error", tok);
        }
        // Reads skipped above (errors) step over the token as a token.
        if (typed.Tell() != lexed.Tell()) {
            char other[TOKEN_BUFFER_SIZE];
            typed.NextToken(other);
        }
        SameState(typed, lexed, tok, true);
    }
    return 0;
}
