/*
 * Gives the video player and the inscription code a maker function each, so that a text screen is
 * built only when one of them calls its maker with a device.
 */
#include "gui/text/texthooks.h"

#include "basic/core/error.h"
#include "basic/video/binkplayer.h"
#include "engine/scene/senvmap.h"
#include "gui/text/dqscreen.h"
#include "gui/text/dscreen.h"

namespace {

// The video player's overlay: one DScreen with the subtitle font in slot 0.
class SubtitleScreen : public SubtitleOverlay {
public:
    DScreen screen;
    void EraseAll() override { screen.Erase(kDScreenAllIds, kDScreenAllSubIds, true); }
    void PrintLine(const OverlayLine& line) override {
        // The pen belongs to the screen and outlasts a line, so it is reset and filled in before
        // Print, which must come last.
        screen.ResetPen();
        // The font added at set-up is the only one: slot 0.
        screen.pen.font = 0;
        screen.pen.size = line.FontSize;
        screen.pen.scale = 1.0f;
        screen.pen.align = 1;
        screen.pen.color = Colour{1, 1, 1, 1};
        screen.pen.x = line.X;
        screen.pen.y = line.Y;
        screen.Print(line.Text.c_str());
    }
    void Tick(float dt) override { screen.Tick(dt); }
    void Render() override { screen.Render(); }
};

SubtitleOverlay* MakeSubtitleScreen(DSpace* device) {
    auto* s = new SubtitleScreen;
    QASSERT_AT(s->screen.Init(device), "(Screen = new DScreen)->Init(DS)", "_bink/BinkPlayer", 0);
    QASSERT_AT(s->screen.AddFont("fonts\\arial"), "Screen->AddFont(\"fonts\\\\arial\")", "_bink/BinkPlayer", 0);
    return s;
}

// Returns null when the font cannot be added, so the caller has to test for it; the subtitle maker
// asserts instead.
SInscriptionText* MakeInscriptionText(DSpace* device) {
    auto* q = new DQScreen;
    q->Init(device);
    q->scaleX = q->scaleY = 1.0f;
    if (!q->AddFont()) {
        delete q;
        return nullptr;
    }
    return q;
}

}  // namespace

void RegisterTextOverlayHooks() {
    SetSubtitleOverlayMaker(MakeSubtitleScreen);
    SetInscriptionTextMaker(MakeInscriptionText);
}
