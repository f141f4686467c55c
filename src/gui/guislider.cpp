/*
 * Converts a pointer position into a value and the value back into a knob position. HandleMessage
 * measures how far along the track the pointer is, stores the result through SetValue and sends
 * EventCode to the window. Tick reads the same value, scales it to a fraction of the track and
 * places the knob there. A continuous slider holds the fraction itself, a stepped one the step
 * number, so code touching value must check which kind it has.
 */
#include "gui/guislider.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "platform/clock.h"

GUISlider::~GUISlider() { DropTexture(knob); }

GUIComponent* GUISlider::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUISlider> c(new GUISlider(sp));
    ReadRect(c->s, reader);
    GUISliderSettings ss;
    ReadComponentBlock(reader, c.get(), "SLIDER", [&](const char* kw) {
        if (!strcasecmp(kw, "Resolution")) {
            // Naming a resolution is what makes the slider stepped; without this keyword it stays
            // continuous.
            ss.resolution = reader.ReadInteger();
            ss.continuous = 0;
        } else if (!strcasecmp(kw, "Align")) {
            char w[TOKEN_BUFFER_SIZE];
            reader.ReadIdentifier(w);
            ss.vertical = strcasecmp(w, "vertical") == 0;
        } else if (!strcasecmp(kw, "Style")) ss.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "SliderColor")) ss.SliderColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "LineColor")) ss.LineColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "ScaleColor")) ss.ScaleColor = ReadGUIColour(reader);
        else return false;
        return true;
    });
    // A stepped slider needs two steps at least: one would divide by zero.
    if (!ss.continuous && ss.resolution < 2) reader.InputError("Invalid slider resolution");
    c->InitSlider(nm, ss);
    LogLoadTime("GUISlider::Load", lap, &now, true);
    return c.release();
}

bool GUISlider::InitSlider(const char* nm, const GUISliderSettings& settings) {
    maxBatches = 16;
    if (!Init(nm)) return false;
    ss = settings;
    // Without a device knob stays null, so Tick tests it before drawing.
    if ((ss.style == 0 || ss.style == 1) && device) knob = DTexture::GetTexture(device, "icons\\csuszkagomb");
    KindId = KIND_SLIDER;
    return true;
}

// The copy takes the settings and gets its own knob reference, but its value starts at 0 whatever
// this slider shows.
GUIComponent* GUISlider::Clone() {
    auto* c = new GUISlider(space);
    CopyBaseInto(c);
    c->InitSlider(name, ss);
    return c;
}

void GUISlider::SetValue(float v) { value = ss.continuous ? std::clamp(v, 0.0f, 1.0f) : v; }

// The low 16 bits carry 4000 and the high 16 the value. Step 3 gives 4000 + 3 * 65536 = 200608; a
// continuous 0.5 is cut from 32767.5 to 32767 before it is shifted up.
uint32_t GUISlider::EventCode() const {
    uint32_t v = ss.continuous ? uint32_t(int(value * 65535)) : uint32_t(int(value));
    return 4000u + v * 65536u;
}

bool GUISlider::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    float X = s.x + ox, Y = s.y + oy;
    // Step 3 of resolution 5 becomes 3 / 4 = 0.75 of the track. The test for more than one step
    // covers settings passed straight to InitSlider, which skip the loader's check.
    float f = ss.continuous ? value : (ss.resolution > 1 ? value / float(ss.resolution - 1) : 0);
    const Colour white{1, 1, 1, 1};
    if (ss.style == 0 && ss.vertical) {
        AddVLine(X + float(s.width / 2), Y, float(s.height), ss.LineColor, ss.LineColor);
    } else if (ss.style == 0) {
        AddQuad(X, Y + float(s.height / 2) - 2, X + float(s.width), Y + float(s.height / 2) - 1,
                AnimColor(ss.LineColor));
        float kx = X + float(s.width) * f;
        // The knob is 14 units wide and centred on the value: on a track of 200 a fraction of 0.25
        // puts it from X + 43 to X + 57.
        const float xs[4] = {kx - 7, kx + 7, kx - 7, kx + 7};
        const float ys[4] = {Y + 3, Y + 3, Y + float(s.height) - 5, Y + float(s.height) - 5};
        if (knob) AddTexturedQuad(knob, xs, ys, AnimColor(white), 1, false);
        if (!ss.continuous && ss.resolution > 1) {
            for (int i = 0; i < ss.resolution; ++i) {
                // The spacing is a whole number: width 100 with 4 steps gives 33, so the marks
                // stand at 0, 33, 66 and 99.
                float mx = X + float(i * (s.width / (ss.resolution - 1)));
                AddVLine(mx, Y, 5, ss.ScaleColor, ss.ScaleColor);
                AddVLine(mx, Y + float(s.height) - 5, 5, ss.ScaleColor, ss.ScaleColor);
            }
        }
    } else if (ss.style == 1 && knob) {
        // This style draws the knob at its texture's own size, centred on the middle of the
        // rectangle's height.
        float cx = X + float(s.width) * f, cy = Y + float(s.height) / 2;
        float w = float(knob->Width), h = float(knob->Height);
        const float xs[4] = {cx - w / 2, cx + w / 2, cx - w / 2, cx + w / 2};
        const float ys[4] = {cy - h / 2, cy - h / 2, cy + h / 2, cy + h / 2};
        AddTexturedQuad(knob, xs, ys, AnimColor(white), 1, false);
    }
    return true;
}

bool GUISlider::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    DrawBatches(clip);
    return true;
}

bool GUISlider::HandleMessage(int x, int y, int code, int flag) {
    if (!GUIComponent::HandleMessage(x, y, code, flag)) return false;
    switch (code & 0xFFFF) {
    case GUIMSG_MOVE:
    case GUIMSG_LDOWN: {
        if (!picked) return false;
        // A press and a drag share this path, since both arrive with the button held. The width
        // test prevents a division by zero.
        if (space && space->LeftButtonHeld() && s.width > 0) {
            float t = (float(x) - s.x) / float(s.width);
            if (ss.continuous) SetValue(t);
            else {
                // With s.x 50, width 200 and resolution 5, a pointer at x 90 gives t 0.2 and v
                // 0.8, which rounds to step 1.
                float v = t * float(ss.resolution - 1);
                SetValue(GUIRoundAway(v));
            }
            NotifyWindow(int(EventCode()));
        }
        return true;
    }
    case GUIMSG_PICK: return true;
    case GUIMSG_UNPICK:
        // A fast drag can leave the slider without a move near its end, so leaving with the button
        // held sets the value to the end that was passed.
        if (space && space->LeftButtonHeld()) {
            if (float(x) < s.x) value = 0;
            else if (float(x) > s.x + float(s.width)) value = ss.continuous ? 1.0f : float(ss.resolution - 1);
        }
        return true;
    default: return false;
    }
}
