#include "basic/files/options.h"

#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/paths.h"

OptionsBlock Options::Block;
const OptionsBlock Options::Defaults;
const uint8_t NoSoundDevice[16] = {};

namespace {

std::string gameFolder;  // empty: the program's folder
std::string userFolder;  // empty: the platform's user data folder

// Option files are a few hundred bytes; anything beyond this is not one.
constexpr off_t kMaxOptionFile = 1 << 20;

std::string GameFolder() {
    std::string f = gameFolder.empty() ? std::string(GetExeFolder()) : gameFolder;
    if (f.empty() || f.back() != '/') f += '/';
    return f;
}

// Copies a text into a fixed field, cut to the field's size.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
    size_t n = text ? strnlen(text, N - 1) : 0;
    if (n) std::memcpy(field, text, n);
    field[n] = 0;
}

// Texts without escapes: a '"' would end the string early on reading.
std::string Quoted(const char* text) {
    std::string s(text);
    for (char& c : s)
        if (c == '"') c = '\'';
    return s;
}

// printf into the text with the C locale's number format; a LF without CR
// becomes CR LF (texts that hold CR LF already read back unchanged).
void Put(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(std::string* out, const char* format, ...) {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t old = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    char buf[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    if (c) uselocale(old);
    for (const char* p = buf; *p; ++p) {
        if (*p == '\n' && (out->empty() || out->back() != '\r')) *out += '\r';
        *out += *p;
    }
}

void PutHex(std::string* out, const uint8_t* bytes, int count) {
    Put(out, " {");
    for (int i = 0; i < count; ++i) Put(out, " %02X", bytes[i]);
    Put(out, " }");
}

std::string DisplayText(const DisplayOptions& d) {
    std::string s;
    Put(&s, "DISPLAY\n");
    Put(&s, "\tAdapter %u\n", d.Adapter);
    Put(&s, "\tSize %u %u\n", d.Size[0], d.Size[1]);
    Put(&s, "\tWindowedSize %u %u\n", d.WindowedSize[0], d.WindowedSize[1]);
    Put(&s, "\tTripleHead %u\n", d.TripleHead);
    Put(&s, "\tVSync %u\n", d.VSync);
    Put(&s, "\tGamma %G\n", static_cast<double>(d.Gamma));
    Put(&s, "\n");
    Put(&s, "\tPreset %u\n", d.Preset);
    Put(&s, "\tMeshQuality %u\n", d.MeshQuality);
    Put(&s, "\tTexQuality %u\n", d.TexQuality);
    Put(&s, "\tFlags");
    PutHex(&s, d.Flags, 4);
    Put(&s, "\n");
    Put(&s, "DISPLAY\n");
    return s;
}

std::string SoundText(const SoundOptions& o) {
    std::string s;
    Put(&s, "SOUND\n");
    Put(&s, "\tDriver");
    PutHex(&s, o.Driver, 16);
    Put(&s, "\n");
    Put(&s, "\tEnabled %u\n", o.Enabled);
    Put(&s, "\tWarningsEnabled %u\n", o.WarningsEnabled);
    Put(&s, "\tLevels");
    for (float l : o.Levels) Put(&s, " %G", static_cast<double>(l));
    Put(&s, "\n");
    Put(&s, "SOUND\n");
    return s;
}

std::string MultiplayerText(const MultiplayerOptions& m) {
    std::string s;
    Put(&s, "MULTIPLAYER\n");
    Put(&s, "\tPort %u\n", m.Port);
    Put(&s, "\tMasterClientPort %u\n", m.MasterClientPort);
    Put(&s, "\n");
    Put(&s, "\tHostInternet %u\n", m.HostInternet);
    Put(&s, "\tHostName \"%s\"\n", Quoted(m.HostName).c_str());
    Put(&s, "\tHostDescr \"%s\"\n", Quoted(m.HostDescr).c_str());
    Put(&s, "\tHostPassword \"%s\"\n", Quoted(m.HostPassword).c_str());
    Put(&s, "\tHostMaxPlayers %u\n", m.HostMaxPlayers);
    Put(&s, "\tHostGameRelaunchPeriod %G\n", static_cast<double>(m.HostGameRelaunchPeriod));
    Put(&s, "\n");
    Put(&s, "\tHostEnumMode %u\n", m.HostEnumMode);
    Put(&s, "\tDirectIP \"%s\"\n", Quoted(m.DirectIP).c_str());
    Put(&s, "\tDirectPort %u\n", m.DirectPort);
    Put(&s, "\n");
    Put(&s, "\tPlayerName \"%s\"\n", Quoted(m.PlayerName).c_str());
    Put(&s, "\tPlayerFace %u\n", m.PlayerFace);
    Put(&s, "\tPassword \"%s\"\n", Quoted(m.Password).c_str());
    Put(&s, "\tChatEnabled %u\n", m.ChatEnabled);
    Put(&s, "\tVoiceEnabled %u\n", m.VoiceEnabled);
    Put(&s, "MULTIPLAYER\n");
    return s;
}

std::string MiscText(const MiscOptions& m) {
    std::string s;
    Put(&s, "MISC\n");
    Put(&s, "\tLanguage %u\n", m.Language);
    Put(&s, "\tSpeechLanguage %u\n", m.SpeechLanguage);
    Put(&s, "\n");
    Put(&s, "\tGameName \"%s\"\n", Quoted(m.GameName).c_str());
    Put(&s, "\tDifficultyLevel %u\n", m.DifficultyLevel);
    Put(&s, "\tLastCampaignName \"%s\"\n", Quoted(m.LastCampaignName).c_str());
    Put(&s, "\n");
    Put(&s, "\tTooltipLevel %u\n", m.TooltipLevel);
    Put(&s, "\tTutorials %u\n", m.Tutorials);
    Put(&s, "\tSubtitles %u\n", m.Subtitles);
    Put(&s, "\tCamTurnToSelected %u\n", m.CamTurnToSelected);
    Put(&s, "MISC\n");
    return s;
}

// Reading one section's keywords.
class SectionReader {
public:
    explicit SectionReader(CVReader& r) : r_(r) {}
    uint32_t U() { return static_cast<uint32_t>(r_.ReadInteger()); }
    float F() { return static_cast<float>(r_.ReadFloat()); }
    template <size_t N>
    void S(char (&field)[N]) {
        char buf[TOKEN_BUFFER_SIZE];
        r_.ReadString(buf);
        CopyField(field, buf);  // cut to the field
    }
    void Bytes(uint8_t* field, uint32_t n) { r_.ReadHexBytes(field, n); }

private:
    CVReader& r_;
};

using KeyHandler = std::function<bool(const char* key, SectionReader& in)>;

void ReadSection(const std::string& path, const char* word, bool secret, const KeyHandler& handle) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // a missing file is skipped
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxOptionFile) {
        ::close(fd);
        LogPrint("Option file \"%s\" skipped: not a plain file of a sensible size", path.c_str());
        return;
    }
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    CVReader r;
    r.OpenMemory(path.c_str(), data.data(), data.size());
    r.SetHideSourceLine(secret);
    SectionReader in(r);
    char key[TOKEN_BUFFER_SIZE];
    r.ReadIdentifier(key, word);
    for (;;) {
        r.ReadIdentifier(key, nullptr, true);
        if (!key[0] || strcasecmp(key, word) == 0) break;
        if (!handle(key, in)) r.InputError("Invalid keyword");
    }
}

#define KEY(name) (strcasecmp(key, name) == 0)

bool DisplayKey(DisplayOptions& d, const char* key, SectionReader& in) {
    if (KEY("Adapter")) d.Adapter = in.U();
    else if (KEY("Size")) { d.Size[0] = in.U(); d.Size[1] = in.U(); }
    else if (KEY("WindowedSize")) { d.WindowedSize[0] = in.U(); d.WindowedSize[1] = in.U(); }
    else if (KEY("TripleHead")) d.TripleHead = in.U();
    else if (KEY("VSync")) d.VSync = in.U();
    else if (KEY("Gamma")) d.Gamma = in.F();
    else if (KEY("Preset")) d.Preset = in.U();
    else if (KEY("MeshQuality")) d.MeshQuality = in.U();
    else if (KEY("TexQuality")) d.TexQuality = in.U();
    else if (KEY("Flags")) in.Bytes(d.Flags, 4);
    else return false;
    return true;
}

bool SoundKey(SoundOptions& o, const char* key, SectionReader& in) {
    if (KEY("Driver")) in.Bytes(o.Driver, 16);
    else if (KEY("Enabled")) o.Enabled = in.U();
    else if (KEY("WarningsEnabled")) o.WarningsEnabled = in.U();
    else if (KEY("Levels")) for (float& l : o.Levels) l = in.F();
    else return false;
    return true;
}

bool MultiplayerKey(MultiplayerOptions& m, const char* key, SectionReader& in) {
    if (KEY("Port")) m.Port = in.U();
    else if (KEY("MasterClientPort")) m.MasterClientPort = in.U();
    else if (KEY("MasterServerIP")) in.S(m.MasterServerIP);
    else if (KEY("MasterServerPort")) m.MasterServerPort = in.U();
    else if (KEY("RakNetServerIP")) in.S(m.RakNetServerIP);
    else if (KEY("HostInternet")) m.HostInternet = in.U();
    else if (KEY("HostName")) in.S(m.HostName);
    else if (KEY("HostDescr")) in.S(m.HostDescr);
    else if (KEY("HostPassword")) in.S(m.HostPassword);
    else if (KEY("HostMaxPlayers")) m.HostMaxPlayers = in.U();
    else if (KEY("HostGameRelaunchPeriod")) m.HostGameRelaunchPeriod = in.F();
    else if (KEY("HostEnumMode")) m.HostEnumMode = in.U();
    else if (KEY("DirectIP")) in.S(m.DirectIP);
    else if (KEY("DirectPort")) m.DirectPort = in.U();
    else if (KEY("PlayerName")) in.S(m.PlayerName);
    else if (KEY("PlayerFace")) m.PlayerFace = in.U();
    else if (KEY("Password")) in.S(m.Password);
    else if (KEY("ChatEnabled")) m.ChatEnabled = in.U();
    else if (KEY("VoiceEnabled")) m.VoiceEnabled = in.U();
    else return false;
    return true;
}

bool MiscKey(MiscOptions& m, const char* key, SectionReader& in) {
    if (KEY("Language")) m.Language = in.U();
    else if (KEY("SpeechLanguage")) m.SpeechLanguage = in.U();
    else if (KEY("GameName")) in.S(m.GameName);
    else if (KEY("DifficultyLevel")) m.DifficultyLevel = in.U();
    else if (KEY("LastCampaignName")) in.S(m.LastCampaignName);
    else if (KEY("TooltipLevel")) m.TooltipLevel = in.U();
    else if (KEY("Tutorials")) m.Tutorials = in.U();
    else if (KEY("Subtitles")) m.Subtitles = in.U();
    else if (KEY("CamTurnToSelected")) m.CamTurnToSelected = in.U();
    else return false;
    return true;
}

#undef KEY

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes the file through a temporary one renamed over it.
bool WriteFileSafely(const std::string& path, const std::string& text, mode_t mode) {
    std::string temp = path + ".tmp." + std::to_string(getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        LogPrint("Options: cannot create \"%s\": %s", temp.c_str(), std::strerror(errno));
        return false;
    }
    fchmod(fd, mode);  // also when the temporary file existed before
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        LogPrint("Options: cannot write \"%s\": %s", path.c_str(), std::strerror(error));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// "PLAYER-" and a text of this installation: a hash of the per-user folder.
std::string InstallationText() {
    uint32_t h = 2166136261u;
    for (char c : Options::UserFolder()) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%08X", h);
    return buf;
}

}  // namespace

void Options::SetFolders(const char* game, const char* user) {
    gameFolder = game ? game : "";
    userFolder = user ? user : "";
}

std::string Options::UserFolder() {
    std::string f = userFolder.empty() ? GetUserDataFolder() : userFolder;
    if (f.empty() || f.back() != '/') f += '/';
    return f;
}

std::string OptionsFilePath(const char* folder, const char* section) {
    std::string name = std::string(section ? section : "") + ".ini";
    if (!folder) {
        std::string user = Options::UserFolder();
        MakeFolders(user.c_str());
        return user + name;
    }
    std::string rel = std::string(folder) + name;
    std::string found = CVDisk::ResolveLoosePath(GameFolder(), rel.c_str());
    if (!found.empty()) return found;
    for (char& c : rel)
        if (c == '\\') c = '/';
    return JoinPath(GameFolder(), rel);
}

void Options::ResetToDefaults() { Block = Defaults; }

void Options::Read(const char* folder) {
    const bool user = folder == nullptr;
    std::string path = OptionsFilePath(folder, "Display");
    if (FileExists(path)) {
        ReadSection(path, "DISPLAY", false,
                    [](const char* k, SectionReader& in) { return DisplayKey(Block.Display, k, in); });
        if (user) Block.DisplayFromUser = true;
    }
    path = OptionsFilePath(folder, "Sound");
    if (FileExists(path)) {
        ReadSection(path, "SOUND", false, [](const char* k, SectionReader& in) { return SoundKey(Block.Sound, k, in); });
        if (user) Block.SoundFromUser = true;
    }
    path = OptionsFilePath(folder, "Multiplayer");
    if (FileExists(path)) {
        ReadSection(path, "MULTIPLAYER", true,
                    [](const char* k, SectionReader& in) { return MultiplayerKey(Block.Multiplayer, k, in); });
        if (user) Block.MultiplayerFromUser = true;
    }
    path = OptionsFilePath(folder, "Misc");
    if (FileExists(path)) {
        ReadSection(path, "MISC", false, [](const char* k, SectionReader& in) { return MiscKey(Block.Misc, k, in); });
        if (user) Block.MiscFromUser = true;
    }
}

bool Options::Save(bool display, bool sound, bool misc, bool multiplayer) {
    std::string user = UserFolder();
    if (!MakeFolders(user.c_str())) {
        LogPrint("Options: cannot create the folder \"%s\"", user.c_str());
        return false;
    }
    if (display && !WriteFileSafely(OptionsFilePath(nullptr, "Display"), DisplayText(Block.Display), 0644))
        return false;
    if (sound && !WriteFileSafely(OptionsFilePath(nullptr, "Sound"), SoundText(Block.Sound), 0644)) return false;
    if (multiplayer &&
        !WriteFileSafely(OptionsFilePath(nullptr, "Multiplayer"), MultiplayerText(Block.Multiplayer), 0600))
        return false;
    if (misc && !WriteFileSafely(OptionsFilePath(nullptr, "Misc"), MiscText(Block.Misc), 0644)) return false;
    return true;
}

void Options::Load() {
    Block = Defaults;
    Read("options\\");
    Read(nullptr);
    if (!Block.Multiplayer.PlayerName[0]) {
        std::snprintf(Block.Multiplayer.PlayerName, sizeof(Block.Multiplayer.PlayerName), "PLAYER-%.11s",
                      InstallationText().c_str());
        Save(false, false, false, true);
    }
}
