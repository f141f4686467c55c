/*
 * Implements a one-line text box that is either a label or an input field, built from a script
 * block, from settings in code or by cloning. Each way ends in Setup, which must run before text
 * is set or measured. Editing changes the text bytes and the dirty flag; Tick turns them into
 * glyph vertices, frame and caret quads and a text viewport, and Render draws that result once per
 * Tick. Measuring, fitting and drawing share the scale of a font's cropped cell height, and
 * two-digit colour codes in the text take no width.
 */
#include "gui/text/guieditbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "platform/clock.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "platform/random.h"
#include "script/texts.h"

// Indexed by es.FontSize, which Setup clamps to the table so that later lookups need no check.
// Rows 20 to 27 repeat the sizes of rows 10 to 17 with font 0 in place of font 3.
const GUIFontSize GUIFontSizes[kGUIFontSizeCount] = {
    {10, 2}, {11, 2}, {12, 2}, {21, 2}, {7, 1}, {7, 1}, {7, 1}, {7, 1}, {7, 1}, {7, 1},
    {9, 3},  {8, 3},  {16, 3}, {11, 3}, {20, 3}, {9, 3}, {40, 3}, {7, 3}, {0, 0}, {0, 0},
    {9, 0},  {8, 0},  {16, 0}, {11, 0}, {20, 0}, {9, 0}, {40, 0}, {7, 0}, {0, 0}, {0, 0},
};

namespace {

constexpr uint32_t VK_HOME_KEY = 0x24, VK_LEFT_KEY = 0x25, VK_RIGHT_KEY = 0x27, VK_DELETE_KEY = 0x2E;

// "#" and two digits: a colour code of the GUI colour table.
bool IsColourCode(const char* p) {
    // The tests run left to right and stop at the first mismatch, so a "#" at the very end of a
    // string never leads to a read past its terminator.
    return p[0] == '#' && p[1] >= '0' && p[1] <= '9' && p[2] >= '0' && p[2] <= '9';
}

}  // namespace

GUIEditBox::GUIEditBox(GUISpace* sp) : GUIComponent(sp) {}

GUIEditBox::~GUIEditBox() { ReleaseResources(); }

// The settings are gathered first and applied in one go, because Setup copies them and resets the
// text. The box stays owned by the unique_ptr until the end, so a failed Setup frees it and gives
// null.
GUIComponent* GUIEditBox::Load(GUISpace* space, const char* name, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIEditBox> box(new GUIEditBox(space));
    ReadRect(box->s, reader);
    GUIEditSettings st;
    char textId[TOKEN_BUFFER_SIZE] = {};
    bool hasText = false;
    ReadComponentBlock(reader, box.get(), "EDITBOX", [&](const char* kw) {
        if (!strcasecmp(kw, "Writable")) st.ReadOnly = 0;
        else if (!strcasecmp(kw, "Border")) {
            st.Border = 1;
            st.BorderColor = ReadGUIColour(reader);
        } else if (!strcasecmp(kw, "BackGround")) {
            st.BackGround = 1;
            st.BackGroundColor = ReadGUIColour(reader);
        } else if (!strcasecmp(kw, "FocusOnClick")) st.FocusOnClick = 1;
        else if (!strcasecmp(kw, "UpperCase")) st.UpperCase = 1;
        else if (!strcasecmp(kw, "FontSize") || !strcasecmp(kw, "Font")) {
            // The size table has 30 entries: anything else is a data error.
            st.FontSize = reader.ReadInteger();
            if (st.FontSize < 0 || st.FontSize >= kGUIFontSizeCount) reader.InputError("Value out of range");
        } else if (!strcasecmp(kw, "HorAlign") || !strcasecmp(kw, "Align")) st.Align = ReadGUIAlign(reader);
        else if (!strcasecmp(kw, "TextColor")) st.TextColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "Spacing")) st.Spacing = reader.ReadSingle();
        else if (!strcasecmp(kw, "CharSpacing")) st.CharSpacing = reader.ReadSingle();
        else if (!strcasecmp(kw, "Text")) {
            // The block names a text id, not the text itself; GetText looks it up once the block
            // is read.
            reader.ReadString(textId);
            hasText = true;
        } else return false;
        return true;
    });
    if (!box->Setup(name, st)) return nullptr;
    // Must follow Setup, which overwrites the text with a single blank and supplies the UpperCase
    // setting that SetText obeys.
    if (hasText) box->SetText(GetText(textId));
    LogLoadTime("GUIEditBox::Load", lap, &now, true);
    return box.release();
}

// The caller owns the returned box. A failed Setup deletes it here and gives null.
GUIEditBox* GUIEditBox::Create(GUISpace* space, const char* name, const GUISettings& layout,
                               const GUIEditSettings& settings) {
    auto* box = new GUIEditBox(space);
    box->s = layout;
    if (!box->Setup(name, settings)) {
        delete box;
        return nullptr;
    }
    return box;
}

bool GUIEditBox::Setup(const char* nm, const GUIEditSettings& settings) {
    if (maxBatches < 4) maxBatches = 4;
    if (!Init(nm)) return false;
    es = settings;
    // Settings passed to Create have not been range-checked, and the font lookups index
    // GUIFontSizes directly with this value.
    es.FontSize = std::clamp(es.FontSize, 0, kGUIFontSizeCount - 1);
    s.stop[6] = 1;
    if (es.TypeMode == 1) CreateTypeRamp();
    caretRamp = ValueRamp();
    caretRamp.Direction = ValueRamp::RISING;
    caretRamp.Mode = ValueRamp::MODE_BOUNCE;
    caretRamp.Low = 0;
    caretRamp.High = 1;
    caretRamp.Speed = 5;
    // The ramp writes through a pointer into this very object, as the typing ramp does with
    // revealValue, so a box must not be copied or moved member by member.
    caretRamp.Value = &caretPhase;
    caretColor = es.TextColor;
    std::snprintf(text, sizeof text, " ");
    KindId = KIND_EDITBOX;
    return true;
}

// Prepares the typing effect: revealValue climbs from 0 towards the number of printable characters
// at 70 per unit of the time given to Advance. SetText keeps the upper end in step with later
// texts, and OnOpen starts the run.
void GUIEditBox::CreateTypeRamp() {
    es.TypeMode = 1;
    reveal = std::make_unique<ValueRamp>();
    reveal->Speed = 70;
    reveal->Low = 0;
    reveal->High = float(CountChars(text));
    reveal->Value = &revealValue;
}

// ---- text ---------------------------------------------------------------------------

int GUIEditBox::CountChars(const char* t) {
    int n = 0;
    for (const char* p = t; p && *p;) {
        if (IsColourCode(p)) {
            p += 3;
            continue;
        }
        ++n;
        ++p;
    }
    return n;
}

// Cuts the text to 127 bytes and ignores null. The comparison comes after upper-casing, so setting
// the same text again neither rebuilds the vertices nor restarts the typing effect. The caret goes
// to the end in a writable box and to 0 in a read-only one.
void GUIEditBox::SetText(const char* t) {
    if (!t) return;
    char copy[128];
    std::snprintf(copy, sizeof copy, "%s", t);
    if (es.UpperCase) UpperCaseText(copy);
    if (!std::strcmp(copy, text)) return;
    dirty = 1;
    std::memcpy(text, copy, sizeof text);
    caret = es.ReadOnly ? 0 : int(std::strlen(text));
    if (reveal) reveal->High = float(CountChars(text));
    // A new text types itself in from the start, unless the box is held; a held box waits for
    // OnOpen, which also clears the flag.
    if (!held) OnOpen();
}

void GUIEditBox::SetRandomDigits(int n) {
    char digits[128];
    // Leaves room for the terminator: at most 127 digits fill indices 0 to 126 and the zero goes
    // to 127.
    n = std::clamp(n, 0, 127);
    for (int i = 0; i < n; ++i) digits[i] = char('0' + Rand15() * 9 / 32768);
    digits[n] = 0;
    SetText(digits);
}

void GUIEditBox::SetTextColor(const Colour& c) {
    // A component that is not a number compares unequal to anything.
    if (c.r == es.TextColor.r && c.g == es.TextColor.g && c.b == es.TextColor.b && c.a == es.TextColor.a) return;
    es.TextColor = c;
    Invalidate();
}

DTexture* GUIEditBox::FontTexture() const {
    const int f = GUIFontSizes[es.FontSize].font;
    return space ? space->fontTextures[f] : nullptr;
}

// Parses the font page once per texture and keeps the result, failure included, until another
// texture is in use. Null means that nothing can be measured or drawn, and the callers test for
// it.
const SFontDesc* GUIEditBox::FontDesc() const {
    const DTexture* t = FontTexture();
    if (!t) return nullptr;
    if (t != descOf_) {
        descOf_ = t;
        descOk_ = desc_.Parse(t->Extra, t->ExtraSize);
        for (int c = 0; c < 256; ++c)
            glyphWords_[c] = desc_.advance[c] | uint32_t(desc_.advance[c] != 0) << 16;
    }
    if (!descOk_) return nullptr;
    const float* crop = GUIFontDefs[GUIFontSizes[es.FontSize].font].crop;
    // A crop that leaves no cell measures nothing.
    if (float(desc_.cellHeight) - crop[1] - crop[3] <= 0) return nullptr;
    return &desc_;
}

namespace {

// Advances (low 16 bits) and glyphs (high 16 bits) of at most 256 bytes
// that hold no colour code, with the words of GUIEditBox::glyphWords_.
[[gnu::always_inline]] inline uint32_t SumGlyphWords(const uint32_t* words, const char* t, size_t count) {
    uint32_t sum = 0;
    size_t i = 0;
    // Eight bytes a load, each byte's word looked up on its own.
    for (; i + 8 <= count; i += 8) {
        uint64_t b;
        // The copy allows a load from any address, and since the eight words are merely added, the
        // byte order of the machine does not matter.
        std::memcpy(&b, t + i, 8);
        sum += words[b & 0xFF] + words[b >> 8 & 0xFF] + words[b >> 16 & 0xFF] + words[b >> 24 & 0xFF] +
               words[b >> 32 & 0xFF] + words[b >> 40 & 0xFF] + words[b >> 48 & 0xFF] + words[b >> 56];
    }
    for (; i < count; ++i) sum += words[uint8_t(t[i])];
    return sum;
}

// The largest advance is 255, and 256 times 255 is 65280, which still fits the low 16 bits; a much
// longer run could spill into the glyph count.
constexpr size_t kMaxWordRun = 256;  // bytes whose words add up without a carry

// Hands run(from, to) the stretches of t[0, n) that hold no colour code
// (the next "#" found with memchr), stepping over each code whole; a "#"
// that starts none is a byte like any other. run returns false to stop.
template <class Run>
void ForEachUncodedRun(const char* t, size_t n, Run run) {
    for (size_t p = 0; p < n;) {
        if (IsColourCode(t + p)) {
            p += 3;
            continue;
        }
        // The search starts one byte further on because the byte at p is known not to begin a
        // code. Starting at p would give an empty run for a plain "#" and never advance. "A#12B"
        // yields the runs 0 to 1 and 4 to 5; "A#B" yields 0 to 1 and 1 to 3.
        const void* hash = p + 1 < n ? std::memchr(t + p + 1, '#', n - p - 1) : nullptr;
        const size_t end = hash ? size_t(static_cast<const char*>(hash) - t) : n;
        if (!run(p, end)) return;
        p = end;
    }
}

}  // namespace

// Width of the first count bytes, or of the whole text when count is negative. Without a usable
// font or text it is 0.
float GUIEditBox::MeasureText(const char* t, int count) const {
    const SFontDesc* f = FontDesc();
    if (!f || !t) return 0;
    const float* crop = GUIFontDefs[GUIFontSizes[es.FontSize].font].crop;
    // The scale makes the cell height left after the top and bottom crop equal to the font size: a
    // cell of 20 cropped by 2 and 2 at size 8 gives 0.5.
    const float k = GUIFontSizes[es.FontSize].size / (float(f->cellHeight) - crop[1] - crop[3]);
    // The glyphs' advances add up as whole numbers, scaled once: FitText
    // gives every start of a text this same width. Between colour codes
    // the bytes are summed by table; a code begun before the count counts
    // whole.
    const size_t n = count < 0 ? std::strlen(t) : strnlen(t, size_t(count));
    uint64_t advances = 0, counted = 0;
    ForEachUncodedRun(t, n, [&](size_t p, size_t end) {
        for (; p < end; p += kMaxWordRun) {
            const uint32_t sum = SumGlyphWords(glyphWords_, t + p, std::min(end - p, kMaxWordRun));
            advances += sum & 0xFFFF;
            counted += sum >> 16;
        }
        return true;
    });
    // Spacing lies between glyphs, hence one less than their number. Advances 6 and 8 at scale 0.5
    // with spacing 1 give 7 + 1 = 8. Bytes without a glyph add neither width nor spacing.
    return counted ? k * float(advances) + es.CharSpacing * float(counted - 1) : 0;
}

// Gives the number of leading bytes whose width stays within the limit, and max when all of them
// fit, even if the text is shorter than max. A negative or NaN width gives 0; a missing font or
// text gives max.
size_t GUIEditBox::FitText(const char* t, size_t max, float width) const {
    // Every start is as wide as nothing until its first glyph.
    if (!(0 <= width)) return 0;
    const SFontDesc* f = FontDesc();
    if (!f || !t) return max;
    const float* crop = GUIFontDefs[GUIFontSizes[es.FontSize].font].crop;
    const float k = GUIFontSizes[es.FontSize].size / (float(f->cellHeight) - crop[1] - crop[3]);
    const float spacing = es.CharSpacing;
    // The starts' widths as MeasureText gives them: a colour code begun
    // inside a start counts whole, a zero byte ends the text (every longer
    // start is as wide).
    auto fits = [&](uint32_t advances, uint32_t glyphs) {
        return !glyphs || k * float(advances) + spacing * float(glyphs - 1) <= width;
    };
    uint32_t advances = 0, glyphs = 0;
    // Glyph by glyph from p: the first start that does not fit.
    auto walk = [&](size_t p) {
        for (;;) {
            if (p >= max || !t[p]) return max;  // the text ended: what is left fits
            if (IsColourCode(t + p)) {
                p += 3;
                continue;
            }
            const uint8_t a = f->advance[uint8_t(t[p])];
            // The byte is tested before it is added, so the returned index is that of the first
            // glyph that would pass the limit. Bytes without a glyph never stop the walk.
            if (a && !fits(advances + a, glyphs + 1)) return p;
            advances += a;
            glyphs += a != 0;
            ++p;
        }
    };
    // With a negative spacing a glyph can make a start narrower: only the
    // walk finds the first start that does not fit.
    if (!(spacing >= 0)) return walk(0);
    // Widths only grow along the text: the bytes between colour codes add
    // up by table a stretch at a time; in the stretch where the width
    // passes the limit, the first byte that does not fit is found by
    // halving over the stretch's running sums.
    constexpr size_t kStretch = 16;
    size_t fit = max;
    ForEachUncodedRun(t, strnlen(t, max), [&](size_t p, size_t end) {
        for (; p < end; p += kStretch) {
            const size_t take = std::min(end - p, kStretch);
            const uint32_t sum = SumGlyphWords(glyphWords_, t + p, take);
            // A stretch that fits as a whole is added to the totals without looking at its single
            // bytes; the first one that does not is searched below and ends the scan.
            if (fits(advances + (sum & 0xFFFF), glyphs + (sum >> 16))) {
                advances += sum & 0xFFFF;
                glyphs += sum >> 16;
                continue;
            }
            uint32_t running[kStretch], part = 0;
            for (size_t i = 0; i < take; ++i) running[i] = part += glyphWords_[uint8_t(t[p + i])];
            // With advances 5, 5, 5, scale 1, no spacing and width 12, the running sums are 5, 10,
            // 15. The middle one, 10, fits, so lo becomes 2 and meets hi: two bytes fit.
            size_t lo = 0, hi = take - 1;  // the whole stretch does not fit
            while (lo < hi) {
                const size_t mid = (lo + hi) / 2;
                if (fits(advances + (running[mid] & 0xFFFF), glyphs + (running[mid] >> 16))) lo = mid + 1;
                else hi = mid;
            }
            fit = p + lo;
            return false;
        }
        return true;
    });
    return fit;
}

// ---- state ----------------------------------------------------------------------------

void GUIEditBox::OnOpen() {
    if (es.TypeMode != 1 || !reveal) return;
    revealValue = 0;
    reveal->Low = 0;
    reveal->Direction = ValueRamp::RISING;
    typing = 1;
    dirty = 1;
    held = 0;
}

bool GUIEditBox::Open() {
    if (!GUIComponent::Open()) return false;
    dirty = 1;
    return true;
}

void GUIEditBox::ReleaseResources() {
    if (buffer_) buffer_->Release();
    // Cleared so that a second call does nothing and Render creates a new buffer when it next
    // needs one.
    buffer_ = nullptr;
}

// Goes through Create so that the ramps of the copy point at its own values. The text is handed
// over separately, since the settings do not contain it; caret position and focus are not carried
// over.
GUIComponent* GUIEditBox::Clone() {
    GUIEditBox* c = Create(space, name, s, es);
    if (c) {
        c->maxBatches = maxBatches;
        c->SetText(text);
    }
    return c;
}

// ---- editing -------------------------------------------------------------------------------

bool GUIEditBox::CaretRight() {
    if (!Active()) return false;
    caret = std::min(caret + 1, 254);
    return true;
}

bool GUIEditBox::Backspace() {
    if (!Active() || caret <= 0) return false;
    const int len = int(std::strlen(text));
    // The moved length includes the terminator: "ABC" with the caret at 2 moves "C" and the zero
    // down to index 1, leaving "AC" and the caret at 1. A caret beyond the text removes nothing
    // and merely steps back.
    if (caret <= len) std::memmove(text + caret - 1, text + caret, size_t(len - caret + 1));
    --caret;
    Invalidate();
    return true;
}

// Removes the character at the caret and leaves the caret in place. It refuses on the last
// character, so a text of one character stays.
bool GUIEditBox::DeleteChar() {
    if (!Active()) return false;
    const int len = int(std::strlen(text));
    if (len <= 1 || caret >= len - 1) return false;
    std::memmove(text + caret, text + caret + 1, size_t(len - caret));
    Invalidate();
    return true;
}

bool GUIEditBox::InsertChar(char c) {
    if (!Active()) return false;
    dirty = 1;
    const int len = int(std::strlen(text));
    // The width is that of the text before the new character, so the last one accepted may reach
    // past the inner width. The length limit keeps the terminator at index 127 or below.
    if (MeasureText(text) > float(s.width) - 2 * es.Spacing || len >= 127) return false;
    if (caret >= len) {
        text[len] = c;
        text[len + 1] = 0;
    } else {
        text[caret] = c;  // typing overwrites the character at the caret
    }
    caret = std::min(caret + 1, 254);
    return true;
}

void GUIEditBox::TakeFocus() {
    // The window hears of the focus when it is gained, not on further clicks into a focused box.
    if (focused) return;
    focused = 1;
    NotifyWindow(EDIT_FOCUS);
}

bool GUIEditBox::HandleMessage(int x, int y, int code, int param) {
    if (!GUIComponent::HandleMessage(x, y, code, param)) return false;
    // The low 16 bits carry the message and the high 16 bits the key or character code. The result
    // tells whether the box used the message.
    const int msg = code & 0xFFFF;
    const uint32_t key = uint32_t(code) >> 16;
    const bool active = Active();
    switch (msg) {
    case GUIMSG_KEYDOWN:
        switch (key) {
        case VK_HOME_KEY: return active;
        case VK_LEFT_KEY:
            if (active) caret = std::max(caret - 1, 0);
            return active;
        case VK_RIGHT_KEY: return CaretRight();
        case VK_DELETE_KEY:
            if (!DeleteChar()) return false;
            NotifyWindow(EDIT_CHANGED);
            return true;
        default: return active;
        }
    case GUIMSG_CHAR:
        switch (key) {
        case 8:
            if (!Backspace()) return false;
            NotifyWindow(EDIT_CHANGED);
            return true;
        case 9:
        case 92:
        case 93:
        // Tab, backslash, closing bracket and backquote are not inserted and are reported as
        // unused, even in an active box.
        case 96: return false;
        case 13:
        case 27:
            if (!active) return false;
            NotifyWindow(key == 13 ? EDIT_ENTER : EDIT_ESCAPE);
            return true;
        default:
            if (InsertChar(char(key))) {
                NotifyWindow(EDIT_CHANGED);
                return true;
            }
            // An active box claims the character even when it is full, but sends no change event.
            return active;
        }
    case GUIMSG_LDOWN:
    case GUIMSG_RDOWN: {
        bool r = false;
        if (window && open)
            r = window->OnEvent(GUIMSG_EVENT, name, (msg == GUIMSG_LDOWN ? EDIT_CLICK : EDIT_RCLICK) + (param ? 1 : 0));
        // Focus is taken after the click event, so the window sees the click first, and the return
        // value is the window's answer alone.
        if (es.FocusOnClick) TakeFocus();
        return r;
    }
    default: return false;
    }
}

// ---- drawing -------------------------------------------------------------------------------

float GUIEditBox::BuildText(float sx, float sy, int maxChars) {
    printedChars = 0;
    printedWidth = 0;
    textVerts.clear();
    const SFontDesc* f = FontDesc();
    const DTexture* tex = FontTexture();
    if (!text[0] || !f || !tex) return 0;
    const int fontNo = GUIFontSizes[es.FontSize].font;
    const float* crop = GUIFontDefs[fontNo].crop;
    const float size = GUIFontSizes[es.FontSize].size;
    const float k = size / (float(f->cellHeight) - crop[1] - crop[3]);
    const float textWidth = MeasureText(text);
    // For width 100, text width 40 and spacing 5, the line starts at 55 when right-aligned, 30
    // when centred and 5 otherwise.
    float x = es.Align == 2 ? float(s.width) - es.Spacing - textWidth
              : es.Align == 1 ? (float(s.width) - textWidth) / 2
                              : es.Spacing;
    x += sx;
    const float startX = x;
    const float leftLimit = sx + es.Spacing, rightLimit = sx + float(s.width) - es.Spacing + 1;
    const float middle = std::floor(float(s.height) / 2) + sy;
    uint32_t colour = GlyphColourWord(AnimColor(es.TextColor));
    const float tw = float(std::max(tex->Width, 1)), th = float(std::max(tex->Height, 1));
    const float sX = device ? device->ScaleX : 1, sY = device ? device->ScaleY : 1;
    const float oX = device ? device->OffsetX : 0, oY = device ? device->OffsetY : 0;
    for (const char* p = text; *p;) {
        if (IsColourCode(p)) {
            const int entry = (p[1] - '0') * 10 + (p[2] - '0');
            const float* pc = GUIColors()[entry];
            // The colour holds until the next code or the end of the text. "#07" picks entry 7,
            // and the box's animation is applied to it as to the normal text colour.
            colour = GlyphColourWord(AnimColor(Colour{pc[0], pc[1], pc[2], pc[3]}));
            p += 3;
            continue;
        }
        const uint8_t code = uint8_t(*p++);
        if (f->advance[code] == 0) return 0;
        const float adv = k * f->advance[code];
        // Centres the line on whole units: height 21 at sy 100 gives a middle of 110, and size 11
        // puts the top at 105 and the bottom at 116.
        float q[4] = {x, middle - std::floor(size / 2), x + adv, 0};
        q[3] = q[1] + size;
        if (q[0] > rightLimit || q[1] > sy + float(s.height) || q[3] < sy) break;
        // A glyph that ends left of the inner edge is not stored, yet the pen still moves on by
        // its width, so the following glyphs keep their places.
        if (q[2] >= leftLimit) {
            if (sY == 1.0f) {
                q[0] -= 0.5f;
                q[1] -= 0.5f;
                q[3] += 0.5f;
            }
            // Codes up to "Z" lose the top crop; lower-case letters and higher codes keep the full
            // top of their cell.
            const float topCrop = code <= 'Z' ? crop[1] : 0;
            const float* r = f->rect[code];
            // The stored rectangle is in texture coordinates while crop and padding are in texels,
            // hence the division by the texture size.
            const float uv[4] = {r[0] + (crop[0] + f->padH) / tw, r[1] + (topCrop + f->padV) / th,
                                 r[2] - (crop[2] + f->padH) / tw, r[3] - (crop[3] + f->padV) / th};
            const size_t at = textVerts.size();
            textVerts.resize(at + 6);
            WriteGlyphQuad(&textVerts[at], q, uv, sX, sY, oX, oY);
            for (int i = 0; i < 6; ++i) textVerts[at + size_t(i)].colour = colour;
            ++printedChars;
        }
        x += adv + es.CharSpacing;
        printedWidth += adv + es.CharSpacing;
        if (maxChars > 0 && printedChars >= maxChars) break;
    }
    return startX;
}

bool GUIEditBox::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    // The base tick clears the flag with the corners: the text keeps its own.
    if (dirty) textDirty_ = true;
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    if (reveal) {
        reveal->Advance(dt);
        // Typing ends in this same tick. The text flag is still set, so the branch below builds
        // the full text at once.
        if (reveal->Direction == ValueRamp::STOPPED) typing = 0;
    }
    const float sx = s.x + ox, sy = s.y + oy;
    float startX = startX_;
    if (typing && es.TypeMode == 1) {
        startX = BuildText(sx, sy, int(GUIRoundAway(revealValue)));
        if (startX == 0 && printedChars == 0) startX = sx + es.Spacing;
        // While the text types itself in, a block 5 units wide marks the end of the revealed part.
        AddQuad(startX + printedWidth, sy, startX + printedWidth + 5, sy + float(s.height), AnimColor(es.TextColor));
    } else if (textDirty_ || !es.ReadOnly) {
        startX = BuildText(sx, sy, 0);
    }
    startX_ = startX;
    if (es.BackGround)
        AddQuad(sx, sy, sx + float(s.width) - 1, sy + float(s.height) - 1, AnimColor(es.BackGroundColor));
    if (es.Border) AddFrame(sx, sy, sx + float(s.width) - 1, sy + float(s.height) - 1, AnimColor(es.BorderColor));
    if (!es.ReadOnly && focused) {
        caretRamp.Advance(dt);
        caretColor = es.TextColor;
        // The phase swings between 0 and 1, so the caret fades in and out instead of switching.
        caretColor.a *= 1 - caretPhase;
        const int len = int(std::strlen(text));
        // The caret index may exceed the text length, so it is limited here before the width up to
        // it is measured.
        const float cx = startX + MeasureText(text, std::min(caret, len));
        AddQuad(cx, sy, cx + 7, sy + float(s.height) - 1, AnimColor(caretColor));
    }
    const float scX = device ? device->ScaleX : 1, scY = device ? device->ScaleY : 1;
    const float ofX = device ? device->OffsetX : 0, ofY = device ? device->OffsetY : 0;
    // The left edge moves in by the spacing and the width shrinks by the same amount, so the right
    // edge stays at the box's own: width 100 with spacing 4 spans 4 to 100. Negative results are
    // cut to 0 because converting them to unsigned is undefined.
    textViewport.X = uint32_t(std::max(0.0f, GUIRoundAway((sx + es.Spacing) * scX + ofX)));
    textViewport.Y = uint32_t(std::max(0.0f, GUIRoundAway(sy * scY + ofY)));
    textViewport.Width = uint32_t(std::max(0.0f, std::ceil((float(s.width) - es.Spacing) * scX)));
    textViewport.Height = uint32_t(std::max(0.0f, std::ceil(float(s.height) * scY)));
    textViewport.MinZ = 0;
    textViewport.MaxZ = 1;
    // Kept set during typing, so that the first tick afterwards replaces the partial text with the
    // whole one.
    if (!typing) textDirty_ = false;
    return true;
}

bool GUIEditBox::Render(const GfxViewport* clip) {
    if (!open || !ticked) return false;
    // Each Tick allows one Render; a second call without a Tick in between draws nothing.
    ticked = 0;
    if (IsClippedOut() || held) return false;
    // Background, frame and caret quads go first, so the text is drawn over them.
    DrawBatches(clip);
    if (printedChars > 0 && device && device->Device && FontTexture()) {
        GfxViewport vp = textViewport;
        bool draw = true;
        if (clip) draw = IntersectViewport(&vp, &textViewport, clip);
        if (draw) {
            GfxDevice* d = device->Device;
            ClipRect(vp);
            d->SetViewport(vp);
            // Created at the first draw. The text holds at most 127 characters, which need 762
            // vertices, within the 768 asked for here.
            if (!buffer_)
                buffer_ = DDynVertexBuffer::Create(device, 768, FVF_SCREEN, int(sizeof(DScreenVertex)), false, true,
                                                   true);
            const int n = int(textVerts.size());
            void* p = buffer_->Reserve(0, n);
            QASSERT_AT(p, "V", "..\\_gui\\gui_editbox", 0);
            std::memcpy(p, textVerts.data(), size_t(n) * sizeof(DScreenVertex));
            buffer_->Unlock();
            ModulateTextureStage(device);
            device->SetBlendMode(1);
            device->SetFVF(FVF_SCREEN);
            d->SetTexture(0, FontTexture()->Texture);
            // Read before linear filtering is set, so that the previous filter can be put back
            // after the draw. If none was set, the device's default choice is used, and both
            // filters get the same value.
            const uint32_t mag = d->GetSamplerState(0, GFXSAMP_MAGFILTER);
            d->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
            d->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
            device->SetStreamSource(buffer_->Buffer, sizeof(DScreenVertex));
            device->DrawPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(printedChars * 2));
            const uint32_t back = mag ? mag : (device->Anisotropic ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR);
            d->SetSamplerState(0, GFXSAMP_MINFILTER, back);
            d->SetSamplerState(0, GFXSAMP_MAGFILTER, back);
            // The text viewport is narrower than the screen; leaving it in place would cut
            // whatever is drawn next.
            d->SetViewport(device->Viewport);
        }
    }
    if (space) space->ResetRenderStates();
    return true;
}
