// The option files of the demo game folder: read by the game's option code,
// they set every key they name to the documented default.

#include <gtest/gtest.h>

#include <cstring>

#include "basic/files/options.h"
#include "support/tempdir.h"

namespace {

// Every check compares the shared Options::Block with Options::Defaults after one Read, so the
// expected values are not repeated here: changing a default in the code without changing its
// option file, or the reverse, fails the test.
TEST(DemoOptions, GameFolderFilesSetEveryKeyToItsDefault) {
    quarn::test::TempDir user;
    Options::SetFolders(QUARN_GAME_DIR, user.Path().c_str());

    // Start from a block in which every field the files name differs from
    // its default, so that a key missing from a file shows.
    OptionsBlock& b = Options::Block;
    // Fields not overwritten below keep their defaults and are not compared at the end. A new key
    // therefore needs both a wrong value here and a check after the read.
    b = Options::Defaults;
    // A reference into the block, as are s, m and c below, so after the read these names show the
    // loaded values, not copies of the old ones.
    DisplayOptions& d = b.Display;
    d.Adapter = 7, d.Size[0] = d.Size[1] = 7, d.WindowedSize[0] = d.WindowedSize[1] = 7, d.TripleHead = 7;
    // The flags are compared as one 32-bit value, so each of its four bytes gets a 7.
    d.VSync = 7, d.Gamma = 7, d.Preset = 7, d.MeshQuality = 7, d.TexQuality = 7, d.SetFlagBits(0x07070707);
    SoundOptions& s = b.Sound;
    std::memset(s.Driver, 7, sizeof s.Driver);
    s.Enabled = s.WarningsEnabled = 7;
    for (float& l : s.Levels) l = 7;
    MultiplayerOptions& m = b.Multiplayer;
    m.Port = m.MasterClientPort = m.MasterServerPort = m.HostInternet = m.HostMaxPlayers = m.HostEnumMode = 7;
    m.DirectPort = m.PlayerFace = m.ChatEnabled = m.VoiceEnabled = 7;
    m.HostGameRelaunchPeriod = 7;
    m.HostMaxRecordsPerSecond = m.HostMaxBytesPerSecond = 7;
    // A marker works only while it differs from the default: were the default 1, a missing
    // HostConsoleSharing key would go unnoticed.
    m.HostConsoleSharing = 1;
    for (char* t : {m.MasterServerIP, m.RakNetServerIP, m.HostName, m.HostDescr, m.DirectIP}) std::strcpy(t, "x");
    MiscOptions& c = b.Misc;
    c.Language = c.SpeechLanguage = c.DifficultyLevel = c.TooltipLevel = c.Tutorials = c.Subtitles = 7;
    c.CamTurnToSelected = 7;
    std::strcpy(c.GameName, "x");
    std::strcpy(c.LastCampaignName, "x");

    Options::Read("options\\");

    const OptionsBlock& z = Options::Defaults;
    // The test puts no option files in the user folder, so no section may be marked as coming from
    // there.
    EXPECT_FALSE(b.DisplayFromUser || b.SoundFromUser || b.MultiplayerFromUser || b.MiscFromUser);
    EXPECT_EQ(d.Adapter, z.Display.Adapter);
    EXPECT_EQ(d.Size[0], z.Display.Size[0]);
    EXPECT_EQ(d.Size[1], z.Display.Size[1]);
    EXPECT_EQ(d.WindowedSize[0], z.Display.WindowedSize[0]);
    EXPECT_EQ(d.WindowedSize[1], z.Display.WindowedSize[1]);
    EXPECT_EQ(d.TripleHead, z.Display.TripleHead);
    EXPECT_EQ(d.VSync, z.Display.VSync);
    // An exact comparison: the number written in the file must parse to the very same value as the
    // default, with no tolerance.
    EXPECT_EQ(d.Gamma, z.Display.Gamma);
    EXPECT_EQ(d.Preset, z.Display.Preset);
    EXPECT_EQ(d.MeshQuality, z.Display.MeshQuality);
    EXPECT_EQ(d.TexQuality, z.Display.TexQuality);
    EXPECT_EQ(d.FlagBits(), z.Display.FlagBits());

    // Driver is raw bytes that may include zeros, so the whole array is compared and not a string.
    EXPECT_EQ(0, std::memcmp(s.Driver, z.Sound.Driver, sizeof s.Driver));
    EXPECT_EQ(s.Enabled, z.Sound.Enabled);
    EXPECT_EQ(s.WarningsEnabled, z.Sound.WarningsEnabled);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Levels[i], z.Sound.Levels[i]) << i;

    const MultiplayerOptions& y = z.Multiplayer;
    EXPECT_EQ(m.Port, y.Port);
    EXPECT_EQ(m.MasterClientPort, y.MasterClientPort);
    EXPECT_STREQ(m.MasterServerIP, y.MasterServerIP);
    EXPECT_EQ(m.MasterServerPort, y.MasterServerPort);
    EXPECT_STREQ(m.RakNetServerIP, y.RakNetServerIP);
    EXPECT_EQ(m.HostInternet, y.HostInternet);
    EXPECT_STREQ(m.HostName, y.HostName);
    EXPECT_STREQ(m.HostDescr, y.HostDescr);
    EXPECT_EQ(m.HostMaxPlayers, y.HostMaxPlayers);
    EXPECT_EQ(m.HostGameRelaunchPeriod, y.HostGameRelaunchPeriod);
    EXPECT_EQ(m.HostEnumMode, y.HostEnumMode);
    EXPECT_EQ(m.HostMaxRecordsPerSecond, y.HostMaxRecordsPerSecond);
    EXPECT_EQ(m.HostMaxBytesPerSecond, y.HostMaxBytesPerSecond);
    EXPECT_EQ(m.HostConsoleSharing, y.HostConsoleSharing);
    EXPECT_STREQ(m.DirectIP, y.DirectIP);
    EXPECT_EQ(m.DirectPort, y.DirectPort);
    EXPECT_EQ(m.PlayerFace, y.PlayerFace);
    EXPECT_EQ(m.ChatEnabled, y.ChatEnabled);
    EXPECT_EQ(m.VoiceEnabled, y.VoiceEnabled);

    const MiscOptions& x = z.Misc;
    EXPECT_EQ(c.Language, x.Language);
    EXPECT_EQ(c.SpeechLanguage, x.SpeechLanguage);
    EXPECT_STREQ(c.GameName, x.GameName);
    EXPECT_EQ(c.DifficultyLevel, x.DifficultyLevel);
    EXPECT_STREQ(c.LastCampaignName, x.LastCampaignName);
    EXPECT_EQ(c.TooltipLevel, x.TooltipLevel);
    EXPECT_EQ(c.Tutorials, x.Tutorials);
    EXPECT_EQ(c.Subtitles, x.Subtitles);
    EXPECT_EQ(c.CamTurnToSelected, x.CamTurnToSelected);

    // Folders and block are global and would leak into later tests. EXPECT failures don't leave
    // the test, so this reset still runs after a mismatch.
    Options::SetFolders("", "");
    Options::Block = Options::Defaults;
}

}  // namespace
