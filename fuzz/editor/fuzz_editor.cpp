// The text editor driven by random key input. The first three bytes choose
// the style (multi-line, upper case, mask, character set, maximum and
// minimum length, box width); the rest are commands: typed characters, key
// presses (Backspace, Enter, Home, End, arrows, Delete, anything), texts and
// hints set from the input, hint mode, focus, enabling and frames. After
// every command the caret lies within the text, the visible range within
// the displayed text (outside hint mode), a typed text within the maximum length and a
// multi-line text always within it; the geometry is rebuilt often. A
// crash, a sanitizer report or a broken rule is a fault.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"

namespace {

#define Check(ok) CheckAt((ok), __LINE__)
void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "broken rule at line %d\n", line);
        std::abort();
    }
}

// One glyph page: cell height 10, spacing 1, line gap 2; glyph c is
// 4 + c % 5 wide (some double-byte lead bytes are not marked: page 0 only).
guiFont* Font() {
    static guiFont* font = [] {
        std::string page(guiFont::kPageSize, '\0');
        page[0] = 10;
        page[1] = 1;
        page[2] = 2;
        for (int c = 0; c < 256; ++c) page[size_t(3 + 17 * c)] = char(4 + c % 5);
        return CreateGuiFont(nullptr, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 1.0f);
    }();
    return font;
}

struct Stage {
    guiWindowsMessageSource source;
    guiScreen screen{&source, "Fuzz"};
    Stage() {
        MouseDefs.Add(MouseDef{});
        screen.Show(false);
        screen.SetCursor(0);
    }
};

Stage& TheStage() {
    static Stage* stage = new Stage;
    return *stage;
}

void CheckRules(guiEditor& e, bool typedOnly) {
    const int32_t len = e.Text().Length;
    Check(e.Caret() >= 0 && e.Caret() <= len);
    const my_string d = e.DisplayText();
    // (In hint mode the whole hint is drawn and the range is not used.)
    if (!e.HintMode()) Check(e.FirstVisible() >= 0 && e.FirstVisible() <= d.Length);
    if (!e.Style().MultiLine && !e.HintMode()) Check(e.FirstVisible() + e.VisibleCount() <= d.Length);
    if (e.Style().MultiLine || typedOnly) Check(len <= e.Style().MaxLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    Stage& stage = TheStage();
    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = Font();
    style.MultiLine = data[0] & 1;
    style.UpperCase = data[0] & 2;
    style.MaxLength = data[1] % 48;
    style.MinLength = data[1] / 48;
    const float width = float(8 + data[2] % 120), height = float(12 + (data[0] >> 4) * 4);
    auto* e = new guiEditor(style, "edit", nullptr, {10, 10, 10 + width, 10 + height}, nullptr);
    stage.screen.Controls().Add(e);
    e->SetCharset((data[0] >> 2) & 7);
    if (data[0] & 0x80) e->mMask = '*';
    bool typedOnly = true;
    for (size_t i = 3; i < size; ++i) {
        const uint8_t op = data[i];
        const uint8_t arg = i + 1 < size ? data[i + 1] : 0;
        switch (op % 12) {
        case 0:
        case 1:
        case 2: e->HandleMessage(GuiMsgMakeChar(arg)); ++i; break;
        case 3: {
            static const uint8_t keys[] = {8, 13, 35, 36, 37, 38, 39, 40, 46, 65, 27, 9};
            e->HandleMessage(GuiMsgMakeDown(0, keys[arg % 12]));
            ++i;
            break;
        }
        case 4: {
            // A text from the next bytes (length arg % 64, zero bytes end it).
            const size_t n = std::min<size_t>(arg % 64, size - i - 1);
            e->SetText(std::string(reinterpret_cast<const char*>(data + i + 1), n).c_str());
            typedOnly = false;
            i += 1;
            break;
        }
        case 5: {
            const size_t n = std::min<size_t>(arg, size - i - 1);
            e->SetHint(std::string(reinterpret_cast<const char*>(data + i + 1), n).c_str());
            i += 1;
            break;
        }
        case 6: e->ShowHint(arg & 1); ++i; break;
        case 7:
            if (e->Enabled()) e->SetFocus();
            break;
        case 8: e->SetEnabled(!e->Enabled()); break;
        case 9: e->Update(float(arg) / 64.0f); ++i; break;
        case 10: e->SetChatPrefix(); break;
        default: e->Rebuild(); break;
        }
        CheckRules(*e, typedOnly);
        if (i % 7 == 0) e->Rebuild();
    }
    e->Rebuild();
    e->IsValid();
    delete e;
    return 0;
}
