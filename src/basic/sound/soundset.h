#pragma once
// The sound set plays every game sound through the sound device: a numbered
// table of sounds (ids 1..299) in groups of voices (ids 1..9), chosen by
// priority when too many play at once and placed in 3D around the listener;
// persistent sources (DSoundSrc) that follow moving objects; radio speech on
// two channels with static and switch clicks; and the sound-track records
// of an engine movie being recorded.
//
// The effects database owns the set, reads its tables from the engine's
// sound.ini and calls Update once per frame after the scene has written the
// camera (ListenerPos, View). Without a sound device the set exists and
// every operation does nothing. Main thread only.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "basic/sound/waveio.h"

class CVReader;
class DSoundSet;
struct SoundDef;

constexpr int kSoundGroups = 10;  // ids 1..9; entry 0 stays empty
constexpr int kSoundIds = 300;    // ids 1..299
constexpr int kSoundFileChars = 51;
constexpr int kSoundTrackRecordSize = 81;

// Reads the head of the next line of a numbered table in sound.ini: true
// with `id` in 1..limit-1; false at the file's END (left for the caller) or
// at the next section, whose keyword must be `nextSection`. An id out of
// range is the input error `invalidId`.
bool ReadTableId(CVReader* reader, const char* nextSection, long limit, const char* invalidId, long* id);

// What the sound code asks of the game around it. The application keeps it
// current: no-render mode, the Sound options' "Enabled", and the recorder
// of an engine movie's sound track while one records.
class ISoundTrackRecorder {
public:
    virtual ~ISoundTrackRecorder() = default;
    virtual int32_t RecordingFrame() const = 0;
    virtual void AppendSoundRecord(const uint8_t (&record)[kSoundTrackRecordSize]) = 0;
};
struct SoundHostState {
    bool NoRender = false;
    bool SoundOn = true;
    ISoundTrackRecorder* Recorder = nullptr;  // non-null while recording
};
extern SoundHostState SoundHost;

// One record of an engine movie's sound track (81 bytes, little-endian).
struct SoundTrackRecord {
    enum : uint8_t { ONE_SHOT = 1, SOURCE_UPDATE = 2, SOURCE_RELEASED = 3, LISTENER = 4 };
    int32_t Frame = 0;
    uint8_t Kind = 0;
    float Position[3] = {};       // kinds 1, 2 (source position) and 4 (listener)
    int32_t First = 0, Last = 0;  // kind 1
    float Level = 0;              // kinds 1 and 2
    uint32_t Serial = 0;          // kinds 2 and 3
    int32_t SoundId = 0;          // kind 2
    uint8_t Flag = 0;             // kind 2
    float Pitch = 0;              // kind 2
    float View[16] = {};          // kind 4, row by row
    void Encode(uint8_t (&out)[kSoundTrackRecordSize]) const;
    // False for an unknown kind and for a value that is not a finite number
    // (a position, level, pitch or view from a damaged track would reach the
    // sound device as a volume or frequency out of any range).
    static bool Decode(const uint8_t* in, SoundTrackRecord* out);
};

struct SoundVoice {
    DSoundSet* Set = nullptr;
    bool Free = true;
    SoundDef* Sound = nullptr;
    float Position[3] = {};
    float Velocity[3] = {};  // units per second
    float Level = 0;         // 1.0 full
    float Priority = 0;
    float Pitch = 1.0f;  // frequency factor
};

struct SoundGroup {
    int32_t Id = 0;
    int32_t VoiceCount = 0;
    std::vector<SoundVoice> Voices;
};

struct SoundDef {
    int32_t Id = 0;  // 0: undefined
    char File[kSoundFileChars + 1] = {};
    int32_t Group = 0;
    bool NonPositional = false;  // N
    bool Loop = false;           // L
    bool DistanceLevel = false;  // C
    bool FixedDistance = false;  // D
    bool FixedPitch = false;     // F
    SoundGroup* GroupRef = nullptr;
    std::unique_ptr<CWOBStatic> Buffer;
    bool Paused = false;
    SoundVoice* Voice = nullptr;
    int32_t Pending = 0;  // 1 start at the next update, 2 stop at it

    // Reads the rest of a SOUNDS line after the id.
    void Read(CVReader* reader, DSoundSet* set);
    bool LoadBuffer(CWaveIO* io);
};

class DSoundSrc {
public:
    // A source playing one of the sounds first..last (last below first: just
    // first); null when first is not 1..299 or last not below 300.
    static DSoundSrc* Create(DSoundSet* set, int32_t first, int32_t last = 0);
    // The same with a recorded serial (movie replay).
    static DSoundSrc* CreateWithSerial(DSoundSet* set, int32_t soundId, uint32_t serial);
    // Stops it and returns it to the set's pool.
    void Release();
    void Update(float dt);

    DSoundSet* Set = nullptr;
    DSoundSrc* Prev = nullptr;
    DSoundSrc* Next = nullptr;
    uint32_t Serial = 0;
    uint8_t Flag = 0;
    float Position[3] = {};
    float Level = 1.0f;
    float Pitch = 1.0f;
    SoundDef* Sound = nullptr;
    float LastOffset[3] = {};

private:
    friend class DSoundSet;
    void Reset();
};

struct RadioChannel {
    std::unique_ptr<CWOBStatic> Voice;
    std::unique_ptr<CWOBStatic> Static;
    std::unique_ptr<CWOBStatic> CommOutA;
    std::unique_ptr<CWOBStatic> CommOutB;
    std::unique_ptr<CWOBStatic> Switch;
    float VoiceLevel = 0;
    int32_t VoiceMode = 0;  // 0 comm, 1 radio, other plain
    bool Starting = false;
};

class DSoundSet {
public:
    DSoundSet();
    ~DSoundSet();
    DSoundSet(const DSoundSet&) = delete;
    DSoundSet& operator=(const DSoundSet&) = delete;

    bool Init(CWaveIO* io);
    // The SOUNDGROUPS and SOUNDS blocks, read after their keyword.
    void ReadGroups(CVReader* reader);
    void ReadSounds(CVReader* reader);
    // Loads the buffer of every defined sound; false at the first failure.
    bool LoadBuffers();

    void PlaySound3D(const float position[3], int32_t first, int32_t last, float level);
    // Stops the one-shot of the sound id while it plays (at the next
    // update) and frees its voice; nothing for an id out of range or silent.
    void StopSound(int32_t id);
    SoundVoice* AssignVoice(const float position[3], int32_t first, int32_t last, float level);
    bool PlayVoice(float level, int channel, const char* file, int32_t mode);
    void StopVoice(int channel, bool erase);
    void PauseAll(int unused, bool eraseVoices);
    void ResumeAll();
    void Update(float dt);
    void ReleaseAllSources();

    // The volume offset for a level of 1.0 (full) .. 0 (-30 dB), within the
    // device's range (-100 dB .. full) for any level (a movie's sound track
    // may carry any number).
    static int32_t LevelToVolume(float level) {
        return static_cast<int32_t>(3000.0f * std::clamp(level, -7.0f / 3.0f, 1.0f)) - 3000;
    }

    CWaveIO* WaveIO = nullptr;
    bool EffectsOn = false;
    bool VoicesOn = false;
    float TimeScale = 1.0f;
    float MinDistance = 2000.0f;
    uint32_t GroupMask = 0;
    float ListenerPos[3] = {};
    float View[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SoundGroup Groups[kSoundGroups];
    SoundDef Sounds[kSoundIds];
    struct SourceList {
        DSoundSrc* Head = nullptr;
        DSoundSrc* Tail = nullptr;
        uint32_t Count = 0;
    } Sources;
    float NoiseLevel = 0;
    struct SourcePool {
        DSoundSrc* Head = nullptr;
        uint32_t Count = 0;
    } FreeSources;
    uint32_t NextSerial = 0;
    RadioChannel Radio[2];

private:
    friend class DSoundSrc;
    void ApplyVoice(SoundDef& s);
    void UpdateListener();
    DSoundSrc* TakeSource();
    void Append(DSoundSrc* s);
    void Unlink(DSoundSrc* s);
    bool Active() const;
};

// Writes a record to the movie's sound track while one records.
void RecordSound(const SoundTrackRecord& r);
