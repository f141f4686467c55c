// QvnLoc itself, run offscreen with input scripts on a copy of the demo
// game's texts: opening a database, the views, editing and saving one
// file, the word count, a search, the dubbing sheet and the languages.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// The recording stand-in of the launchers' tests is not used here.
#define QUARN_RECORDER ""
#include "apps/quarn/launchrun.h"
#include "filer.h"
#include "locdb.h"
#include "support/hookreport.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using launchrun::DumpLine;
using launchrun::Home;
using launchrun::Slurp;

// The entries of a zip archive (stored or deflated), by name.
std::map<std::string, std::string> Unzip(const std::string& zip) {
    std::map<std::string, std::string> out;
    auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(zip[at]) | static_cast<uint8_t>(zip[at + 1]) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size()) return out;
    size_t at = u32(end + 16);
    for (uint32_t i = 0, n = u16(end + 10); i < n && at + 46 <= zip.size(); ++i) {
        const uint32_t method = u16(at + 10), packed = u32(at + 20), size = u32(at + 24);
        const uint32_t nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32), local = u32(at + 42);
        const std::string name = zip.substr(at + 46, nameLength);
        const size_t data = local + 30 + u16(local + 26) + u16(local + 28);
        std::string bytes(size, '\0');
        if (method == 0) {
            bytes = zip.substr(data, size);
        } else {
            z_stream z{};
            inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
            z.avail_in = packed;
            z.next_out = reinterpret_cast<Bytef*>(bytes.data());
            z.avail_out = size;
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
        out[name] = bytes;
        at += 46 + nameLength + extra + comment;
    }
    return out;
}

class QvnLocProgram : public ::testing::Test {
protected:
    void SetUp() override {
        game_ = dir_.Path() / "game";
        home_.home = dir_.Path() / "home";
        const fs::path from = QUARN_GAME_DIR;
        launchrun::PlaceProgram(from / "QvnLoc", game_ / "QvnLoc");
        fs::create_directories(Texts());
        fs::copy(from / "universe" / "texts", Texts(), fs::copy_options::recursive);
        fs::copy(from / "mods", game_ / "mods", fs::copy_options::recursive);
        fs::create_directories(game_ / "sound" / "dialogs" / "00");
        for (const char* wav : {"loc_hail.wav", "loc_answer.wav"})
            fs::copy(from / "sound" / "dialogs" / "00" / wav, game_ / "sound" / "dialogs" / "00" / wav);
        for (const auto& e : fs::recursive_directory_iterator(Texts()))
            if (e.is_regular_file()) before_[e.path()] = Slurp(e.path());
    }

    fs::path Texts() const { return game_ / "universe" / "texts"; }
    std::string Dump() const { return Slurp(home_.Dump()); }
    // The n-th dump of a run (each ends with "--").
    static std::string Section(const std::string& dump, int n) {
        size_t at = 0;
        for (int i = 0; i < n && at != std::string::npos; ++i) at = dump.find("--\n", at) + 3;
        if (at == std::string::npos || at > dump.size()) return "";
        return dump.substr(at, dump.find("--\n", at) - at);
    }
    // The nodes a tree published in the dump, one per line.
    static std::string Tree(const std::string& dump, const char* name) {
        std::string line = DumpLine(dump, name);
        const size_t at = line.find("state=\"");
        if (at == std::string::npos) return "";
        line = line.substr(at + 7, line.size() - at - 8);
        for (char& c : line)
            if (c == '|') c = '\n';
        return "\n" + line + "\n";
    }
    int Run(const std::string& script) {
        fs::remove(home_.Dump());
        return launchrun::Run(game_ / "QvnLoc", {}, script, home_);
    }

    quarn::test::TempDir dir_;
    fs::path game_;
    Home home_;
    std::map<fs::path, std::string> before_;
};

// Loading the main database as the program starts.
std::string OpenMain(const std::string& dump) {
    return "wait 10\ndump " + dump + "\npush btnOK\nwait 10\ndump " + dump + "\npush btnOK\nwait 5\n";
}

TEST_F(QvnLocProgram, OpenEditSaveCountSearchAndSheet) {
    const std::string d = home_.Dump().string();
    const std::string script = OpenMain(d) + "dump " + d +
                               "\n"
                               // Translate one line and store it, then save.
                               "type edGoTo txt$loc_hull_breach\nwait 2\ntext Rumpfbruch auf Deck vier\nwait 2\n"
                               "push btnTrgOK\nwait 2\ndump " + d +
                               "\nkey ctrl+s\nwait 5\ndump " + d +
                               "\npush btnOK\nwait 2\n"
                               "key ctrl+w\nwait 3\ndump " + d +
                               "\npush OK\nwait 2\n"
                               // Search the demo's own items and make a dubbing sheet of them.
                               "key ctrl+r\nwait 3\ntype edID loc_\npush btnSaveSearch\nwait 2\ntype searchName demo texts\npush OK\n"
                               "wait 2\npush btnOK\nwait 5\ndump " + d +
                               "\npush Sheet\nwait 3\npush OK\nwait 10\nquit 0\n";
    ASSERT_EQ(Run(script), 0) << Slurp(home_.Stderr());
    const std::string dump = Dump();
    const std::string err = Slurp(home_.Stderr());

    // The load window lists the main database and the mods, and loads.
    EXPECT_NE(DumpLine(dump, "cmbDatabase")
                  .find("[QUARN MAIN|Demo Mod|QUARN Standard Multiplayer Battles] current 0"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find(">>>>> Load completed successfully"), std::string::npos);
    EXPECT_EQ(dump.find("LOAD FAILED"), std::string::npos);
    // No settings file: English to German.
    EXPECT_NE(DumpLine(dump, "lblSrc").find("text=\"SOURCE: English\""), std::string::npos);
    EXPECT_NE(DumpLine(dump, "lblTrg").find("text=\"TARGET: German\""), std::string::npos);

    // The Unfilled view: items without German or with unlectured English,
    // the read-only archive marked, the all-final ones absent.
    const std::string unfilled = Tree(Section(dump, 2), "tvUnfilled");
    for (const char* node : {"\narchive#1\n", "\n>radio.ini#1RO\n", "\n>>old_static#1RO\n", "\n>localisation.ini#1\n",
                             "\n>>loc_hull_breach#1\n", "\n>>loc_draft_line#0\n", "\n>>loc_report / 4 / LocIgnored#1\n",
                             "\n>>>LocHold#1\n", "\n>>>LocEngage#4\n", "\n>>00:00:03:12#1\n"})
        EXPECT_NE(unfilled.find(node), std::string::npos) << node << unfilled;
    for (const char* gone : {"loc_all_final", "loc_welcome", "loc_hail", "00:00:05:00"})
        EXPECT_EQ(unfilled.find(gone), std::string::npos) << gone;

    // Stored: the item stays in the view until Update, now changed and up to date.
    EXPECT_NE(Tree(Section(dump, 3), "tvUnfilled").find(">>loc_hull_breach#3*\n"), std::string::npos);
    EXPECT_NE(DumpLine(Section(dump, 3), "reTrg").find("state=\"Rumpfbruch auf Deck vier\""), std::string::npos);

    // Saving rewrote that file alone.
    const fs::path changed = Texts() / "texts" / "localisation.ini";
    for (const auto& [path, bytes] : before_)
        if (path != changed) EXPECT_EQ(Slurp(path), bytes) << path;
    const std::string saved = Slurp(changed);
    EXPECT_EQ(saved.rfind(std::string(62, '/') + "\r\n// File last modified by QvnLoc on ", 0), 0u) << saved;
    EXPECT_NE(saved.find("\t1 \"Rumpfbruch auf Deck vier\" $$data \""), std::string::npos) << saved;
    EXPECT_NE(dump.find(">>>>> Save completed successfully."), std::string::npos);
    CLocDB reread;
    reread.Load(Texts().string());
    auto* item = static_cast<CLocText*>(reread.items.Find("txt$loc_hull_breach"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->lang[1].text, "Rumpfbruch auf Deck vier");

    // The word count of the Unfilled view as loaded: English texts,
    // Hungarian where the English is empty; a dialog's choices come with it.
    quarn::test::TempDir original;
    for (const auto& [path, bytes] : before_)
        original.Write(fs::relative(path, game_).string(), bytes);
    CLocDB loaded;
    loaded.Load((original.Path() / "universe" / "texts").string());
    CSearchOptions unfilledFilter;
    unfilledFilter.states = 3;
    auto words = [](const CLocText& x) { return CountWords(x.lang[0].text.empty() ? x.lang[2].text : x.lang[0].text); };
    long expected = 0;
    for (const auto& folder : loaded.root->dirs)
        for (const auto& file : folder->files) {
            for (const auto& x : file->texts)
                if (!x->clear && x->Matches(unfilledFilter, 0, 1)) expected += words(*x);
            for (const auto& dlg : file->dialogs)
                if (dlg->Matches(unfilledFilter, 0, 1)) {
                    expected += words(*dlg);
                    for (const auto& c : dlg->choices) expected += words(*c);
                }
        }
    EXPECT_GT(expected, 0);
    EXPECT_NE(DumpLine(dump, "qt_msgbox_label").find("Word Count: " + std::to_string(expected) + "\""),
              std::string::npos)
        << DumpLine(dump, "qt_msgbox_label");
    EXPECT_NE(err.find("Word Count: " + std::to_string(expected) + "\n"), std::string::npos);

    // The search tree holds the demo's "loc_" items, coloured by nothing.
    const std::string found = Tree(Section(dump, 6), "tvSearch");
    for (const char* node : {">>loc_welcome#4\n", ">>loc_hail / 1#4\n", ">>>LocEngage#4\n", ">>loc_all_final#4\n"})
        EXPECT_NE(found.find(node), std::string::npos) << node << found;
    EXPECT_EQ(found.find("old_signoff"), std::string::npos);

    // The search was saved under its name.
    std::vector<CSearchOptions> searches;
    ASSERT_TRUE(DecodeSearches(Slurp(home_.home / "user" / "Quarn" / "QvnLoc" / "qvnloc_search.dat"), &searches));
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].name, "demo texts");
    EXPECT_EQ(searches[0].id, "loc_");
    EXPECT_EQ(searches[0].kinds, 7u);
    EXPECT_EQ(searches[0].states, 31u);

    // The dubbing sheet: one worksheet per file of the view, the spoken
    // dialogs with their sequence, speech file, NPC, comment and text.
    std::vector<fs::path> sheets;
    for (const auto& e : fs::directory_iterator(home_.home / "user" / "Quarn" / "QvnLoc"))
        if (e.path().extension() == ".xlsx") sheets.push_back(e.path());
    ASSERT_EQ(sheets.size(), 1u) << err;
    EXPECT_EQ(sheets[0].filename().string().rfind("dubbing-", 0), 0u);
    const auto zip = Unzip(Slurp(sheets[0]));
    ASSERT_TRUE(zip.count("xl/workbook.xml")) << zip.size();
    const std::string& book = zip.at("xl/workbook.xml");
    const size_t first = book.find("<sheet name=\"localisation.ini\"");
    const size_t second = book.find("<sheet name=\"localisation.ini~2\"");
    EXPECT_NE(first, std::string::npos) << book;
    EXPECT_NE(second, std::string::npos) << book;
    EXPECT_EQ(book.find("<sheet name=", second + 1), std::string::npos) << book;  // two files, two sheets
    const std::string& strings = zip.at("xl/sharedStrings.xml");
    for (const char* cell : {"Speech file", "loc_report.wav", "loc_hail.wav", "Die Sensoren zeigen drei Kontakte.",
                             "Hurried", "Calm, formal"})
        EXPECT_NE(strings.find(cell), std::string::npos) << cell;
    // The first sheet is the dialogs file (folders by name): its rows.
    ASSERT_TRUE(zip.count("xl/worksheets/sheet1.xml"));
    const std::string& rows = zip.at("xl/worksheets/sheet1.xml");
    EXPECT_NE(rows.find("<row r=\"4\""), std::string::npos) << rows;
    EXPECT_EQ(rows.find("<row r=\"5\""), std::string::npos) << rows;
}

TEST_F(QvnLocProgram, LanguagesAreKeptAndABadDatabaseLoadsEmpty) {
    const std::string d = home_.Dump().string();
    // Target French: written to the settings and shown at the next start.
    ASSERT_EQ(Run(OpenMain(d) + "key ctrl+l\nwait 3\nchoose cmbTrg French\nwait 1\npush btnOK\nwait 3\nquit 0\n"), 0);
    EXPECT_EQ(Slurp(home_.home / "user" / "Quarn" / "QvnLoc" / "qvnloc.cfg"), std::string("\x02\x00\x02\x03", 4));
    std::ofstream(Texts() / "texts" / "broken.ini", std::ios::binary) << "TEXT \"x\" 9 \"nine\" END\r\n";
    ASSERT_EQ(Run(OpenMain(d) + "dump " + d + "\nquit 0\n"), 0);
    const std::string dump = Dump();
    EXPECT_NE(DumpLine(dump, "lblTrg").find("text=\"TARGET: French\""), std::string::npos);
    EXPECT_NE(dump.find("***** LOAD FAILED | ***** Assertion failure: language index 9"), std::string::npos) << dump;
    EXPECT_EQ(Tree(dump, "tvFiles"), "\n\n");
    EXPECT_EQ(DumpLine(dump, "frmMain").find("Quarn Localizer - "), std::string::npos);
}

TEST_F(QvnLocProgram, ImportTakesAnotherInstallationsNewerWork) {
    // The other installation: a newer French welcome and one new text.
    const fs::path other = dir_.Path() / "other";
    fs::create_directories(other / "universe" / "texts" / "texts");
    std::ofstream(other / "universe" / "texts" / "texts" / "localisation.ini", std::ios::binary)
        << "TEXT \"loc_welcome\" 3 \"Bienvenue, commandant.\" $$data \"06/01/2006 10:00:00\" \"\" 1 END\r\n"
           "TEXT \"loc_imported\" 0 \"From elsewhere.\" $$data \"06/01/2006 10:00:00\" \"\" 1 END\r\n";
    fs::create_directories(dir_.Path() / "empty");
    const std::string d = home_.Dump().string();
    ASSERT_EQ(Run(OpenMain(d) + "file " + (dir_.Path() / "empty").string() + "\nkey ctrl+m\nwait 3\npush OK\nwait 2\n" +
                  "file " + other.string() + "\nkey ctrl+m\nwait 10\ndump " + d + "\npush btnOK\nwait 3\ndump " + d +
                  "\nkey ctrl+s\nwait 5\npush btnOK\nwait 2\nquit 0\n"),
              0);
    const std::string err = Slurp(home_.Stderr());
    EXPECT_NE(err.find("QvnLoc box \"Merge\": The selected folder does not contain a database  \"QUARN MAIN\""),
              std::string::npos)
        << err;
    const std::string dump = Dump();
    const std::string log = DumpLine(Section(dump, 2), "memProgress");
    EXPECT_NE(log.find("updating text loc_welcome - French, last modified on 06/01/2006 10:00:00"), std::string::npos)
        << log;
    EXPECT_NE(log.find("new text loc_imported added | >>>>> Merge completed successfully."), std::string::npos) << log;
    EXPECT_NE(Tree(Section(dump, 3), "tvFiles").find("\n>>loc_imported#1*\n"), std::string::npos);

    CLocDB saved;
    saved.Load(Texts().string());
    auto* welcome = static_cast<CLocText*>(saved.items.Find("txt$loc_welcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_EQ(welcome->lang[3].text, "Bienvenue, commandant.");
    EXPECT_EQ(welcome->lang[1].text, "Willkommen an Bord, Kommandant.");
    ASSERT_NE(saved.items.Find("txt$loc_imported"), nullptr);
}

// QvnLoc as a user starts it installs every hook that the one list gives
// it (platform/hooks.h; none yet: it reaches no step of the game's
// layers), and probes no hook that the list lacks.
TEST_F(QvnLocProgram, InstallsEveryHookItsStepsCall) {
    const fs::path report = home_.home / "hooks.txt";
    ASSERT_EQ(Run(quarn::test::HookReportScript(report)), 0) << Slurp(home_.Stderr());
    quarn::test::ExpectListedHooksInstalled(Slurp(report), kHookQvnLoc);
}

}  // namespace
