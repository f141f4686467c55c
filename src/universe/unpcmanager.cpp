// The NPC manager: captain faces from the texture cache.
#include "universe/unpcmanager.h"

#include <cstdio>
#include <cstring>

#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "universe/unpc.h"

namespace {

NpcDialogSpeakerSource g_dialogSpeakers = nullptr;

constexpr const char* kNpcFolder = "npc\\";

// Switches the log off for the many missing files, and back as it was.
class QuietLog {
public:
    QuietLog() : was_(LogEnabled()) { LogEnable(false); }
    ~QuietLog() { LogEnable(was_); }

private:
    bool was_;
};

DTexture* LoadImage(DSpace* device, const char* format, int face, int frame = 0) {
    char name[64];
    std::snprintf(name, sizeof name, format, kNpcFolder, face, frame);
    return DTexture::GetTexture(device, name);
}

}  // namespace

void SetNpcDialogSpeakerSource(NpcDialogSpeakerSource source) { g_dialogSpeakers = source; }

// ---------------------------------------------------------------- record

cNpcRecord::~cNpcRecord() { DropFrames(); }

void cNpcRecord::DropFrames() {
    for (DTexture* t : Frames)
        if (t) t->Release();
    Frames.Clear();
    LastFrame = -1;
}

void cNpcRecord::LoadFrames(int id, int face) {
    DropFrames();
    LoadedID = id;
    QuietLog quiet;
    const bool hasImages = face >= 0 && face < kNpcCount;
    for (int i = 0; i < kNpcFrameCount; ++i) {
        DTexture* t = hasImages ? LoadImage(Device, "%s%03d\\%03d", face, i) : nullptr;
        // A null entry keeps the frame numbers in step with the list.
        Frames.PooledList::Append(t);
        if (t) LastFrame = i;
    }
}

// ---------------------------------------------------------------- manager

cNpcManager::cNpcManager(DSpace* device) : Device(device) {
    for (cNpcRecord*& r : Records) r = new cNpcRecord(device);
    {
        QuietLog quiet;
        // Built before the universe: the face number is the index.
        for (int f = 0; f < kNpcCount; ++f) {
            Portraits[f] = LoadImage(device, "%s%03d\\000", f);
            Stills[f] = LoadImage(device, "%s%03d\\still", f);
            if (!Stills[f]) Stills[f] = Portraits[f];
        }
    }
    CallWaitScreen();
}

cNpcManager::~cNpcManager() {
    for (cNpcRecord*& r : Records) {
        delete r;
        r = nullptr;
    }
    for (int f = 0; f < kNpcCount; ++f) {
        // A still that stands in for a missing file is the portrait's own
        // reference: given back once, with the portrait.
        if (Stills[f] && Stills[f] != Portraits[f]) Stills[f]->Release();
        if (Portraits[f]) Portraits[f]->Release();
        Stills[f] = Portraits[f] = nullptr;
    }
}

int cNpcManager::FaceOf(int id) {
    if (id >= 0 && id < kCaptainCount && CaptainTable[id]) return CaptainTable[id]->Face;
    return id;
}

cNpcRecord* cNpcManager::GetNpc(int id) {
    QASSERT_AT(0 <= id && id < kNpcCount, "0 <= ID && ID < 200", "cnpcmanager.cpp", 0);
    cNpcRecord* r = Records[id];
    if (r->LoadedID < 0) r->LoadFrames(id, FaceOf(id));
    return r;
}

DTexture* cNpcManager::GetPortrait(int id) {
    QASSERT_AT(0 <= id && id < kNpcCount, "0 <= ID && ID < 200", "cnpcmanager.cpp", 0);
    const int face = FaceOf(id);
    return face >= 0 && face < kNpcCount ? Portraits[face] : nullptr;
}

DTexture* cNpcManager::GetFace(int face) {
    QASSERT_AT(0 <= face && face < kNpcCount, "0 <= Face && Face < 200", "cnpcmanager.cpp", 0);
    return Stills[face];
}

void cNpcManager::PrecacheMissionNPCs(unsigned mission) {
    CallWaitScreen();
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03u_", mission);
    // Fallback of the universe tests; zerith's world view registers the
    // source (InstallWorldViewDialogs, game/worldview/gvdialogs.cpp).
    if (!g_dialogSpeakers) {
        LogPrint("dialog definitions for the NPC precache: not built yet");
        return;
    }
    for (const NpcDialogSpeaker& d : g_dialogSpeakers())
        if (d.Name.find(prefix) != std::string::npos && d.Npc >= 0 && d.Npc < kNpcCount) GetNpc(d.Npc);
}
