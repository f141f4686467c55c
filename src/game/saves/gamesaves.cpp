// The game object's saved games: campaign folders and their header files,
// writing and reading save files, the start-of-game and automatic saves,
// the mini shot, and the header and picture readers of the load list.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/texformats.h"
#include "game/game.h"
#include "game/saves/minishot.h"
#include "game/saves/savefiles.h"
#include "game/worldview/gvspace.h"
#include "net/session/gclient.h"
#include "net/session/gmulti.h"
#include "net/session/gserver.h"
#include "platform/gfx/gfxdevice.h"
#include "script/texts.h"
#include "universe/usave.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

namespace fs = std::filesystem;

// N is deduced from the destination array, so text that is too long is cut to N - 1 characters and
// the field still ends in a zero.
template <size_t N>
void CopyField(char (&dst)[N], const std::string& src) {
    std::snprintf(dst, N, "%s", src.c_str());
}

// A campaign or save name stays one plain name inside its folder: no
// separators, no "." or "..", nothing a path could climb out with.
bool IsPlainName(const char* name, size_t maxLength) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    // maxLength counts characters without the closing zero, so callers with a fixed buffer pass
    // its size less one.
    if (n > maxLength || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // The colon is refused as well, since on Windows it marks a drive or a stream. The cast keeps
    // bytes of 128 and above out of the control character test; as negative chars they would fall
    // below 32 and accented names would be refused.
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 32) return false;
    return true;
}

// The first bytes of a save's unpacked stream through the virtual disk (as
// a save, else as a plain file); false when neither opens.
bool ReadSaveStart(const std::string& path, uint32_t maxBytes, bool modOnly, std::string* bytes) {
    if (!VDisk) return false;
    // Tried first with the save signature. If that fails, the second open passes no signature,
    // which lets a save kept as plain text be read as well.
    CVReader* r = VDisk->Open(path.c_str(), nullptr, true, false, kSaveSignature, true, maxBytes, modOnly);
    if (!r) r = VDisk->Open(path.c_str(), nullptr, true, false, nullptr, false, maxBytes, modOnly);
    if (!r) return false;
    // A maxBytes of 0 asks for the whole stream; otherwise the size is capped by what the stream
    // holds, so a short file gives a short buffer.
    const uint32_t n = maxBytes ? std::min(maxBytes, r->Size()) : r->Size();
    bytes->assign(n, '\0');
    r->Seek(0);
    // Read may deliver less than was asked for, and the string is trimmed to that count so that
    // the parsers don't see the zero filling as text.
    bytes->resize(r->Read(bytes->data(), n));
    delete r;
    return true;
}

// Fetched anew at each use, so callers test the result for null before touching the world.
GVSpace* WV() { return WorldView(); }

}  // namespace

// ---- campaign folders ----

bool GGame::SetCampaignFolder(const char* name, bool create) {
    // The limit is the size of the option field less its closing zero, so the name stored in
    // LastCampaignName further down is never cut short.
    if (!IsPlainName(name, sizeof Options::Block.Misc.LastCampaignName - 1)) {
        LogPrint("campaign folder \"%s\": not a plain folder name", name ? name : "");
        return false;
    }
    std::string folder = std::string(SaveRoot) + name;
    std::error_code ec;
    // The error_code overloads report a failed disk access through ec instead of throwing.
    const bool exists = fs::exists(folder, ec);
    folder += "/";
    if (create) {
        // An existing folder is refused rather than reused, so creating a campaign can't mix its
        // saves with older ones. It also means the cleanup below removes nothing but the folder
        // made here.
        if (exists || !fs::create_directory(folder, ec) || ec) {
            LogPrint("campaign folder \"%s\" %s", folder.c_str(), exists ? "exists already" : "cannot be created");
            return false;
        }
        CVFile f;
        const int32_t level = Story().DifficultyLevel;
        // The level is stored as four bytes, lowest first, whatever the machine's byte order:
        // level 3 becomes 3, 0, 0, 0. ReadCampaignHeader puts them together the same way, so the
        // two must change together.
        const uint8_t bytes[4] = {uint8_t(level), uint8_t(level >> 8), uint8_t(level >> 16), uint8_t(level >> 24)};
        const std::string header = folder + "____header.ini";
        if (!f.OpenOut(header.c_str(), kSaveSignature, true, false) || !f.Write(bytes, 4) || !f.Close()) {
            LogPrint("campaign header \"%s\" cannot be written", header.c_str());
            // Closed before the folder is removed, because Windows won't delete a file that is
            // still open.
            f.Close();
            fs::remove_all(folder, ec);  // nothing changes
            return false;
        }
    } else if (!exists || !fs::is_directory(folder, ec)) {
        LogPrint("campaign folder \"%s\" does not exist", folder.c_str());
        return false;
    }
    // The members change only after every check has passed, so a failed call leaves the former
    // campaign selected.
    CopyField(SaveDir, folder);
    // The same folder as the virtual disk's readers name it, relative and with backslashes:
    // "Alpha" gives "save\Alpha\". SaveGame writes through SaveDir, while LoadGame and the load
    // list read through SaveDirRel, so both must be set together.
    CopyField(SaveDirRel, std::string("save\\") + name + "\\");
    CopyField(Options::Block.Misc.LastCampaignName, name);
    // A failed option write is only logged; the campaign is already selected and the call still
    // succeeds.
    if (!Options::Save(false, false, true, false)) LogPrint("the Misc option file could not be written");
    LogPrint("campaign \"%s\"%s", name, create ? " created" : "");
    return true;
}

// The level falls back to 1 when the name is refused, the header can't be opened or it holds fewer
// than four bytes. The caller gets no other sign of failure.
void GGame::ReadCampaignHeader(const char* name, int& level) {
    level = 1;
    if (!IsPlainName(name, 255)) return;
    const std::string path = std::string(SaveRoot) + name + "/____header.ini";
    CVFile f;
    if (!f.OpenIn(path.c_str(), kSaveSignature, false, true, false)) return;
    uint8_t b[4] = {};
    // The bytes are joined as unsigned values, since shifting a high byte of 128 or more into a
    // signed int would overflow.
    if (f.Read(b, 4) == 4) level = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    f.Close();
}

// ---- writing and reading ----

bool GGame::SaveGame(const char* name, bool initial) {
    // A save needs a world view, so without one nothing is written and no file is touched.
    if (!WV()) return false;
    if (!IsPlainName(name, 200)) {
        LogPrint("save \"%s\": not a plain file name", name ? name : "");
        return false;
    }
    // The start-of-game save lies in the save root, shared by the campaigns; other saves go into
    // the folder chosen by SetCampaignFolder.
    const std::string path = std::string(initial ? SaveRoot : SaveDir) + name + ".sav";
    std::vector<uint8_t> shot;
    // The picture is optional. Without a frame from TakeMiniShot, or when it can't be locked or
    // scaled, shot stays empty and WriteSaveBody gets a null pointer.
    if (MiniShot) {
        GfxLockedRect lr{};
        if (MiniShot->LockRect(&lr, GFXLOCK_READONLY) >= 0 && lr.pBits) {
            // The encoder makes its own copy, so the surface can be unlocked right after it and
            // before the file is opened.
            shot = EncodeMiniShot(ScaleToMiniShot(static_cast<const uint8_t*>(lr.pBits), int(MiniShot->Width()),
                                                  int(MiniShot->Height()), lr.Pitch));
            MiniShot->UnlockRect();
        }
    }
    CVFile f;
    bool ok = f.OpenOut(path.c_str(), kSaveSignature, true, true);
    if (ok) {
        ok = WriteSaveBody(&f, shot.empty() ? nullptr : shot.data());
        // A failed body leaves the temporary file; Close then keeps the old save.
        if (!ok) LogPrint("save \"%s\": the body could not be written", path.c_str());
        // Close stands on the left so that it runs even after a failed body; with the operands
        // swapped, the short circuit would skip it.
        ok = f.Close() && ok;
    }
    RestartTiming = true;
    // Both formats take the same two strings, which is why the failure text ends in a second %s.
    LogPrint(ok ? "game saved: \"%s\"%s" : "game NOT saved: \"%s\" cannot be written%s", path.c_str(),
             shot.empty() ? "" : " (with a mini shot)");
    return ok;
}

// Loading goes in two steps: the first bytes are read and parsed as a header, and only then is the
// stream opened again from its start for LoadSaveBody. A refused file therefore leaves the running
// world as it was.
bool GGame::LoadGame(const char* name, bool initial) {
    if (!WV()) return false;
    if (!IsPlainName(name, 200)) return false;
    ShowWaitScreen(true);
    const std::string path = std::string(initial ? "save\\" : SaveDirRel) + name + ".sav";
    // The save folder lives on the first disk: the mod's when one is loaded.
    const bool modOnly = VDisk && VDisk->ModDisk();
    // A file that does not start as a save is refused before the world is
    // torn down.
    std::string start;
    SaveHeader header;
    // This reason stands when ReadSaveStart fails, as the parser is then skipped; a parser failure
    // replaces it with its own.
    std::string why = "cannot be opened";
    if (!ReadSaveStart(path, kSaveHeaderBytes, modOnly, &start) ||
        !ParseSaveHeader(start.data(), start.size(), &header, &why)) {
        LogPrint("save \"%s\" not loaded: %s", path.c_str(), why.c_str());
        RestartTiming = true;
        // A missing start-of-game save is only logged, with no message box, because the player did
        // not pick that file.
        if (!initial) PostMessageBox(std::string(GetText("lscap_CantLoad")) + "\n" + name);
        return false;
    }
    // The same two attempts as in ReadSaveStart, but with a byte limit of 0 so that the whole save
    // can be read.
    CVReader* r = VDisk->Open(path.c_str(), nullptr, true, false, kSaveSignature, true, 0, modOnly);
    if (!r) r = VDisk->Open(path.c_str(), nullptr, true, false, nullptr, false, 0, modOnly);
    if (!r) return false;
    LogPrint("loading save \"%s\"", path.c_str());
    const bool ok = LoadSaveBody(r);
    delete r;
    RestartTiming = true;
    Hold2DFrames = 3;
    // The view is asked for after the load instead of being kept from before it, and it may have
    // no system, in which case the log names none.
    if (GVSpace* v = WV())
        LogPrint("save \"%s\" loaded: world state %d%s%s", path.c_str(), v->worldState, v->uSystem ? " in " : "",
                 v->uSystem ? v->uSystem->Name.c_str() : "");
    return ok;
}

// Writes two files from the same moment, one named after the coming mission and "____current". The
// result tells only about the first; a failure of the second is just logged.
bool GGame::AutoSave() {
    GVSpace* v = WV();
    const UStory& s = Story();
    // A next mission of 0 means there is nothing to save for, and the call reports false without
    // writing.
    if (!v || s.NextMission == 0) return false;
    char name[64];
    // Episode 2 and mission 5 give "__auto_25", so coming to the same mission again replaces its
    // earlier automatic save.
    std::snprintf(name, sizeof name, "__auto_%u%u", unsigned(s.NextEpisode), unsigned(s.NextMission));
    const int32_t state = v->worldState;
    // The state is changed just for the two saves, so that both files carry the state between
    // missions, and put back afterwards because the running world must go on in its own state.
    v->worldState = kWorldStateBetweenMissions;
    const bool ok = SaveGame(name, false);
    // Continue picks the campaign up from here.
    const bool current = SaveGame("____current", false);
    v->worldState = state;
    if (!ok || !current) LogPrint("automatic save \"%s\" failed", name);
    return ok;
}

// Ends any network session, loads the start-of-game save and then sets the difficulty again from
// the options. The load's result isn't used, so the difficulty is written back even if it fails.
void GGame::RestartFromInitial() {
    // Read before the load, so that the chosen difficulty outlasts whatever level the loaded save
    // brings with it.
    const uint32_t remembered = Options::Block.Misc.DifficultyLevel;
    delete gServer;
    delete gClient;
    GVSpace* v = WV();
    if (v) {
        ++ModalDepth;  // a screen that asked for this is deleted after its handler
        v->LeaveScreen();
        LoadGame("____initial", true);
        v->LeaveScreen();
        --ModalDepth;
    }
    // Brings the level into 1 to 3: 0 becomes 1, 2 stays 2 and 7 becomes 3.
    const int level = remembered > 1 ? int(std::min<uint32_t>(remembered, 3)) : 1;
    Story().DifficultyLevel = level;
    Options::Block.Misc.DifficultyLevel = uint32_t(level);
    if (!Options::Save(false, false, true, false)) LogPrint("the Misc option file could not be written");
}

// ---- the mini shot ----

void GGame::TakeMiniShot() {
    LogPrint("taking a mini shot");
    // The old picture goes first, so a capture that fails below leaves none, and the next save has
    // no picture rather than one of an earlier moment.
    if (MiniShot) {
        MiniShot->Release();
        MiniShot = nullptr;
    }
    if (HiddenWindow || !DS || !DS->Device || !DS->BackBuffer || DS->Host.Null) return;
    // Draws a frame now so that the back buffer shows the present scene when it is copied.
    RenderFrame();
    GfxSurface* back = DS->BackBuffer;
    GfxSurface* frame = nullptr;
    // The frame is copied whole now and scaled when the game is saved.
    if (DS->CreateImageSurface(back->Width(), back->Height(), GFXFMT_A8R8G8B8, &frame) < 0 || !frame ||
        DS->Device->GetRenderTargetData(back, frame) < 0) {
        if (frame) frame->Release();
        LogPrint("mini shot: the frame cannot be copied");
        return;
    }
    // MiniShot takes over the surface's reference; it is released at the next call.
    MiniShot = frame;
    LogPrint("mini shot taken");
}

// ---- the load list's readers ----

bool GGame::ReadSaveHeader(const char* name, int& level, double& date, std::string& title) {
    // Fills level, date and title only on success, so the caller's values stay untouched when the
    // file is missing or damaged.
    if (!IsPlainName(name, 255)) return false;
    const std::string path = std::string(SaveDirRel) + name + ".sav";
    std::string start, why;
    SaveHeader h;
    // Just the first 100 unpacked bytes are read, which keeps listing a folder with many saves
    // quick.
    const bool opened = ReadSaveStart(path, kSaveHeaderBytes, false, &start);
    RestartTiming = true;
    if (!opened) return false;
    if (!ParseSaveHeader(start.data(), start.size(), &h, &why)) {
        LogPrint("save \"%s\": header unreadable (%s)", path.c_str(), why.c_str());
        return false;
    }
    level = h.Level;
    date = UUniverse::DateToDays(h.Year, h.Month, h.Day);
    title = GetText(h.TitleId.c_str());
    return true;
}

// Reads the picture of one save into a new texture, which the caller then owns. Null means there
// is no picture to show, be it absent, damaged or without a device to hold it.
DTexture* GGame::ReadSaveInfo(const char* name) {
    if (!IsPlainName(name, 255)) return nullptr;
    const std::string path = std::string(SaveDirRel) + name + ".sav";
    std::string start, why;
    SaveHeader h;
    size_t end = 0;
    std::vector<uint8_t> dxt;
    RestartTiming = true;
    // The hex text needs about three characters a byte, so 38 400 bytes take some 115 200, which
    // fits in the 150 000 read here along with the header.
    if (!ReadSaveStart(path, kSaveInfoBytes, false, &start) || !ParseSaveHeader(start.data(), start.size(), &h, &why, &end))
        return nullptr;
    const int got = ParseMiniShot(start.data(), start.size(), end, &dxt, &why);
    // A result of 0 is a save without a picture and is not logged; only a damaged one is.
    if (got < 0) LogPrint("save \"%s\": mini shot unreadable (%s)", path.c_str(), why.c_str());
    if (got <= 0 || !DS || !DS->Device) return nullptr;
    // DXT1 goes straight into the texture's blocks; without DXT1 textures
    // the pixels are unpacked first.
    const bool blocks = DS->TextureFormatSupported[6];
    const int format = blocks ? 6 : 4;
    DTexture* t = DTexture::CreateBlank(DS, kMiniShotWidth, kMiniShotHeight, format, GFXPOOL_MANAGED, 0, false);
    if (!t || !t->Texture) {
        if (t) t->Destroy();
        return nullptr;
    }
    GfxLockedRect lr{};
    if (t->Texture->LockRect(0, 0, &lr, 0) < 0 || !lr.pBits) {
        t->Destroy();
        return nullptr;
    }
    auto* dst = static_cast<uint8_t*>(lr.pBits);
    if (blocks) {
        // A row of blocks is 320 / 4 * 8 = 640 bytes, and 60 such rows make up the 38 400. They
        // are copied one by one because the texture's pitch may be wider than 640.
        const size_t rowBytes = kMiniShotWidth / 4 * 8;
        for (int by = 0; by < kMiniShotHeight / 4; ++by)
            std::memcpy(dst + size_t(by) * size_t(lr.Pitch), dxt.data() + size_t(by) * rowBytes, rowBytes);
    } else {
        const std::vector<uint8_t> rgba = DecodeMiniShot(dxt.data());
        for (int y = 0; y < kMiniShotHeight; ++y)
            for (int x = 0; x < kMiniShotWidth; ++x) {
                const uint8_t* s = &rgba[(size_t(y) * kMiniShotWidth + size_t(x)) * 4];
                uint8_t* d = dst + size_t(y) * size_t(lr.Pitch) + size_t(x) * 4;
                // The decoded pixels are R, G, B, A while the texture wants B, G, R, A, so red and
                // blue change places.
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255;
            }
    }
    t->Texture->UnlockRect(0, 0);
    return t;
}

// ---- what the story asks of the game object ----

void InstallSaveHooks() {
    // Starts from the shell already installed and replaces three entries, so hooks set by others
    // are kept. The lambdas look at TheGame when called, so this may run before the game object
    // exists.
    UStoryShell shell = StoryShell();
    shell.AutoSave = [](const char*, const char*) { return TheGame && TheGame->AutoSave(); };
    shell.LoadGame = [](const char* name) { return TheGame && TheGame->LoadGame(name, false); };
    shell.RestartFromInitial = [] {
        if (TheGame) TheGame->RestartFromInitial();
    };
    SetStoryShell(shell);
}
