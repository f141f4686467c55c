#include "basic/files/options.h"

#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/atomicfile.h"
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
    Put(&s, "\tHostMaxRecordsPerSecond %u\n", m.HostMaxRecordsPerSecond);
    Put(&s, "\tHostMaxBytesPerSecond %u\n", m.HostMaxBytesPerSecond);
    Put(&s, "\tHostConsoleSharing %u\n", m.HostConsoleSharing);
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

// Reading one section's keywords. Numbers are bounded when read: a value
// outside its option's range (or one no field can hold, such as a 20-digit
// number or 1e999) leaves the option at its default, with one log line
// naming the option, the file and the line. The line never shows the value
// (the Multiplayer file holds passwords). Malformed tokens stay input errors.
class SectionReader {
public:
    explicit SectionReader(CVReader& r) : r_(r) {}

    // One unsigned option in [low, high].
    void U(const char* key, uint32_t* field, uint32_t low, uint32_t high, uint32_t fallback) {
        const uint32_t line = r_.Line();
        int64_t v = 0;
        if (r_.ReadIntegerIn(low, high, &v)) {
            *field = static_cast<uint32_t>(v);
        } else {
            *field = fallback;
            OutOfRange(key, line, std::to_string(fallback));
        }
    }
    // Two unsigned values that stand or fall together (a size), each checked
    // by `ok`.
    template <class Check>
    void Pair(const char* key, uint32_t* field, const uint32_t* fallback, Check ok) {
        const uint32_t line = r_.Line();
        int64_t a = 0, b = 0;
        const bool inA = r_.ReadIntegerIn(0, UINT32_MAX, &a);
        const bool inB = r_.ReadIntegerIn(0, UINT32_MAX, &b);
        if (inA && inB && ok(static_cast<uint32_t>(a), static_cast<uint32_t>(b))) {
            field[0] = static_cast<uint32_t>(a);
            field[1] = static_cast<uint32_t>(b);
        } else {
            field[0] = fallback[0];
            field[1] = fallback[1];
            OutOfRange(key, line, std::to_string(fallback[0]) + " " + std::to_string(fallback[1]));
        }
    }
    // One float option in [low, high] (finite).
    void F(const char* key, float* field, double low, double high, float fallback) {
        const uint32_t line = r_.Line();
        double v = 0;
        if (r_.ReadFloatIn(low, high, &v)) {
            *field = static_cast<float>(v);
        } else {
            *field = fallback;
            char text[32];
            std::snprintf(text, sizeof text, "%g", static_cast<double>(fallback));
            OutOfRange(key, line, text);
        }
    }
    template <size_t N>
    void S(char (&field)[N]) {
        char buf[TOKEN_BUFFER_SIZE];
        r_.ReadString(buf);
        CopyField(field, buf);  // cut to the field
    }
    void Bytes(uint8_t* field, uint32_t n) { r_.ReadHexBytes(field, n); }

private:
    void OutOfRange(const char* key, uint32_t line, const std::string& fallback) {
        LogPrint("Option \"%s\" in \"%s\" line %u: value out of range, the default %s is used", key,
                 r_.Name(), line, fallback.c_str());
    }
    CVReader& r_;
};

// Sizes of the window and of the full-screen mode: what windows and the
// device's render targets take on any machine the game runs on (the
// device refuses a size beyond its own maximum, and start-up then retries
// on the defaults). Smaller windows leave no room for the screens.
constexpr uint32_t kMinWidth = 320;
constexpr uint32_t kMinHeight = 200;
constexpr uint32_t kMaxSide = 16384;

bool WindowSizeOk(uint32_t w, uint32_t h) {
    return w >= kMinWidth && h >= kMinHeight && w <= kMaxSide && h <= kMaxSide;
}
// Full-screen size: 0 0 is the screen's own size.
bool ScreenSizeOk(uint32_t w, uint32_t h) { return (w == 0 && h == 0) || WindowSizeOk(w, h); }

constexpr uint32_t kMaxPort = 65535;

using KeyHandler = std::function<bool(const char* key, SectionReader& in)>;

// Reads one option file; false (with a log line) when it is there but is
// not a regular file of a sensible size (a folder, a device, a pipe: never
// waited for) or cannot be opened.
bool ReadSection(const std::string& path, const char* word, bool secret, const KeyHandler& handle) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        LogPrint("Option file \"%s\" skipped: it cannot be opened (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        LogPrint("Option file \"%s\" skipped: not a regular file", path.c_str());
        return false;
    }
    if (st.st_size > kMaxOptionFile) {
        ::close(fd);
        LogPrint("Option file \"%s\" skipped: %lld bytes is not the size of an option file", path.c_str(),
                 static_cast<long long>(st.st_size));
        return false;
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
    return true;
}

#define KEY(name) (strcasecmp(key, name) == 0)

// Every display option is bounded: they size the window and the device.
bool DisplayKey(DisplayOptions& d, const char* key, SectionReader& in) {
    const DisplayOptions& z = Options::Defaults.Display;
    if (KEY("Adapter")) in.U("Adapter", &d.Adapter, 0, 15, z.Adapter);
    else if (KEY("Size")) in.Pair("Size", d.Size, z.Size, ScreenSizeOk);
    else if (KEY("WindowedSize")) in.Pair("WindowedSize", d.WindowedSize, z.WindowedSize, WindowSizeOk);
    else if (KEY("TripleHead")) in.U("TripleHead", &d.TripleHead, 0, 2, z.TripleHead);
    else if (KEY("VSync")) in.U("VSync", &d.VSync, 0, 1, z.VSync);
    else if (KEY("Gamma")) in.F("Gamma", &d.Gamma, 0.0, 10.0, z.Gamma);  // 0: no gamma ramp
    else if (KEY("Preset")) in.U("Preset", &d.Preset, 0, 4, z.Preset);  // 4: custom
    else if (KEY("MeshQuality")) in.U("MeshQuality", &d.MeshQuality, 0, 2, z.MeshQuality);
    else if (KEY("TexQuality")) in.U("TexQuality", &d.TexQuality, 0, 2, z.TexQuality);
    else if (KEY("Flags")) in.Bytes(d.Flags, 4);
    else return false;
    return true;
}

bool SoundKey(SoundOptions& o, const char* key, SectionReader& in) {
    const SoundOptions& z = Options::Defaults.Sound;
    if (KEY("Driver")) in.Bytes(o.Driver, 16);
    else if (KEY("Enabled")) in.U("Enabled", &o.Enabled, 0, 1, z.Enabled);
    else if (KEY("WarningsEnabled")) in.U("WarningsEnabled", &o.WarningsEnabled, 0, 1, z.WarningsEnabled);
    else if (KEY("Levels"))  // fractions of full volume
        for (int i = 0; i < 5; ++i) in.F("Levels", &o.Levels[i], 0.0, 1.0, z.Levels[i]);
    else return false;
    return true;
}

// Ports are 16-bit; other numbers are bounded by their 32-bit field (a
// negative number or one of 20 digits is out of range).
bool MultiplayerKey(MultiplayerOptions& m, const char* key, SectionReader& in) {
    const MultiplayerOptions& z = Options::Defaults.Multiplayer;
    if (KEY("Port")) in.U("Port", &m.Port, 0, kMaxPort, z.Port);
    else if (KEY("MasterClientPort"))
        in.U("MasterClientPort", &m.MasterClientPort, 0, kMaxPort, z.MasterClientPort);
    else if (KEY("MasterServerIP")) in.S(m.MasterServerIP);
    else if (KEY("MasterServerPort"))
        in.U("MasterServerPort", &m.MasterServerPort, 0, kMaxPort, z.MasterServerPort);
    else if (KEY("RakNetServerIP")) in.S(m.RakNetServerIP);
    else if (KEY("HostInternet")) in.U("HostInternet", &m.HostInternet, 0, UINT32_MAX, z.HostInternet);
    else if (KEY("HostName")) in.S(m.HostName);
    else if (KEY("HostDescr")) in.S(m.HostDescr);
    else if (KEY("HostPassword")) in.S(m.HostPassword);
    else if (KEY("HostMaxPlayers"))
        in.U("HostMaxPlayers", &m.HostMaxPlayers, 0, UINT32_MAX, z.HostMaxPlayers);
    else if (KEY("HostGameRelaunchPeriod"))  // seconds
        in.F("HostGameRelaunchPeriod", &m.HostGameRelaunchPeriod, 0.0, FLT_MAX, z.HostGameRelaunchPeriod);
    else if (KEY("HostMaxRecordsPerSecond"))
        in.U("HostMaxRecordsPerSecond", &m.HostMaxRecordsPerSecond, 0, UINT32_MAX, z.HostMaxRecordsPerSecond);
    else if (KEY("HostMaxBytesPerSecond"))
        in.U("HostMaxBytesPerSecond", &m.HostMaxBytesPerSecond, 0, UINT32_MAX, z.HostMaxBytesPerSecond);
    else if (KEY("HostConsoleSharing"))
        in.U("HostConsoleSharing", &m.HostConsoleSharing, 0, 1, z.HostConsoleSharing);
    else if (KEY("HostEnumMode")) in.U("HostEnumMode", &m.HostEnumMode, 0, UINT32_MAX, z.HostEnumMode);
    else if (KEY("DirectIP")) in.S(m.DirectIP);
    else if (KEY("DirectPort")) in.U("DirectPort", &m.DirectPort, 0, kMaxPort, z.DirectPort);
    else if (KEY("PlayerName")) in.S(m.PlayerName);
    else if (KEY("PlayerFace")) in.U("PlayerFace", &m.PlayerFace, 0, UINT32_MAX, z.PlayerFace);
    else if (KEY("Password")) in.S(m.Password);
    else if (KEY("ChatEnabled")) in.U("ChatEnabled", &m.ChatEnabled, 0, UINT32_MAX, z.ChatEnabled);
    else if (KEY("VoiceEnabled")) in.U("VoiceEnabled", &m.VoiceEnabled, 0, UINT32_MAX, z.VoiceEnabled);
    else return false;
    return true;
}

bool MiscKey(MiscOptions& m, const char* key, SectionReader& in) {
    const MiscOptions& z = Options::Defaults.Misc;
    auto u = [&](const char* name, uint32_t* field, uint32_t fallback) {
        in.U(name, field, 0, UINT32_MAX, fallback);
    };
    if (KEY("Language")) u("Language", &m.Language, z.Language);
    else if (KEY("SpeechLanguage")) u("SpeechLanguage", &m.SpeechLanguage, z.SpeechLanguage);
    else if (KEY("GameName")) in.S(m.GameName);
    else if (KEY("DifficultyLevel")) u("DifficultyLevel", &m.DifficultyLevel, z.DifficultyLevel);
    else if (KEY("LastCampaignName")) in.S(m.LastCampaignName);
    else if (KEY("TooltipLevel")) u("TooltipLevel", &m.TooltipLevel, z.TooltipLevel);
    else if (KEY("Tutorials")) u("Tutorials", &m.Tutorials, z.Tutorials);
    else if (KEY("Subtitles")) u("Subtitles", &m.Subtitles, z.Subtitles);
    else if (KEY("CamTurnToSelected")) u("CamTurnToSelected", &m.CamTurnToSelected, z.CamTurnToSelected);
    else return false;
    return true;
}

#undef KEY

// Something is there under the name (a missing file is skipped silently;
// anything else that is not an option file is skipped with a log line).
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Writes the file through a temporary one (created exclusively) renamed
// over it; the folder is synced after the rename.
bool WriteFileSafely(const std::string& path, const std::string& text, mode_t mode) {
    std::string error;
    if (WriteFileAtomically(path, text.data(), text.size(), mode, &error)) return true;
    LogPrint("Options: %s", error.c_str());
    return false;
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
    if (Exists(path) && ReadSection(path, "DISPLAY", false, [](const char* k, SectionReader& in) {
            return DisplayKey(Block.Display, k, in);
        }) && user)
        Block.DisplayFromUser = true;
    path = OptionsFilePath(folder, "Sound");
    if (Exists(path) && ReadSection(path, "SOUND", false, [](const char* k, SectionReader& in) {
            return SoundKey(Block.Sound, k, in);
        }) && user)
        Block.SoundFromUser = true;
    path = OptionsFilePath(folder, "Multiplayer");
    if (Exists(path) && ReadSection(path, "MULTIPLAYER", true, [](const char* k, SectionReader& in) {
            return MultiplayerKey(Block.Multiplayer, k, in);
        }) && user)
        Block.MultiplayerFromUser = true;
    path = OptionsFilePath(folder, "Misc");
    if (Exists(path) && ReadSection(path, "MISC", false, [](const char* k, SectionReader& in) {
            return MiscKey(Block.Misc, k, in);
        }) && user)
        Block.MiscFromUser = true;
}

bool Options::Save(bool display, bool sound, bool misc, bool multiplayer, std::string* failedFile) {
    std::string user = UserFolder();
    if (!MakeFolders(user.c_str())) {
        LogPrint("Options: cannot create the folder \"%s\"", user.c_str());
        if (failedFile) *failedFile = user;
        return false;
    }
    struct Section {
        bool wanted;
        const char* name;
        std::string text;
        mode_t mode;
    };
    const Section sections[] = {
        {display, "Display", display ? DisplayText(Block.Display) : std::string(), 0644},
        {sound, "Sound", sound ? SoundText(Block.Sound) : std::string(), 0644},
        {multiplayer, "Multiplayer", multiplayer ? MultiplayerText(Block.Multiplayer) : std::string(), 0600},
        {misc, "Misc", misc ? MiscText(Block.Misc) : std::string(), 0644},
    };
    for (const Section& s : sections) {
        if (!s.wanted) continue;
        const std::string path = OptionsFilePath(nullptr, s.name);
        if (!WriteFileSafely(path, s.text, s.mode)) {
            if (failedFile) *failedFile = path;
            return false;
        }
    }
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
