#pragma once
// Doubles for the game shell's tests: a world view that records what the
// modes and the game object ask of it, and modes that record their calls.

#include <string>
#include <vector>

#include "game/ginterface.h"
#include "game/gview.h"

namespace gametest {

// Every call lands in one trace shared by the doubles, in order.
inline std::vector<std::string>& Trace() {
    static std::vector<std::string> trace;
    return trace;
}

class FakeWorldView : public GWorldView {
public:
    FakeWorldView() { gvSpace = this; }
    void Tick(float) override { Trace().push_back("view tick"); }
    void Render() override { Trace().push_back("view render"); }
    void Render2D() override { Trace().push_back("view render2d"); }
    void StopBink(bool fire) override { Trace().push_back(fire ? "stop bink +event" : "stop bink"); }
    void EndBriefing(bool fire) override { Trace().push_back(fire ? "end briefing +event" : "end briefing"); }
    bool HasBriefing() const override { return briefing; }
    bool BriefingPlaying() const override { return playing; }
    void SetBriefingPlaying(bool on) override { playing = on; }
    DScreen* BriefingOverlay() const override { return overlay; }
    bool ShowsIntro() const override { return intro; }
    void SkipIntro() override { Trace().push_back("skip intro"); }
    bool MovieRunning() const override { return movie; }
    void SkipMovie() override { Trace().push_back("skip movie"); }
    int ScreenState() const override { return screenState; }
    TScene* Battle() const override { return battle; }

    bool briefing = false, playing = true, intro = false, movie = false;
    DScreen* overlay = nullptr;
    int screenState = 0;
    TScene* battle = nullptr;
};

// A mode with a name, an optional fade, and a trace of its calls.
class FakeMode : public GInterface {
public:
    explicit FakeMode(std::string name, float fade = 0, bool refuseClose = false)
        : name_(std::move(name)), refuse_(refuseClose) {
        FadeTime = fade;
    }
    const char* GetName() const override { return name_.c_str(); }
    void Tick(float) override { Note("tick"); }
    void Render() override { Note("render"); }
    void RenderAbove() override { Note("render above"); }
    bool OnKey(uint32_t, uint64_t, int64_t) override {
        Note("key");
        return false;
    }
    bool QueryClose() override { return !refuse_; }
    void OnActivated() override { Note("activated"); }
    void OnDeactivated() override { Note("deactivated"); }
    void OnFadeStart() override { Note("fade start"); }
    void Note(const std::string& what) { Trace().push_back(name_ + " " + what); }
    int Count(const std::string& what) const {
        int n = 0;
        for (const std::string& t : Trace()) n += t == name_ + " " + what;
        return n;
    }

private:
    std::string name_;
    bool refuse_;
};

}  // namespace gametest
