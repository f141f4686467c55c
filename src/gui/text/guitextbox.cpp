/*
 * Turns marked-up text into wrapped lines in the rows' first cells and reveals them with a timed
 * effect. FormatText is the centre: it blanks the rows, expands the markup into expansion and
 * breaks, restarts the effect through OnOpen, then lets WrapText hand lines back to a callback
 * that stores them with SetCellText. Load and Clone both call SetupText before AddRow, because a
 * row's cells are cloned from the column templates that SetupText builds. OnOpen sets running, and
 * Tick advances the effect only while running is set and the box is open, before the list box's
 * own tick.
 */
#include "gui/text/guitextbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "platform/clock.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "script/texts.h"
#include "script/values.h"
#include "script/vars.h"

namespace {

// Lead bytes of the double-byte code pages: the byte after one belongs to
// the same character. The language is looked up once for a whole text.
struct LeadBytes {
    int codePage = 0;
    bool Any() const { return codePage == 932 || codePage == 936; }
    bool operator()(uint8_t c) const {
        switch (codePage) {
        // The gap from 0xA0 to 0xDF is deliberate: in code page 932 the half-width katakana there
        // are single bytes, so treating them as lead bytes would swallow the next character.
        case 932: return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        case 936: return c >= 0x81 && c <= 0xFE;
        default: return false;
        }
    }
};

// Language index 0 is taken as single-byte without asking for its code page.
LeadBytes CurrentLeadBytes() { return {GetLanguageIndex() == 0 ? 0 : int(GetCodePage())}; }

// Looks the language up on each call; WrapText keeps one LeadBytes for its whole run instead.
bool IsLeadByte(uint8_t c) { return CurrentLeadBytes()(c); }

// The next '>' from p, stepping over double-byte characters under a
// multibyte language; null when there is none.
const char* FindClose(const char* p) {
    // The test of p[1] keeps a lead byte at the very end from carrying p past the terminator.
    for (; *p; ++p) {
        if (*p == '>') return p;
        if (IsLeadByte(uint8_t(*p)) && p[1]) ++p;
    }
    return nullptr;
}

// When the pool, the variable or a string value is missing, nothing is appended, so the marker
// just vanishes from the text. Names are cut to 127 bytes before the look-up.
void AppendVariable(const char* name, size_t length, std::string& out) {
    char key[128];
    length = std::min(length, sizeof key - 1);
    std::memcpy(key, name, length);
    key[length] = 0;
    Vars* pool = PoolFromSlot(kPoolSlotU);
    float value = 0;
    if (!pool || !pool->GetVar(key, value)) return;
    if (VObject* str = Vars::AsValueOfKind(Vars::FromID(value), kVString))
        out += static_cast<VString*>(str)->Text();
}

constexpr size_t kMaxLine = 127;  // what an edit box holds

}  // namespace

// With variable n holding "Bob", "Hi <n>@there" becomes "Hi Bobthere" with a break at 6. Breaks
// are offsets into out, not into text, and come out ascending; "@@" records the same offset twice.
// Inserted strings are not scanned for markers again.
bool ExpandTextMarkup(const char* text, std::string& out, std::vector<size_t>& breaks) {
    out.clear();
    breaks.clear();
    if (!text || !std::strpbrk(text, "@<")) return false;
    const char* p = text;
    while (*p) {
        const char* m = std::strpbrk(p, "@<");
        if (!m) break;
        out.append(p, size_t(m - p));
        if (*m == '@') {
            breaks.push_back(out.size());
            p = m + 1;
            continue;
        }
        const char* close = FindClose(m + 1);
        if (!close) {
            // The rest stays as text, the "<" included.
            LogPrint("*****ERROR: no terminating > in dialog string");
            p = m;
            break;
        }
        AppendVariable(m + 1, size_t(close - m - 1), out);
        p = close + 1;
    }
    out.append(p);
    return true;
}

GUITextBox::GUITextBox(GUISpace* sp) : GUIListBox(sp) {}

GUITextBox::~GUITextBox() = default;

GUITextColumnDef GUITextBox::ReadColumn(CVReader& reader) {
    GUITextColumnDef d;
    char kw[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader.NextToken(kw);
        if (k == TOKEN_END || (k == TOKEN_IDENTIFIER && !strcasecmp(kw, "END"))) break;
        if (k != TOKEN_IDENTIFIER) reader.InputError("Invalid keyword");
        if (!strcasecmp(kw, "CellWidth")) d.CellWidth = reader.ReadInteger();
        else if (!strcasecmp(kw, "Spacing")) d.Spacing = reader.ReadSingle();
        else if (!strcasecmp(kw, "FontSize") || !strcasecmp(kw, "Font")) {
            d.FontSize = reader.ReadInteger();
            // Checked here because SetupText indexes GUIFontSizes with this number.
            if (d.FontSize < 0 || d.FontSize >= kGUIFontSizeCount) reader.InputError("Value out of range");
        } else if (!strcasecmp(kw, "Border")) {
            d.Border = 1;
            d.BorderColor = ReadGUIColour(reader);
        } else if (!strcasecmp(kw, "Background")) {
            d.Background = 1;
            d.BackgroundColor = ReadGUIColour(reader);
        } else if (!strcasecmp(kw, "TextColor")) d.TextColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "Align")) d.Align = ReadGUIAlign(reader);
        else if (!strcasecmp(kw, "Charspacing")) d.CharSpacing = reader.ReadSingle();
        else reader.InputError("Invalid keyword");
    }
    return d;
}

GUIComponent* GUITextBox::Load(GUISpace* space, const char* name, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUITextBox> box(new GUITextBox(space));
    ReadRect(box->s, reader);
    GUIListSettings ls;
    GUITextSettings ts;
    std::vector<GUITextColumnDef> defs;
    int rowCount = 0;
    bool hasText = false;
    ReadComponentBlock(reader, box.get(), "TEXTBOX", [&](const char* kw) {
        // Tested ahead of the shared list keywords because effect 3 is followed by a second
        // integer, the digit count.
        if (!strcasecmp(kw, "Efx")) {
            ls.Efx = reader.ReadInteger();
            if (ls.Efx == 3) ts.DigitCount = reader.ReadInteger();
        } else if (box->ReadListKeyword(reader, kw, ls, &rowCount)) {
        } else if (!strcasecmp(kw, "Column")) defs.push_back(ReadColumn(reader));
        else if (!strcasecmp(kw, "Text")) {
            char t[TOKEN_BUFFER_SIZE];
            reader.ReadString(t);
            ts.Text = t;
            hasText = true;
        } else if (!strcasecmp(kw, "UpperCase")) ts.UpperCase = 1;
        else if (!strcasecmp(kw, "Multiline")) ts.Multiline = 1;
        else return false;
        return true;
    });
    // Has to come before the rows are added, and the rows before FormatText, which returns 0 at
    // once when there are none.
    if (!box->SetupText(name, ts, defs, ls)) return nullptr;
    for (int i = 0; i < rowCount; ++i) {
        if (!box->AddRow()) break;
        if (ls.Efx == 1 || ls.Efx == 2)
            if (GUIEditBox* c = box->Cell0(box->RowCount() - 1)) c->CreateTypeRamp();
    }
    // Only the bottom row types in effect 3: Tick puts new digits there and moves older lines up
    // by copying their text.
    if (ls.Efx == 3)
        if (GUIEditBox* c = box->Cell0(box->RowCount() - 1)) c->CreateTypeRamp();
    if (hasText) box->FormatText(GetText(ts.Text.c_str()), 0);
    LogLoadTime("GUITextBox::Load", lap, &now, true);
    return box.release();
}

bool GUITextBox::SetupText(const char* nm, const GUITextSettings& text, const std::vector<GUITextColumnDef>& d,
                           const GUIListSettings& list) {
    if (!GUIListBox::Setup(nm, list)) return false;
    ts = text;
    defs = d;
    for (const GUITextColumnDef& def : defs) {
        std::unique_ptr<GUIComponent> templ;
        if (ts.Multiline) {
            // A multiline cell is a one-column box of five rows, so it shows at most five lines.
            // Its own settings leave Multiline at 0, which ends the recursion after one level.
            auto nested = std::make_unique<GUITextBox>(space);
            nested->s.width = def.CellWidth;
            nested->s.height = 50;
            GUIListSettings nl;
            nl.CellHeight = int(GUIFontSizes[def.FontSize].size);
            GUITextSettings nt;
            nt.UpperCase = ts.UpperCase;
            if (!nested->SetupText(nm, nt, {def}, nl)) return false;
            for (int i = 0; i < 5; ++i) nested->AddRow();
            nested->SetParent(this);
            templ = std::move(nested);
        } else {
            // The cell starts from the box's settings, but position, size, key frames and own
            // viewport are replaced: cells are placed by the list, and the box's key frames are
            // not carried over to them.
            GUISettings layout = s;
            layout.x = layout.y = 0;
            layout.width = def.CellWidth;
            layout.height = ls.CellHeight;
            layout.keyFrameCount = 0;
            layout.OwnViewPort = 0;
            // These two key frames are the fade that Tick plays with PlayAnim; their 0.4 seconds
            // match the interval at which it starts the next row's fade.
            if (ls.Efx == 2) {
                layout.keyFrames[0] = KeyFrame();
                layout.keyFrames[1] = KeyFrame();
                layout.keyFrames[1].time = 0.4f;
                layout.keyFrames[1].MulColor = Colour{1, 1, 1, 0};
                layout.keyFrameCount = 2;
            }
            GUIEditSettings es;
            es.ReadOnly = 1;
            es.Border = def.Border;
            es.BackGround = def.Background;
            es.BorderColor = def.BorderColor;
            es.BackGroundColor = def.BackgroundColor;
            es.FontSize = def.FontSize;
            es.TextColor = def.TextColor;
            es.Align = def.Align;
            es.Spacing = def.Spacing;
            es.CharSpacing = def.CharSpacing;
            es.UpperCase = ts.UpperCase;
            es.FocusOnClick = 0;
            es.TypeMode = 0;
            GUIEditBox* e = GUIEditBox::Create(space, nm, layout, es);
            if (!e) return false;
            e->SetParent(this);
            templ.reset(e);
        }
        // templ still owns the component after this call and deletes it when this pass of the loop
        // ends.
        AddColumn(def.CellWidth, templ.get());
    }
    if (ls.Efx != 0) {
        // The ramp writes straight into effectValue through a pointer, so it must not outlive this
        // box. It is made for any non-zero effect, though OnOpen and Tick use it only for effect
        // 4.
        effectRamp = std::make_unique<ValueRamp>();
        effectRamp->Speed = 5;
        effectRamp->Value = &effectValue;
    }
    return true;
}

// Null when the cell is a nested text box, as with Multiline, so callers test the result.
GUIEditBox* GUITextBox::Cell0(int row) const { return dynamic_cast<GUIEditBox*>(GetCell(0, row)); }

// Goes down through nested boxes to the first edit box; its measurements then decide the wrapping
// for all rows.
const GUIEditBox* GUITextBox::Measurer() const {
    GUIComponent* c = GetCell(0, 0);
    if (auto* e = dynamic_cast<GUIEditBox*>(c)) return e;
    if (auto* t = dynamic_cast<GUITextBox*>(c)) return t->Measurer();
    return nullptr;
}

// Returns the number of lines written: 1 for an edit box, the nested box's own count for a nested
// one, 0 for null text or a missing cell. A nested box runs its text through the markup expansion
// again.
int GUITextBox::SetCellText(int column, int row, const char* text) {
    if (!text) return 0;
    GUIComponent* c = GetCell(column, row);
    if (!c) return 0;
    if (auto* e = dynamic_cast<GUIEditBox*>(c)) {
        e->SetText(text);
        return 1;
    }
    if (auto* t = dynamic_cast<GUITextBox*>(c)) return t->FormatText(text, 0);
    return 0;
}

void GUITextBox::ClearCells() {
    for (GUIListCell& c : cells)
        if (auto* e = dynamic_cast<GUIEditBox*>(c.component.get())) e->SetText("");
}

void GUITextBox::RefreshCellTexts() {
    for (GUIListCell& c : cells)
        if (auto* e = dynamic_cast<GUIEditBox*>(c.component.get())) {
            // Copied out first because SetText("") empties the very buffer the text would be read
            // from.
            char copy[sizeof e->text];
            std::memcpy(copy, e->text, sizeof copy);
            e->SetText("");
            e->SetText(copy);
        }
}

void GUITextBox::ExpandMarkup(const char* text) { expanded = ExpandTextMarkup(text, expansion, breaks); }

// For "aa bb cc" where five characters fit, the reach is 5 and the only word end within it is 3,
// so the first line is "aa ". From 3 the reach is 8, the end of the text, and the second line is
// "bb cc".
void WrapText(const char* src, size_t n, const std::vector<size_t>& breaks, float W, const TextFit& fit,
              const std::function<bool(size_t, size_t)>& emit) {
    const LeadBytes lead = CurrentLeadBytes();
    size_t next = 0;  // next forced break to take
    size_t pos = 0;
    while (pos < n) {
        // The line reaches as far as its text fits (a line never holds more
        // than an edit box can); widths grow along the text, so a break
        // fits exactly when it lies within that reach.
        const size_t room = std::min(n - pos, kMaxLine);
        // The outer min guards against a fit that reports more than it was offered.
        const size_t reach = pos + std::min(fit(src + pos, room, W), room);
        while (next < breaks.size() && breaks[next] < pos) ++next;
        size_t end = pos;
        for (;;) {
            // The next word ends just after a space, searched from one past
            // the current end; the text's end when none follows. Only ends
            // within the reach can be taken, so the search stops there.
            size_t we = reach < n ? SIZE_MAX : n;
            if (end + 1 < reach)
                if (const void* space = std::memchr(src + end + 1, ' ', reach - end - 1))
                    we = size_t(static_cast<const char*>(space) - src) + 1;
            // SIZE_MAX in we means that no word ends within the reach; the next break, if there is
            // one, is then the candidate and still has to pass the reach test below. A break
            // standing at pos gives an empty line, so "a@@b" wraps to "a", "" and "b"; stepping
            // next is what keeps the loop moving there.
            const bool forced = next < breaks.size() && breaks[next] <= we;
            const size_t cand = forced ? breaks[next] : we;
            if (cand > reach) {
                if (end == pos) {
                    // A word wider than the box: broken where it reaches
                    // the edge (at least one character a line, never inside
                    // a double-byte character).
                    size_t k = pos + 1;
                    if (lead(uint8_t(src[pos])) && k < n) ++k;
                    // Without double-byte characters the cut is simply the reach. Otherwise the
                    // loop below adds whole characters: with room for 5 bytes of two-byte
                    // characters it stops at 4.
                    if (!lead.Any()) k = std::max(k, reach);
                    while (lead.Any() && k < cand) {
                        const size_t step = lead(uint8_t(src[k])) && k + 1 < cand ? 2 : 1;
                        if (k + step > reach) break;
                        k += step;
                    }
                    end = k;
                }
                break;
            }
            end = cand;
            if (forced) {
                ++next;
                break;
            }
            if (end >= n) break;
        }
        // A false answer drops the rest of the text.
        if (!emit(pos, end - pos)) return;
        pos = end;
    }
}

// Returns how many rows were filled. Lines that find no row left are dropped, and null text only
// blanks the rows from startRow down.
int GUITextBox::FormatText(const char* text, int startRow) {
    if (columns.empty() || rows.empty()) return 0;
    startRow = std::max(startRow, 0);
    for (int r = startRow; r < int(rows.size()); ++r) SetCellText(0, r, "");
    if (!text) return 0;
    ExpandMarkup(text);
    // Must run before the lines are written: for effect 3 OnOpen empties the cells and would wipe
    // them.
    OnOpen();
    const char* src = expanded ? expansion.c_str() : text;
    const size_t n = expanded ? expansion.size() : std::strlen(text);
    const GUIEditBox* m = Measurer();
    int row = startRow;
    // The callback writes a row before it tests for the next one, so the first row has to be
    // checked here.
    if (row >= int(rows.size())) return 0;
    char line[kMaxLine + 1];
    // With no edit cell to measure with, any width that is not negative takes all the bytes
    // offered.
    WrapText(
        src, n, breaks, float(s.width),
        [&](const char* from, size_t max, float width) { return m ? m->FitText(from, max, width) : 0 <= width ? max : 0; },
        [&](size_t from, size_t count) {
            count = std::min(count, kMaxLine);
            std::memcpy(line, src + from, count);
            line[count] = 0;
            SetCellText(0, row, line);
            return ++row < int(rows.size());
        });
    return row - startRow;
}

// ---- effects -----------------------------------------------------------------------------------

void GUITextBox::OnOpen() {
    // Restarts the effect from its first row; effects 0 and 5 need nothing here.
    const int efx = ls.Efx;
    if (efx == 1 || efx == 2) {
        nextRow = 0;
        animRow = 0;
        animTimer = 0;
        for (int r = 0; r < int(rows.size()); ++r) {
            GUIEditBox* c = Cell0(r);
            if (!c) continue;
            c->OnOpen();
            if (efx == 2) {
                // Full colour and frame 0 undo the fade that an earlier run may have left on the
                // row.
                c->SetKeyMulColor(Colour{1, 1, 1, 1}, 0);
                c->frame = 0;
            }
            // Rows after the first wait until Tick clears held, one after another.
            if (r > 0) c->held = 1;
        }
        running = 1;
    } else if (efx == 3) {
        ClearCells();
        running = 1;
        if (GUIEditBox* c = Cell0(int(rows.size()) - 1)) c->SetRandomDigits(ts.DigitCount);
    } else if (efx == 4) {
        running = 1;
        for (auto& r : rows) r->visible = 0;
        effectValue = 0;
        if (effectRamp) {
            effectRamp->Low = 0;
            // The row count is read here, so rows added later are covered only after another
            // OnOpen.
            effectRamp->High = float(rows.size());
            effectRamp->Direction = ValueRamp::RISING;
        }
    }
}

bool GUITextBox::Open() {
    OnOpen();
    if (!GUIListBox::Open()) return false;
    // Run again so that the effect starts from its own state, whatever opening the cells did to
    // them.
    OnOpen();
    return true;
}

bool GUITextBox::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    const int count = int(rows.size());
    if (running && open) {
        switch (ls.Efx) {
        case 1:
        case 2: {
            GUIEditBox* c = Cell0(nextRow);
            // At most one row is released per tick, once the current one has stopped typing. A row
            // without an edit cell holds up effect 1 but not effect 2.
            if (nextRow < count - 1 && (c ? !c->Typing() : ls.Efx == 2)) {
                if (GUIEditBox* following = Cell0(nextRow + 1)) {
                    following->held = 0;
                    following->OnOpen();
                }
                ++nextRow;
            }
            // The last row has been released by now and finishes typing without further help from
            // this code.
            if (ls.Efx == 1 && nextRow >= count - 1) running = 0;
            if (ls.Efx == 2) {
                // The fade runs on its own timer, apart from the typing: one row starts every 0.4
                // seconds, so ten rows take about 4 seconds before running drops.
                animTimer += dt;
                if (animTimer >= 0.4f) {
                    animTimer = 0;
                    if (GUIEditBox* a = Cell0(animRow)) a->PlayAnim(0, 0.4f, 0);
                    if (++animRow >= count) running = 0;
                }
            }
            break;
        }
        case 3: {
            GUIEditBox* last = Cell0(count - 1);
            if (last && !last->Typing()) {
                // Goes from the top down so that each row takes the text below it before that row
                // is overwritten.
                for (int r = 0; r + 1 < count; ++r)
                    if (GUIEditBox* c = Cell0(r))
                        if (GUIEditBox* below = Cell0(r + 1)) c->SetText(below->text);
                // While Rand15 stays below 32768 the result lies between 0 and DigitCount - 1:
                // 16384 with a DigitCount of 20 gives 10.
                last->SetRandomDigits(Rand15() * ts.DigitCount / 32768);
            }
            break;
        }
        case 4:
            // Rows are only switched on here; hiding them is left to OnOpen.
            if (effectRamp) effectRamp->Advance(dt);
            for (int r = 0; r < count; ++r)
                if (float(r) < GUIRoundAway(effectValue)) rows[size_t(r)]->visible = 1;
            break;
        default: break;
        }
    }
    return GUIListBox::Tick(ox, oy, dt, clip, mul, add);
}

// Rebuilds the columns from the stored settings and adds as many fresh rows; the lines on show are
// not copied. The list box makes cells by cloning templates, so with Multiline this also gives a
// nested cell its five rows.
GUIComponent* GUITextBox::Clone() {
    auto* c = new GUITextBox(space);
    CopyBaseInto(c);
    if (!c->SetupText(name, ts, defs, ls)) {
        delete c;
        return nullptr;
    }
    for (size_t i = 0; i < rows.size(); ++i) c->AddRow();
    return c;
}
