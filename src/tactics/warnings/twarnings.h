#pragma once
// Ship warnings in battle: each ship's queue of raised warnings (TWarnings)
// with their display and repeat timers and the choice, per group of related
// warnings, of the one that shows; and the scene's voice queue
// (VoiceQueue), which speaks at most one warning voice at a time, the one
// of highest priority. The kinds of warning are the universe's WARNING
// records (universe/uwarning.h).
#include <cstdint>

#include "basic/core/pooledlist.h"

class DSoundSet;
class TBattle;
class TShip;
class Vars;
class VoiceQueue;
struct WarningRecord;

// Warning numbers the program raises itself.
constexpr int kWarningPausedVoice = 86;  // runs out and speaks while paused

// One raised warning kind in a ship's queue.
struct WarningEntry {
    const WarningRecord* Record = nullptr;
    Vars* Subject = nullptr;  // what the warning is about (a device), or null
    float TimeLeft = 0;       // remaining active time
    float IntervalLeft = 0;   // remaining repeat block after the active time
    float Fade = 0;           // seconds of icon fade-out left
    uint8_t Shown = 0;        // the group's display choice
    uint8_t Visible = 0;      // shown and the record has an icon
    float Colour[4] = {};
    float Alpha = 0;  // 1 .. 0 while the icon fades out
    uint8_t Voiced = 0;
    float Age = 0;  // seconds visible; -2 once expired
};

class TWarnings {
public:
    // The queue of `ship`; voices go to its scene's voice queue
    // (TBattle::WarningVoices), or to `voices` when given (null ship: no
    // exploding test; null queue: no voices).
    explicit TWarnings(TShip* ship);
    TWarnings(TShip* ship, VoiceQueue* voices);
    ~TWarnings();  // clears
    TWarnings(const TWarnings&) = delete;
    TWarnings& operator=(const TWarnings&) = delete;

    // Raises warning `id` about `subject`. Ignored while the ship explodes,
    // for ids outside 1..199 or undefined records, and while the same
    // warning is active or in its repeat interval.
    void Raise(int id, Vars* subject = nullptr);
    // Ends the warning's active time now (as if it had run out).
    void Cancel(int id);
    // Removes the warning's entry now and decides its group again.
    void Remove(int id);
    // Removes every entry about the subject.
    void RemoveFor(Vars* subject);
    // Whether any warning of the program names a subject (a queue that
    // RemoveFor could change).
    static bool AnySubjects();
    // Removes and frees every entry.
    void Clear();
    WarningEntry* Find(int id) const;
    void Tick(float dt);

    TBattle* Scene = nullptr;
    TShip* Ship = nullptr;
    VoiceQueue* Voices = nullptr;
    PooledListOf<WarningEntry> Entries;

private:
    void Refresh(WarningEntry* e);
    void Expire(WarningEntry* e);
    void Delete(WarningEntry* e);
    void DecideGroup(int32_t group);
};

class VoiceQueue {
public:
    VoiceQueue() = default;
    VoiceQueue(const VoiceQueue&) = delete;
    VoiceQueue& operator=(const VoiceQueue&) = delete;

    // Appends the entry unless one of the same warning number is queued.
    void Add(WarningEntry* entry);
    // Takes the entry out of the queue (when it is in it).
    void Remove(WarningEntry* entry);
    // Plays the next voice when the sound set's voice slots are free, with
    // the game's sound set, "WarningsEnabled" option and speech language.
    void Play();
    // The same with what it uses given: `set` may be null (nothing plays,
    // nothing is marked).
    void Play(DSoundSet* set, bool warningsEnabled, unsigned speechLanguage);

    PooledListOf<WarningEntry> Entries;
};
