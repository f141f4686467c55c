/*
 * Builds buttons from BUTTON blocks, turns mouse messages into state changes, sounds and reports,
 * and queues and draws their shapes. Load gathers the settings first and hands them to InitButton,
 * which creates the caption box and state icon that suit the style; PostInit later turns radio
 * names into pointers. Tick queues the frame's geometry and passes position and colours on to the
 * child parts, and Render then draws what was queued. Both children are optional, so every use
 * tests them for null.
 */
#include "gui/kinds/guibutton.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/guieditbox.h"
#include "platform/clock.h"
#include "script/texts.h"

namespace {
// Returns quietly for id 0 and while no effects database or sound set exists, so callers need no
// check of their own.
void PlayThroughEffects(int id) {
    if (id == 0 || !EfxBase || !EfxBase->SoundSet) return;
    const float origin[3] = {0, 0, 0};
    EfxBase->SoundSet->PlaySound3D(origin, id, 0, 1.0f);
}
}  // namespace

void (*GUIButton::PlaySound)(int id) = PlayThroughEffects;

// The button owns both children, and deleting a null one is harmless. DropTexture gives back just
// the arrow reference this button took in InitButton.
GUIButton::~GUIButton() {
    delete captionBox;
    delete stateIcon;
    DropTexture(downArrow);
}

// Keywords are collected in a settings struct and InitButton runs once the whole block is read,
// because style, caption and pictures together decide which children are made. The unique_ptr
// frees the half-built button when InitButton fails.
GUIComponent* GUIButton::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    std::unique_ptr<GUIButton> c(new GUIButton(sp));
    ReadRect(c->s, reader);
    GUIButtonSettings st;
    char tok[TOKEN_BUFFER_SIZE], tip[128] = {};
    ReadComponentBlock(reader, c.get(), "BUTTON", [&](const char* kw) {
        if (!strcasecmp(kw, "Border")) st.border = 1;
        else if (!strcasecmp(kw, "BorderColor")) st.borderColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "IconStretch")) st.iconStretch = 1;
        else if (!strcasecmp(kw, "BackGround")) st.background = 1;
        else if (!strcasecmp(kw, "BackGroundColor")) st.backgroundColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "ClickSnd")) st.clickSound = reader.ReadInteger();
        else if (!strcasecmp(kw, "OnMouseSnd")) st.hoverSound = reader.ReadInteger();
        else if (!strcasecmp(kw, "RadialHit")) st.radialHit = 1;
        else if (!strcasecmp(kw, "Radio")) c->radioNames.emplace_back(reader.ReadString(tok));
        else if (!strcasecmp(kw, "Title")) std::snprintf(st.caption, sizeof st.caption, "%s", reader.ReadString(tok));
        else if (!strcasecmp(kw, "TextColor")) st.textColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "Style")) st.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "tooltip")) std::snprintf(tip, sizeof tip, "%s", reader.ReadString(tok));
        else if (!strcasecmp(kw, "State")) {
            int n = reader.ReadInteger();
            // A button has two states: any other number is refused here
            // rather than written past the table.
            if (n < 0 || n > 1) reader.InputError("Invalid BUTTON state %d (0 or 1)", n);
            // A State entry has a fixed order: number, colour, picture name. "State 1" thus fills
            // states[1], and a repeated number overwrites the earlier entry.
            st.states[n].color = ReadGUIColour(reader);
            ReadGUITextureName(reader, st.states[n].picture, sizeof st.states[n].picture);
        } else return false;
        // True marks the keyword as consumed here; the false in the last branch hands it back to
        // ReadComponentBlock.
        return true;
    });
    // Must come before the caption text is set, since the caption box does not exist until
    // InitButton has run. A style 0 button with an empty caption gets no box at all.
    if (!c->InitButton(nm, st)) return nullptr;
    if (c->captionBox) c->captionBox->SetText(GetText(st.caption));
    if (tip[0]) {
        c->tooltip = GetText(tip);
        // A tip holds at most 127 characters, so with the leading dash and the terminator 129
        // bytes are needed and nothing is cut.
        char alt[140];
        std::snprintf(alt, sizeof alt, "-%s", tip);
        const char* t = GetText(alt);
        // The alternative tip is looked up under the same key with a dash in front: "Map" gives
        // "-Map". A null result, or one that merely repeats the key, counts as no entry, and the
        // normal tooltip is used for both.
        c->tooltipAlt = t && t != alt && std::strcmp(t, alt) != 0 ? t : c->tooltip;
    }
    LogLoadTime("GUIButton::Load", lap, &now, true);
    return c.release();
}

// Shared by Load and Clone. On false the caller still owns the button and has to delete it.
bool GUIButton::InitButton(const char* nm, const GUIButtonSettings& st) {
    maxBatches = 4;
    for (uint8_t& f : s.stop) f = 1;
    if (!Init(nm)) return false;
    bs = st;
    // The null test keeps a repeated call from taking a second reference, as the destructor drops
    // just one.
    if (!downArrow && device) downArrow = DTexture::GetTexture(device, "icons\\downarrow");
    SetState(0);
    KindId = KIND_BUTTON;
    if (bs.style == 0) {
        if (bs.caption[0]) {
            GUIEditSettings es;
            es.ReadOnly = 1;
            es.FontSize = bs.captionFont;
            es.Align = 1;
            es.TextColor = bs.textColor;
            captionBox = GUIEditBox::Create(space, "", GUILayoutAt(0, 0, 118, 23), es);
            QASSERT(captionBox);
        }
        // One named picture is enough to make the icon. The other slot then has no texture, and
        // the icon draws nothing in that state.
        if (bs.states[0].picture[0] || bs.states[1].picture[0]) {
            GUIIconSettings is;
            is.keepSize = 1;
            is.forceFilter = 1;
            // Covers both states: SetState compares the new state with this count before it
            // switches the picture.
            is.pictureCount = 2;
            for (int i = 0; i < 2; ++i)
                std::snprintf(is.pictures[i].name, sizeof is.pictures[i].name, "%s", bs.states[i].picture);
            // An icon is positioned by its centre, so it goes to half the button's size, relative
            // to the corner that Tick passes as origin: a 100 x 40 button puts it at (50, 20).
            stateIcon = GUIIcon::Create(space, "", GUILayoutAt(float(s.width / 2), float(s.height / 2), s.width,
                                                               s.height), is);
            QASSERT(stateIcon);
            stateIcon->SetParent(this);
        }
    } else if (bs.style == 1) {
        GUIEditSettings es;
        es.ReadOnly = 1;
        es.FontSize = 0;
        es.Align = 1;
        es.UpperCase = 1;
        es.TextColor = bs.textColor;
        captionBox = GUIEditBox::Create(space, "", GUILayoutAt(0, 0, s.width, s.height), es);
        QASSERT(captionBox);
    }
    return true;
}

// Changes the state without sound or notification. The early return makes setting the same state
// free, so partners are not switched again. A state beyond the icon's pictures is stored, but the
// picture stays as it was.
void GUIButton::SetState(int st) {
    if (st == state) return;
    state = st;
    if (stateIcon && st >= 0 && st < stateIcon->is.pictureCount) {
        stateIcon->currentPicture = st;
        stateIcon->Invalidate();
    }
    // Only turning on reaches the partners. They are switched with SetState(0), which skips this
    // loop, so two buttons that list each other cannot recurse without end.
    if (st == 1)
        for (GUIButton* b : radioGroup)
            if (b != this && b->state == 1) b->SetState(0);
}

// The radial test uses half the width as radius and the height just to find the centre. Its edge
// counts as a hit, while the rectangle's edges do not: at x 100 and width 40, px 100 on the centre
// line hits the circle (distance 20, radius 20) but misses the rectangle.
bool GUIButton::HitTest(int px, int py) const {
    if (bs.radialHit) {
        float dx = float(px) - (s.x + float(s.width) / 2), dy = float(py) - (s.y + float(s.height) / 2);
        return std::sqrt(dx * dx + dy * dy) <= float(s.width) / 2;
    }
    return float(px) > s.x && float(px) < s.x + float(s.width) && float(py) > s.y && float(py) < s.y + float(s.height);
}

// The base class sees the message first, and its false ends the handling. A true result means the
// button consumed the message. The low 16 bits of the code select the case.
bool GUIButton::HandleMessage(int x, int y, int code, int flag) {
    if (!GUIComponent::HandleMessage(x, y, code, flag)) return false;
    int msg = code & 0xFFFF;
    switch (msg) {
    case GUIMSG_LDOWN:
    case GUIMSG_RDOWN: {
        if (!picked) return false;
        bool left = msg == GUIMSG_LDOWN;
        // A nonzero flag marks a double click: it is reported, but neither toggles the state nor
        // plays the click sound.
        if (flag) {
            NotifyWindow(left ? 1001 : 1003);
            if (left && OnLeftDoubleClick) OnLeftDoubleClick(this);
            return true;
        }
        // A lit button goes off again only when it has no radio partners. Pressing a lit radio
        // button leaves the state at 1, yet still plays the sound and reports the press.
        if (state == 0) SetState(1);
        else if (radioGroup.empty()) SetState(0);
        if (PlaySound) PlaySound(bs.clickSound);
        // Sent after the toggle so that it carries the new state: a left press that turns the
        // button on sends 1000 + 65536 = 66536, one that turns it off sends 1000.
        NotifyWindow((left ? 1000 : 1002) + state * 65536);
        Callback cb = left ? OnLeftPress : OnRightPress;
        if (cb) cb(this);
        return true;
    }
    case GUIMSG_LUP:
        NotifyWindow(1006);
        if (OnLeftRelease) OnLeftRelease(this);
        return true;
    case GUIMSG_RUP:
        NotifyWindow(1007);
        if (OnRightRelease) OnRightRelease(this);
        return true;
    case GUIMSG_PICK:
        // Hovering only plays a sound; the message is left unconsumed.
        if (bs.hoverSound && PlaySound) PlaySound(bs.hoverSound);
        return false;
    default: return false;
    }
}

// Queues this frame's geometry after the base Tick has agreed to it. Corners 0 and 3 are used as
// the two opposite corners of the rectangle.
bool GUIButton::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    float l = s.cornerX[0], t = s.cornerY[0], r = s.cornerX[3], b = s.cornerY[3];
    if (bs.border) {
        Colour bc = AnimColor(bs.borderColor);
        if (bs.radialHit) AddCircle(s.x + ox + float(s.width) / 2, s.y + oy + float(s.height) / 2, float(s.width) / 2, bc);
        else AddFrame(l, t, r, b, bc);
    }
    float bx = s.x + ox, by = s.y + oy;
    if (bs.style == 0) {
        if (bs.background) AddQuad(bx, by, bx + float(s.width), by + float(s.height), AnimColor(bs.backgroundColor));
        // The children receive the button's final colours as their own multiplier and addend, so
        // they fade and tint along with it.
        if (captionBox) captionBox->Tick(bx, by, dt, clip, &finalMul, &finalAdd);
        if (stateIcon) stateIcon->Tick(bx, by, dt, clip, &finalMul, &finalAdd);
    } else if (bs.style == 1) {
        DTexture* glow = space ? space->glowTexture : nullptr;
        if (bs.background) {
            AddCutPanel(l, t, r, b, 4, 1, AnimColor(bs.backgroundColor), glow, true, 1);
            // The overlay for the pressed state is laid over the panel, so it appears only
            // together with the background.
            if (state == 1) AddCutPanel(l, t, r, b, 4, 1, GUIColourAt(91), nullptr, true, 7);
        }
        // Style 1 draws this cut frame whether or not the border flag is set; the flag adds the
        // plain frame or circle above.
        AddCutFrame(l, t, r, b, 4, 1, AnimColor(bs.borderColor));
        if (captionBox) captionBox->Tick(l, t, dt, clip, &finalMul, &finalAdd);
        if (downArrow) {
            float hw = float(downArrow->Width) / 2, hh = float(downArrow->Height) / 2;
            // The arrow is centred 2 right of the right edge and 1 below the top, so it overhangs
            // the panel: with r 200, t 50 and a 16 x 16 texture it covers 194..210 by 43..59.
            float cx = r + 2, cy = t + 1;
            AddTexturedRect(cx - hw, cy - hh, downArrow, cx + hw, cy + hh, Colour{1, 1, 1, 1}, 1, false, true);
        }
    }
    dirty = 0;
    return true;
}

// The drawing order is the layering: state picture first, then the button's own shapes, and the
// caption on top.
bool GUIButton::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    if (stateIcon) stateIcon->Render(clip);
    DrawBatches(clip);
    if (captionBox) captionBox->Render(clip);
    return true;
}

// Returns false when already open, so OnOpen runs once per opening. OnOpen runs before the open
// flag is set, and the children are opened last.
bool GUIButton::Open() {
    if (open) return false;
    closePending = openPending = 0;
    OnOpen();
    open = 1;
    if (captionBox) captionBox->Open();
    if (stateIcon) stateIcon->Open();
    return true;
}

bool GUIButton::Close() {
    if (!open) return false;
    closePending = openPending = 0;
    open = 0;
    if (captionBox) captionBox->Close();
    if (stateIcon) stateIcon->Close();
    return true;
}

void GUIButton::Enable() {
    GUIComponent::Enable();
    if (stateIcon) stateIcon->Enable();
}

void GUIButton::Disable() {
    GUIComponent::Disable();
    if (stateIcon) stateIcon->Disable();
}

// The children need no move of their own, because Tick gives them the button's current position as
// origin.
bool GUIButton::MoveBy(float dx, float dy) { return GUIComponent::MoveBy(dx, dy); }

void GUIButton::Invalidate() {
    GUIComponent::Invalidate();
    if (captionBox) captionBox->Invalidate();
    if (stateIcon) stateIcon->Invalidate();
}

void GUIButton::SetWindow(GUIWindow* w) {
    GUIComponent::SetWindow(w);
    if (captionBox) captionBox->SetWindow(w);
    if (stateIcon) stateIcon->SetWindow(w);
}

void GUIButton::ClearWindow() {
    GUIComponent::ClearWindow();
    if (captionBox) captionBox->ClearWindow();
    if (stateIcon) stateIcon->ClearWindow();
}

// Has to run after the window is set and its components exist. Names that are not found or belong
// to another kind are dropped, and the kind test is what makes the cast valid. Partners are
// entered on this side only, so two buttons that should switch each other off must each name the
// other. Clearing the names keeps a second call from adding partners twice.
void GUIButton::PostInit() {
    for (const std::string& n : radioNames) {
        GUIComponent* c = window ? window->FindComponentDeep(n.c_str()) : nullptr;
        if (c && c->KindId == KIND_BUTTON) radioGroup.push_back(static_cast<GUIButton*>(c));
    }
    radioNames.clear();
}

// The copy builds its own children and takes its own arrow reference through InitButton, so either
// button can be destroyed first. It starts in state 0.
GUIComponent* GUIButton::Clone() {
    auto* c = new GUIButton(space);
    CopyBaseInto(c);
    if (!c->InitButton(name, bs)) {
        delete c;
        return nullptr;
    }
    return c;
}

// Changes key frame 0 only and flags the colours just when the value differs. The icon is given
// the colour in either case.
void GUIButton::SetAddColor(const Colour& c) {
    const Colour& k = s.keyFrames[0].AddColor;
    if (!(k == c)) {
        s.keyFrames[0].AddColor = c;
        coloursChanged = 1;
    }
    if (stateIcon) stateIcon->SetKeyAddColor(c, 0);
}
