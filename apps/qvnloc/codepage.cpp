// Code-page conversion through iconv (see codepage.h).
#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {
std::string CodePageName(int codePage) { return codePage > 0 ? "CP" + std::to_string(codePage) : "CP1252"; }

// Converts with iconv; an input sequence that cannot be converted is replaced
// by `bad` and counted.
std::string Convert(const std::string& in, const std::string& from, const std::string& to, const std::string& bad,
                    int* failures) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    // With no converter for the pair the input comes back unchanged, counted as one failure.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ++*failures;
        return in;
    }
    std::string out;
    std::string src = in;
    char* ip = src.data();
    size_t il = src.size();
    char buffer[4096];
    while (il > 0) {
        char* op = buffer;
        size_t ol = sizeof buffer;
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        // Output is kept before the error test, since iconv may have converted part of the input
        // before stopping.
        out.append(buffer, static_cast<size_t>(op - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL: skip one byte (or one UTF-8 character).
            ++*failures;
            size_t skip = 1;
            if (from == "UTF-8") {
                const unsigned char c = static_cast<unsigned char>(*ip);
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                // A character cut off at the end of the input must not push il below zero.
                if (skip > il) skip = il;
            }
            ip += skip;
            il -= skip;
            out += bad;
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

std::string CodePageToUtf8(const std::string& bytes, int codePage) {
    int failures = 0;
    return Convert(bytes, CodePageName(codePage), "UTF-8", "\xEF\xBF\xBD", &failures);
}

bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string* out) {
    int failures = 0;
    *out = Convert(utf8, "UTF-8", CodePageName(codePage), "?", &failures);
    return failures == 0;
}
