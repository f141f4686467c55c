/*
 * Shares a limited number of voices per group among many defined sounds, and also drives moving
 * sources and two radio channels. After Init, the readers fill the group and sound tables.
 * PlaySound3D and the sources then ask AssignVoice for a voice, which links voice and definition
 * and leaves a Pending mark: 1 to start, 2 to stop. Update, meant to run once per frame, carries
 * out those marks on the buffers, frees finished voices and commits the listener's 3D settings.
 * With a recorder set, plays, source updates and releases are also written as fixed-size records.
 */
#include "basic/sound/soundset.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/maths/commonmath.h"
#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "platform/random.h"

SoundHostState SoundHost;

namespace {

const char* const kStaticFile = "communication\\static_noise_04.wav";
const char* const kCommOutFile = "communication\\comm out.wav";
const char* const kSwitchFile = "communication\\radioswitch.wav";

// Squared distance, so priorities can fall off with the square of the distance without a square
// root.
float Dist2(const float a[3], const float b[3]) {
    float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Random index 0..count-1. What is heard only shows the game: it draws
// from the visual sequence, since whether a sound gets a voice depends on
// what else plays, which a saved battle does not carry.
int32_t RandomBelow(int32_t count) {
    // The 64-bit product cannot overflow, and truncation keeps the result below count for draws of
    // 0 to 32767. With count 5, a draw of 16384 gives 2.5, so 2, and 32767 gives 4.
    return static_cast<int32_t>(static_cast<int64_t>(VisualRand15()) * count / 32768);
}

// Row vector (x, y, z, 1) times m, divided by w.
void TransformPoint(const float m[16], float x, float y, float z, float out[3]) {
    float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    if (w == 0) w = 1;
    for (int c = 0; c < 3; ++c) out[c] = (x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c]) / w;
}

// Copies the bits of the float, so the stored value is exact and PutLE32 fixes the byte order
// whatever the host's.
void PutF(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutLE32(p, u);
}

float GetF(const uint8_t* p) {
    uint32_t u = GetLE32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

// ---------------------------------------------------------------- records

void SoundTrackRecord::Encode(uint8_t (&out)[kSoundTrackRecordSize]) const {
    // Kinds differ in length but share one record size, so the unused tail is zeroed rather than
    // left with stack bytes. Bytes 0-3 hold the frame, byte 4 the kind, and the payload starts at
    // 5. LISTENER reaches furthest, to byte 17 + 16 * 4 = 81. Offsets here and in Decode must
    // change together.
    std::memset(out, 0, sizeof out);
    PutLE32(out, static_cast<uint32_t>(Frame));
    out[4] = Kind;
    switch (Kind) {
        case ONE_SHOT:
            for (int i = 0; i < 3; ++i) PutF(out + 5 + 4 * i, Position[i]);
            PutLE32(out + 17, static_cast<uint32_t>(First));
            PutLE32(out + 21, static_cast<uint32_t>(Last));
            PutF(out + 25, Level);
            break;
        case SOURCE_UPDATE:
            PutLE32(out + 5, Serial);
            PutLE32(out + 9, static_cast<uint32_t>(SoundId));
            out[13] = Flag;
            for (int i = 0; i < 3; ++i) PutF(out + 14 + 4 * i, Position[i]);
            PutF(out + 26, Level);
            PutF(out + 30, Pitch);
            break;
        case SOURCE_RELEASED:
            PutLE32(out + 5, Serial);
            break;
        case LISTENER:
            for (int i = 0; i < 3; ++i) PutF(out + 5 + 4 * i, Position[i]);
            for (int i = 0; i < 16; ++i) PutF(out + 17 + 4 * i, View[i]);
            break;
        default:
            break;
    }
}

// Needs a full record at `in`. Returns false for an unknown kind or a float that is not finite; *r
// has been overwritten by then. Ids are not range-checked here: PlaySound3D and DSoundSrc::Create
// do that.
bool SoundTrackRecord::Decode(const uint8_t* in, SoundTrackRecord* r) {
    *r = SoundTrackRecord{};
    r->Frame = static_cast<int32_t>(GetLE32(in));
    r->Kind = in[4];
    // Stops NaN and infinity at the door, since they would spread into priorities and device
    // positions.
    auto finite = [](const float* v, int n) {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) return false;
        return true;
    };
    switch (r->Kind) {
        case ONE_SHOT:
            for (int i = 0; i < 3; ++i) r->Position[i] = GetF(in + 5 + 4 * i);
            r->First = static_cast<int32_t>(GetLE32(in + 17));
            r->Last = static_cast<int32_t>(GetLE32(in + 21));
            r->Level = GetF(in + 25);
            return finite(r->Position, 3) && finite(&r->Level, 1);
        case SOURCE_UPDATE:
            r->Serial = GetLE32(in + 5);
            r->SoundId = static_cast<int32_t>(GetLE32(in + 9));
            r->Flag = in[13];
            for (int i = 0; i < 3; ++i) r->Position[i] = GetF(in + 14 + 4 * i);
            r->Level = GetF(in + 26);
            r->Pitch = GetF(in + 30);
            return finite(r->Position, 3) && finite(&r->Level, 1) && finite(&r->Pitch, 1);
        case SOURCE_RELEASED:
            r->Serial = GetLE32(in + 5);
            return true;
        case LISTENER:
            for (int i = 0; i < 3; ++i) r->Position[i] = GetF(in + 5 + 4 * i);
            for (int i = 0; i < 16; ++i) r->View[i] = GetF(in + 17 + 4 * i);
            return finite(r->Position, 3) && finite(r->View, 16);
        default:
            return false;
    }
}

// Callers leave Frame unset: it is stamped here, on a copy, with the recorder's current frame.
void RecordSound(const SoundTrackRecord& r) {
    if (!SoundHost.Recorder) return;
    SoundTrackRecord copy = r;
    copy.Frame = SoundHost.Recorder->RecordingFrame();
    uint8_t bytes[kSoundTrackRecordSize];
    copy.Encode(bytes);
    SoundHost.Recorder->AppendSoundRecord(bytes);
}

// ---------------------------------------------------------------- SoundDef

void SoundDef::Read(CVReader* reader, DSoundSet* set) {
    // Expects three items in order: the group number, a token of flag letters, and the file name.
    Group = reader->ReadInteger();
    // Group ids index the table of ten groups: anything else is refused
    // before it can be used as an index.
    if (Group < 0 || Group >= kSoundGroups) reader->InputError("Invalid sound group");
    char tok[TOKEN_BUFFER_SIZE];
    if (reader->NextToken(tok, true) == TOKEN_END) reader->InputError("Unexpected end of file");
    // Letters combine in any order and case, so "nl" means non-positional and looping; other
    // letters are ignored. The cast keeps toupper defined for characters above 127.
    for (const char* c = tok; *c; ++c) {
        switch (std::toupper(static_cast<unsigned char>(*c))) {
            case 'N':
                NonPositional = true;
                break;
            case 'L':
                Loop = true;
                break;
            case 'C':
                DistanceLevel = true;
                break;
            case 'D':
                FixedDistance = true;
                break;
            case 'F':
                FixedPitch = true;
                break;
            default:
                break;
        }
    }
    reader->ReadString(tok);
    // Names longer than 51 characters are cut.
    std::snprintf(File, sizeof File, "%.51s", tok);
    GroupRef = &set->Groups[Group];
}

// Does nothing when the buffer is already there, so AssignVoice can call it for late loading. The
// new buffer is stored after a successful load, so a failure leaves Buffer null and a later call
// tries again.
bool SoundDef::LoadBuffer(CWaveIO* io) {
    if (Buffer) return true;
    if (!io) return false;
    auto b = std::make_unique<CWOBStatic>();
    // 3D control is requested just for positional sounds; ApplyVoice makes no 3D calls on the
    // others.
    uint32_t flags = DSBCAPS_LOCDEFER | DSBCAPS_CTRLFREQUENCY | (NonPositional ? 0 : DSBCAPS_CTRL3D);
    if (!b->Load(io, File, flags, false)) return false;
    if (Loop) b->PlayFlags |= DSBPLAY_LOOPING;
    b->SetLevel(Group == 8 ? 2 : 0);
    Buffer = std::move(b);
    return true;
}

// ---------------------------------------------------------------- DSoundSet

DSoundSet::DSoundSet() = default;

// The set owns its sources, both live and pooled, so pointers returned by DSoundSrc::Create are
// invalid afterwards.
DSoundSet::~DSoundSet() {
    for (auto& r : Radio) r = RadioChannel{};
    // Sources and pool: plain deletion, nothing is playing any more.
    for (DSoundSrc* s = Sources.Head; s;) {
        DSoundSrc* n = s->Next;
        delete s;
        s = n;
    }
    for (DSoundSrc* s = FreeSources.Head; s;) {
        DSoundSrc* n = s->Next;
        delete s;
        s = n;
    }
    for (auto& d : Sounds) d.Buffer.reset();
}

// PlaySound3D and Update do nothing audible unless this holds; PlaySound3D still records its call
// first.
bool DSoundSet::Active() const { return WaveIO && !SoundHost.NoRender && SoundHost.SoundOn; }

// A null io is accepted and gives a silent set that can still read its tables. The source lists
// are emptied without deleting their nodes, so call this before creating sources. Returns false as
// soon as one radio file fails to load.
bool DSoundSet::Init(CWaveIO* io) {
    WaveIO = io;
    Sources = {};
    FreeSources = {};
    if (!io) return true;
    if (auto* d = io->Device()) {
        // DirectSound's distance factor is metres per unit, so 0.001 makes a unit one millimetre
        // and the MinDistance of 2000 below two metres.
        d->SetDistanceFactor(0.001f, io->ApplyMode == DS3D_DEFERRED);
        d->SetRolloffFactor(1.0f, io->ApplyMode == DS3D_DEFERRED);
        d->SetDopplerFactor(1.0f, io->ApplyMode == DS3D_DEFERRED);
    }
    TimeScale = 1.0f;
    MinDistance = 2000.0f;
    for (auto& r : Radio) {
        struct {
            std::unique_ptr<CWOBStatic>* slot;
            const char* file;
        } loads[] = {{&r.Static, kStaticFile},
                     {&r.CommOutA, kCommOutFile},
                     {&r.CommOutB, kCommOutFile},
                     {&r.Switch, kSwitchFile}};
        for (auto& l : loads) {
            auto b = std::make_unique<CWOBStatic>();
            if (!b->Load(io, l.file, DSBCAPS_LOCDEFER, false)) return false;
            b->SetLevel(1);
            *l.slot = std::move(b);
        }
        // The static loops until StopVoice or Update stops it at the end of the voice.
        r.Static->PlayFlags |= DSBPLAY_LOOPING;
    }
    EffectsOn = VoicesOn = true;
    GroupMask = 0xFFFFFFFFu;
    return true;
}

// Reads pairs of group id and voice count until the SOUNDGROUPS keyword. Ids start at 1, so group
// 0 gets no voices here.
void DSoundSet::ReadGroups(CVReader* reader) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader->NextToken(tok);
        if (k != TOKEN_INTEGER) {
            if (k == TOKEN_END) reader->InputError("Unexpected end of file");
            if (strcasecmp(tok, "SOUNDGROUPS") != 0) reader->InputError("%s", "");
            return;
        }
        long id = std::strtol(tok, nullptr, 10);
        if (id < 1 || id >= kSoundGroups) reader->InputError("Invalid sound group");
        int32_t count = reader->ReadInteger();
        if (count < 0 || count > 4096) reader->InputError("Invalid voice count");
        SoundGroup& g = Groups[id];
        g.Id = static_cast<int32_t>(id);
        g.VoiceCount = count;
        // Replaces the whole vector, which would leave any SoundDef::Voice pointing into the old
        // one dangling. Groups must therefore be read before sounds play, and Voices must not be
        // resized later.
        g.Voices.assign(static_cast<size_t>(count), SoundVoice{});
        for (auto& v : g.Voices) v.Set = this;
    }
}

// Returns true with an id from 1 to limit - 1, or false when the table ends. The table ends at
// nextSection, which is consumed, or at END, which is put back for the caller to read.
bool ReadTableId(CVReader* reader, const char* nextSection, long limit, const char* invalidId, long* id) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = reader->NextToken(tok);
    if (k != TOKEN_INTEGER) {
        if (k == TOKEN_END) reader->InputError("Unexpected end of file");
        if (strcasecmp(tok, "END") == 0) {
            reader->UnreadToken();  // the end of the file is the caller's
            return false;
        }
        if (strcasecmp(tok, nextSection) != 0) reader->InputError("%s", "");
        return false;
    }
    *id = std::strtol(tok, nullptr, 10);
    if (*id < 1 || *id >= limit) reader->InputError("%s", invalidId);
    return true;
}

void DSoundSet::ReadSounds(CVReader* reader) {
    long id = 0;
    while (ReadTableId(reader, "SOUNDS", kSoundIds, "Invalid sound ID", &id)) {
        SoundDef& s = Sounds[id];
        // Id 0 is never valid in the file, so a zero Id marks an empty slot and anything else a
        // duplicate.
        if (s.Id) reader->InputError("Sound ID already defined");
        s = SoundDef{};
        s.Id = static_cast<int32_t>(id);
        s.Read(reader, this);
    }
}

// Loads every defined sound ahead of play and stops at the first failure. Without a WaveIO there
// is nothing to load, which counts as success.
bool DSoundSet::LoadBuffers() {
    if (!WaveIO) return true;
    for (int i = 1; i < kSoundIds; ++i)
        if (Sounds[i].Id && !Sounds[i].LoadBuffer(WaveIO)) return false;
    return true;
}

// Finds a voice for a sound and links the two, or returns null when the sound must stay silent.
// With last below first the id is exact, as sources ask by passing 0; otherwise one id of the
// range is drawn. Nothing is heard until Update acts on the Pending mark.
SoundVoice* DSoundSet::AssignVoice(const float position[3], int32_t first, int32_t last, float level) {
    if (first < 1 || first >= kSoundIds) return nullptr;
    SoundDef* s = &Sounds[first];
    // In a range, the first id stands for the rest: it must be defined, and its group mask bit,
    // flags and priority apply whichever id is drawn.
    if (!s->Id || s->Group < 0 || s->Group >= 32 || !(GroupMask & (1u << s->Group))) return nullptr;
    bool positional = !s->NonPositional;
    float p = level;
    // Level 1 at 2000 units gives 1 / 4,000,000 = 2.5e-7, while non-positional and fixed-distance
    // sounds keep the plain level and so rank far higher. The floor avoids dividing by zero at the
    // listener.
    if (positional && !s->FixedDistance) p = level / std::max(Dist2(ListenerPos, position), 1e-6f);

    SoundDef* chosen = s;
    SoundVoice* voice = nullptr;
    if (last < first) {
        // A definition has one buffer and so at most one voice. A stronger request already holding
        // it wins; an equal or weaker one is taken over in place.
        if (s->Voice) {
            if (!s->Voice->Free && s->Voice->Priority > p) return nullptr;
            voice = s->Voice;
        }
    } else {
        last = std::min(last, kSoundIds - 1);
        int32_t span = last - first + 1;
        int32_t j = first + RandomBelow(span);
        chosen = nullptr;
        // Ids without a definition inside the range are passed over.
        for (int32_t k = 0; k < span && !chosen; ++k) {
            // Walks the range once from the drawn id, wrapping round. For ids 10 to 14 and a draw
            // of 13 the order is 13, 14, 10, 11, 12. Sounds with a busy voice are passed over as
            // well.
            SoundDef& c = Sounds[first + (j - first + k) % span];
            if (c.Id && (!c.Voice || c.Voice->Free)) chosen = &c;
        }
        if (!chosen) return nullptr;
    }
    if (!voice) {
        SoundGroup* g = chosen->GroupRef;
        if (!g || g->Voices.empty()) return nullptr;
        // The first 64 free voices go in a stack array and the rest in the vector, so groups of up
        // to 64 voices need no allocation here.
        SoundVoice* freeVoices[64];
        std::vector<SoundVoice*> many;
        int32_t freeCount = 0;
        SoundVoice* weakest = nullptr;
        for (auto& v : g->Voices) {
            if (v.Free) {
                if (freeCount < 64)
                    freeVoices[freeCount] = &v;
                else
                    many.push_back(&v);
                ++freeCount;
            } else if (!weakest || v.Priority < weakest->Priority) {
                weakest = &v;
            }
        }
        if (freeCount) {
            int32_t pick = RandomBelow(freeCount);
            voice = pick < 64 ? freeVoices[pick] : many[static_cast<size_t>(pick - 64)];
        } else {
            // With no free voice, a positional sound must have more than twice the weakest
            // priority to take its place: against 1e-6, 2e-6 is refused and 3e-6 wins. A
            // non-positional sound takes the weakest voice regardless.
            if (!weakest || (positional && !(p > 2 * weakest->Priority))) return nullptr;
            voice = weakest;
        }
    }
    if (voice->Sound != chosen) {
        // Loading comes before any link is changed, so a failure leaves the voice with its present
        // sound.
        if (!chosen->LoadBuffer(WaveIO)) return nullptr;
        if (voice->Sound) {
            // Both old links are cut so that a voice and its sound always point at each other. The
            // displaced sound is stopped by the next Update.
            voice->Sound->Pending = 2;
            voice->Sound->Voice = nullptr;
        }
        if (chosen->Voice) {
            chosen->Voice->Free = true;
            chosen->Voice->Sound = nullptr;
        }
        voice->Sound = chosen;
        chosen->Voice = voice;
    }
    std::memcpy(voice->Position, position, sizeof voice->Position);
    voice->Level = level;
    voice->Free = false;
    voice->Priority = p;
    // Overrides a stop still waiting from StopSound or a release, so a sound stopped and replayed
    // before the next Update goes on playing.
    chosen->Pending = 1;
    return voice;
}

void DSoundSet::PlaySound3D(const float position[3], int32_t first, int32_t last, float level) {
    // Recorded before the checks below, so the recording holds this sound even when it is switched
    // off or finds no voice.
    if (SoundHost.Recorder) {
        SoundTrackRecord r;
        r.Kind = SoundTrackRecord::ONE_SHOT;
        std::memcpy(r.Position, position, sizeof r.Position);
        r.First = first;
        r.Last = last;
        r.Level = level;
        RecordSound(r);
    }
    if (!Active() || !EffectsOn || first < 1 || first >= kSoundIds || last >= kSoundIds) return;
    SoundVoice* v = AssignVoice(position, first, last, level);
    if (!v) return;
    int32_t g = v->Sound->Group;
    // AssignVoice leaves Pitch and Velocity as the voice's last user set them, so both are written
    // here. Groups 2 to 4 vary from 0.85 to 1.0: a fraction of 0.5 gives 0.925.
    v->Pitch = (g == 2 || g == 3 || g == 4) ? 0.85f + 0.15f * VisualRand15Fraction() : 1.0f;
    v->Velocity[0] = v->Velocity[1] = v->Velocity[2] = 0;
}

// Frees the voice at once for other sounds, but the buffer itself plays on until the next Update
// sees the mark.
void DSoundSet::StopSound(int32_t id) {
    if (id < 1 || id >= kSoundIds) return;
    SoundDef& s = Sounds[id];
    if (!s.Voice) return;
    s.Voice->Free = true;
    s.Voice->Sound = nullptr;
    s.Voice = nullptr;
    s.Pending = 2;
}

// Copies the voice's settings to the buffer. Update calls it just before Play, so a sound starts
// with its own pitch, place and volume.
void DSoundSet::ApplyVoice(SoundDef& s) {
    SoundVoice* v = s.Voice;
    CWOBStatic* b = s.Buffer.get();
    if (!v || !b) return;
    // A 44100 Hz file at pitch 0.925 and TimeScale 0.5 plays at 20396 Hz. FixedPitch exempts a
    // sound from TimeScale but not from the voice's pitch.
    double hz = static_cast<double>(b->Format.SamplesPerSec) * v->Pitch * (s.FixedPitch ? 1.0f : TimeScale);
    b->SetFrequency(static_cast<uint32_t>(std::clamp(std::trunc(hz), 100.0, 100000.0)));
    if (!s.NonPositional) {
        b->Set3DDistances(MinDistance, 1e9f);
        if (s.FixedDistance) {
            // Always 1000 units away, in the direction of the sound.
            float d[3] = {v->Position[0] - ListenerPos[0], v->Position[1] - ListenerPos[1],
                          v->Position[2] - ListenerPos[2]};
            // An offset of (3000, 4000, 0) has length 5000 and becomes (600, 800, 0). At length
            // zero the offset stays zero, which puts the sound on the listener.
            float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (len > 0) {
                for (float& c : d) c = c / len * 1000.0f;
            }
            b->Set3DPosition(ListenerPos[0] + d[0], ListenerPos[1] + d[1], ListenerPos[2] + d[2]);
        } else {
            b->Set3DPosition(v->Position[0], v->Position[1], v->Position[2]);
            b->Set3DVelocity(v->Velocity[0], v->Velocity[1], v->Velocity[2]);
        }
    }
    b->SetVolume(LevelToVolume(v->Level));
}

// The order matters: sources claim voices before the Pending marks are carried out, so they start
// in the same pass, and the listener comes last because its commit applies the deferred 3D
// settings together.
void DSoundSet::Update(float dt) {
    if (!Active()) return;
    // Radio channels: channel 0 only while effects are on.
    for (int c = 0; c < 2; ++c) {
        RadioChannel& r = Radio[c];
        if (c == 0 && !EffectsOn) continue;
        if (!r.Voice) continue;
        // PlayVoice starts the opening click and leaves the voice itself to this step.
        if (r.Starting) {
            r.Voice->Play();
            if (r.VoiceMode == 1 && r.Static) r.Static->Play();
            r.Starting = false;
        } else if (!r.Voice->IsPlaying()) {
            // The voice has ended: mode 1 closes with the switch, mode 0 with the second comm-out
            // sound.
            if (r.VoiceMode == 1 && r.Switch)
                r.Switch->Play();
            else if (r.VoiceMode == 0 && r.CommOutB)
                r.CommOutB->Play();
            r.Voice.reset();
            if (r.Static) r.Static->Stop();
        }
    }
    if (Radio[0].Static) {
        // Volumes are hundredths of a decibel below full. With noise and voice level both 1 this
        // gives 2850 - 3000 = -150; with no noise it gives -3000.
        float f = 3000.0f * std::pow(NoiseLevel, 0.3f) * 0.95f * Radio[0].VoiceLevel;
        Radio[0].Static->SetVolume(static_cast<int32_t>(f) - 3000);
    }
    if (Radio[1].Voice) {
        // Channel 1 drops to 60 percent while channel 0 holds a voice: level 1 gives 0.855 alone
        // and 0.513 together.
        float f = Radio[1].VoiceLevel * 0.855f * (Radio[0].Voice ? 0.6f : 1.0f);
        int32_t off = LevelToVolume(f);
        Radio[1].Voice->SetVolume(off);
        for (auto* b : {Radio[1].Switch.get(), Radio[1].CommOutB.get(), Radio[1].CommOutA.get()})
            if (b) b->SetVolume(off);
    }
    // With effects off, Pending marks wait here until effects come back.
    if (!EffectsOn) return;
    // Cleared so that sources compete afresh in each pass; otherwise a source moving away would be
    // refused its own voice by its older, higher priority.
    for (auto& g : Groups)
        for (auto& v : g.Voices) v.Priority = 0;
    for (DSoundSrc* s = Sources.Head; s; s = s->Next) s->Update(dt);
    for (int i = 1; i < kSoundIds; ++i) {
        SoundDef& s = Sounds[i];
        if (s.Pending == 1 && s.Buffer) {
            ApplyVoice(s);
            // Looping sounds are not rewound, because their source asks again on every Update and
            // would otherwise restart them each time.
            if (!s.Loop) s.Buffer->SetPlayPosition(0);
            s.Buffer->CWaveOutBuf::Play(s.Buffer->PlayFlags);
        } else if (s.Pending == 2 && s.Buffer) {
            s.Buffer->Stop();
        }
        // Cleared even when no buffer exists, so a mark never outlives the pass.
        s.Pending = 0;
    }
    for (auto& g : Groups) {
        for (auto& v : g.Voices) {
            SoundDef* s = v.Sound;
            if (!s || !s->Buffer || !s->Buffer->IsPlaying()) {
                v.Free = true;
            } else if (!s->Loop && s->Buffer->Format.AvgBytesPerSec) {
                float played = static_cast<float>(s->Buffer->PlayPosition()) /
                               static_cast<float>(s->Buffer->Format.AvgBytesPerSec);
                // After two seconds of its data, stretched by TimeScale, a one-shot's voice may be
                // reused, though the sound is not stopped. At 176400 bytes per second and
                // TimeScale 1 that is byte 352800; at TimeScale 0.5 it takes four seconds of data.
                if (TimeScale > 0 && played >= 2.0f / TimeScale) v.Free = true;
            }
            // Priorities are rebuilt from the current listener position for the PlaySound3D calls
            // that come before the next Update.
            if (!s)
                v.Priority = 0;
            else if (s->NonPositional)
                v.Priority = v.Level;
            else
                v.Priority = v.Level / std::max(Dist2(ListenerPos, v.Position), 1e-6f);
        }
    }
    UpdateListener();
}

// Needs a WaveIO, which Update has checked through Active.
void DSoundSet::UpdateListener() {
    audio::Device* d = WaveIO->Device();
    if (!d) return;
    // The listener sits where the view matrix's inverse puts the eye.
    Matrix4 view;
    std::memcpy(view.m, View, sizeof(view.m));
    const Matrix4 invView = InverseMatrix(view);
    const float* inv = &invView.m[0][0];
    float front[3], top[3];
    // Transforms a point one unit ahead of the eye, then subtracts the eye to get a direction. For
    // an unturned eye at (10, 0, 0), the point (10, 0, 1) gives (0, 0, 1). ListenerPos must match
    // the eye of View, or both vectors are skewed.
    TransformPoint(inv, 0, 0, 1, front);
    TransformPoint(inv, 0, 1, 0, top);
    for (int c = 0; c < 3; ++c) {
        front[c] -= ListenerPos[c];
        top[c] -= ListenerPos[c];
    }
    bool deferred = WaveIO->ApplyMode == DS3D_DEFERRED;
    d->SetListenerPosition(ListenerPos[0], ListenerPos[1], ListenerPos[2], deferred);
    d->SetListenerOrientation(front, top, deferred);
    // Source velocities are already measured relative to the listener, so a velocity here would
    // count its motion twice.
    d->SetListenerVelocity(0, 0, 0, deferred);
    WaveIO->CommitDeferredSettings();
}

// Replaces whatever the channel is playing. Mode 1 adds the switch and looping static, mode 0 a
// comm-out sound before and after, and other modes play the voice alone and at once. Under
// NoRender it reports success without loading anything.
bool DSoundSet::PlayVoice(float level, int channel, const char* file, int32_t mode) {
    if (!WaveIO || !SoundHost.SoundOn || !VoicesOn) return false;
    if (SoundHost.NoRender) return true;
    if (channel < 0 || channel > 1) return false;
    RadioChannel& r = Radio[channel];
    r.VoiceLevel = level;
    r.VoiceMode = mode;
    StopVoice(channel, true);
    auto v = std::make_unique<CWOBStatic>();
    if (!v->Load(WaveIO, file, DSBCAPS_LOCDEFER, true)) return false;
    v->SetLevel(1);
    float x = channel == 0 ? 1.0f : 0.9f;
    // Channel 1 is slightly quieter: at level 1, channel 0 gets -150 and channel 1 gets 2565 -
    // 3000 = -435. Level 0 gives -3000.
    v->SetVolume(static_cast<int32_t>(3000.0f * x * 0.95f * level) - 3000);
    r.Voice = std::move(v);
    if (mode == 1) {
        if (r.Switch) {
            r.Switch->SetVolume(static_cast<int32_t>(3000.0f * 0.665f * level) - 3000);
            r.Switch->Play();
        }
        r.Starting = true;
    } else if (mode == 0) {
        int32_t off = static_cast<int32_t>(3000.0f * 0.95f * level) - 3000;
        if (r.CommOutA) r.CommOutA->SetVolume(off);
        if (r.CommOutB) r.CommOutB->SetVolume(off);
        if (r.CommOutA) r.CommOutA->Play();
        r.Starting = true;
    } else {
        r.Voice->Play();
        r.Starting = false;
    }
    return true;
}

// Without erase the voice is stopped but kept, and the next Update that handles the channel treats
// it as finished. Clearing Starting keeps a voice still waiting from being started.
void DSoundSet::StopVoice(int channel, bool erase) {
    if (!WaveIO || channel < 0 || channel > 1) return;
    RadioChannel& r = Radio[channel];
    if (erase)
        r.Voice.reset();
    else if (r.Voice)
        r.Voice->Stop();
    if (r.Static) r.Static->Stop();
    if (r.CommOutA) r.CommOutA->Stop();
    r.Starting = false;
}

// Marks the buffers that were playing so ResumeAll restarts just those. Radio voices are deleted
// and do not come back. An active Update with effects on during the pause would find these buffers
// stopped and free their voices.
void DSoundSet::PauseAll(int /*unused*/, bool eraseVoices) {
    for (auto& s : Sounds) {
        s.Paused = s.Buffer && s.Buffer->IsPlaying();
        if (s.Paused) s.Buffer->Stop();
    }
    (void)eraseVoices;  // both channels' voices are always deleted
    StopVoice(0, true);
    StopVoice(1, true);
}

void DSoundSet::ResumeAll() {
    for (auto& s : Sounds) {
        if (s.Paused && s.Buffer) s.Buffer->CWaveOutBuf::Play(s.Buffer->PlayFlags);
        s.Paused = false;
    }
    if (!WaveIO) return;
    for (auto& r : Radio)
        if (r.Voice) r.Voice->Play();
}

// ---------------------------------------------------------------- sources

DSoundSrc* DSoundSet::TakeSource() {
    // Reuses a pooled source before allocating. The result is in neither list, so the caller must
    // append it or put it back.
    DSoundSrc* s = FreeSources.Head;
    if (s) {
        FreeSources.Head = s->Next;
        --FreeSources.Count;
        *s = DSoundSrc{};
    } else {
        s = new DSoundSrc;
    }
    return s;
}

void DSoundSet::Append(DSoundSrc* s) {
    s->Prev = Sources.Tail;
    s->Next = nullptr;
    (Sources.Tail ? Sources.Tail->Next : Sources.Head) = s;
    Sources.Tail = s;
    ++Sources.Count;
}

// `s` must be in the Sources list. Its Next is cleared, so a loop that releases sources must fetch
// the next one first.
void DSoundSet::Unlink(DSoundSrc* s) {
    (s->Prev ? s->Prev->Next : Sources.Head) = s->Next;
    (s->Next ? s->Next->Prev : Sources.Tail) = s->Prev;
    --Sources.Count;
    s->Prev = s->Next = nullptr;
}

// Ends because Release takes the head off the list, which relies on every linked source having its
// Set.
void DSoundSet::ReleaseAllSources() {
    while (Sources.Head) Sources.Head->Release();
}

// The sound is drawn once and kept for the source's life, unlike a range in AssignVoice, which is
// drawn per play. With last at or below first it is exactly first. A bad id returns the source to
// the pool and gives null.
DSoundSrc* DSoundSrc::Create(DSoundSet* set, int32_t first, int32_t last) {
    if (!set) return nullptr;
    DSoundSrc* s = set->TakeSource();
    s->Set = set;
    if (first < 1 || first >= kSoundIds || last >= kSoundIds) {
        s->Next = set->FreeSources.Head;
        set->FreeSources.Head = s;
        ++set->FreeSources.Count;
        return nullptr;
    }
    set->Append(s);
    s->Serial = set->NextSerial++;
    int32_t id = first;
    if (first < last) id = first + RandomBelow(last - first + 1);
    s->Flag = 1;
    s->Level = 1.0f;
    s->Pitch = 1.0f;
    s->Sound = &set->Sounds[id];
    return s;
}

// Restores a source under a known serial. The counter is read before Create uses one up, and is
// then kept above both: from 5, serial 9 moves it to 10 and serial 3 leaves it at 5.
DSoundSrc* DSoundSrc::CreateWithSerial(DSoundSet* set, int32_t soundId, uint32_t serial) {
    uint32_t next = set ? set->NextSerial : 0;
    DSoundSrc* s = Create(set, soundId, 0);
    if (s) {
        s->Serial = serial;
        set->NextSerial = std::max(next, serial + 1);
    }
    return s;
}

void DSoundSrc::Update(float dt) {
    if (!Sound || !Set) return;
    float a = Level;
    // At 1000 units the factor is 500000 / 1,000,000 = 0.5, and it passes 1 inside about 707
    // units.
    if (Sound->DistanceLevel) a *= 500000.0f / std::max(Dist2(Position, Set->ListenerPos), 1e-6f);
    // Asks again on every pass, so a source that loses its voice can regain it as priorities
    // change.
    SoundVoice* v = Set->AssignVoice(Position, Sound->Id, 0, a);
    if (v) v->Pitch = Pitch;
    if (!Sound->NonPositional) {
        float offset[3];
        for (int c = 0; c < 3; ++c) offset[c] = Position[c] - Set->ListenerPos[c];
        if (v && dt > 0)
            for (int c = 0; c < 3; ++c) v->Velocity[c] = (offset[c] - LastOffset[c]) / dt;
        // Kept up to date even without a voice, so regaining one does not produce a jump in
        // velocity.
        std::memcpy(LastOffset, offset, sizeof LastOffset);
    }
    if (SoundHost.Recorder) {
        SoundTrackRecord r;
        r.Kind = SoundTrackRecord::SOURCE_UPDATE;
        r.Serial = Serial;
        r.SoundId = Sound->Id;
        r.Flag = Flag;
        std::memcpy(r.Position, Position, sizeof r.Position);
        // The source's own Level is recorded, not the distance-scaled one, so replaying it applies
        // the scaling once.
        r.Level = Level;
        r.Pitch = Pitch;
        RecordSound(r);
    }
}

// The release is recorded and the sound marked to stop before the fields are wiped, since both
// need them. Set survives because Release depends on it. The list links are wiped too, so the
// source must be unlinked first.
void DSoundSrc::Reset() {
    if (SoundHost.Recorder) {
        SoundTrackRecord r;
        r.Kind = SoundTrackRecord::SOURCE_RELEASED;
        r.Serial = Serial;
        RecordSound(r);
    }
    if (Sound) Sound->Pending = 2;
    DSoundSet* set = Set;
    *this = DSoundSrc{};
    Set = set;
}

// Unlinks before Reset, which would erase the neighbours' pointers. The source then belongs to the
// pool and may be handed out by the next Create, so the caller must drop its pointer.
void DSoundSrc::Release() {
    DSoundSet* set = Set;
    if (!set) return;
    set->Unlink(this);
    Reset();
    Next = set->FreeSources.Head;
    set->FreeSources.Head = this;
    ++set->FreeSources.Count;
}
