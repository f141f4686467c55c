#pragma once
// Room briefing/timeline: the timeline briefing. A mission is introduced
// over the world view's star-system view: the camera flies between
// locations, the story date slides while fleets travel along their
// timelines, and arrows, rings and text boxes (speech, picture, ship model)
// appear on a schedule under a grainy overlay of noise and scan lines.
//
// abriefing.h (this file)  ABriefing, the player and the ".brief" file
//                          (reader and writer), and ABriefingTimeline, the
//                          moves of one fleet over the briefing's dates.
// abitems.h                ABriefingItem and its eleven kinds.
//
// The schedule is kept in single-precision seconds; an item that lasts to
// the end has the largest float as its duration, and a start plus the
// largest float stays the largest float. Errors in a file end the program
// through the tokenizer's input-error box (file, line, description); a
// missing file makes Open fail with a log line. Main thread only.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ABriefing;
class ABriefingItem;
class ABICamMove;
class ALocation;
class ASystem;
class CVFile;
class CVReader;
class DScreen;
class DSoundSet;
class DSpace;
class DTexture;
class UEntity;
class ULocation;

// The largest float: "until the end of the briefing".
constexpr float kBriefingForever = FLT_MAX;
// Side of the overlay's noise texture.
constexpr int kBriefingNoiseSize = 64;
// Longest label and animation names.
constexpr size_t kBriefingNameMax = 51;

// One move of a timeline: from `time` (days of date offset) the object
// stands at (put) or travels to (travel, over `travelDays`) the target.
struct ABriefingMove {
    float time = 0;
    int kind = 0;  // 0 put, 1 travel
    ALocation* target = nullptr;
    ULocation* targetLocation = nullptr;
    float travelDays = 0;
};

// The places of one movable universe object over the briefing's dates.
class ABriefingTimeline {
public:
    // "TIMELINE" "name" moves "END" (after the keyword).
    bool Read(CVReader* reader);
    void Write(CVFile* file) const;
    // Puts the object where the moves place it at the briefing's applied
    // date offset: travelling on a move that has started and not ended,
    // else at the last location reached.
    void Apply();

    ABriefing* briefing = nullptr;
    UEntity* object = nullptr;
    UEntity* homeLocation = nullptr;
    std::vector<ABriefingMove> moves;
};

class ABriefing {
public:
    ABriefing();
    ~ABriefing();
    ABriefing(const ABriefing&) = delete;
    ABriefing& operator=(const ABriefing&) = delete;

    // Takes the device, the system view and the universe, gets "fx\lace",
    // makes the noise texture and the overlay and loads
    // "universe\story\briefings\<name>.brief". False with a log line when
    // the name is not a plain name, the file is missing, or a texture or
    // the font cannot be had.
    bool Open(const char* name);
    // The lace, the noise texture and the text layer (Open makes them).
    bool MakeOverlay();
    // Reads the file again (the editor's reload): every item and timeline
    // is replaced. False with a log line when the file is missing.
    bool Load();
    // Replaces the contents with the briefing text of the reader, prepares
    // the items and sets the clock just before 0.
    bool LoadFrom(CVReader* reader);
    // The whole briefing text; errors are input errors.
    bool Read(CVReader* reader);
    // A location of the scene: the view's marker of that name, or a
    // universe location moved into the briefing's system. Null for "".
    ALocation* ReadLocation(CVReader* reader, ULocation** location = nullptr);
    // A universe location by name (never moved).
    ULocation* ReadUniverseLocation(CVReader* reader);
    // The first label of that name (any case), or null.
    ABriefingItem* FindLabel(const char* name) const;

    bool PrepareItems();
    // The camera move SetTime puts the camera at: the latest started at or
    // before t (the later one in the list on equal starts), or null.
    ABICamMove* CameraMoveAt(float t) const;
    bool CalcTimes();
    void SetTime(float t);
    void Tick(float dt);
    void ApplyDate(float offset);
    void Render();
    // Every item past its end, speech stopped, hidden locations shown, the
    // date back at the start; keeps the objects where the timelines left
    // them. Safe to call twice.
    void Close();

    // Writes the file into the mod's folder while a mod is mounted, else
    // into the game folder (or `saveFolder` when set). False with the reason
    // in *error when it cannot be written; the old file is then kept.
    bool Save(std::string* error);
    // The briefing text as Save writes it (line breaks as CR LF).
    bool WriteTo(CVFile* file) const;

    // ---- fields ----
    DSpace* device = nullptr;
    ASystem* systemView = nullptr;
    UEntity* universe = nullptr;  // the root the names are sought in
    DSoundSet* soundSet = nullptr;
    // Enters another system for a "System" statement: the world view's
    // operation, which returns the view of the new system (null: keep).
    ASystem* (*enterSystem)(UEntity* system) = nullptr;
    std::string fileName;
    std::string saveFolder;  // "" = the mod's or the game's folder
    DTexture* laceTexture = nullptr;
    DTexture* noiseTexture = nullptr;
    DScreen* overlay = nullptr;
    UEntity* system = nullptr;  // the system of the last "System"
    std::vector<std::unique_ptr<ABriefingTimeline>> timelines;
    std::vector<std::unique_ptr<ABriefingItem>> items;
    int lastItemId = 0;
    ABriefingItem* selectedItem = nullptr;
    bool playing = false;
    bool soundRunning = true;
    float time = 0;
    float totalTime = 0;
    bool finished = false;
    float appliedDateOffset = 0;
    float dateOffset = 0;
    double startDate = 0;  // the universe's date when the briefing opened

    // Texels of the last noise refill (tests read the 4:4:4:4 words back
    // from the texture itself).
    static void FillNoise(uint16_t* texels, int count);

private:
    void ClearContents();
    void StopSpeech();
};

// Makes ABriefing the world view's briefing player.
void RegisterTimelineBriefings();
// A new world-view player of timeline briefings (what RegisterTimelineBriefings
// registers), for a program that wraps it.
class GBriefingPlayer* NewTimelineBriefingPlayer();
