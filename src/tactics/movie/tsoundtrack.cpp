// The sound track of an engine movie: replaying its records through the
// sound set, and rendering it offline into a WAVE file on a loopback device.
#include <algorithm>
#include <cstring>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "tactics/movie/tmovie.h"

namespace {

DSoundSet* Sounds() { return ::EfxBase ? ::EfxBase->SoundSet : nullptr; }

// A name from the game's command line: the game's backslashes become
// slashes and a relative name is taken in the game folder.
std::string GamePath(const char* name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string folder;
    if (::Game && ::Game->RootFolder[0])
        folder = ::Game->RootFolder;
    else if (VDisk)
        folder = VDisk->GetFolder();
    if (!path.empty() && path[0] != '/' && !folder.empty()) {
        if (folder.back() != '/') folder += '/';
        path = folder + path;
    }
    return path;
}

DSoundSrc* FindSource(DSoundSet* set, uint32_t serial) {
    for (DSoundSrc* s = set->Sources.Head; s; s = s->Next)
        if (s->Serial == serial) return s;
    return nullptr;
}

}  // namespace

bool TMovie::ReopenSoundTrack(const char* fileName) {
    if (SoundTrackFile) std::fclose(SoundTrackFile);
    SoundTrackName = fileName;
    const std::string path = GamePath(fileName);
    SoundTrackFile = std::fopen(path.c_str(), "rb");
    HasNextSound = false;
    if (!SoundTrackFile) {
        LogPrint("Engine movie sound track %s cannot be opened", fileName);
        return false;
    }
    return true;
}

// Reads the next record; at the end (or at a damaged record, which is
// logged) the next frame becomes the largest one.
bool TMovie::ReadNextSound() {
    HasNextSound = false;
    NextSound = SoundTrackRecord{};
    NextSound.Frame = 2147483647;
    if (!SoundTrackFile) return false;
    const long at = std::ftell(SoundTrackFile);
    uint8_t bytes[kSoundTrackRecordSize];
    const size_t n = std::fread(bytes, 1, sizeof bytes, SoundTrackFile);
    if (n == 0) return false;
    if (n != sizeof bytes || !SoundTrackRecord::Decode(bytes, &NextSound)) {
        LogPrint("Engine movie sound track %s: damaged record at offset %ld", SoundTrackName.c_str(), at);
        NextSound = SoundTrackRecord{};
        NextSound.Frame = 2147483647;
        return false;
    }
    HasNextSound = true;
    return true;
}

void TMovie::RewindSoundTrack(int32_t frame) {
    if (DSoundSet* set = Sounds()) set->ReleaseAllSources();
    if (!SoundTrackFile) return;
    std::fseek(SoundTrackFile, 0, SEEK_SET);
    while (ReadNextSound() && NextSound.Frame < frame) {
    }
}

bool TMovie::PlaySoundTrackTo(int32_t frame) {
    if (!HasNextSound && NextSound.Frame != 2147483647) ReadNextSound();
    DSoundSet* set = Sounds();
    while (HasNextSound && NextSound.Frame <= frame) {
        const SoundTrackRecord& r = NextSound;
        if (set) {
            switch (r.Kind) {
                case SoundTrackRecord::ONE_SHOT: set->PlaySound3D(r.Position, r.First, r.Last, r.Level); break;
                case SoundTrackRecord::SOURCE_UPDATE: {
                    DSoundSrc* s = FindSource(set, r.Serial);
                    if (!s) s = DSoundSrc::CreateWithSerial(set, r.SoundId, r.Serial);
                    if (!s) {
                        ReadNextSound();
                        return false;
                    }
                    s->Flag = r.Flag;
                    std::memcpy(s->Position, r.Position, sizeof s->Position);
                    s->Level = r.Level;
                    s->Pitch = r.Pitch;
                    break;
                }
                case SoundTrackRecord::SOURCE_RELEASED:
                    if (DSoundSrc* s = FindSource(set, r.Serial)) s->Release();
                    break;
                case SoundTrackRecord::LISTENER:
                    std::memcpy(set->ListenerPos, r.Position, sizeof set->ListenerPos);
                    std::memcpy(set->View, r.View, sizeof set->View);
                    break;
            }
        }
        ReadNextSound();
    }
    return HasNextSound;
}

// ------------------------------------------------------------ offline render

TSoundTrackRender::TSoundTrackRender() = default;
TSoundTrackRender::~TSoundTrackRender() { Close(); }

namespace {

// The loopback device the sound set plays into while a render runs, and
// the device it had before.
struct LoopbackSwap {
    std::unique_ptr<CWaveIO> Loop;
    CWaveIO* Saved = nullptr;
    CWaveIO* SavedGlobal = nullptr;
    bool Active = false;
};
LoopbackSwap Swap;

void ReloadBuffers(DSoundSet* set, CWaveIO* io) {
    set->ReleaseAllSources();
    for (SoundDef& s : set->Sounds) {
        s.Buffer.reset();
        s.Voice = nullptr;
        s.Pending = 0;
    }
    for (SoundGroup& g : set->Groups)
        for (SoundVoice& v : g.Voices) {
            v.Free = true;
            v.Sound = nullptr;
        }
    set->WaveIO = io;
    if (!set->LoadBuffers()) LogPrint("sound track render: some sounds could not be loaded");
}

}  // namespace

bool TSoundTrackRender::Open(const char* trackFile) {
    Close();
    if (!Movie.ReopenSoundTrack(trackFile)) return false;
    std::string name = GamePath(trackFile);
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    WaveName = name + ".wav";
    Swap.Loop = std::make_unique<CWaveIO>();
    if (!Swap.Loop->InitLoopback(44100)) {
        LogPrint("sound track render: no loopback sound device");
        Swap.Loop.reset();
        return false;
    }
    Swap.SavedGlobal = ::WaveIO;
    ::WaveIO = Swap.Loop.get();
    if (DSoundSet* set = Sounds()) {
        Swap.Saved = set->WaveIO;
        ReloadBuffers(set, Swap.Loop.get());
    }
    Swap.Active = true;
    writer_ = std::make_unique<CWaveWriter>();
    const WaveFormat wf = MakePcmFormat(2, 44100, 16);
    QASSERT_AT(writer_->Open(WaveName.c_str(), wf), "(SoundMovieRecorder = new CWIBFileRecorder)->Init(WaveIO, wf, fn)",
               __FILE__, __LINE__);
    Clock = 0;
    rendered_ = 0;
    return true;
}

bool TSoundTrackRender::Tick(float dt) {
    Clock += dt;
    return TickTo(int32_t(Clock * 30));
}

bool TSoundTrackRender::TickTo(int32_t frame) {
    if (!writer_) return false;
    // Frame by frame from the last one rendered: each record plays at its
    // own frame and the render ends at the track's last record, however long
    // the game's frame was (a slow frame rendered past the end before).
    // 1470 samples a movie frame at 44100 Hz and 30 frames a second.
    int32_t f = int32_t(rendered_ / 1470u);
    bool more = Movie.PlaySoundTrackTo(f);
    while (more && f < frame) {
        ++f;
        more = Movie.PlaySoundTrackTo(f);
        const uint64_t target = uint64_t(std::max(f, 0)) * 1470u;
        if (target > rendered_) {
            const auto n = uint32_t(target - rendered_);
            if (DSoundSet* set = Sounds()) set->Update(float(n) / 44100.0f);
            if (!Swap.Loop->RenderTo(*writer_, n)) return false;
            rendered_ = target;
        }
    }
    return more;
}

void TSoundTrackRender::Close() {
    if (writer_) {
        if (!writer_->Close()) LogPrint("sound track render: %s could not be written", WaveName.c_str());
        writer_.reset();
    }
    if (Swap.Active) {
        if (DSoundSet* set = Sounds()) ReloadBuffers(set, Swap.Saved);
        ::WaveIO = Swap.SavedGlobal;
        Swap = LoopbackSwap{};
    }
    Movie.Stop();
}

// ------------------------------------------------------- the shell's hooks

namespace {
std::unique_ptr<TSoundTrackRender> Render;
}  // namespace

bool OpenSoundTrackRender(const char* file) {
    Render = std::make_unique<TSoundTrackRender>();
    if (Render->Open(file)) return true;
    Render.reset();
    return false;
}

bool SoundTrackRenderStep(int frame) { return !Render || !Render->TickTo(frame); }

void CloseSoundTrackRender() { Render.reset(); }
