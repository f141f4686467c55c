#pragma once
// The faces of the NPC captains. Every captain id 0..199 has a record of
// talking-head animation frames, and every face number 0..199 a portrait
// and a still image. All are textures of the device's texture cache, named
// without extension under "npc\":
//   portrait  "npc\NNN\000"   (also animation frame 0)
//   still     "npc\NNN\still" (the portrait stands in when it is missing)
//   frame i   "npc\NNN\III"   for i = 0..69
// with NNN the face number in three digits. The face number of a captain id
// is the Face of the captain registered under it (CaptainTable), or the id
// itself when no captain has it.
//
// Portraits and stills are loaded when the manager is built; a captain's
// frames the first time someone asks for the captain (GetNpc), and for the
// speakers of a mission's dialogs when the mission is entered
// (PrecacheMissionNPCs). Missing files are normal: their slots stay null and
// nothing is logged (the log is switched off while the manager loads).
// Every texture the manager keeps holds one reference of the cache, given
// back exactly once when the manager goes.
//
// The game shell creates the one manager before the universe loads and
// deletes it at shutdown, while the device still exists. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/pooledlist.h"

class DSpace;
class DTexture;

constexpr int kNpcCount = 200;
constexpr int kNpcFrameCount = 70;

class cNpcRecord {
public:
    explicit cNpcRecord(DSpace* device) : Device(device) {}
    ~cNpcRecord();
    cNpcRecord(const cNpcRecord&) = delete;
    cNpcRecord& operator=(const cNpcRecord&) = delete;

    // Drops the old frames, then requests the 70 frames of the face number
    // for the captain id (null entries for missing files).
    void LoadFrames(int id, int face);
    // Gives back every frame reference and empties the list.
    void DropFrames();
    // Frame i (0..LastFrame), or null.
    DTexture* Frame(int i) const { return i >= 0 && i < Frames.Count ? Frames.GetAt(i) : nullptr; }

    PooledListOf<DTexture> Frames;  // exactly 70 after loading, in frame order
    int32_t LoadedID = -1;          // the captain id the frames belong to; -1 until loaded
    DSpace* Device = nullptr;
    int32_t LastFrame = -1;  // the highest frame whose file exists; -1 for none
};

class cNpcManager {
public:
    // Builds the 200 records and loads the portraits and stills of face
    // numbers 0..199.
    explicit cNpcManager(DSpace* device);
    ~cNpcManager();
    cNpcManager(const cNpcManager&) = delete;
    cNpcManager& operator=(const cNpcManager&) = delete;

    // The record of a captain id 0..199, its frames loaded on first use (the
    // face number taken at that moment; a later face change does not reload).
    // Other ids are the assertion "0 <= ID && ID < 200".
    cNpcRecord* GetNpc(int id);
    // The portrait of the id's face number (null when it has none); other
    // ids are the assertion "0 <= ID && ID < 200".
    DTexture* GetPortrait(int id);
    // The still image of a face number 0..199; other numbers are the
    // assertion "0 <= Face && Face < 200".
    DTexture* GetFace(int face);
    // Loads the frames of every captain that speaks in the dialogs of the
    // mission: dialogs whose name holds the mission number as three digits
    // and an underscore ("007_" for mission 7).
    void PrecacheMissionNPCs(unsigned mission);

    // The face number of a captain id (see above). A face outside 0..199
    // has no images.
    static int FaceOf(int id);

    DSpace* Device = nullptr;
    cNpcRecord* Records[kNpcCount] = {};  // owned, index = captain id
    DTexture* Portraits[kNpcCount] = {};  // index = face number
    DTexture* Stills[kNpcCount] = {};     // a still of its own, or the portrait's (shared) reference
};

// The dialog definitions as the precache sees them: in table order up to
// the first empty slot, each with its name and the captain id of its
// speaker (-1 for none). The dialog manager registers the source
// (InstallWorldViewDialogs, game/worldview/gvdialogs.cpp, in GVSpace::Init);
// without one, as in the universe tests, there are no dialogs and
// PrecacheMissionNPCs logs that the dialog table is not built yet.
struct NpcDialogSpeaker {
    std::string Name;
    int32_t Npc = -1;
};
using NpcDialogSpeakerSource = std::vector<NpcDialogSpeaker> (*)();
void SetNpcDialogSpeakerSource(NpcDialogSpeakerSource source);
