#pragma once
// The timeline briefing as the world view sees it: a player the screens
// module registers at start-up (ABriefing behind it). The world view opens
// one per uPlayBriefing over its star-system view, ticks and draws it in
// world state 40 and closes it once it has finished.

class ASystem;
class DSoundSet;
class DSpace;
class UEntity;

class GBriefingPlayer {
public:
    virtual ~GBriefingPlayer() = default;
    // Loads "universe\story\briefings\<name>.brief" over the view; false
    // (with a log line, nothing left behind) when it cannot play.
    // enterSystem: how a "System" statement brings another system on screen.
    virtual bool Open(DSpace* device, ASystem* view, DSoundSet* sound, ASystem* (*enterSystem)(UEntity* system),
                      const char* name) = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual bool Playing() const = 0;
    // The briefing's text layer (the pause caption goes there).
    virtual class DScreen* Overlay() const = 0;
    virtual void Tick(float dt) = 0;
    virtual void Render() = 0;
    virtual void Close() = 0;
    virtual bool Finished() const = 0;
    // Seconds played and the briefing's length (tests, the editor).
    virtual float Time() const = 0;
    virtual float TotalTime() const = 0;
    // The timeline briefing itself (the briefing editor works on it).
    virtual class ABriefing* Briefing() { return nullptr; }
};

using BriefingPlayerFactory = GBriefingPlayer* (*)();
void SetBriefingPlayerFactory(BriefingPlayerFactory factory);
// A new player, or null when none is registered.
GBriefingPlayer* MakeBriefingPlayer();
