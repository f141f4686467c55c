/*
 * Keeps one countdown box in gBox and moves it between a hidden and a shown rectangle by the
 * fraction Slide. Start records the battle clock, and Update derives the remaining time from that
 * record, raises the stored event when it reaches zero, and otherwise hands over to BuildGeometry,
 * which turns position, text and brightness into what Render draws. In multiplayer mode the text
 * and time come from the MultiplayerClock hook instead. RegisterTacticalCountdown connects all
 * this to the shell and to the scene's countdown hooks.
 */
#include "screens/tactical/gstaccountdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "game/neighbours.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "script/ruleset.h"
#include "tactics/scene/tscene.h"

namespace {

GSTacCountdown* gBox = nullptr;

constexpr uint32_t kTextRGB = 0xD19F00u;
constexpr uint32_t kFrameRGB = 0x5C84AEu;

double SceneClock() { return tScene ? tScene->Time : 0.0; }

// The clamp comes before the conversion because a float outside the range of the integer would
// give an undefined result. The rgb value must leave its top byte clear, as the alpha is merged in
// with a plain OR.
uint32_t WithAlpha(uint32_t rgb, float alpha) {
    const float a = std::clamp(alpha, 0.0f, 255.0f);
    return uint32_t(a) << 24 | rgb;
}

GCountdownRect Lerp(const GCountdownRect& a, const GCountdownRect& b, float t) {
    return {a.x1 + (b.x1 - a.x1) * t, a.y1 + (b.y1 - a.y1) * t, a.x2 + (b.x2 - a.x2) * t,
            a.y2 + (b.y2 - a.y2) * t};
}

}  // namespace

double (*GSTacCountdown::BattleClock)() = SceneClock;
bool (*GSTacCountdown::MultiplayerClock)(double*, bool*, std::string*) = nullptr;

void GSTacCountdown::Create() {
    if (gBox) return;
    auto* box = new GSTacCountdown;
    const float W = DS ? float(DS->Width) : 0.0f, H = DS ? float(DS->Height) : 0.0f;
    box->Shown = {W - 100, H - 170, W + 1, H - 140};
    box->Hidden = {W + 1, H - 170, W + 102, H - 140};
    box->Current = box->Hidden;
    // Without the GUI renderer both pointers stay null, and the box still counts and raises its
    // event; BuildGeometry and Render test them before use.
    if (guiRender::Instance) {
        box->Frame = new guiShadePanel;
        box->TextBuffer = new guiVertexBuffer(true, 64, 96, GuiTriangleList);
    }
    gBox = box;
}

void GSTacCountdown::ShiftBy(float dx, float dy) {
    // All three rectangles move together, so a box caught in mid-slide stays on the line between
    // its end positions.
    for (GCountdownRect* r : {&Shown, &Hidden, &Current}) r->x1 += dx, r->x2 += dx, r->y1 += dy, r->y2 += dy;
}

void GSTacCountdown::Free() {
    if (!gBox) return;
    delete gBox->Frame;
    delete gBox->TextBuffer;
    delete gBox;
    gBox = nullptr;
}

GSTacCountdown* GSTacCountdown::Instance() { return gBox; }

GSTacCountdown* GSTacCountdown::Get() {
    if (!gBox) Create();
    return gBox;
}

void GSTacCountdown::Start(double seconds, const char* event) {
    if (!(seconds > 0)) seconds = 0;  // NaN and negative times are up at once
    MultiplayerMode = false;
    Remaining = Duration = seconds;
    // The remaining time is later computed from this moment, not summed from frame times: started
    // with 90 s at clock 200, the box has 60 s left at clock 230. Slide is left as it is, so
    // restarting a visible box does not make it jump back to hidden.
    StartTime = BattleClock ? BattleClock() : 0.0;
    SlidingIn = true;
    SlidingOut = false;
    Event = event ? event : "";
}

void GSTacCountdown::Stop() {
    Slide = 0;
    Remaining = 0;
    // Inside a network session the box stays in clock mode after a stop. The event is dropped
    // without being raised.
    MultiplayerMode = NetInSession();
    SlidingIn = SlidingOut = false;
    Event.clear();
    Current = Hidden;
}

void GSTacCountdown::StartMultiplayerClock() {
    MultiplayerMode = true;
    SlidingIn = true;
    SlidingOut = false;
    ClockAnnounced = false;
}

bool GSTacCountdown::Running(double* remaining, std::string* event) const {
    // In multiplayer mode the box counts as running even when Remaining is 0, since that field is
    // not updated from the game's clock.
    if (!MultiplayerMode && !(Remaining > 0)) return false;
    if (remaining) *remaining = Remaining;
    if (event) *event = Event;
    return true;
}

void GSTacCountdown::Update(float dt) {
    // Two radians per second; BuildGeometry uses the absolute sine, which repeats every half turn,
    // so the box throbs about every 1.57 s.
    Phase += 2 * dt;
    if (Phase > kTwoPi) Phase -= kTwoPi;
    if (SlidingIn) {
        Slide += dt;
        if (Slide >= 1) {
            Slide = 1;
            SlidingIn = false;
        }
    } else if (SlidingOut) {
        Slide -= dt;
        if (Slide <= 0) {
            Slide = 0;
            SlidingOut = false;
        }
    }
    if (Slide > 0) {
        if (MultiplayerMode) {
            double clock = 0;
            bool suppressed = false;
            std::string text;
            // When the hook is unset or returns false, the last text stays on the box.
            if (MultiplayerClock && MultiplayerClock(&clock, &suppressed, &text)) {
                Text = text;
                if (!ClockAnnounced) LogPrint("countdown box: multiplayer clock \"%s\"", Text.c_str());
                ClockAnnounced = true;
            }
        } else {
            const double now = BattleClock ? BattleClock() : 0.0;
            Remaining = Duration - (now - StartTime);
            if (Remaining <= 0) {
                Remaining = 0;
                SlidingIn = false;
                SlidingOut = true;
                // The event is moved out and the member cleared before the rules run, so a handler
                // that starts a new countdown keeps its new event. Clearing afterwards would wipe
                // it.
                const std::string event = std::move(Event);
                Event.clear();
                if (!event.empty() && ActiveMissionRules) {
                    VarTree args;
                    cRuleSet::FireEvent(ActiveMissionRules, &args, event.c_str());
                }
                return;
            }
            // Fractions are cut off, not rounded: 125.7 s shows as 02:05. Above 99 minutes the
            // field simply grows, so 6000 s shows as 100:00.
            const int whole = int(Remaining);
            char text[16];
            std::snprintf(text, sizeof text, "%02i:%02i", whole / 60, whole % 60);
            Text = text;
        }
    }
    BuildGeometry();
}

void GSTacCountdown::BuildGeometry() {
    Current = Lerp(Hidden, Shown, Slide);
    // Brightness follows the slide from LowIntensity to FullIntensity: with 0.3 and 1.0, a box
    // halfway in has 0.65.
    float w = LowIntensity + (FullIntensity - LowIntensity) * Slide;
    double pulseTime = Remaining;
    if (MultiplayerMode) {
        bool suppressed = false;
        std::string text;
        // A negative time switches the throbbing off. The hook is asked again here because Update
        // keeps only its text; the seconds are needed to find the last minute, where the
        // brightness is multiplied by the sine.
        pulseTime = -1;
        if (MultiplayerClock && MultiplayerClock(&pulseTime, &suppressed, &text) && suppressed) pulseTime = -1;
    }
    if (pulseTime >= 0 && pulseTime <= 60) w *= std::fabs(std::sin(Phase));
    Intensity = w;
    const float cx = (Current.x1 + Current.x2) / 2, cy = (Current.y1 + Current.y2) / 2;
    if (TextBuffer)
        TextBuffer->SetTextCentered({cx, cy}, Text.c_str(), WithAlpha(kTextRGB, w * 255), GuiFontLarge, 16);
    if (Frame)
        Frame->SetGradient({Current.x1, Current.y1, Current.x2, Current.y2}, WithAlpha(kFrameRGB, 128 * w),
                           WithAlpha(kFrameRGB, 0), WithAlpha(kFrameRGB, 255 * w));
}

void GSTacCountdown::Render() {
    if (Frame) Frame->Draw();
    if (TextBuffer) TextBuffer->Draw();
}

// Update, stop and query use Instance and do nothing when no box exists; the two start hooks use
// Get, which creates it, so a countdown can start before the fonts are loaded.
void RegisterTacticalCountdown() {
    GShellNeighbours& n = ShellNeighbours();
    n.CreateCountdownBox = GSTacCountdown::Create;
    n.FreeCountdownBox = GSTacCountdown::Free;
    n.UpdateCountdownBox = [](float dt) {
        if (GSTacCountdown* box = GSTacCountdown::Instance(); box && box->Visible()) box->Update(dt);
    };
    n.StartCountdownBox = [](double seconds, const char* event) { GSTacCountdown::Get()->Start(seconds, event); };
    n.StopCountdownBox = [] {
        if (GSTacCountdown* box = GSTacCountdown::Instance()) box->Stop();
    };
    TScene::BattleCountdown = [](double* time, std::string* text) {
        GSTacCountdown* box = GSTacCountdown::Instance();
        return box && box->Running(time, text);
    };
    TScene::StartBattleCountdown = [](double time, const char* text) { GSTacCountdown::Get()->Start(time, text); };
}
