/*
 * Turns the text of a multiplayer game into an MPGameEntry and keeps the host's changes to it in a
 * small binary file per user. Text flows from a CVReader through NextKeyword into
 * MPGameSettings::Read, which hands each TEAM block to ReadTeam; both loops record starred
 * keywords in one EditableMask. MPGameEntry::Read has to come before LoadUserConfig or
 * SaveUserConfig, because it sets the path they use. Those two work on a packed image of the
 * settings and must agree on which byte ranges are stored and in what order. ReadGameFolder builds
 * entries from a folder, while ReadScratchBlock runs the same block reader just for the game's
 * name.
 */
#include "net/mpgame.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "net/wire.h"
#include "platform/paths.h"
#include "script/texts.h"
#include "universe/ukeywords.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace {

// Passed to both OpenIn and OpenOut, so loading and saving have to use the same text.
constexpr const char* kUserConfigSignature = "MPGAMECFG";

// A text looked up in the localised table (the string itself when it names
// no text), cut to its room.
void LookUp(char* room, size_t size, const char* id) { wire::CopyText(room, size, GetText(id)); }

int32_t IntegerOf(CVReader* r, const char* token) {
    int32_t v = 0;
    if (!IntegerTokenValue(token, &v)) r->InputError("Value out of range");
    return v;
}

// "value x 0.01": the integer or number is scaled in double precision and
// rounded once to a float.
float Percent(CVReader* r) { return static_cast<float>(r->ReadFloat() * 0.01); }

// The next keyword of a block into tok, with whether its line starts with
// "*"; false at its "END" or the end of the data.
bool NextKeyword(CVReader* r, char* tok, bool* starred) {
    // Reading "* MaxShips 6" takes the star as a token of its own and then returns MaxShips with
    // starred set; the 6 is left for the caller.
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) return false;
    *starred = k == TOKEN_SYMBOL && std::strcmp(tok, "*") == 0;
    if (*starred) {
        k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
    }
    // Numbers, strings and symbols other than a leading star are refused here, so a value too many
    // after a keyword shows up as this error.
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    // The END is consumed here, so when a TEAM block finishes, the enclosing game block goes on
    // with the token after it.
    return !KeyIs(tok, "END");
}

// The next integer of a list; false at the ";" that ends it. Any other
// token is an input error without a message line.
bool NextListInteger(CVReader* r, int32_t* value) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_INTEGER) {
        *value = IntegerOf(r, tok);
        return true;
    }
    if (k != TOKEN_SYMBOL || std::strcmp(tok, ";") != 0) r->InputError("%s", "");
    return false;
}

// A type without a class gives -1, which the caller treats as fitting every team.
int ShipTypeCivilization(const UShipType& t) { return t.Class ? t.Class->Civilization : -1; }

// Reads a list of ship type ids up to ";".
void ReadShipTypes(MPTeamSettings& team, CVReader* r) {
    // Starting from zero makes a list replace an earlier one, including one brought in by Copy. An
    // id named twice takes two places.
    team.ShipTypeCount = 0;
    int32_t id = 0;
    while (NextListInteger(r, &id)) {
        // The range is tested first, so the table is never indexed outside its bounds. Id 0 is
        // refused, as is an entry of the table whose ID is empty.
        if (id < 1 || id >= kShipTypeCount || !Universe || !Universe->ShipTypes[id].ID)
            r->InputError("Invalid shiptype");
        int civ = ShipTypeCivilization(Universe->ShipTypes[id]);
        // The check applies when both sides have a civilization. The team's is -1 until its
        // keyword is read, so Civilization has to stand before the lists in a block to take part.
        if (team.Civilization >= 0 && civ >= 0 && civ != team.Civilization)
            r->InputError("Shiptype's civilization does not match team's");
        // Tested before the store: the list may fill all kMPShipTypes places, and the next id is
        // the one refused.
        if (team.ShipTypeCount >= kMPShipTypes) r->InputError("Too many shiptypes");
        team.ShipTypes[team.ShipTypeCount++] = id;
    }
}

// Reads "id[/count]" entries up to ";".
void ReadDevTypeStock(MPTeamSettings& team, CVReader* r) {
    // Unlike the ship list, nothing is cleared first: entries add to a stock brought in by Copy,
    // and a repeated id keeps its last count.
    int32_t id = 0;
    while (NextListInteger(r, &id)) {
        if (id < 1 || id >= kDeviceTypeCount || !Universe || !Universe->DeviceTypes[id].ID)
            r->InputError("Invalid device type");
        int civ = Universe->DeviceTypes[id].Civilization;
        if (team.Civilization >= 0 && civ >= 0 && civ != team.Civilization)
            r->InputError("Device type's civilization does not match team's");
        // The count is optional and defaults to 1: "5/3 7 ;" stores 3 for type 5 and 1 for type 7.
        // The slash has to be taken here, since NextListInteger accepts no symbol but ";".
        int32_t count = 1;
        if (r->ReadSymbolIf('/')) count = r->ReadInteger();
        team.DevTypeStock[id] = count;
    }
}

}  // namespace

// Zero stands for "not given", so a team cannot keep a MaxShips of 0. Needs the final value of
// Individual, hence the calls after a whole team has been read or unpacked.
void ApplyMaxShipsDefault(MPTeamSettings& team) {
    if (team.MaxShips == 0) team.MaxShips = team.Individual ? 16 : 8;
}

// Reads one team block up to its END. The caller has checked that t is 1..3 and has already set
// the team's TeamId, which Copy relies on.
void MPGameSettings::ReadTeam(CVReader* r, int t) {
    MPGameSettings& s = *this;
    static constexpr KeywordTable kWords({"Copy", "Name", "Civilization", "TeamChangeEnabled", "MaxPlayers",
                                          "Teamed", "Individual", "MaxShips", "MaxShipsPerPlayer",
                                          "AvailShipValue", "MinShipValue", "DestroyedShipValueRet",
                                          "JumpedShipValueRet", "JumpOutEnabled", "CommandPanel",
                                          "SimulatorPanel", "ShipTypes", "DevTypeStock", "SpawnPoint"});
    MPTeamSettings& team = s.Teams[t];
    // -1 means no civilization, which lets ships and devices of every civilization through the
    // list checks.
    team.Civilization = -1;
    char tok[TOKEN_BUFFER_SIZE];
    bool starred = false;
    while (NextKeyword(r, tok, &starred)) {
        // Stays 0 for Copy and SpawnPoint, so a star before them marks nothing as editable.
        uint32_t bit = 0;
        // Labels and lookup use the same table. A keyword added to the list but given no case ends
        // at the default and is refused.
        switch (kWords.Find(tok)) {
        case kWords["Copy"]: {
            int32_t from = r->ReadInteger();
            // A non-zero TeamId shows that the source team's block has been met. Team 2 can
            // therefore copy team 1 if TEAM 1 stands earlier in the file.
            if (from < 1 || from > 3 || from == t || !s.Teams[from].TeamId) r->InputError("Invalid team ID");
            int32_t id = team.TeamId;
            // The whole record is replaced, so whatever this block set before Copy is lost, and
            // keywords after it override the copied values. Only the team's own id is put back.
            team = s.Teams[from];
            team.TeamId = id;
            break;
        }
        case kWords["Name"]:
            LookUp(team.Name, sizeof team.Name, r->ReadString(tok));
            bit = mpedit::Name;
            break;
        case kWords["Civilization"]: {
            int32_t c = r->ReadInteger();
            if (c < -1 || c > 9) r->InputError("Invalid civilization ID");
            team.Civilization = c;
            bit = mpedit::Civilization;
            break;
        }
        case kWords["TeamChangeEnabled"]:
            team.TeamChangeEnabled = r->ReadSingle();
            bit = mpedit::TeamChangeEnabled;
            break;
        case kWords["MaxPlayers"]:
            team.MaxPlayers = r->ReadInteger();
            bit = mpedit::MaxPlayers;
            break;
        case kWords["Teamed"]:
            // Teamed and Individual are two values of one setting and share one edit bit; the
            // later keyword wins.
            team.Individual = false;
            bit = mpedit::Teamed;
            break;
        case kWords["Individual"]:
            team.Individual = true;
            bit = mpedit::Teamed;
            break;
        case kWords["MaxShips"]:
            team.MaxShips = r->ReadInteger();
            bit = mpedit::MaxShips;
            break;
        case kWords["MaxShipsPerPlayer"]:
            team.MaxShipsPerPlayer = r->ReadInteger();
            bit = mpedit::MaxShipsPerPlayer;
            break;
        case kWords["AvailShipValue"]:
            team.AvailShipValue = r->ReadInteger();
            bit = mpedit::AvailShipValue;
            break;
        case kWords["MinShipValue"]:
            team.MinShipValue = r->ReadInteger();
            bit = mpedit::MinShipValue;
            break;
        case kWords["DestroyedShipValueRet"]:
            // The file gives a percentage: 75 is stored as about 0.75.
            team.DestroyedShipValueRet = Percent(r);
            bit = mpedit::DestroyedShipValueRet;
            break;
        case kWords["JumpedShipValueRet"]:
            team.JumpedShipValueRet = Percent(r);
            bit = mpedit::JumpedShipValueRet;
            break;
        case kWords["JumpOutEnabled"]:
            team.JumpOutEnabled = true;
            bit = mpedit::JumpOutEnabled;
            break;
        case kWords["CommandPanel"]:
            team.CommandPanel = true;
            bit = mpedit::CommandPanel;
            break;
        case kWords["SimulatorPanel"]:
            team.SimulatorPanel = true;
            bit = mpedit::SimulatorPanel;
            break;
        case kWords["ShipTypes"]:
            ReadShipTypes(team, r);
            bit = mpedit::ShipTypes;
            break;
        case kWords["DevTypeStock"]:
            ReadDevTypeStock(team, r);
            bit = mpedit::DevTypeStock;
            break;
        case kWords["SpawnPoint"]:
            team.SpawnPosition.x = r->ReadSingle();
            team.SpawnPosition.y = r->ReadSingle();
            team.SpawnPosition.z = r->ReadSingle();
            team.SpawnValue4 = r->ReadSingle();
            team.SpawnValue5 = r->ReadSingle();
            team.SpawnVector.x = r->ReadSingle();
            team.SpawnVector.y = r->ReadSingle();
            team.SpawnVector.z = r->ReadSingle();
            break;
        default:
            r->InputError("Invalid keyword");
        }
        // The mask belongs to the game, not to the team: a star in one team's block marks that
        // setting for the game as a whole.
        if (starred) s.EditableMask |= bit;
    }
    // Done after the loop because Individual or MaxShips may come anywhere in the block. A copied
    // team brings the source's already filled value: 16 from an Individual team stays 16 even if
    // Teamed follows.
    ApplyMaxShipsDefault(team);
}

void MPGameSettings::Read(CVReader* r) {
    MPGameSettings& s = *this;
    static constexpr KeywordTable kWords({"GameType", "GameName", "GameDescr", "SceneRadius", "PrepareTime",
                                          "Duration", "JumpInTime", "WinningCondition", "WinningConditionParam",
                                          "Music", "TEAM"});
    // Set before the loop so that a block without JumpInTime keeps this marker instead of a time.
    s.JumpInTime = MPGameSettings::kNoJumpInTime;
    char tok[TOKEN_BUFFER_SIZE];
    bool starred = false;
    while (NextKeyword(r, tok, &starred)) {
        uint32_t bit = 0;
        switch (kWords.Find(tok)) {
        case kWords["GameType"]:
            LookUp(s.GameType, sizeof s.GameType, r->ReadString(tok));
            bit = mpedit::GameType;
            break;
        case kWords["GameName"]: {
            // The id is kept in tok because it serves two look-ups: "Duel" gives the name, and
            // "-Duel" gives the description. A GameDescr keyword must come after GameName to
            // replace that description, as GameName overwrites it.
            r->ReadString(tok);
            LookUp(s.GameName, sizeof s.GameName, tok);
            std::string descr = std::string("-") + tok;
            LookUp(s.GameDescr, sizeof s.GameDescr, descr.c_str());
            bit = mpedit::GameName;
            break;
        }
        case kWords["GameDescr"]:
            LookUp(s.GameDescr, sizeof s.GameDescr, r->ReadString(tok));
            bit = mpedit::GameDescr;
            break;
        case kWords["SceneRadius"]:
            s.SceneRadius = r->ReadSingle();
            bit = mpedit::SceneRadius;
            break;
        case kWords["PrepareTime"]:
            s.PrepareTime = r->ReadSingle();
            bit = mpedit::PrepareTime;
            break;
        case kWords["Duration"]:
            s.Duration = r->ReadSingle();
            bit = mpedit::Duration;
            break;
        case kWords["JumpInTime"]:
            s.JumpInTime = r->ReadSingle();
            bit = mpedit::JumpInTime;
            break;
        case kWords["WinningCondition"]: {
            s.WinningCondition = r->ReadInteger();
            bit = mpedit::WinningCondition;
            // The parameter is optional, so one token is read ahead. In "WinningCondition 2 50"
            // the 50 becomes the parameter and a star covers both settings; any other token is
            // handed back for the keyword loop.
            if (r->NextToken(tok) == TOKEN_INTEGER) {
                s.WinningConditionParam = IntegerOf(r, tok);
                bit |= mpedit::WinningConditionParam;
            } else {
                r->UnreadToken();
            }
            break;
        }
        case kWords["WinningConditionParam"]:
            s.WinningConditionParam = r->ReadInteger();
            bit = mpedit::WinningConditionParam;
            break;
        case kWords["Music"]:
            s.Music = r->ReadInteger();
            bit = mpedit::Music;
            break;
        case kWords["TEAM"]: {
            int32_t t = r->ReadInteger();
            if (t < 1 || t > 3) r->InputError("Invalid team ID");
            // Set before ReadTeam, which saves and restores this id around a Copy and uses it to
            // tell which teams exist. Index 0 of Teams is never filled from a block.
            s.Teams[t].TeamId = t;
            ReadTeam(r, t);
            break;
        }
        default:
            r->InputError("Invalid keyword");
        }
        if (starred) s.EditableMask |= bit;
    }
}

// ---------------------------------------------------------------- entry

std::string DataBaseName(const std::string& path) {
    // The folders go first, so a dot in a folder name is not mistaken for the extension.
    // "a.b\duel.v2.mpgame" gives "duel.v2": only the last extension is cut.
    size_t slash = path.find_last_of("\\/");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    return base;
}

// The entry owns one reference to its preview, which is why entries cannot be copied.
MPGameEntry::~MPGameEntry() { ReleasePreview(); }

void MPGameEntry::Read(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadIdentifier(tok);
    if (!KeyIs(tok, "MULTIPLAYER")) r->InputError("Not the expected identifier");
    Settings.Read(r);
    SourcePath = r->Name();
    std::string base = DataBaseName(SourcePath);
    UserConfigPath = GetUserDataFolder() + base + ".mpgcfg";
    // Taken right after the block's END has been read, so it marks where the mission definition
    // begins.
    MissionPosition = r->Tell();
    // Drops the texture of an earlier Read before the pointer is overwritten; otherwise that
    // reference would be lost.
    ReleasePreview();
    // The base name becomes part of a texture path, so it is used only when IsPlainName accepts
    // it. Without a device or a plain name Preview stays null.
    if (DS && IsPlainName(base)) Preview = DS->GetTexture(("multiplayer\\" + base).c_str());
}

void MPGameEntry::ReleasePreview() {
    if (Preview) Preview->Release();
    // Clearing the pointer makes a further call, such as the one from the destructor, do nothing.
    Preview = nullptr;
}

bool MPGameEntry::LoadUserConfig() {
    CVFile f;
    if (!f.OpenIn(UserConfigPath.c_str(), kUserConfigSignature, false, true, true)) return false;
    // Read over a packed copy, so that a short or bad file changes nothing.
    auto image = std::make_unique<uint8_t[]>(kMPGameSettingsSize);
    // Starting from the current settings means that everything outside the stored ranges keeps the
    // value from the game file.
    Settings.Pack(image.get());
    using namespace mpgame;
    // Both ranges run from First up to but not including End. They are raw bytes of the packed
    // layout, so moving a field in or across them changes the format of saved files.
    const uint32_t settingsSize = UserConfigEnd - UserConfigFirst;
    const uint32_t teamSize = mpteam::UserConfigEnd - mpteam::UserConfigFirst;
    if (f.Read(image.get() + UserConfigFirst, settingsSize) != settingsSize) return false;
    // Records 1 and up are stored, each as the 4 bytes of its id followed by its range, in the
    // order SaveUserConfig writes them.
    for (int t = 1; t < kMPTeamRecords; ++t) {
        uint8_t* team = image.get() + TeamOffset(t);
        if (f.Read(team + mpteam::TeamId, 4) != 4) return false;
        if (f.Read(team + mpteam::UserConfigFirst, teamSize) != teamSize) return false;
        // Values the screens index with must stay inside their tables.
        int32_t id = wire::GetI32(team, mpteam::TeamId);
        int32_t civ = wire::GetI32(team, mpteam::Civilization);
        int32_t types = wire::GetI32(team, mpteam::ShipTypeCount);
        // An id must be 0 for a team that is not in use, or the record's own number: record 2 may
        // hold 0 or 2, not 3. The other limits are those the text reader enforces.
        if ((id != 0 && id != t) || civ < -1 || civ > 9 || types < 0 || types > kMPShipTypes) {
            LogPrint("user configuration \"%s\" is damaged; not used", UserConfigPath.c_str());
            return false;
        }
    }
    // Reached only when every team has been read and checked, so one bad team rejects the whole
    // file.
    Settings.Unpack(image.get());
    for (int t = 1; t < kMPTeamRecords; ++t) ApplyMaxShipsDefault(Settings.Teams[t]);
    return true;
}

bool MPGameEntry::SaveUserConfig() const {
    // Keeps the path up to and including its last slash. Without a slash, npos + 1 wraps to 0, the
    // folder is empty and no folder is made.
    std::string folder = UserConfigPath.substr(0, UserConfigPath.find_last_of('/') + 1);
    if (!folder.empty()) MakeFolders(folder.c_str());
    auto image = std::make_unique<uint8_t[]>(kMPGameSettingsSize);
    Settings.Pack(image.get());
    using namespace mpgame;
    CVFile f;
    if (!f.OpenOut(UserConfigPath.c_str(), kUserConfigSignature, true, true)) return false;
    // The sizes and order here have to mirror LoadUserConfig, which finds each part purely by its
    // position.
    f.Write(image.get() + UserConfigFirst, UserConfigEnd - UserConfigFirst);
    for (int t = 1; t < kMPTeamRecords; ++t) {
        const uint8_t* team = image.get() + TeamOffset(t);
        f.Write(team + mpteam::TeamId, 4);
        f.Write(team + mpteam::UserConfigFirst, mpteam::UserConfigEnd - mpteam::UserConfigFirst);
    }
    return f.Close();
}

// ---------------------------------------------------------------- universe

namespace {

// Reads the complete block, leaving the reader behind its END, and keeps only the looked-up name.
// Errors in the block are reported just as for a listed game.
std::string ReadScratchBlock(CVReader* r) {
    auto scratch = std::make_unique<MPGameSettings>();
    scratch->Read(r);
    return scratch->GameName;
}

}  // namespace

void RegisterMultiplayerSectionReader() { SetMultiplayerBlockReader(ReadScratchBlock); }

// Gives an empty list when there is no virtual disk or nothing matches. The games stand in the
// order in which the disk finds them.
std::vector<std::unique_ptr<MPGameEntry>> ReadGameFolder(const char* folder, const char* extension) {
    std::vector<std::unique_ptr<MPGameEntry>> games;
    if (!VDisk) return games;
    CVFindData* f = VDisk->FindFirst(folder, extension);
    if (!f) return games;
    do {
        // In a do-while loop, continue goes to the condition, so a skipped folder or unopened file
        // still advances to the next find.
        if (f->Folder) continue;
        std::unique_ptr<CVReader> r(VDisk->Open(f->Path));
        if (!r) {
            LogPrint("multiplayer game %s could not be opened", f->Path);
            continue;
        }
        auto entry = std::make_unique<MPGameEntry>();
        entry->Read(r.get());
        r->Close();
        games.push_back(std::move(entry));
    } while (VDisk->FindNext(f));
    // Each skip inside the loop uses continue rather than return, so the search is closed here on
    // every normal way out.
    VDisk->FindClose(f);
    return games;
}
