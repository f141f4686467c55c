#pragma once
// Ship warning kinds: the universe's table of WARNING records (numbers
// 1..199; number 0 never names a record). Each record gives the warning's
// group and priority, how long it stays active and how soon it may come
// again, its icon with colour and blinking, and up to five voice files.
// The universe loader reads the blocks (ReadWarning); the battle's
// per-ship warning queues use the records.
#include <cstdint>

class CVReader;
class DTexture;

constexpr int kWarningCount = 200;
constexpr int kWarningVoices = 5;

struct WarningRecord {
    WarningRecord() = default;
    ~WarningRecord();  // releases the icon, frees voices and texts
    WarningRecord(const WarningRecord&) = delete;
    WarningRecord& operator=(const WarningRecord&) = delete;

    int32_t ID = 0;  // 0: no record
    int32_t Group = 0;
    int32_t Priority = 0;
    float Duration = 0;
    float Interval = 0;
    DTexture* Icon = nullptr;  // "icons\warnings\<name>", reference counted
    float Color[4] = {};
    uint8_t Blink = 0;
    int32_t VoiceCount = 0;
    char* Voices[kWarningVoices] = {};  // owned copies
    char* NameText = nullptr;           // localised text of the name
    char* DescriptionText = nullptr;    // localised text of ">" + name

    bool Defined() const { return ID != 0; }
    bool HasVoices() const { return VoiceCount > 0; }
    // Back to the empty record (what the destructor frees, then zeros).
    void Reset();
};

// Reads one WARNING block body, after its head word and number, into the
// record (whose ID the caller has set). The block ends before the next
// "WARNING" head word or at the end of the data. Errors end the program
// through the reader's input-error box.
void ReadWarning(WarningRecord* record, CVReader* reader);

// The universe's table, indexed by warning number (null when there is no
// universe).
WarningRecord* WarningTable();
// The defined record of the number, or null (0, outside 1..199, undefined).
const WarningRecord* FindWarning(int32_t id);

