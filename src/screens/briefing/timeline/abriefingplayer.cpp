// The world view's briefing player: an ABriefing behind the interface the
// game module declares, so that the world view (below the screens) can
// open, tick, draw and close timeline briefings.
#include "game/worldview/gvbriefing.h"
#include "screens/briefing/timeline/abitems.h"

namespace {

class TimelineBriefingPlayer : public GBriefingPlayer {
public:
    bool Open(DSpace* device, ASystem* view, DSoundSet* sound, ASystem* (*enterSystem)(UEntity*),
              const char* name) override {
        briefing_.device = device;
        briefing_.systemView = view;
        briefing_.soundSet = sound;
        briefing_.enterSystem = enterSystem;
        if (briefing_.Open(name)) return true;
        briefing_.Close();
        return false;
    }
    void SetPlaying(bool playing) override { briefing_.playing = playing; }
    bool Playing() const override { return briefing_.playing; }
    DScreen* Overlay() const override { return briefing_.overlay; }
    void Tick(float dt) override { briefing_.Tick(dt); }
    void Render() override { briefing_.Render(); }
    void Close() override { briefing_.Close(); }
    bool Finished() const override { return briefing_.finished; }
    float Time() const override { return briefing_.time; }
    float TotalTime() const override { return briefing_.totalTime; }
    ABriefing* Briefing() override { return &briefing_; }

private:
    ABriefing briefing_;
};

}  // namespace

GBriefingPlayer* NewTimelineBriefingPlayer() { return new TimelineBriefingPlayer(); }

void RegisterTimelineBriefings() { SetBriefingPlayerFactory(NewTimelineBriefingPlayer); }
