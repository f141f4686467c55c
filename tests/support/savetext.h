#pragma once
// Save-block tests: the game's input errors caught as exceptions (install
// ThrowInputError with SetInputErrorHook), a writer's output read back as
// text, a reader run over a text, and the blocks of two saved texts compared
// line by line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "support/tempdir.h"

namespace quarn::test {

struct InputErrorSeen {
    std::string text;
    std::string caption;
};
inline void ThrowInputError(const char* caption, const char* text) {
    throw InputErrorSeen{text, caption ? caption : ""};
}

// What `write` puts into a new file at `path`, as text.
template <class W>
std::string WrittenText(const std::filesystem::path& path, W write) {
    CVFile f;
    EXPECT_TRUE(f.OpenOut(path.string().c_str(), nullptr, false, false));
    write(&f);
    EXPECT_TRUE(f.Close());
    return TempDir::Read(path);
}

// Runs `read` over the text; the input error's text, or "" without one.
template <class R>
std::string ReadTextError(const std::string& text, R read, const char* name = "battle.sav") {
    CVReader r;
    EXPECT_TRUE(r.OpenMemory(name, text.data(), text.size()));
    try {
        read(&r);
    } catch (const InputErrorSeen& e) {
        return e.text;
    }
    return "";
}

// The blocks of a saved text whose head line is one of `keys` (such as
// "TSCENE") or starts with one and a space (such as "TSHIP 0x..."), at any depth: each head line without its
// indent maps to the lines of its body up to the "END" at the head's
// indent, without their indents. A head seen again (a ship has two TSHIP
// blocks) gets " #2", " #3" ... after it. A block cut short takes the rest.
inline std::map<std::string, std::vector<std::string>> SaveBlocks(const std::string& text,
                                                                  const std::vector<std::string>& keys) {
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
    }
    auto indentOf = [](const std::string& l) { return l.substr(0, l.find_first_not_of(" \t")); };
    auto trimmed = [](const std::string& l) {
        const size_t start = l.find_first_not_of(" \t");
        return start == std::string::npos ? std::string() : l.substr(start, l.find_last_not_of(" \t") - start + 1);
    };
    std::map<std::string, std::vector<std::string>> blocks;
    std::map<std::string, int> seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string head = trimmed(lines[i]);
        bool wanted = false;
        for (const std::string& k : keys) wanted = wanted || head == k || head.rfind(k + " ", 0) == 0;
        if (!wanted) continue;
        const int n = ++seen[head];
        std::vector<std::string>& body = blocks[n == 1 ? head : head + " #" + std::to_string(n)];
        const std::string end = indentOf(lines[i]) + "END";
        for (size_t j = i + 1; j < lines.size() && lines[j] != end; ++j) body.push_back(trimmed(lines[j]));
    }
    return blocks;
}

// Where two block bodies differ ("" when they agree): line by line, the
// same words, where numbers may differ by `tolerance` (object ids, written
// in hex, must be equal). A byte image (" { 01 00 .. }") is taken four
// bytes at a time: a word that reads as a normal float (a position, a
// speed) is a number, any other word (a count, flags, a zero) must be
// equal. In the images of the lines named in `planned` (a motion
// planner's state, re-planned at every step) only the words that are no
// float on either side (counts, flags) are compared.
inline std::string BlockDifference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   double tolerance, const std::vector<std::string>& planned = {}) {
    auto words = [](const std::string& l) {
        std::vector<std::string> out;
        std::istringstream in(l);
        std::string w;
        std::vector<unsigned> image;
        bool inImage = false;
        auto flush = [&] {
            size_t i = 0;
            for (; i + 4 <= image.size(); i += 4) {
                const uint32_t bits = image[i] | image[i + 1] << 8 | image[i + 2] << 16 | uint32_t(image[i + 3]) << 24;
                const uint32_t exponent = bits >> 23 & 0xFF;
                char text[40];
                if (exponent != 0 && exponent != 0xFF) {
                    float f;
                    std::memcpy(&f, &bits, 4);
                    std::snprintf(text, sizeof text, "%.9g", double(f));
                } else {
                    std::snprintf(text, sizeof text, "word:%08X", unsigned(bits));
                }
                out.push_back(text);
            }
            for (; i < image.size(); ++i) out.push_back("byte:" + std::to_string(image[i]));
            image.clear();
        };
        while (in >> w) {
            if (w == "{") {
                inImage = true;
                continue;
            }
            if (inImage) {
                if (w == "}") {
                    flush();
                    inImage = false;
                } else {
                    image.push_back(unsigned(std::strtoul(w.c_str(), nullptr, 16)) & 0xFF);
                }
                continue;
            }
            while (!w.empty() && (w.front() == '<' || w.front() == '(')) w.erase(0, 1);
            while (!w.empty() && (w.back() == '>' || w.back() == ',' || w.back() == ')')) w.pop_back();
            if (!w.empty()) out.push_back(w);
        }
        flush();
        return out;
    };
    auto number = [](const std::string& w, double* v) {
        if (w.size() > 1 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) return false;
        char* end = nullptr;
        *v = std::strtod(w.c_str(), &end);
        return end && *end == 0 && end != w.c_str();
    };
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string la = i < a.size() ? a[i] : "(none)", lb = i < b.size() ? b[i] : "(none)";
        const std::vector<std::string> wa = words(la), wb = words(lb);
        bool same = wa.size() == wb.size();
        const bool isPlanned =
            !wa.empty() && std::find(planned.begin(), planned.end(), wa.front()) != planned.end();
        for (size_t k = 0; same && k < wa.size(); ++k) {
            double x = 0, y = 0;
            const bool nx = number(wa[k], &x), ny = number(wb[k], &y);
            if (isPlanned && k > 0 && (nx || ny)) continue;
            if (nx && ny)
                same = std::fabs(x - y) <= tolerance;
            else
                same = wa[k] == wb[k];
        }
        if (!same) return "line " + std::to_string(i + 1) + ": \"" + la + "\" against \"" + lb + "\"";
    }
    return "";
}

}  // namespace quarn::test
