/*
 * Parses the engine's keyword files into one database of effect definitions, field-of-view values,
 * sound tables and overlay colours. CreateEffectsDatabase publishes the global pointer, runs Init
 * and then loads textures and sound buffers; Init calls ReadFile in a fixed order, and ReadBlocks
 * hands each block to the reader for its opening word. Effect parts are table driven: ReadEffect
 * finds a part in kParts, ReadPart finds a keyword in that part's table, and ReadValue writes
 * through a byte offset into the EffectDef. Particle definitions must exist before effect files
 * are read, because effects store pointers to them. While drawing, RenderImageEfx passes the
 * collected ImageColors to the four overlays and clears them once the last display part is done.
 */
#include "engine/effects/defxbase.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/musicset.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"

// Set by CreateEffectsDatabase before Init runs, so code called during Init already sees the
// database. The destructor clears it only when it still points at the object being destroyed.
DEfxBase* EfxBase = nullptr;

namespace {

// Source name the assertion boxes of the database show.
constexpr const char* kDefxbaseShownFile = "_engine/defxbase";

// Does not return, and callers depend on that: after a failed check they go on to use the pointer
// without a second test.
[[noreturn]] void Fail(unsigned line) { ReportAssertion("false", kDefxbaseShownFile, line); }

void SetWhite(float c[4]) { c[0] = c[1] = c[2] = c[3] = 1.0f; }

// ---- keyword tables of the effect parts ----

enum class Kw { Int, Float, Flag, Color3, Rgb, Int2, Multiply, Shake };
struct KeywordDef {
    const char* Name;
    Kw Kind;
    // Byte offset of the field within its part struct. ReadValue casts the address to the type
    // that Kind implies, so Kind and the field's real type must agree; the compiler cannot check
    // this.
    size_t Offset;
};

// Derives the offset from the field itself, so reordering a part's fields needs no change in the
// tables. The kind is still chosen by hand for each entry.
#define KW(part, name, kind, field) {name, Kw::kind, offsetof(part, field)}
// The first colour is three plain floats, while the second goes through the reader's RGB parser.
// The two keywords therefore take their values by different routes.
const KeywordDef kFlareKeys[] = {
    KW(EfxFlarePart, "Type", Int, Type),          KW(EfxFlarePart, "NoZTest", Flag, NoZTest),
    KW(EfxFlarePart, "Behind", Flag, Behind),     KW(EfxFlarePart, "Distant", Flag, Distant),
    KW(EfxFlarePart, "Size", Float, Size),        KW(EfxFlarePart, "Color", Color3, Color),
    KW(EfxFlarePart, "ColorB", Rgb, ColorB),      KW(EfxFlarePart, "Heat", Float, Heat),
    KW(EfxFlarePart, "HeatB", Float, HeatB),      KW(EfxFlarePart, "Planck", Flag, Planck),
    KW(EfxFlarePart, "RFactor", Float, RFactor),  KW(EfxFlarePart, "Delay", Float, Delay),
    KW(EfxFlarePart, "Attack", Float, Attack),    KW(EfxFlarePart, "Sustain", Float, Sustain),
    KW(EfxFlarePart, "Decay", Float, Decay),      KW(EfxFlarePart, "PulseFactor", Float, PulseFactor),
    KW(EfxFlarePart, "ShakeFactor", Shake, ShakeFactor), KW(EfxFlarePart, "Multiply", Multiply, Multiply),
};
const KeywordDef kAniKeys[] = {
    KW(EfxAniPart, "Index", Int2, Index),  KW(EfxAniPart, "Speed", Float, Speed),
    KW(EfxAniPart, "Size", Float, Size),   KW(EfxAniPart, "Color", Color3, Color),
    KW(EfxAniPart, "Delay", Float, Delay), KW(EfxAniPart, "Multiply", Multiply, Multiply),
};
const KeywordDef kStripKeys[] = {
    KW(EfxStripPart, "Texture", Int, Texture),      KW(EfxStripPart, "Ani", Int2, Ani),
    KW(EfxStripPart, "AniSpeed", Float, AniSpeed),  KW(EfxStripPart, "Length", Float, Length),
    KW(EfxStripPart, "Radius", Float, Radius),      KW(EfxStripPart, "Color", Color3, Color),
    KW(EfxStripPart, "ColorB", Rgb, ColorB),        KW(EfxStripPart, "Heat", Float, Heat),
    KW(EfxStripPart, "HeatB", Float, HeatB),        KW(EfxStripPart, "Planck", Flag, Planck),
    KW(EfxStripPart, "Additive", Flag, Additive),   KW(EfxStripPart, "Delay", Float, Delay),
    KW(EfxStripPart, "Attack", Float, Attack),      KW(EfxStripPart, "Sustain", Float, Sustain),
    KW(EfxStripPart, "Decay", Float, Decay),        KW(EfxStripPart, "PulseFactor", Float, PulseFactor),
    KW(EfxStripPart, "Multiply", Multiply, Multiply),
};
// Unlike flares and strips, both snake colours use the RGB parser here.
const KeywordDef kSnakeKeys[] = {
    KW(EfxSnakePart, "Texture", Int, Texture),    KW(EfxSnakePart, "TexScale", Float, TexScale),
    KW(EfxSnakePart, "CrSect", Flag, CrSect),     KW(EfxSnakePart, "Period", Float, Period),
    KW(EfxSnakePart, "Speed", Float, Speed),      KW(EfxSnakePart, "SRadius", Float, SRadius),
    KW(EfxSnakePart, "ERadius", Float, ERadius),  KW(EfxSnakePart, "Color", Rgb, Color),
    KW(EfxSnakePart, "ColorB", Rgb, ColorB),      KW(EfxSnakePart, "Heat", Float, Heat),
    KW(EfxSnakePart, "HeatB", Float, HeatB),      KW(EfxSnakePart, "Planck", Flag, Planck),
    KW(EfxSnakePart, "Additive", Flag, Additive), KW(EfxSnakePart, "Delay", Float, Delay),
    KW(EfxSnakePart, "Attack", Float, Attack),    KW(EfxSnakePart, "Sustain", Float, Sustain),
    KW(EfxSnakePart, "Decay", Float, Decay),      KW(EfxSnakePart, "NodeAtt", Float, NodeAtt),
    KW(EfxSnakePart, "NodeSus", Float, NodeSus),  KW(EfxSnakePart, "NodeDec", Float, NodeDec),
};
const KeywordDef kCombustKeys[] = {
    KW(EfxCombustPart, "Size", Float, Size),       KW(EfxCombustPart, "Intensity", Float, Intensity),
    KW(EfxCombustPart, "Spread", Float, Spread),   KW(EfxCombustPart, "Heat", Float, Heat),
    KW(EfxCombustPart, "Delay", Float, Delay),     KW(EfxCombustPart, "Attack", Float, Attack),
    KW(EfxCombustPart, "Sustain", Float, Sustain), KW(EfxCombustPart, "Decay", Float, Decay),
};
const KeywordDef kSparkKeys[] = {
    KW(EfxSparkPart, "Count", Int, Count),          KW(EfxSparkPart, "Heat", Float, Heat),
    KW(EfxSparkPart, "HeatDecay", Float, HeatDecay), KW(EfxSparkPart, "MinSpeed", Float, MinSpeed),
    KW(EfxSparkPart, "MaxSpeed", Float, MaxSpeed),
};
const KeywordDef kRingKeys[] = {
    KW(EfxRingPart, "Color", Color3, Color), KW(EfxRingPart, "Delay", Float, Delay),
    KW(EfxRingPart, "Speed", Float, Speed),  KW(EfxRingPart, "Reverse", Flag, Reverse),
};
const KeywordDef kFlashKeys[] = {
    KW(EfxFlashPart, "Type", Int, Type),          KW(EfxFlashPart, "Radius", Float, Radius),
    KW(EfxFlashPart, "Color", Color3, Color),     KW(EfxFlashPart, "Heat", Float, Heat),
    KW(EfxFlashPart, "Delay", Float, Delay),      KW(EfxFlashPart, "Attack", Float, Attack),
    KW(EfxFlashPart, "Sustain", Float, Sustain),  KW(EfxFlashPart, "Decay", Float, Decay),
    KW(EfxFlashPart, "PulseFactor", Float, PulseFactor),
};
const KeywordDef kSoundKeys[] = {
    KW(EfxSoundPart, "Index", Int2, Index), KW(EfxSoundPart, "Level", Float, Level),
    KW(EfxSoundPart, "Delay", Float, Delay),
};
#undef KW

struct PartDef {
    const char* Word;
    // Added to the address of an EffectDef to reach the part; a keyword's own offset is then added
    // on top.
    size_t Offset;  // of the part in EffectDef
    const KeywordDef* Keys;
    size_t KeyCount;
};
// The key count comes from sizeof on the table, so the argument must be the array itself and not a
// pointer to it.
#define PART(word, field, keys) {word, offsetof(EffectDef, field), keys, sizeof keys / sizeof keys[0]}
// An effect has one storage slot per part. A second block of the same part in one effect writes
// into the same slot: keywords it repeats replace the earlier values, and the others keep them.
const PartDef kParts[] = {
    PART("FLARE", Flare, kFlareKeys),       PART("ANI", Ani, kAniKeys),       PART("STRIP", Strip, kStripKeys),
    PART("SNAKE", Snake, kSnakeKeys),       PART("COMBUST", Combust, kCombustKeys),
    PART("SPARK", Spark, kSparkKeys),       PART("RING", Ring, kRingKeys),    PART("FLASH", Flash, kFlashKeys),
    PART("SOUND", Sound, kSoundKeys),
};
#undef PART

// Float fields: a number no float holds is "Value out of range".
float ReadF(CVReader* r) { return r->ReadSingle(); }

// Reads as many values as the kind calls for and stores them at the keyword's place in the part.
// The part pointer must be the start of the struct whose table the keyword came from.
void ReadValue(CVReader* r, const KeywordDef& k, uint8_t* part) {
    uint8_t* p = part + k.Offset;
    switch (k.Kind) {
        case Kw::Int: *reinterpret_cast<int32_t*>(p) = r->ReadInteger(); break;
        case Kw::Float: *reinterpret_cast<float*>(p) = ReadF(r); break;
        // A flag has no value after it: its presence sets one byte to 1. Nothing in the text can
        // set it back to 0; only ApplyDefaults does.
        case Kw::Flag: *p = 1; break;
        // The file value is scaled up before it is stored, so 0.002 in the text becomes 200 in the
        // field.
        case Kw::Shake: *reinterpret_cast<float*>(p) = ReadF(r) * 100000.0f; break;
        case Kw::Color3: {
            auto* c = reinterpret_cast<float*>(p);
            for (int i = 0; i < 3; ++i) c[i] = ReadF(r);
            // The text gives three channels only, and the fourth is fixed at 1.
            c[3] = 1.0f;
            break;
        }
        case Kw::Rgb: {
            auto* c = reinterpret_cast<float*>(p);
            r->ReadRGB(c, true);
            // Written after the parser has run, so alpha ends at 1 whatever the call left in the
            // fourth element.
            c[3] = 1.0f;
            break;
        }
        case Kw::Int2: {
            auto* v = reinterpret_cast<int32_t*>(p);
            // Separate statements fix the order of the two reads; both numbers are required.
            v[0] = r->ReadInteger();
            v[1] = r->ReadInteger();
            break;
        }
        case Kw::Multiply: {
            auto* m = reinterpret_cast<EfxMultiply*>(p);
            // Four values in this fixed order: an integer count, then three floats. None of them
            // can be left out.
            m->Count = r->ReadInteger();
            m->Spread = ReadF(r);
            m->SizeVariation = ReadF(r);
            m->DelayVariation = ReadF(r);
            break;
        }
    }
}

// A part block after its word: keywords until the word again or the end of
// the file.
void ReadPart(CVReader* r, const PartDef& part, EffectDef& e) {
    char tok[TOKEN_BUFFER_SIZE];
    // Start of the part inside this effect; keyword offsets are relative to it.
    auto* base = reinterpret_cast<uint8_t*>(&e) + part.Offset;
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        // The end of the file closes an open part without an error.
        if (k == TOKEN_END) return;
        // The closing word is tested before the keyword table. Inside STRIP the word "Ani" is
        // therefore an ordinary keyword, while inside an ANI block it ends the block.
        if (k == TOKEN_IDENTIFIER && !strcasecmp(tok, part.Word)) return;
        const KeywordDef* key = nullptr;
        if (k == TOKEN_IDENTIFIER)
            for (size_t i = 0; i < part.KeyCount; ++i)
                if (!strcasecmp(tok, part.Keys[i].Name)) key = &part.Keys[i];
        // The next statement dereferences key, so this relies on InputError not returning.
        if (!key) r->InputError("Invalid keyword");
        ReadValue(r, *key, base);
    }
}

// The read position of the innermost reader has reached the end.
bool AtEnd(CVReader* r) {
    // Walks down to the deepest open include, because that reader's position is the one that
    // advances while included text is being read.
    CVReader* in = r;
    while (in->ActiveInclude()) in = in->ActiveInclude();
    return in->Tell() >= in->Size();
}

}  // namespace

void EffectDef::ApplyDefaults() {
    // Zero is the default for whatever is not set below, and it also clears Id and LinkedDef. An
    // Id of 0 marks a free entry, which ReadEffect relies on. Clearing raw bytes requires
    // EffectDef to stay free of members that need construction.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    SetWhite(Flare.Color);
    // A default of -1 keeps an omitted "Decay" distinguishable from a written 0; strips, snakes
    // and combustion get the same.
    Flare.Decay = -1;
    Ani.Speed = 1.0f;
    SetWhite(Ani.Color);
    Strip.AniSpeed = 1.0f;
    SetWhite(Strip.Color);
    Strip.Decay = -1;
    Snake.TexScale = 20.0f;
    Snake.Period = 0.1f;
    SetWhite(Snake.Color);
    Snake.Decay = -1;
    Combust.Heat = 1.0f;
    Combust.Decay = -1;
    Spark.Heat = 1.0f;
    Spark.HeatDecay = 0.1f;
    SetWhite(Ring.Color);
}

int FovClassForAspect(float aspect) {
    // The order must match the five angles after "FOV", since the index returned here selects from
    // FovByClass.
    static const float kAspects[kFovClasses] = {4.0f / 3.0f, 5.0f / 4.0f, 16.0f / 9.0f, 16.0f / 10.0f, 7.0f / 3.0f};
    int best = 0;
    for (int i = 1; i < kFovClasses; ++i)
        if (std::fabs(aspect - kAspects[i]) < std::fabs(aspect - kAspects[best])) best = i;
    return best;
}

DEfxBase::DEfxBase() { ApplyEffectDefaults(); }

void DEfxBase::ChooseFieldOfView(float aspect) {
    // Stored even when no angles are known yet, so that a later "FOV" block picks its class from
    // this aspect.
    DisplayAspect = aspect;
    if (!FovRead) return;
    const float a = FovByClass[FovClassForAspect(aspect)];
    // Starts from the stored class angle and factors, not from the present FieldOfView, so
    // repeated calls do not multiply the factors in again.
    for (int i = 0; i < 3; ++i) FieldOfView[i] = a * FovFactors[i];
}

DEfxBase::~DEfxBase() {
    // The particle system goes first, while the overlays and the sound and music sets still exist.
    cParticleSystem::Destroy();
    for (auto*& o : ImageEfx)
        if (o) o->Release(), o = nullptr;
    if (ExpRingTexture) ExpRingTexture->Release();
    if (RingMesh) RingMesh->Release();
    delete SoundSet;
    delete MusicSet;
    if (EfxBase == this) EfxBase = nullptr;
}

void DEfxBase::ApplyEffectDefaults() {
    for (auto& e : Effects) e.ApplyDefaults();
}

// The steps depend on one another: the aspect must be known before "FOV" is read, the sound and
// music sets must exist before their files are parsed, and particle definitions must be loaded
// before effects name them.
bool DEfxBase::Init(DSpace* device, CWaveIO* io) {
    LogPrint("initializing DEfxBase");
    LogIndent();
    DS = device;
    WaveIO = io;
    // The height check prevents a division by zero. Without a usable device the aspect keeps its
    // 4:3 default.
    if (device && device->Height > 0) DisplayAspect = float(device->Width) / float(device->Height);
    // Overlay kinds double as blend modes when the overlays draw. Their order matters too, because
    // overlay i takes its colour from slot i + 1 of ImageColors.
    static const int kKinds[4] = {3, 7, 6, 8};
    for (int i = 0; i < 4; ++i) {
        ImageEfx[i] = DImageEfx::Create(device);
        if (!ImageEfx[i]) Fail(__LINE__);
        ImageEfx[i]->Kind = kKinds[i];
    }
    SoundSet = new DSoundSet();
    if (!SoundSet->Init(io)) Fail(__LINE__);
    MusicSet = new DMusicSet();
    MusicSet->Init(io);
    // A temporary value: the fade read from the files collects in MusicFade and replaces this one
    // at the end of Init.
    MusicSet->FadeTime = 2.0f;
    MusicSet->SetVolume(1.0f);

    if (!ReadFile("universe\\engine\\rendering.ini")) Fail(__LINE__);
    if (!ReadFile("universe\\engine\\sound.ini")) Fail(__LINE__);
    if (!ReadFile("universe\\engine\\mod_sound.ini")) Fail(__LINE__);
    // Must come before efx.ini, whose "Particle" keyword looks its name up and reports an error
    // when the definition is missing.
    cParticleSystem::Create();
    if (!ReadFile("universe\\engine\\mod_ani.ini")) Fail(__LINE__);
    if (!ReadFile("universe\\engine\\efx.ini")) Fail(__LINE__);
    if (!ReadFile("universe\\engine\\mod_efx.ini")) Fail(__LINE__);

    if (io) {
        for (uint32_t i = 0; i < 5; ++i) {
            const float x = Options::Block.Sound.Levels[i];
            // Maps a volume setting to a device level: 1.0 gives 0, 0.5 gives -2000, and values
            // just above 0 give about -4000. Zero or less jumps straight to -10000.
            io->SetLevel(x > 0 ? int32_t(4000.0f * x) - 4000 : -10000, i);
        }
    }
    // Without "MusicFade" in any file the fade ends up 0; the music set
    // switches tracks at once then.
    MusicSet->FadeTime = MusicFade;
    LogUnindent();
    return true;
}

bool DEfxBase::ReadFile(const char* path) {
    LogPrint("reading \"%s\"", path);
    // A missing virtual disk is treated like a missing file: both leave the pointer null and end
    // in Fail.
    CVReader* r = VDisk ? VDisk->Open(path) : nullptr;
    if (!r) Fail(__LINE__);
    ReadBlocks(r);
    r->Close();
    delete r;
    return true;
}

// Works without Init as well: the sound and music sets are created when a block first needs them.
// Each block reader consumes its own text, so the loop sees only the words that open a block.
void DEfxBase::ReadBlocks(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        // A keyword that is the very last thing in the file is ignored.
        if (AtEnd(r)) return;
        if (!strcasecmp(tok, "RENDERING")) {
            ReadRendering(r);
        } else if (!strcasecmp(tok, "SOUNDSYSTEM")) {
            // The music set reads the block; the fade it reads is the
            // database's until Init ends.
            const float kept = MusicSet ? MusicSet->FadeTime : 0;
            // Stands in when there is no music set. The block is still parsed and its fade reaches
            // MusicFade; whatever else it read goes away with this object.
            DMusicSet scratch;
            DMusicSet* m = MusicSet ? MusicSet : &scratch;
            // Lends the database's fade to the reader, so a block that does not mention the fade
            // leaves MusicFade unchanged. The set's own value is put back afterwards.
            m->FadeTime = MusicFade;
            m->ReadSystem(r);
            MusicFade = m->FadeTime;
            m->FadeTime = kept;
        } else if (!strcasecmp(tok, "SOUNDGROUPS")) {
            if (!SoundSet) SoundSet = new DSoundSet();
            SoundSet->ReadGroups(r);
        } else if (!strcasecmp(tok, "SOUNDS")) {
            if (!SoundSet) SoundSet = new DSoundSet();
            SoundSet->ReadSounds(r);
        } else if (!strcasecmp(tok, "MUSIC")) {
            if (!MusicSet) MusicSet = new DMusicSet();
            MusicSet->ReadTracks(r);
        } else if (!strcasecmp(tok, "Ani")) {
            // These lines fill the table shared by the flare sets, not a member of this database,
            // and have no closing word.
            DFlareSet::ReadAni(r);
        } else if (!strcasecmp(tok, "EFX")) {
            ReadEffect(r);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

void DEfxBase::ReadRendering(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Invalid keyword");
        if (!strcasecmp(tok, "RENDERING")) return;
        if (!strcasecmp(tok, "FOV")) {
            float v[kFovClasses];
            for (float& x : v) x = ReadF(r);
            // Degrees in the text become radians here: 90 is stored as about 1.5708. All five
            // angles are kept so that a later change of aspect needs no second read.
            for (int i = 0; i < kFovClasses; ++i) FovByClass[i] = v[i] * 3.14159265f / 180.0f;
            FovRead = true;
            const float a = FovByClass[FovClassForAspect(DisplayAspect)];
            FieldOfView[0] = FieldOfView[1] = FieldOfView[2] = a;
        } else if (!strcasecmp(tok, "THFOVFact")) {
            for (int i = 0; i < 3; ++i) {
                const float f = ReadF(r);
                // Factors multiply what is already there, so two lines of 0.5 give 0.25.
                // FieldOfView is scaled in place, so "FOV" has to come first in the block for the
                // scaling to last.
                FovFactors[i] *= f;
                FieldOfView[i] *= f;
            }
        } else if (!strcasecmp(tok, "Inscriptions")) {
            Inscriptions = 1;
        } else if (!strcasecmp(tok, "FakeLods")) {
            FakeLods = 1;
        } else if (!strcasecmp(tok, "ShotFormat")) {
            r->ReadIdentifier(tok);
            // At most six characters are kept, which fit the eight-byte buffer with the
            // terminator.
            std::snprintf(ShotFormat, sizeof ShotFormat, "%.6s", tok);
            // The cast to unsigned char is required because tolower is undefined for negative
            // character values.
            for (char* c = ShotFormat; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
            // Only "jpg" is followed by a quality number; a number after another format would be
            // read as the next keyword and rejected.
            if (!std::strcmp(ShotFormat, "jpg")) ShotQuality = r->ReadInteger();
        } else if (!strcasecmp(tok, "EmvPath")) {
            r->ReadString(tok);
            std::snprintf(EmvPath, sizeof EmvPath, "%.259s", tok);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}

// Reads the id and then keywords or part blocks until "EFX" appears again or the text ends. Id 0
// is refused because a zero Id means that the entry is free.
void DEfxBase::ReadEffect(CVReader* r) {
    const int32_t id = r->ReadInteger();
    if (id < 1 || id >= kEffectIds) r->InputError("Invalid effect ID");
    EffectDef& e = Effects[id];
    // An id may be defined once across both effect files, so mod_efx.ini can add effects but
    // cannot replace one from efx.ini.
    if (e.Id) r->InputError("Effect ID already defined");
    e.Id = id;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        // Breaks rather than returns, so the link below is resolved for an effect that ends with
        // the file as well.
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Invalid keyword");
        if (!strcasecmp(tok, "EFX")) break;
        if (!strcasecmp(tok, "Link")) {
            e.Link = r->ReadInteger();
        } else if (!strcasecmp(tok, "NoModColor")) {
            e.NoModColor = 1;
        } else if (!strcasecmp(tok, "Particle")) {
            r->ReadString(tok);
            std::snprintf(e.Particle.Name, sizeof e.Particle.Name, "%.51s", tok);
            // The lookup uses the stored name, already cut to 51 characters, and not the full text
            // from the file.
            e.Particle.Desc = GetParticleDesc(e.Particle.Name);
            if (!e.Particle.Desc) r->InputError("Particle not defined");
            e.Particle.Scale = ReadF(r);
        } else {
            const PartDef* part = nullptr;
            for (const auto& p : kParts)
                if (!strcasecmp(tok, p.Word)) part = &p;
            if (!part) r->InputError("Invalid keyword");
            ReadPart(r, *part, e);
        }
    }
    // The table entry exists from the start, so a link to a later id
    // resolves now; a link outside the table links nothing.
    if (e.Link) e.LinkedDef = (e.Link > 0 && e.Link < kEffectIds) ? &Effects[e.Link] : nullptr;
}

void DEfxBase::ReloadEffects() {
    // Clearing comes first, otherwise each id would be reported as already defined. Entries are
    // rewritten in place, so pointers into Effects keep their address but see new contents. The
    // animation file is not read again, because its ids would still be taken.
    ApplyEffectDefaults();
    cParticleSystem::Create();
    if (!ReadFile("universe\\engine\\efx.ini")) Fail(__LINE__);
    if (!ReadFile("universe\\engine\\mod_efx.ini")) Fail(__LINE__);
}

void DEfxBase::RenderImageEfx(int part) {
    // An invalid part number falls back to the whole screen.
    if (part < 0 || part > 3) part = 0;
    // A screen without image effects leaves the overlays as they are.
    if (!EfxScreen.Allows(0x20)) return;
    for (int i = 0; i < 4; ++i) {
        DImageEfx* o = ImageEfx[i];
        if (!o) continue;
        float c[4];
        // Slot 0 of the five colours belongs to no overlay, hence the shift by one.
        std::memcpy(c, ImageColors[part][i + 1], sizeof c);
        const float L = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
        // Limits the weighted brightness to 0.5 while keeping the hue. White has L = 1, so each
        // channel is halved; a colour at or below 0.5 passes unchanged.
        if (L > 0.5f)
            for (int j = 0; j < 3; ++j) c[j] *= 0.5f / L;
        std::memcpy(o->Color, c, sizeof c);
        o->Render();
    }
    // The overlay of kind 7 is drawn a second time, after the other three, and so applies twice.
    if (ImageEfx[1]) ImageEfx[1]->Render();
    // The overlays' Alpha is shared by the display parts. Clearing after part 1 or 2 would leave
    // the remaining parts without their flash, so it waits for part 3 or the whole screen.
    if (part == 0 || part == 3) ResetImageEfx();
}

void DEfxBase::ResetImageEfx() {
    for (auto* o : ImageEfx)
        if (o) o->Alpha = 0;
    for (auto& part : ImageColors)
        for (int i = 1; i < 5; ++i) {
            // Black with alpha 1 is the neutral state; slot 0 is left untouched.
            part[i][0] = part[i][1] = part[i][2] = 0;
            part[i][3] = 1;
        }
}

DEfxBase* CreateEffectsDatabase(DSpace* device, CWaveIO* io) {
    DestroyEffectsDatabase();
    auto* db = new DEfxBase();
    db->ApplyEffectDefaults();
    EfxBase = db;
    // The sound folder comes first: the sound set's Init already loads the
    // radio's sounds from it.
    if (io) std::snprintf(io->Folder, sizeof io->Folder, "sound\\");
    if (!db->Init(device, io)) Fail(__LINE__);
    // Init creates the music set, so its folder can only be set after Init.
    std::snprintf(db->MusicSet->Folder, sizeof db->MusicSet->Folder, "music\\");
    // A null device host has no textures or meshes, so both are skipped and their pointers stay
    // null.
    if (device && !device->Host.Null) {
        db->ExpRingTexture = DTexture::GetTexture(device, "fx\\expring");
        if (!db->ExpRingTexture) Fail(__LINE__);
        db->RingMesh = Mesh_Ring(device, 30, 0.5f, 1.0f);
        if (!db->RingMesh) Fail(__LINE__);
    }
    // Needs the sound tables that Init has just read.
    if (!db->SoundSet->LoadBuffers()) Fail(__LINE__);
    return db;
}

void DestroyEffectsDatabase() {
    delete EfxBase;
    EfxBase = nullptr;
}
