/*
 * Builds a framed panel from a parsed block or from given settings and passes nearly all tree,
 * window and input calls on to the one container it owns. Loading queues child components first,
 * then InitBounder creates the container and title, and only then are the children handed over.
 * Layout derives the container's rectangle and the scroll bar area from the panel size, and any
 * change of size or children runs it again. Each tick rebuilds the panel's shapes for its border
 * style and ticks the container; rendering draws those shapes, then the title, then the container.
 * Scrolling state lives in the container, while the panel turns wheel and drag input into scroll
 * positions.
 */
#include "gui/kinds/guibounder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "basic/core/error.h"
#include <strings.h>

#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guiicon.h"
#include "gui/kinds/guinpc.h"
#include "gui/text/guieditbox.h"
#include "platform/clock.h"
#include "script/texts.h"

namespace {
// Piecewise linear lookup in (time, value) pairs, which must be in ascending order of time. Times
// before the first or after the last key get that key's value, so nothing is extrapolated. With
// the keys of AnimHeight and h = 100, t = 0.25 lies halfway between 0.2 and 0.3 and gives 8 + 92 *
// 0.5 = 54.
float Interp(const float (*keys)[2], int n, float t) {
    if (t <= keys[0][0]) return keys[0][1];
    for (int i = 1; i < n; ++i)
        if (t <= keys[i][0]) {
            float span = keys[i][0] - keys[i - 1][0];
            float f = span > 0 ? (t - keys[i - 1][0]) / span : 1;
            return keys[i - 1][1] + (keys[i][1] - keys[i - 1][1]) * f;
        }
    return keys[n - 1][1];
}
const Colour kClear{0, 0, 0, 0};
const Colour kWhite{1, 1, 1, 1};
}  // namespace

// The full width is reached at 0.2 seconds, just when AnimHeight starts its fast growth.
float GUIBounder::AnimWidth(float t, float w) {
    const float k[2][2] = {{0, 0}, {0.2f, w}};
    return Interp(k, 2, t);
}
// Stays a thin bar, 1 to 8 units high, while the width grows, then reaches h within a tenth of a
// second.
float GUIBounder::AnimHeight(float t, float h) {
    const float k[3][2] = {{0, 1}, {0.2f, 8}, {0.3f, h}};
    return Interp(k, 3, t);
}
// A counter rather than a size: TickStyle0 halves it, truncates it and takes its parity to choose
// the flash colour.
float GUIBounder::AnimFlash(float t) {
    const float k[3][2] = {{0, 0}, {0.3f, 0}, {0.5f, 12}};
    return Interp(k, 3, t);
}

// Owns the title, the content and whatever is still pending. The capture is released first, so
// that the GUI root keeps no pointer to a deleted panel.
GUIBounder::~GUIBounder() {
    if (space && space->capturedBounder == this) space->capturedBounder = nullptr;
    delete titleBox;
    if (content) {
        content->parent = nullptr;  // it must not report back to a bounder going away
        delete content;
    }
    for (GUIComponent* c : pending) delete c;
    DropTexture(background);
}

// The children of a Contains block are read before the content exists, so they wait in pending.
// Until the final release the unique_ptr owns the panel, and a failed InitBounder therefore
// deletes those children with it.
GUIComponent* GUIBounder::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    std::unique_ptr<GUIBounder> c(new GUIBounder(sp));
    ReadRect(c->s, reader);
    GUIBounderSettings st;
    // Defaults for blocks without a Border or Title keyword; either keyword overwrites its own
    // colour.
    st.borderColor = st.titleColor = GUIColourAt(5);
    char kw2[TOKEN_BUFFER_SIZE], nm2[TOKEN_BUFFER_SIZE];
    ReadComponentBlock(reader, c.get(), "BOUNDER", [&](const char* kw) {
        if (!strcasecmp(kw, "Border")) st.borderColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "NoBorderGlow")) st.borderGlow = 0;
        else if (!strcasecmp(kw, "BgrStyle")) st.bgrStyle = reader.ReadInteger();
        else if (!strcasecmp(kw, "BgrCol1")) st.bgrColor1 = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "BgrCol2")) st.bgrColor2 = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "ScrollStyle")) {
            st.scrollStyle = reader.ReadInteger();
            st.scrollColor = ReadGUIColour(reader);
        } else if (!strcasecmp(kw, "Style")) st.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "HeadHeight")) st.headHeight = reader.ReadInteger();
        else if (!strcasecmp(kw, "CutPos")) st.cutPos = reader.ReadInteger();
        else if (!strcasecmp(kw, "CutSize")) st.cutSize = reader.ReadSingle();
        else if (!strcasecmp(kw, "Efx")) st.efx = reader.ReadInteger();
        else if (!strcasecmp(kw, "SizeFit")) st.sizeFit = 1;
        else if (!strcasecmp(kw, "Title")) {
            st.hasTitle = 1;
            st.titleColor = ReadGUIColour(reader);
            std::snprintf(st.titleText, sizeof st.titleText, "%s", reader.ReadString(kw2));
        } else if (!strcasecmp(kw, "Contains")) {
            // Each entry is a kind word followed by a name, kept in separate buffers because both
            // are needed at once. The list stops at END or at the end of the input, and a child
            // that could not be created is skipped.
            for (;;) {
                TokenKind k = reader.NextToken(kw2);
                if (k == TOKEN_END) break;
                if (k != TOKEN_IDENTIFIER) reader.InputError("Not an identifier");
                if (!strcasecmp(kw2, "END")) break;
                reader.ReadString(nm2);
                if (GUIComponent* child = CreateGUIComponent(reader, kw2, nm2, sp)) c->pending.push_back(child);
            }
        } else return false;
        return true;
    });
    if (!c->InitBounder(nm, st)) return nullptr;
    std::vector<GUIComponent*> list;
    // Emptying pending before the hand-over keeps the destructor from deleting children that now
    // belong to the content.
    list.swap(c->pending);
    for (GUIComponent* child : list) c->AddChild(child);
    c->KindId = KIND_BOUNDER;
    // Efx 2 and 3 are effects of the content, numbered 1 and 2 there; only Efx 1 is drawn by the
    // panel itself.
    if (st.efx == 2 || st.efx == 3) {
        c->content->cs.efxColour = GUIColourAt(2);
        c->content->SetEfx(st.efx == 2 ? 1 : 2);
    }
    LogLoadTime("GUIBounder::Load", lap, &now, true);
    return c.release();
}

GUIBounder* GUIBounder::Create(GUISpace* sp, const char* nm, const GUISettings& layout, const GUIBounderSettings& st) {
    std::unique_ptr<GUIBounder> c(new GUIBounder(sp));
    c->s = layout;
    if (!c->InitBounder(nm, st)) return nullptr;
    return c.release();
}

// The base Init comes first, then the content, then bs, which everything after it reads.
// LayoutContent comes last because it needs both the content and the settings. On false the caller
// discards the object, and the destructor copes with a half-built one.
bool GUIBounder::InitBounder(const char* nm, const GUIBounderSettings& st) {
    maxBatches = 16;
    // Entries 0 and 1 keep the values of the layout; HandleMessage returns entry 1 as its answer
    // to mouse moves.
    for (int i = 2; i < 8; ++i) s.stop[i] = 1;
    if (!Init(nm)) return false;
    // The full panel size is provisional; LayoutContent insets it according to the style.
    content = CreateGUIContainerAt(space, 0, 0, s.width, s.height);
    if (!content) return false;
    content->SetParent(this);
    content->cs.clipper = 1;
    for (uint8_t& f : content->s.stop) f = 1;
    bs = st;
    GUIEditSettings es;
    es.ReadOnly = 1;
    es.TextColor = bs.titleColor;
    es.Spacing = 0;
    // Style 0 has a title box only when a title was given, style 2 always has one, and other
    // styles have none. Code that uses titleBox must therefore check it for null.
    if (bs.style == 0 && bs.hasTitle) {
        es.FontSize = bs.titleFont;
        es.Align = 1;
        titleBox = GUIEditBox::Create(space, "", GUILayoutAt(5, 6, s.width, bs.headHeight), es);
        if (!titleBox) return false;
    } else if (bs.style == 2) {
        bs.titleFont = 3;
        es.FontSize = 3;
        es.Align = 2;
        // Moving the box up by half the font size centres the text on the top border line, which
        // TickStyle2 interrupts there.
        titleBox = GUIEditBox::Create(space, "", GUILayoutAt(20, -0.5f * GUIFontSizes[3].size, 150, 24), es);
        if (!titleBox) return false;
    }
    if (titleBox) SetTitle(GetText(bs.titleText));
    if (bs.bgrStyle == 1 && device) background = DTexture::GetTexture(device, "icons\\guibackground");
    if (bs.bgrStyle == 2) {
        noise = std::make_unique<NoiseTexture>();
        NoiseTexture::Create(noise.get(), device);
    }
    LayoutContent(false);
    return true;
}

GUIComponent* GUIBounder::FindComponent(const char* nm) const { return content ? content->FindComponent(nm) : nullptr; }

// Null counts as an empty text. In style 2 the box shrinks to its text, rounded up so that a width
// of 57.3 gets 58 units and the last glyph still fits; the shapes are rebuilt because the gap in
// the border follows the text.
void GUIBounder::SetTitle(const char* text) {
    if (!titleBox) return;
    titleBox->SetText(text ? text : "");
    if (bs.style == 2) {
        titleBox->SetSize(int(std::ceil(titleBox->MeasureText(titleBox->text))), titleBox->s.height);
        Invalidate();
    }
}

// Scrolls back to the top on every call, so adding or removing a child also loses the scroll
// position. For style 0 at 200 x 100 with a title and headHeight 16, the content goes to (5, 21)
// with a size of 190 x 74, or 180 x 74 when a scroll bar is needed.
void GUIBounder::LayoutContent(bool visibleOnly) {
    if (!content) return;
    content->UpdateContentSize(visibleOnly);
    content->ScrollTo(0, 0);
    float px, py;
    int cw, ch;
    bool title = bs.hasTitle != 0;
    int w = s.width, h = s.height;
    switch (bs.style) {
    case 0:
        px = 5;
        py = title ? float(bs.headHeight + 5) : 5;
        cw = bs.scrollStyle == 2 ? w - 25 : w - 10;
        ch = (title ? h - bs.headHeight : h) - 10;
        // The area that accepts a drag, wider than the drawn thumb: at width 200 and scrollStyle 2
        // it spans x 175 to 195, the thumb 185 to 195. Only this style sets it.
        scrollBar[0] = bs.scrollStyle == 2 ? float(w - 25) : float(w - 20);
        scrollBar[1] = 5;
        scrollBar[2] = float(w - 5);
        scrollBar[3] = title ? float(h - bs.headHeight - 5) : float(h - 5);
        break;
    case 1: px = py = 2, cw = w - 4, ch = h - 4; break;
    default: px = py = 0, cw = w, ch = h; break;  // style 2 and any other
    }
    content->MoveTo(px, py);
    bool taller = content->s.height < content->contentHeight && bs.scrollStyle != 0;
    content->SetSize(taller ? cw - 10 : cw, ch);
    if (bs.sizeFit) FitToContent();
    scrollShown = taller ? 1 : 0;
}

// Works the other way round from LayoutContent: the panel takes its size from the content. A 100 x
// 50 content under a title with headHeight 16 gives 110 x 81. Style 2 keeps its panel size.
// SetSize leads back here through LayoutContent while sizeFit is set, and that chain ends only
// once GUIComponent::SetSize returns false.
void GUIBounder::FitToContent() {
    content->UpdateContentSize(false);
    content->SetSize(content->contentWidth, content->contentHeight);
    int cw = content->s.width, ch = content->s.height;
    if (bs.style == 0 && bs.hasTitle) {
        SetSize(cw + 10, ch + 15 + bs.headHeight);
        if (titleBox) titleBox->SetSize(s.width - 10, titleBox->s.height);
    } else if (bs.style == 0) {
        SetSize(cw + 10, ch + 10);
    } else if (bs.style == 1) {
        SetSize(cw + 10, ch + 15 + bs.headHeight);
    }
}

// Styles 7 and 8 split the panel in the middle and swap the colours in the second half, so that
// both halves meet in the second colour and the first lies on the outer edges. A style without a
// case adds nothing.
void GUIBounder::BuildBackground(float l, float t, float r, float b) {
    Colour c1 = AnimColor(bs.bgrColor1), c2 = AnimColor(bs.bgrColor2);
    float my = (t + b) / 2, mx = (l + r) / 2;
    switch (bs.bgrStyle) {
    case 1: AddQuad(l, t, r, b, c1, background, 1); break;
    case 3: AddGradientQuad(l, t, r, b, c1, c1, c2, c2); break;
    case 4: AddQuad(l, t, r, b, c1); break;
    case 6: AddGradientQuad(l, t, r, b, c1, c2, c1, c2); break;
    case 7:
        AddGradientQuad(l, t, r, my, c1, c1, c2, c2);
        AddGradientQuad(l, my, r, b, c2, c2, c1, c1);
        break;
    case 8:
        AddGradientQuad(l, t, mx, b, c1, c2, c1, c2);
        AddGradientQuad(mx, t, r, b, c2, c1, c2, c1);
        break;
    default: break;
    }
}

void GUIBounder::AddGlow(float L, float T, float R, float B) {
    const Colour bc = AnimColor(bs.borderColor);
    // Each edge end: the two ends of the edge and the point 6 units inside
    // the corner; only the corner's own vertex carries the colour.
    struct Tri {
        float x[3], y[3];
        int lit;
    } tris[8] = {
        {{L, R - 6, R}, {T, T + 6, T}, 2},     {{R - 6, R, R}, {T + 6, T, B}, 1},
        {{L, L + 6, L}, {T, B - 6, B}, 2},     {{L + 6, L, R}, {B - 6, B, B}, 1},
        {{L, L + 6, L}, {B, T + 6, T}, 2},     {{L + 6, L, R}, {T + 6, T, T}, 1},
        {{R, R - 6, R}, {T, B - 6, B}, 2},     {{R - 6, R, L}, {B - 6, B, B}, 1},
    };
    // Each corner is the lit vertex of two triangles, one along each of its edges. The other two
    // vertices are clear, so the colour fades along the edge and towards the inside.
    for (const Tri& t : tris) {
        Colour cs[3] = {kClear, kClear, kClear};
        cs[t.lit] = bc;
        AddTriangle(t.x, t.y, cs);
    }
}

// During an opening only the growing rectangle is added, if any, and the function returns before
// the content is ticked.
void GUIBounder::TickStyle0(float ox, float oy, float dt, const GfxViewport* clip, float l, float t, float r, float b) {
    if (bs.efx && opening) {
        openTime += dt;
        if (bs.efx == 1) {
            float aw = AnimWidth(openTime, float(s.width)), ah = AnimHeight(openTime, float(s.height));
            float cx = s.x + ox + float(s.width) / 2, cy = s.y + oy + float(s.height) / 2;
            float x1 = cx - aw / 2, y1 = cy - ah / 2, x2 = cx + aw / 2, y2 = cy + ah / 2;
            AddFrame(x1, y1, x2, y2, kWhite);
            // The flash starts once the rectangle has its full size. At 0.4 seconds AnimFlash
            // gives 6, halved to 3, which is odd, so the background colour is used; at 0.45 it
            // gives 9, truncated to 4, so white.
            if (openTime >= 0.35f) {
                bool even = (int(AnimFlash(openTime) / 2) % 2) == 0;
                AddQuad(x1, y1, x2, y2, AnimColor(even ? kWhite : bs.bgrColor1));
            }
        }
        if (openTime >= kOpeningSeconds) opening = 0;
        return;
    }
    BuildBackground(l, t, r, b);
    const Colour one{1, 1, 1, 1};
    // The content gets a neutral multiplier and addend instead of the panel's finalMul and
    // finalAdd, unlike in style 2.
    content->Tick(l, t, dt, ContentClip(clip), &one, &kClear);
    if (bs.scrollStyle == 2) {
        const GUISettings& c = content->s;
        float ch = float(c.height), ext = float(content->contentHeight);
        float bx = s.x + ox, by = s.y + oy;
        if (scrollShown) {
            // Thumb and track are in the same proportion as the visible and the whole content.
            // With 100 units visible out of 400 the thumb is 25 long, and a scrollY of 200 puts it
            // 50 below the top of the track.
            thumbLength = ch < ext ? ch * ch / ext : ch;
            float top = c.y + content->scrollY * ch / ext;
            thumb[0] = float(s.width - 15), thumb[1] = top, thumb[2] = float(s.width - 5), thumb[3] = top + thumbLength;
        } else {
            // With nothing to scroll the thumb fills the whole track.
            thumb[0] = float(s.width - 15), thumb[1] = c.y, thumb[2] = float(s.width - 5), thumb[3] = c.y + ch;
        }
        AddQuad(bx + thumb[0], by + thumb[1], bx + thumb[2], by + thumb[3], bs.scrollColor);
        Colour bc = AnimColor(bs.borderColor);
        AddVLine(bx + float(s.width - 19), by + (bs.hasTitle ? float(bs.headHeight) : 0), ch + 10, bc, bc);
    }
    if (bs.hasTitle) {
        if (titleBox) titleBox->Tick(s.x + ox, s.y + oy, dt, clip, &finalMul, &finalAdd);
    } else if (bs.scrollStyle == 0 && bs.borderGlow) {
        AddGlow(l, t, r, b);
    }
    AddFrame(l, t, r, b, AnimColor(bs.borderColor));
}

void GUIBounder::TickStyle1(float, float, float dt, const GfxViewport* clip, float l, float t, float r, float b) {
    if (bs.efx && opening) {
        // The opening has no picture in this style; it ends after its time
        // so that the panel appears.
        openTime += dt;
        if (openTime >= kOpeningSeconds) opening = 0;
        return;
    }
    const Colour one{1, 1, 1, 1};
    content->Tick(l, t, dt, ContentClip(clip), &one, &kClear);
    AddCutPanel(l, t, r, b, bs.cutSize, bs.cutPos, GUIColourAt(90), space ? space->glowTexture : nullptr, true, 1);
    // The outline scales the cut by the device's vertical scale; without a device the factor is 1.
    float c = bs.cutSize * (device ? device->ScaleY : 1);
    std::vector<std::pair<float, float>> pts;
    // The corner is replaced by a slanted side: the top left one for cutPos 0, the top right one
    // for 1. The first point is repeated to close the line, and other values give no outline.
    if (bs.cutPos == 0) pts = {{l, b}, {l, t + c}, {l + c, t}, {r, t}, {r, b}, {l, b}};
    else if (bs.cutPos == 1) pts = {{l, t}, {r - c, t}, {r, t + c}, {r, b}, {l, b}, {l, t}};
    if (!pts.empty()) AddPolyline(0, 0, pts, AnimColor(kWhite));
}

// The top border is drawn in two pieces around the title. With the title at 20, a text width of 50
// and a panel width of 200, the first piece is 20 long and the second starts at 70 with a length
// of 131; the extra unit reaches the right border.
void GUIBounder::TickStyle2(float ox, float oy, float dt, const GfxViewport* clip) {
    float X = s.x + ox, Y = s.y + oy, w = float(s.width), h = float(s.height);
    Colour bc = AnimColor(bs.borderColor);
    float tx = titleBox ? titleBox->s.x : 0;
    float T = titleBox ? titleBox->MeasureText(titleBox->text) : 0;
    AddVLine(X, Y, h + 1, bc, bc);
    AddVLine(X + w, Y, h + 1, bc, bc);
    AddHLine(X, Y, tx, bc, bc);
    AddHLine(X + tx + T, Y, w - (T + tx) + 1, bc, bc);
    AddHLine(X, Y + h, w + 1, bc, bc);
    BuildBackground(X, Y, X + w, Y + h);
    content->Tick(X, Y, dt, ContentClip(clip), &finalMul, &finalAdd);
    if (titleBox) titleBox->Tick(X, Y, dt, clip, &finalMul, &finalAdd);
}

bool GUIBounder::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    float l = s.cornerX[0], t = s.cornerY[0], r = s.cornerX[3], b = s.cornerY[3];
    if (bs.style == 0) TickStyle0(ox, oy, dt, clip, l, t, r, b);
    else if (bs.style == 1) TickStyle1(ox, oy, dt, clip, l, t, r, b);
    else TickStyle2(ox, oy, dt, clip);
    // Rebuilt every tick while the animation runs.
    dirty = opening ? 1 : 0;
    return true;
}

// The order matters: title and content are drawn over the panel's own background and border.
bool GUIBounder::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    DrawBatches(clip);
    if (titleBox) titleBox->Render(clip);
    content->Render(ContentClip(clip));
    return true;
}

// Coordinates are made local to the panel before the content sees them. The low 16 bits of code
// are the message, and for the wheel the high 16 bits hold a signed delta.
bool GUIBounder::HandleMessage(int x, int y, int code, int flag) {
    if (!GUIComponent::HandleMessage(x, y, code, flag)) return false;
    int lx = x - GUITruncPixel(s.x + 0.5f), ly = y - GUITruncPixel(s.y + 0.5f);
    int msg = code & 0xFFFF;
    if (msg == GUIMSG_MOVE) {
        // The content's answer is ignored for moves; the panel's own stop flag decides.
        content->HandleMessage(lx, ly, code, flag);
        return s.stop[1] != 0;
    }
    if (msg == GUIMSG_LDOWN) {
        if (scrollShown && float(lx) >= scrollBar[0] && float(lx) <= scrollBar[2] && float(ly) >= scrollBar[1] &&
            float(ly) <= scrollBar[3]) {
            // Holding the capture lets the drag go on through CaptureDrag; Close and the
            // destructor give it up.
            if (space) space->capturedBounder = this;
            return true;
        }
        return content->HandleMessage(lx, ly, code, flag);
    }
    if (msg == GUIMSG_WHEEL) {
        if (picked && bs.scrollStyle != 0) {
            // The cast to int16_t restores the sign: a high word of 0xFF88 becomes -120 and
            // scrolls down, a positive delta scrolls up.
            int delta = int16_t(uint32_t(code) >> 16);
            // The step grows with the ratio of content to visible height: 400 over 100 gives 40
            // units. The lower bound of 1 prevents a division by zero for a content without
            // height.
            float stepY = float(content->contentHeight) * 10.0f / float(std::max(1, content->s.height));
            content->ScrollTo(content->scrollX, content->scrollY + (delta > 0 ? -stepY : stepY));
            return true;
        }
        return content->HandleMessage(lx, ly, code, flag);
    }
    return content->HandleMessage(lx, ly, code, flag);
}

// Rebuilds the panel's position on screen from the window and all parents, because the mouse
// position is not local here. The offset of a scroll list is subtracted since it shifts what lies
// inside it.
void GUIBounder::DragScroll(int, int mouseY) {
    float Y = s.y;
    if (window) Y += window->y;
    for (const GUIComponent* p = parent; p; p = p->parent) {
        Y += p->s.y;
        if (p->KindId == KIND_SCROLLLIST) {
            float sx = 0, sy = 0;
            ContainerScroll(p, &sx, &sy);
            Y -= sy;
        }
    }
    float span = scrollBar[3] - scrollBar[1];
    // Styles without a bar area have a span of 0, which must not be divided by.
    if (span <= 0) return;
    // The position within the bar sets the scroll directly, whatever point of the thumb was
    // grabbed. With a span of 90 and a content height of 400, a mouse 45 below the bar's top
    // scrolls to 200.
    content->ScrollTo(0, (float(mouseY) - Y - scrollBar[1]) / span * float(content->contentHeight));
}

// A further call while an opening is running does not restart it.
void GUIBounder::OnOpen() {
    GUIComponent::OnOpen();
    if (opening || bs.efx == 0) return;
    openTime = 0;
    opening = 1;
}

bool GUIBounder::Open() {
    if (open) return false;
    closePending = openPending = 0;
    // The opening animation starts once, not once per OnOpen call.
    OnOpen();
    open = 1;
    if (titleBox) titleBox->Open();
    content->Open();
    return true;
}

// Clearing opening lets the next Open start its animation from the beginning, and giving up the
// capture ends a drag in progress.
bool GUIBounder::Close() {
    if (!open) return false;
    closePending = openPending = 0;
    open = 0;
    opening = 0;
    if (titleBox) titleBox->Close();
    content->Close();
    if (space && space->capturedBounder == this) space->capturedBounder = nullptr;
    return true;
}

void GUIBounder::Enable() {
    GUIComponent::Enable();
    content->Enable();
}

void GUIBounder::Disable() {
    GUIComponent::Disable();
    content->Disable();
}

bool GUIBounder::MoveBy(float dx, float dy) { return GUIComponent::MoveBy(dx, dy); }

bool GUIBounder::SetSize(int w, int h) {
    if (!GUIComponent::SetSize(w, h)) return false;
    LayoutContent(false);
    return true;
}

// Create makes a panel with an empty content, which is then replaced by a clone of this one's. The
// old content loses its parent before deletion so that it does not report to the new panel. If the
// content cannot be cloned, the copy keeps the empty one.
GUIComponent* GUIBounder::Clone() {
    GUIBounder* c = Create(space, name, s, bs);
    if (!c) return nullptr;
    auto* copy = static_cast<GUIContainer*>(content->Clone());
    if (copy) {
        c->content->parent = nullptr;
        delete c->content;
        c->content = copy;
        copy->SetParent(c);
        copy->cs.clipper = 1;
    }
    return c;
}

// The title is not a child of the content, so window changes must reach it separately.
void GUIBounder::SetWindow(GUIWindow* w) {
    GUIComponent::SetWindow(w);
    if (titleBox) titleBox->SetWindow(w);
    content->SetWindow(w);
}

void GUIBounder::ClearWindow() {
    GUIComponent::ClearWindow();
    if (titleBox) titleBox->ClearWindow();
    content->ClearWindow();
}

// Before the content exists the child is queued and belongs to this panel; afterwards it goes to
// the content, and the layout follows the new extent.
void GUIBounder::AddChild(GUIComponent* c) {
    if (!content) {
        pending.push_back(c);
        return;
    }
    content->AddChild(c);
    LayoutContent(false);
}

void GUIBounder::RemoveChild(GUIComponent* c) {
    // The content is the panel's own part and cannot be removed as if it were a child.
    if (!content || c == content) return;
    content->RemoveChild(c);
    LayoutContent(false);
}

void GUIBounder::CollectInto(std::vector<GUIComponent*>& list) {
    list.push_back(this);
    for (GUIComponent* c : content->children) c->CollectInto(list);
}

void GUIBounder::PostInit() { content->PostInit(); }

// Both parts are checked because this can run before InitBounder has made them.
void GUIBounder::Invalidate() {
    dirty = 1;
    if (titleBox) titleBox->Invalidate();
    if (content) content->Invalidate();
}
