/*
 * Turns marked-up text into vertex buffers of glyphs and pictures, stacked downwards from a start
 * position. ParseParagraphText gathers tokens into a run and, at a heading, a paragraph mark or
 * the end of the text, passes it to LayoutRun, which picks the flow or the aligned layout from
 * ParagraphAlignment. ParagraphState travels through these steps with the next free y, the picture
 * that indents the text and the target list. Pending text must be laid out before a new paragraph
 * changes that state, since margins are read at layout time.
 */
#include "newgui/richtext/guirichtext.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

int32_t ParagraphAlignment = GuiAlignJustified;

const uint32_t RichTextColors[10] = {0xFFFFFFFFu, 0xFFE0C000u, 0xFF80C0FFu, 0xFFE0E0E0u, 0xFF6080FFu,
                                     0xFF6080FFu, 0xFFE0E0E0u, 0xFFE0C000u, 0xFFFFFFFFu, 0xFFFF0000u};

namespace {

// The text after markup: glyphs, word separators, line breaks and colour
// switches, each glyph already looked up in the font that lays it out.
enum TokKind : uint8_t { TkGlyph, TkSpace, TkTab, TkBreak, TkColour };
// The colour index counts only for TkColour and the glyph only for TkGlyph; the glyph is never
// null there, because PushGlyph drops characters without one.
struct Tok {
    TokKind kind;
    uint8_t colour;
    const guiGlyph* glyph;
};

// Between runs y is the top of the next free line. The picture rect means something only while
// hasPicture is set.
struct ParagraphState {
    float x = 0, y = 0, width = 0;
    guiRect picture;
    bool hasPicture = false;
    const uint32_t* colours = nullptr;
    uint32_t colour = 0;
    int32_t tabCount = 0;
    const float* tabs = nullptr;
    VertexBufferList* list = nullptr;
    // Text keeps 8 pixels away from the picture: with x 10 and a picture 64 wide, lines start at
    // 82. Lines below the picture's bottom stay indented too, until the next paragraph mark.
    float Margin() const { return hasPicture ? picture.x2 + 8 : x; }
};

// Reports broken markup once per text.
struct Markup {
    const char* text;
    bool logged = false;
    // The precisions bound the log line, so a long text cannot flood it.
    void Broken(const char* what, const char* at) {
        if (logged) return;
        logged = true;
        LogPrint("Rich text: %s at \"%.24s\", shown as text in \"%.120s\"", what, at, text);
    }
};

// A picture whose texture reference lives as long as the buffer.
class PictureBuffer : public guiVertexBuffer {
public:
    // Takes over the caller's texture reference; the destructor gives it back, so the caller must
    // not release it as well.
    explicit PictureBuffer(DTexture* t) : guiVertexBuffer(true, 4, GuiTriangleFan), picture_(t) {}
    ~PictureBuffer() override { GuiReleaseTexture(picture_); }

private:
    DTexture* picture_;
};

// Changes ASCII letters only, so the result does not depend on the locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void PushGlyph(std::vector<Tok>& out, const guiGlyph* g) {
    if (g) out.push_back({TkGlyph, 0, g});
}

// One character or escape of [p, end) into tokens; returns the bytes used.
// Headings and paragraphs are handled by the caller: here they are broken.
size_t TokeniseOne(const char* p, const char* end, const guiFont* font, std::vector<Tok>& out, Markup& m) {
    const guiGlyph* g = nullptr;
    switch (*p) {
    case ' ': out.push_back({TkSpace, 0, nullptr}); return 1;
    case '\t': out.push_back({TkTab, 0, nullptr}); return 1;
    case '\n': out.push_back({TkBreak, 0, nullptr}); return 1;
    // Yields no token, so a CR LF pair makes one line break.
    case '\r': return 1;
    case '\\': break;
    default: {
        const int n = font->NextChar(p, &g);
        PushGlyph(out, g);
        // At least one byte is consumed even when the font reports none; otherwise the loops of
        // the callers would never end.
        return size_t(n > 0 ? n : 1);
    }
    }
    // A backslash at the very end of the range gets '\0' here and so ends in the default case,
    // drawn as text.
    const char e = p + 1 < end ? Lower(p[1]) : '\0';
    switch (e) {
    case '\\': font->NextChar("\\", &g); PushGlyph(out, g); return 2;
    case 'n': out.push_back({TkBreak, 0, nullptr}); return 2;
    case 't': out.push_back({TkTab, 0, nullptr}); return 2;
    case 'c':
        // Takes three bytes with a digit, two without: "\c5x" switches to entry 5 and leaves "x"
        // as text.
        if (p + 2 < end && p[2] >= '0' && p[2] <= '9') {
            out.push_back({TkColour, uint8_t(p[2] - '0'), nullptr});
            return 3;
        }
        out.push_back({TkColour, 0, nullptr});  // the next character is text
        return 2;
    default:
        // Unknown escape: the backslash is drawn, the rest follows as text.
        m.Broken("broken markup", p);
        font->NextChar("\\", &g);
        PushGlyph(out, g);
        return 1;
    }
}

void Tokenise(const char* p, const char* end, const guiFont* font, std::vector<Tok>& out, Markup& m) {
    while (p < end && *p) p += TokeniseOne(p, end, font, out, m);
}

// Sizes the flow buffer and tells runs with something to draw from those holding only gaps, breaks
// or colours.
int Counted(const std::vector<Tok>& toks) {
    int n = 0;
    for (const Tok& t : toks) n += t.kind == TkGlyph;
    return n;
}

float SpaceAdvance(const guiFont* font) { return font->Advance(font->Glyph(0, 32)); }

// Stores the line top in the state as well as in the pen, so both agree when the layout ends.
void NewLine(ParagraphState& st, guiPoint& pen, const guiFont* font) {
    if (font) pen.y += font->LineHeight();
    st.y = pen.y;
    pen.x = st.Margin();
}

void NewParagraph(ParagraphState& st, DTexture* picture) {
    // The gap of 6 pixels comes only after earlier output, so a paragraph mark that opens the text
    // starts at the very top.
    if (st.list->Count() > 0) st.y += 6;
    // Text shorter than its picture would let the next paragraph run into it. With y at 46 and the
    // old picture ending at 100, y becomes 106. This has to happen before the old rect is
    // overwritten below.
    if (st.hasPicture && st.y < st.picture.y2 + 6) st.y = st.picture.y2 + 6;
    if (!picture) {
        st.hasPicture = false;
        return;
    }
    // The picture's top is the top of the paragraph's first line, so y does not move; only the
    // margin does.
    st.picture = {st.x, st.y, st.x + TexImageWidth(picture), st.y + TexImageHeight(picture)};
    st.hasPicture = true;
    auto* b = new PictureBuffer(picture);
    st.list->Append(b);
    AddTexturedRect(b, {st.x, st.y}, picture, 0xFFFFFFFFu, 65);
}

void FinishText(guiVertexBuffer* b, const guiFont* font, int32_t quads) {
    b->mPrimitive = GuiTriangleList;
    b->mTexture = font->Texture();
    b->mColor = 0xFFFFFFFFu;
    b->mFilter = 1;
    b->mBlend = 69;
    // A glyph is one quad of four vertices, six indices and two triangles: 10 glyphs ask for 40,
    // 60 and 20.
    b->Reserve(quads * 4, quads * 6, quads * 2);
}

// ---- flow layout ----

void LayoutFlow(ParagraphState& st, const std::vector<Tok>& toks, const guiFont* font) {
    // At least one, since a heading or the last run can arrive without glyphs. One place per glyph
    // is enough, because a word moved to a new line writes over its own earlier quads.
    const int32_t count = Counted(toks) > 0 ? Counted(toks) : 1;
    guiVertexBuffer* b = st.list->AddIndexed(font->Texture(), 0xFFFFFFFFu, 4 * count, 6 * count);
    guiPoint pen{st.Margin(), st.y};
    const float right = st.x + st.width;
    int32_t quads = 0;
    // The word being laid: where it started, and how far it has got in
    // wrapping (0 as laid, 1 moved to a new line, 2 broken between
    // characters).
    size_t wordStart = SIZE_MAX;
    int32_t wordQuads = 0, stage = 0;
    uint32_t wordColour = st.colour;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& t = toks[i];
        // Colour switches do not end a word, so a word with several colours still wraps as a
        // whole.
        if (t.kind != TkGlyph && t.kind != TkColour) wordStart = SIZE_MAX;
        switch (t.kind) {
        case TkColour: st.colour = st.colours[t.colour]; break;
        case TkSpace: pen.x += SpaceAdvance(font); break;
        case TkBreak: NewLine(st, pen, font); break;
        case TkTab: {
            if (st.tabCount <= 0 || !st.tabs) {
                pen.x += 32;
                break;
            }
            // Stops are measured from the text's left edge, not from the margin beside a picture.
            // With distances 50 and 30 and the edge at 0, a pen at 60 goes to 80.
            float stop = st.x;
            for (int32_t k = 0; k < st.tabCount && pen.x > stop; ++k) stop += st.tabs[k];
            const float last = st.tabs[st.tabCount - 1];
            // Past the table the last distance repeats: in the same example a pen at 100 goes to
            // 110. A distance of zero or less would make the loop endless, so it is left out.
            if (last > 0)
                while (pen.x > stop) stop += last;
            if (stop > pen.x) pen.x = stop;
            break;
        }
        case TkGlyph: {
            if (wordStart == SIZE_MAX) {
                wordStart = i;
                wordQuads = quads;
                wordColour = st.colour;
                // A word that starts a line has nowhere better to go: it is
                // broken between characters at once (no empty line before it).
                stage = pen.x <= st.Margin() ? 1 : 0;
            }
            const float adv = font->Advance(*t.glyph);
            if (pen.x + adv > right) {
                // The word does not fit but began further right than the margin: go back to its
                // first glyph, quad count and colour and lay it again one line down. The index is
                // set one short because the loop increments it, and wordStart stays set so that
                // stage 1 holds for the second try.
                if (stage == 0) {
                    NewLine(st, pen, font);
                    quads = wordQuads;
                    st.colour = wordColour;
                    stage = 1;
                    i = wordStart - 1;
                    continue;
                }
                stage = 2;
                // Breaks only when something already stands on the line. A glyph wider than the
                // whole line is thus placed at the margin instead of causing empty lines.
                if (pen.x > st.Margin()) NewLine(st, pen, font);
            }
            if (quads < count && b->mVtxCap >= 4 * (quads + 1) && b->mIdxCap >= 6 * (quads + 1)) {
                guiVertexBuffer::PutGlyph(b->Vertices, b->Indices, quads++, pen.x, pen.y, *t.glyph, st.colour,
                                          font);
                pen.x += adv;
            }
            break;
        }
        }
    }
    // The pen is at the top of the last line; what follows starts one line lower.
    st.y = pen.y + font->LineHeight();
    FinishText(b, font, quads);
}

// ---- aligned layouts ----

// The program-wide glyph batch of the aligned layouts.
constexpr int32_t kBatchGlyphs = 1024;
// A full batch has 4096 vertices, well within the reach of 16-bit indices.
guiVertex gBatchVtx[kBatchGlyphs * 4];
uint16_t gBatchIdx[kBatchGlyphs * 6];
int32_t gBatchCount = 0;

// Copies the batch into a buffer of its exact size and empties it. An empty batch adds no buffer,
// which also keeps the list's count at zero while nothing is drawn.
void FlushBatch(ParagraphState& st, const guiFont* font) {
    if (gBatchCount == 0) return;
    guiVertexBuffer* b = st.list->AddIndexed(font->Texture(), 0xFFFFFFFFu, gBatchCount * 4, gBatchCount * 6);
    std::memcpy(b->Vertices, gBatchVtx, sizeof(guiVertex) * size_t(gBatchCount) * 4);
    std::memcpy(b->Indices, gBatchIdx, sizeof(uint16_t) * size_t(gBatchCount) * 6);
    FinishText(b, font, gBatchCount);
    gBatchCount = 0;
}

void BatchGlyph(ParagraphState& st, const guiFont* font, float x, float y, const guiGlyph& g, uint32_t colour) {
    guiVertexBuffer::PutGlyph(gBatchVtx, gBatchIdx, gBatchCount++, x, y, g, colour, font);
    // Flushing as soon as the batch is full guarantees room for the next glyph: 2500 glyphs give
    // buffers of 1024, 1024 and 452.
    if (gBatchCount == kBatchGlyphs) FlushBatch(st, font);
}

// The range also covers the gaps and colour switches before the word, so placing it applies those
// switches; the width counts its glyphs only.
struct Word {
    size_t from, to;  // tokens, from the end of the previous word
    float width;
};

// Works line by line: measures as many words as fit, places them, then goes on at the first token
// not used. Each run starts in colour entry 0 and leaves the state's colour alone, unlike the flow
// layout.
void LayoutAligned(ParagraphState& st, const std::vector<Tok>& toks, const guiFont* font, int32_t align) {
    const float space = SpaceAdvance(font);
    // The smallest word gap, in whole pixels and never under 2: a space of 3.4 gives 3, one of 1.5
    // gives 2. A row of spaces and tabs counts as one gap.
    const float m = space > 2 ? std::floor(space + 0.5f) : 2.0f;
    const size_t n = toks.size();
    uint32_t colour = st.colours[0];
    std::vector<Word> words;
    for (size_t i = 0; i < n;) {
        const float margin = st.Margin();
        const float A = st.x + st.width - margin;
        // Measure the line.
        words.clear();
        float W = 0;
        bool atBreak = false;
        size_t next = n;
        for (size_t j = i;;) {
            size_t ws = j;
            while (j < n && (toks[j].kind == TkSpace || toks[j].kind == TkTab || toks[j].kind == TkColour)) ++j;
            if (j >= n) {
                // The end of the run counts as a break, so the last line of a justified run is not
                // stretched.
                atBreak = true;
                next = n;
                break;
            }
            if (toks[j].kind == TkBreak) {
                atBreak = true;
                // The break is used up with its line. Without words before it, the line stays
                // empty but still moves y down.
                next = j + 1;
                break;
            }
            float w = 0;
            while (j < n && (toks[j].kind == TkGlyph || toks[j].kind == TkColour)) {
                if (toks[j].kind == TkGlyph) w += font->Advance(*toks[j].glyph);
                ++j;
            }
            words.push_back({ws, j, w});
            W += w;
            // With gap 4 and 100 pixels, words of 40 and 50 need 94 and fit; a third of 30 makes
            // 128 and ends the line.
            if (float(words.size() - 1) * m + W > A) {
                // The last word moves down only if others remain here and it can fit a line of its
                // own. Otherwise it stays and is cut at the right edge. Either way the next line
                // starts past this one's first token, so the outer loop advances.
                if (words.size() > 1 && w < A) {
                    words.pop_back();
                    W -= w;
                    next = ws;
                } else {
                    next = j;
                }
                break;
            }
        }
        // Place it.
        const size_t nw = words.size();
        if (nw > 0) {
            const float R = A - (float(nw - 1) * m + W);
            float offset = align == GuiAlignCentre ? std::floor(0.5f + R * 0.5f) : align == GuiAlignRight ? R : 0.0f;
            // The rest is negative when a word is wider than the line; it then starts at the
            // margin rather than left of it.
            if (offset < 0) offset = 0;
            float gap = m;
            if (align == GuiAlignJustified && !atBreak && nw > 1) {
                // With 200 pixels, words of 150 in total and 4 words, the gap is 49 / 3, about
                // 16.3. Holding back one pixel before rounding ends the line at least half a pixel
                // early, so the last glyph passes the edge test below.
                gap = std::floor(A - 1 - W + 0.5f) / float(nw - 1);
                if (gap < m) gap = m;
            }
            float x = margin + offset;
            const float right = st.x + st.width;
            // A working copy for the placed words only. Switches after the last word belong to no
            // word and are picked up by the loop over the whole line.
            uint32_t c = colour;
            bool stopped = false;
            for (size_t k = 0; k < nw; ++k) {
                if (k > 0) x += gap;
                for (size_t t = words[k].from; t < words[k].to; ++t) {
                    if (toks[t].kind == TkColour) {
                        c = st.colours[toks[t].colour];
                    } else if (toks[t].kind == TkGlyph && !stopped) {
                        const float adv = font->Advance(*toks[t].glyph);
                        if (x + adv > right) {
                            // The rest of the line's glyphs are dropped, even narrower ones that
                            // would fit, while colour switches are still followed.
                            stopped = true;
                            continue;
                        }
                        BatchGlyph(st, font, x, st.y, *toks[t].glyph, c);
                        x += adv;
                    }
                }
            }
        }
        // The next line starts in the colour this one ended in.
        for (size_t t = i; t < next; ++t)
            if (toks[t].kind == TkColour) colour = st.colours[toks[t].colour];
        st.y += font->LineHeight();
        i = next;
    }
    // The batch must be empty before another run, which may use a different font and so a
    // different texture.
    FlushBatch(st, font);
}

void LayoutRun(ParagraphState& st, const std::vector<Tok>& toks, const guiFont* font) {
    // A run without tokens takes no height at all.
    if (toks.empty() || !font) return;
    if (ParagraphAlignment == GuiAlignFlow)
        LayoutFlow(st, toks, font);
    else
        LayoutAligned(st, toks, font, ParagraphAlignment);
}

}  // namespace

bool RichTextPictureNameOk(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    if (n >= 128) return false;
    // Two dots are refused anywhere in the name, so "a..b" fails as well.
    if (std::strpbrk(name, "\\/:") || std::strstr(name, "..")) return false;
    return true;
}

float ParseParagraphText(VertexBufferList& list, const guiPoint& pos, float width, const char* text,
                         const char* pictureFolder, const guiFont* headingFont, const guiFont* textFont,
                         const uint32_t* colours, int32_t tabCount, const float* tabStops) {
    // Must come first: NewParagraph takes a non-empty list as a sign that output stands above it.
    list.Clear();
    if (!text) text = "";
    // Its words as written: a key shown as a paragraph is a word of it.
    CheckDrawnText(text);
    if (!colours) colours = RichTextColors;
    if (!headingFont) headingFont = textFont;
    ParagraphState st;
    st.x = pos.x;
    st.y = pos.y;
    st.width = width;
    st.colours = colours;
    st.colour = colours[0];
    st.tabCount = tabCount;
    st.tabs = tabStops;
    st.list = &list;
    if (!textFont) {
        LogPrint("Rich text: no font for \"%.120s\"", text);
        // This early exit resets the alignment too, or the choice made for this call would leak
        // into the next one.
        ParagraphAlignment = GuiAlignJustified;
        return 0;
    }
    Markup markup{text};
    std::vector<Tok> run, heading;
    auto flush = [&] {
        // Gaps and line feeds alone between two markup commands are dropped and add no empty
        // lines.
        if (Counted(run) > 0) LayoutRun(st, run, textFont);
        run.clear();
    };
    const char* end = text + std::strlen(text);
    for (const char* p = text; *p;) {
        const char e = p[0] == '\\' ? Lower(p[1]) : '\0';
        if (e != 'h' && e != 'p') {
            p += TokeniseOne(p, end, textFont, run, markup);
            continue;
        }
        // The first closing brace ends the argument, so a heading cannot contain one. Reading p[2]
        // stays inside the text, as p[1] is a letter here.
        const char* close = p[2] == '{' ? std::strchr(p + 3, '}') : nullptr;
        if (!close) {
            markup.Broken(e == 'h' ? "heading without { }" : "paragraph without { }", p);
            const guiGlyph* g = nullptr;
            textFont->NextChar("\\", &g);
            PushGlyph(run, g);
            // Only the backslash is consumed; the letter and what follows come round again as
            // ordinary text.
            ++p;
            continue;
        }
        if (e == 'h') {
            // Pending text stands above the heading and uses the other font, so it is laid out
            // first.
            flush();
            heading.clear();
            Tokenise(p + 3, close, headingFont, heading, markup);
            LayoutRun(st, heading, headingFont);
            p = close + 1;
            continue;
        }
        const std::string name(p + 3, close);
        DTexture* picture = nullptr;
        if (!name.empty()) {
            if (!RichTextPictureNameOk(name.c_str())) {
                // A refused name still starts a paragraph, without a picture; a picture that fails
                // to load starts none.
                LogPrint("Rich text: picture name \"%.130s\" refused in \"%.120s\"", name.c_str(), text);
            } else {
                const std::string folder = pictureFolder ? pictureFolder : "";
                LogPrint("Loading picture for paragraph: %s\\%s", folder.c_str(), name.c_str());
                const std::string path = folder.empty() ? name : folder + "\\" + name;
                // Without a render device the picture counts as missing.
                picture = DS ? DTexture::GetTexture(DS, path.c_str()) : nullptr;
                if (!picture) {
                    // A missing picture: the sequence stays in the text.
                    markup.Broken("missing picture", p);
                    const guiGlyph* g = nullptr;
                    textFont->NextChar("\\", &g);
                    PushGlyph(run, g);
                    Tokenise(p + 1, close + 1, textFont, run, markup);
                    p = close + 1;
                    continue;
                }
            }
        }
        // The text before the mark still belongs to the old paragraph and needs its margin, so it
        // goes out before the state changes.
        flush();
        NewParagraph(st, picture);
        p = close + 1;
    }
    // Laid out without the glyph test of flush, so line feeds at the end of the text do count
    // towards the height.
    LayoutRun(st, run, textFont);
    // One text height is added below the next free line: three lines of 12 and a font height of 14
    // return 50, and an empty text returns 14.
    float bottom = st.y + float(textFont->Height());
    // Only the last picture can reach below the text; NewParagraph has already moved y past
    // earlier ones.
    if (st.hasPicture && st.picture.y2 > bottom) bottom = st.picture.y2;
    ParagraphAlignment = GuiAlignJustified;
    return bottom - pos.y;
}
