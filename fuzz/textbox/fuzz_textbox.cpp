// Text-box markup and word wrap of texts from outside (dialog texts, script
// strings). The first byte picks the box width, the second the width of a
// character (a table of widths, some 0); the rest is the text. The global
// pool U holds a string, a number and a long string for "<name>" markup.
// The expansion must keep every byte outside the markers, and the wrap must
// end, cover the text in order without gaps or overlaps, and keep every
// line within the width unless it is a single character (or double-byte
// character). Anything else, or a crash, sanitizer report or hang, is a
// fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gui/text/guitextbox.h"
#include "script/values.h"
#include "script/vars.h"

namespace {

void Pool() {
    static VarTree* globals = [] {
        auto* g = new VarTree(Vars::GlobalPoolTag{});
        g->PushPool('U');
        g->SetVar("s", Vars::IdOrZero(new VString("name")));
        g->SetVar("n", 12);
        g->SetVar("big", Vars::IdOrZero(new VString(std::string(3000, 'w').c_str())));
        return g;
    }();
    (void)globals;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Pool();
    const float boxWidth = float(data[0] % 90);
    const int widthSeed = data[1];
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string expansion;
    std::vector<size_t> breaks;
    const bool expanded = ExpandTextMarkup(text.c_str(), expansion, breaks);
    const std::string& src = expanded ? expansion : text;
    if (expanded) {
        for (size_t i = 1; i < breaks.size(); ++i) Check(breaks[i - 1] <= breaks[i]);
        if (!breaks.empty()) Check(breaks.back() <= src.size());
    }
    const size_t n = std::strlen(src.c_str());  // the text ends at its first zero byte
    auto charWidth = [&](uint8_t c) { return float((c * 7 + widthSeed) % 11); };
    auto measure = [&](const char* from, int count) {
        float w = 0;
        for (int i = 0; i < count; ++i) w += charWidth(uint8_t(from[i]));
        return w;
    };
    auto fit = [&](const char* from, size_t max, float width) {
        float w = 0;
        size_t k = 0;
        while (k < max && (w += charWidth(uint8_t(from[k]))) <= width) ++k;
        return k;
    };
    size_t covered = 0, lines = 0;
    WrapText(
        src.c_str(), n, breaks, boxWidth, fit, [&](size_t from, size_t count) {
            Check(from == covered);
            Check(count <= 127);
            Check(count <= 2 || measure(src.c_str() + from, int(count)) <= boxWidth);
            covered = from + count;
            Check(++lines <= n + breaks.size() + 1);
            return true;
        });
    Check(covered == n);
    return 0;
}
