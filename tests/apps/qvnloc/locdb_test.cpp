// QvnLoc's database: the tokenizer, stamps, loading and regenerating text
// files, translation states, the name index, merging, the filer encoding and
// search matching, on small text trees written for each test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "filer.h"
#include "locdb.h"
#include "locfile.h"
#include "sheet.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using quarn::test::TempDir;

// All tokens of a text as "kind:text" words; an error as "!message".
std::string Tokens(const std::string& text) {
    CTokenFile t;
    t.OpenBytes(text, "test");
    std::string out, token;
    // Tokens read before an error stay in the result, so a row can also show how far the reading
    // came.
    try {
        for (TokenKind k; (k = t.NextToken(&token)) != kTokEnd;) out += (out.empty() ? "" : " ") + std::to_string(k) + ":" + token;
    } catch (const LocError& e) {
        out += std::string(out.empty() ? "" : " ") + "!" + e.what();
    }
    return out;
}

TEST(QvnLocTokenizer, KindsSignsTimesAndErrors) {
    // In the expected words 0 is a plain word, 1 and 2 are the braces, 3 is a number, 4 a quoted
    // string and 5 a time. Commas, round brackets, equal signs and a lone minus are passed over,
    // and a zero byte ends the text. The limit is 8192 characters and leaves out the quotes: 8193
    // letters fail, while 8192 between quotes are taken.
    const struct {
        std::string in, out;
    } cases[] = {
        {"-5", "3:-5"},  // the sign stays, so a flags word with its top bit reads back
        {"12abc", "0:12abc"},
        {"1.5", "3:1.5"},
        {"00:01:02", "5:00:01:02"},
        {"1e-3 2E+4", "3:1e-3 3:2E+4"},
        {"#none $$data _x9", "0:#none 0:$$data 0:_x9"},
        {"{ \"a b\" }", "1:{ 4:a b 2:}"},
        {"\"two\r\nlines\"", "4:two\r\nlines"},
        {"\"open to the end", "4:open to the end"},
        {"a // rest\nb /* x\ny */ c", "0:a 0:b 0:c"},
        {"a, (b) = - c", "0:a 0:b 0:c"},
        {"/x", "!Invalid character: /"},
        {std::string("a\0b", 3), "0:a"},
        {std::string(8193, 'x'), "!Token too long"},
        {"\"" + std::string(8192, 'y') + "\"", "4:" + std::string(8192, 'y')},
    };
    // The input is cut to 40 characters in the message, or a failing row of 8193 letters would
    // fill the log.
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.in), c.out) << c.in.substr(0, 40);
    CTokenFile t;
    // The first Expect takes the word; the second then meets a number where a string is wanted,
    // and its error must name the token that was found.
    t.OpenBytes("name 12", "test");
    EXPECT_EQ(t.Expect(kTokIdentifier), "name");
    try {
        t.Expect(kTokString);
        ADD_FAILURE() << "a number was taken for a string";
    } catch (const LocError& e) {
        EXPECT_STREQ(e.what(), "Unexpected token: 12");
    }
    EXPECT_EQ(TokenInteger("-5"), -5);
    // Flags are unsigned, but files hold them as signed numbers. -2147483647 is 0x80000001, the
    // top bit together with bit 0, and it must come back with exactly those bits.
    EXPECT_EQ(static_cast<uint32_t>(TokenInteger("-2147483647")), 0x80000001u);
    // The tokenizer counts a number with an exponent as a number, but it is refused where an
    // integer is needed.
    EXPECT_THROW(TokenInteger("1e3"), LocError);
}

TEST(QvnLocStamps, FormatAndParse) {
    // A stamp is a count of days with the time of day as its fraction, so stamps can be compared
    // as plain numbers.
    const double stamp = ParseStamp("03/15/2006 14:05:09");
    EXPECT_EQ(FormatStamp(stamp), "03/15/2006 14:05:09");
    EXPECT_EQ(ParseStamp("03/15/06 14:05:09"), stamp);  // two-digit years are 20YY
    // Zero stands for "no stamp" and is the empty string in both directions.
    EXPECT_EQ(FormatStamp(0), "");
    EXPECT_EQ(ParseStamp(""), 0);
    // Day 1 is 31 Dec 1899; noon is half a day.
    EXPECT_EQ(FormatStamp(1.5), "12/31/1899 12:00:00");
    EXPECT_DOUBLE_EQ(ParseStamp("01/01/1900 00:00:00"), 2.0);
    // The order must follow the time and not the written form: as text, "12/31/2005" would sort
    // after "01/01/2006".
    EXPECT_LT(ParseStamp("12/31/2005 23:59:59"), ParseStamp("01/01/2006 00:00:00"));
    // The rows are a month 13, a 30 February, an hour 25, a stamp cut short and letters in place
    // of the month. Each must throw and not roll over into another date.
    for (const char* bad : {"13/01/2006 00:00:00", "02/30/2006 00:00:00", "03/15/2006 25:00:00", "03-15", "xx/15/2006 14:05:09"})
        EXPECT_THROW(ParseStamp(bad), LocError) << bad;
    // The last second of a leap day tests both the calendar and the rounding, since a fraction cut
    // down instead of rounded could come back as 23:59:58.
    EXPECT_EQ(FormatStamp(ParseStamp("02/29/2008 23:59:59")), "02/29/2008 23:59:59");
}

// A text tree below a temporary folder: "<root>/universe/texts".
class TextTree : public ::testing::Test {
protected:
    fs::path Root() const { return dir_.Path() / "universe" / "texts"; }
    fs::path Put(const std::string& relative, const std::string& text) {
        return dir_.Write("universe/texts/" + relative, text);
    }
    void Load() { db_.Load(Root().string()); }
    // Null when the key is absent. The prefix tells the kind: "txt$" a text, "dlg$" a dialog,
    // "opt$" a choice with its dialog's name first, and "sbt$" a subtitle with its file name and
    // time. A caller that needs dialog fields casts further and must use a "dlg$" key for that.
    CLocText* Item(const std::string& key) { return static_cast<CLocText*>(db_.items.Find(key)); }

    TempDir dir_;
    CLocDB db_;
};

// The input mixes the kinds and uses the loose forms that the reader accepts: a dialog ahead of a
// text, strings without stamp, comment or flags, a two-digit year, a DTEXT, and a subtitle given
// as one bare string. The text below it is what must be written for it.
const char* const kMixedFile =
    "// a comment that is not kept\r\n"
    "DIALOG\r\n"
    "\tname d1\r\n\tNPC 3\r\n\tchoosetime 12.5\r\n\tdistort 0.333\r\n\tlayout 2\r\n"
    "\ttext { 0 \"Hello\" $$data \"03/15/2006 14:05:09\" \"calm\" 1 1 \"\" $$data \"\" \"lost comment\" 0 }\r\n"
    "\toptions { 0 \"Yes\" } yes { 0 \"No\" 3 \"Non\" } no end\r\n"
    "END\r\n"
    "TEXT \"t1\" 0 \"One\" $$data \"03/15/06 14:05:09\" \"\" -2147483647 END\r\n"
    "DTEXT \"old\" #none 0 \"Static\" END\r\n"
    "DIALOG name d2 link expireevent Gone text { 0 \"Two\" } END\r\n"
    "00:00:01:00 clear\r\n"
    "00:00:02:00 text \"Plain\"\r\n";

// The expected form is regular: each string that is written carries its stamp, comment and flags,
// with empty ones as `$$data "" "" 0`, and fields have a fixed order and spelling. Two significant
// digits turn choosetime 12.5 into 12 and distort 0.333 into 0.33, so saving loses precision.
const char* const kMixedSaved =
    "//////////////////////////////////////////////////////////////\r\n"
    "// File last modified by QvnLoc on 03/15/2006 14:05:09\r\n"
    "//\r\n"
    "\r\n"
    "TEXT \"t1\"\r\n"
    "\t0 \"One\" $$data \"03/15/2006 14:05:09\" \"\" -2147483647\r\n"
    "END\r\n"
    "\r\n"
    "00:00:01:00 clear\r\n"
    "\r\n"
    "00:00:02:00 text {\r\n"
    "\t0 \"Plain\" $$data \"\" \"\" 0\r\n"
    "}\r\n"
    "\r\n"
    "DIALOG\r\n"
    "\tname d1\r\n"
    "\tLayout 2\r\n"
    "\tChooseTime 12\r\n"
    "\tNPC 3\r\n"
    "\tDistort 0.33\r\n"
    "\ttext\r\n"
    "\t{\r\n"
    "\t\t0 \"Hello\" $$data \"03/15/2006 14:05:09\" \"calm\" 1\r\n"
    "\t}\r\n"
    "\toptions\r\n"
    "\t\t{\r\n"
    "\t\t\t0 \"Yes\" $$data \"\" \"\" 0\r\n"
    "\t\t}\r\n"
    "\t\tyes\r\n"
    "\r\n"
    "\t\t{\r\n"
    "\t\t\t0 \"No\" $$data \"\" \"\" 0\r\n"
    "\t\t\t3 \"Non\" $$data \"\" \"\" 0\r\n"
    "\t\t}\r\n"
    "\t\tno\r\n"
    "\r\n"
    "\tend\r\n"
    "END\r\n"
    "\r\n"
    "DIALOG\r\n"
    "\tname old\r\n"
    "\ttext\r\n"
    "\t{\r\n"
    "\t\t0 \"Static\" $$data \"\" \"\" 0\r\n"
    "\t}\r\n"
    "END\r\n"
    "\r\n"
    "DIALOG\r\n"
    "\tname d2\r\n"
    "\tlink\r\n"
    "\tExpireEvent Gone\r\n"
    "\ttext\r\n"
    "\t{\r\n"
    "\t\t0 \"Two\" $$data \"\" \"\" 0\r\n"
    "\t}\r\n"
    "END\r\n"
    "\r\n";

TEST_F(TextTree, LoadsEveryKindAndRegeneratesTheFileTextsFirst) {
    Put("dialogs/mixed.ini", kMixedFile);
    Put("top.ini", "TEXT \"top\" 0 \"Top\" END");
    Put("dialogs/notes.txt", "TEXT \"ignored\" 0 \"x\" END");
    std::vector<std::string> log;
    db_.progress = [&](const std::string& l) { log.push_back(l); };
    Load();
    EXPECT_EQ(log.back(), ">>>>> Load completed successfully");
    // notes.txt adds nothing to the count, because only the .ini files are loaded.
    EXPECT_EQ(db_.items.Count(), 9u);  // top, t1, two subtitles, d1 + 2 choices, old, d2
    EXPECT_FALSE(db_.items.Contains("txt$ignored"));
    // Files and folders are looked up by their path below the root, with a leading slash.
    CLocFile* file = db_.FindFile("/dialogs/mixed.ini");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(db_.FindDir("/dialogs"), nullptr);
    EXPECT_EQ(file->RelativePath(), "/dialogs/mixed.ini");
    auto* d1 = static_cast<CDialogText*>(Item("dlg$d1"));
    auto* d2 = static_cast<CDialogText*>(Item("dlg$D2"));  // keys ignore case
    auto* old = static_cast<CDialogText*>(Item("dlg$old"));
    ASSERT_TRUE(d1 && d2 && old);
    // Dialogs are numbered from 1 in the order of the file, and the DTEXT takes a number in the
    // same run as the DIALOG entries.
    EXPECT_EQ(d1->sequence, 1u);
    EXPECT_EQ(old->sequence, 2u);
    EXPECT_EQ(d2->previous, old);  // "link" after a DTEXT links to it
    EXPECT_EQ(old->next, d2);
    EXPECT_EQ(d1->npc, "3");
    EXPECT_EQ(old->npc, "");  // "#none"
    // The list of NPC names keeps "#none" as it was written, although the dialog itself holds an
    // empty name.
    EXPECT_TRUE(db_.npcs.Contains("#none"));
    EXPECT_FLOAT_EQ(d1->chooseTime, 12.5f);
    EXPECT_EQ(d1->lang[1].comment, "lost comment");
    ASSERT_NE(Item("opt$d1$no"), nullptr);
    EXPECT_EQ(Item("opt$d1$no")->lang[3].text, "Non");
    // The file has -2147483647 here, which is 0x80000001 without its sign.
    EXPECT_EQ(Item("txt$t1")->lang[0].flags, 0x80000001u);
    CLocText* plain = Item("sbt$mixed.ini$00:00:02:00");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->lang[0].text, "Plain");
    // A subtitle has no name of its own, so its id is made from the file's full path and its time.
    // The key above uses the bare file name instead.
    EXPECT_EQ(plain->id, file->path + "> 00:00:02:00");
    EXPECT_EQ(plain->Label(), "subtitle mixed.ini/00:00:02:00");
    EXPECT_TRUE(Item("sbt$mixed.ini$00:00:01:00")->clear);

    // Texts and subtitles first, DTEXT back as DIALOG, "%.2g", and the
    // comment of the empty German text is not written.
    EXPECT_EQ(CLocDB::FileText(*file, ParseStamp("03/15/2006 14:05:09")), kMixedSaved);
    // What was written reads back to the same items.
    TempDir again;
    again.Write("universe/texts/dialogs/mixed.ini", kMixedSaved);
    CLocDB reread;
    reread.Load((again.Path() / "universe" / "texts").string());
    // One fewer than before, as this tree has no top.ini.
    EXPECT_EQ(reread.items.Count(), 8u);
    // Writing the saved form again must give the same bytes. Otherwise a file would change with
    // each save even when nobody edited it.
    EXPECT_EQ(CLocDB::FileText(*reread.FindFile("/dialogs/mixed.ini"), ParseStamp("03/15/2006 14:05:09")),
              kMixedSaved);
}

TEST_F(TextTree, SaveWritesChangedFilesAloneAndKeepsFailedOnesChanged) {
    const char* const a = "TEXT \"a\" 0 \"A\" END\r\n";
    const char* const b = "TEXT \"b\" 0 \"B\" END\r\n";
    const fs::path fa = Put("texts/a.ini", a), fb = Put("texts/b.ini", b);
    Load();
    std::vector<std::string> log;
    db_.progress = [&](const std::string& l) { log.push_back(l); };
    // Nothing changed: nothing written, success.
    EXPECT_EQ(db_.Save(), 0);
    // With nothing changed the closing line is the only one reported, so no file was even tried.
    EXPECT_EQ(log, std::vector<std::string>{">>>>> Save completed successfully."});
    EXPECT_EQ(TempDir::Read(fa), a);

    CLocText* item = Item("txt$a");
    item->lang[1].text = "Ah";
    // The language fields are plain data, and writing to one marks nothing. Whoever edits an item
    // must set `changed` as well, or the edit is not saved.
    item->changed = true;
    // The file's place is taken by a folder: the save fails, the item stays
    // changed and nothing else is touched.
    fs::remove(fa);
    // The entry inside keeps the folder from being removed like an empty one, and it shows
    // afterwards whether the failed save has touched it.
    fs::create_directories(fa / "blocker");
    log.clear();
    EXPECT_EQ(db_.Save(), 1);
    EXPECT_EQ(log.back(), ">>>>> Save completed with 1 errors.");
    EXPECT_NE(std::find(log.begin(), log.end(), "***** failed to save " + fa.string()), log.end());
    // The mark must outlive the failure, since it is what makes the next Save try this file again.
    EXPECT_TRUE(item->changed);
    EXPECT_TRUE(db_.root->IsChanged());
    EXPECT_TRUE(fs::exists(fa / "blocker"));
    EXPECT_EQ(TempDir::Read(fb), b);
    std::vector<fs::path> left;
    for (const auto& e : fs::recursive_directory_iterator(Root())) left.push_back(e.path());
    EXPECT_EQ(left.size(), 4u);  // texts, a.ini/, blocker, b.ini: no temporary file remains

    fs::remove_all(fa);
    // The same call now succeeds without a new edit, because the item was still marked. Only after
    // this success is the mark cleared, on the item and on the tree above it.
    EXPECT_EQ(db_.Save(), 0);
    EXPECT_FALSE(item->changed);
    EXPECT_FALSE(db_.root->IsChanged());
    EXPECT_EQ(TempDir::Read(fb), b);
    // The check goes through a fresh database, so it reads what is on disk and not what is still
    // in memory.
    CLocDB reread;
    reread.Load(Root().string());
    EXPECT_EQ(static_cast<CLocText*>(reread.items.Find("txt$a"))->lang[1].text, "Ah");
}

TEST_F(TextTree, BadFilesFailTheLoadWithTheirMessage) {
    // The first two rows have a "link" with no dialog before it; a TEXT in between does not count
    // as one. The others are a language index beyond the known ones, an options block closed by
    // the wrong token, a name without quotes, a bad date, a subtitle with neither clear nor text,
    // `$$DATA` in capitals, a stray slash and a file that stops in the middle of a dialog.
    const struct {
        const char* text;
        const char* message;  // beginning of the error
    } cases[] = {
        {"DIALOG name a link text { 0 \"x\" } END", "Assertion failure"},
        {"TEXT \"t\" 0 \"x\" END DIALOG name a link END", "Assertion failure"},
        {"TEXT \"t\" 9 \"x\" END", "Assertion failure: language index 9"},
        {"DIALOG name a options { 0 \"x\" } c } END", "Assertion failure: \"options\" not closed"},
        {"TEXT t 0 \"x\" END", "Error in file: "},
        {"00:00:01 text { 0 \"x\" $$data \"tomorrow\" \"\" 0 }", "'tomorrow' is not a valid date"},
        {"00:00:01 blank", "clear or text expected after timestamp: 00:00:01"},
        {"TEXT \"t\" 0 \"x\" $$DATA \"\" \"\" 0 END", "Assertion failure"},
        {"TEXT \"t\" 0 \"x\" / END", "Invalid character: /"},
        {"DIALOG name a", "Unexpected end of file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The old tree goes first, so only this row's file can cause the error. The database
        // object is the same for all rows, so a load that follows a failed one is tested as well.
        fs::remove_all(dir_.Path() / "universe");
        Put("texts/bad.ini", c.text);
        try {
            Load();
            ADD_FAILURE() << "loaded";
        } catch (const LocError& e) {
            // Only the beginning is compared: rfind with position 0 finds the message at the very
            // start or not at all. The rest of the message may hold paths that differ from run to
            // run.
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
        }
    }
    fs::remove_all(dir_.Path() / "universe");
    EXPECT_THROW(Load(), LocError);  // no folder at all
}

// One text item in a fixture database for state and matching tables.
struct ItemSpec {
    const char* src;
    // Bit 0 marks a text as final. Without it a source counts as empty and a target as merely up
    // to date.
    uint32_t srcFlags;
    // Only the order of the two stamps matters for the state, so the tables use small numbers in
    // place of real dates.
    double srcStamp;
    const char* trg;
    uint32_t trgFlags;
    double trgStamp;
};

void Fill(CLocText& x, const ItemSpec& s) {
    // The values are text, comment, flags and stamp in the order of the language entry, and the
    // comment is left empty. Index 0 is the source language and 1 the target in these tests.
    x.lang[0] = {s.src, "", s.srcFlags, s.srcStamp};
    x.lang[1] = {s.trg, "", s.trgFlags, s.trgStamp};
}

TEST(QvnLocStates, RulesInOrder) {
    // The first rule that fits decides: no final source, then no target, then a target older than
    // its source, then a target that is not final. Only what passes them all is final. The row
    // with flags 3 on both sides shows that bits other than bit 0 do not count.
    const struct {
        ItemSpec spec;
        int state;
    } cases[] = {
        {{"", 1, 0, "x", 1, 0}, kSourceEmpty},
        {{"s", 0, 0, "x", 1, 0}, kSourceEmpty},  // a target does not help an unlectured source
        {{"s", 1, 0, "", 1, 0}, kTargetEmpty},
        {{"s", 1, 5, "x", 1, 4}, kTargetOutdated},
        {{"s", 1, 5, "x", 1, 5}, kAllFinal},  // equal stamps are not outdated
        {{"s", 1, 4, "x", 0, 5}, kUpToDate},
        {{"s", 3, 4, "x", 3, 5}, kAllFinal},
    };
    // The items only point to this file and are never put into its lists, so it is still empty
    // when its own state is checked at the end.
    CLocFile file;
    for (const auto& c : cases) {
        CLocText x;
        x.file = &file;
        Fill(x, c.spec);
        EXPECT_EQ(x.State(0, 1), c.state) << c.spec.src << "/" << c.spec.trg;
        EXPECT_EQ(x.State(1, 0), x.lang[1].text.empty() || !(x.lang[1].flags & 1) ? kSourceEmpty : x.State(1, 0));
    }
    CLocText clear;
    clear.file = &file;
    clear.subtitleTime = "00:00:01";
    clear.clear = true;
    // A subtitle that clears the screen has no text to translate. It counts as final, where an
    // ordinary item without text would have an empty source and pull its file down to that state.
    EXPECT_EQ(clear.State(0, 1), kAllFinal);

    // A dialog takes its lowest choice; a file and a folder their lowest item.
    CDialogText d;
    d.file = &file;
    Fill(d, {"s", 1, 1, "x", 1, 1});
    EXPECT_EQ(d.State(0, 1), kAllFinal);
    // The choice is made inside the dialog and filled in place. Its source is final and its target
    // empty, so the dialog falls from all final to target empty although its own text is
    // unchanged.
    Fill(*d.AddChoice(), {"c", 1, 1, "", 0, 0});
    EXPECT_EQ(d.State(0, 1), kTargetEmpty);
    EXPECT_EQ(file.State(0, 1), kSourceEmpty);  // empty
    CLocDir dir;
    EXPECT_EQ(dir.State(0, 1), kSourceEmpty);
    EXPECT_STREQ(StateText(kTargetOutdated), "");
    EXPECT_STREQ(StateText(kAllFinal), "all final");
}

TEST(QvnLocHash, DeleteReviveBalanceAndOrder) {
    CHash h;
    // Only the addresses of these are used, to tell which object a key leads to.
    int objects[4];
    h.Add("Alpha", &objects[0]);
    h.Add("beta", &objects[1]);
    h.Add("ALPHA", &objects[2]);  // present: unchanged
    h.Add("gamma", &objects[3]);
    EXPECT_EQ(h.Count(), 3u);
    // The second Add with the same letters in another case must not replace the object, so the
    // first one is still found.
    EXPECT_EQ(h.Find("alpha"), &objects[0]);
    EXPECT_TRUE(h.Delete("BETA"));
    // A key that is already deleted counts as absent, so deleting it twice reports false the
    // second time.
    EXPECT_FALSE(h.Delete("beta"));
    EXPECT_FALSE(h.Contains("beta"));
    EXPECT_EQ(h.Count(), 2u);
    EXPECT_EQ(h.KeyAt(0), "Alpha");
    // Positions count live keys only, in the order they were added: gamma moves from 2 to 1 once
    // beta is deleted. An index kept across a Delete may therefore mean another key.
    EXPECT_EQ(h.KeyAt(1), "gamma");
    h.Add("Beta", &objects[2]);  // comes back live, with the new key and object
    EXPECT_EQ(h.Find("beta"), &objects[2]);
    EXPECT_EQ(h.Count(), 3u);
    // A key that comes back takes the last position and not its old one between Alpha and gamma.
    EXPECT_EQ(h.KeyAt(2), "Beta");
    EXPECT_EQ(h.Item(2), &objects[2]);

    CHash big;
    // The fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    std::set<std::string> seen;
    while (keys.size() < 10000) {
        std::string k = "k" + std::to_string(rng() % 1000000);
        if (seen.insert(k).second) keys.push_back(k);
        // Keys drawn a second time are added again on purpose. The count below must still be
        // 10000, the number of different keys.
        big.Add(k, &objects[0]);
    }
    EXPECT_EQ(big.Count(), 10000u);
    EXPECT_TRUE(big.Valid());
    // The base 2 logarithm of 10,000 is about 13.3, and 1.44 times that is just over 19. A plain
    // unbalanced tree would usually be higher with random keys.
    EXPECT_LE(big.Height(), 19);  // an AVL tree of 10,000 keys is at most 1.44 log2 n high
    for (size_t i = 0; i < keys.size(); i += 997) EXPECT_EQ(big.KeyAt(i), keys[i]);
    // Every second key is deleted, starting with the first. That leaves 5000, and the oldest live
    // key is now keys[1].
    for (size_t i = 0; i < keys.size(); i += 2) big.Delete(keys[i]);
    EXPECT_EQ(big.Count(), 5000u);
    EXPECT_EQ(big.KeyAt(0), keys[1]);
    // The tree must keep its rules after the deletions too, not only while it grows.
    EXPECT_TRUE(big.Valid());
}

TEST(QvnLocWords, RunsOfLettersAndDigits) {
    // A hyphen ends a word, so "R2-D2 x9" has three. Bytes above 0x7F such as the two in the
    // German row count as letters and do not split it. The literal is broken before the "e"
    // because that letter would otherwise be read as part of the hex escape.
    const struct {
        const char* text;
        int words;
    } cases[] = {{"", 0}, {"One two, three!", 3}, {"R2-D2 x9", 3}, {"Gr\xFC\xDF" "e dich", 3}, {"  ", 0}};
    for (const auto& c : cases) EXPECT_EQ(CountWords(c.text), c.words) << c.text;
}

TEST(QvnLocCodePages, LanguagesConvertAtTheEditors) {
    // `bytes` is how the text stands in the game's files and `utf8` how an editor shows it. Each
    // row is converted both ways and must come back to the same bytes, including the two-byte
    // characters of Chinese and Japanese.
    const struct {
        int language;
        std::string bytes, utf8;
    } cases[] = {
        {1, "Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {2, "\xF5", "\xC5\x91"},            // Hungarian o with double acute
        {6, "\xC4\xE0", "\xD0\x94\xD0\xB0"},  // Russian
        {7, "\xC4\xE3", "\xE4\xBD\xA0"},      // Chinese
        {8, "\x82\xA0", "\xE3\x81\x82"},      // Japanese
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.bytes, LanguageCodePage(c.language)), c.utf8) << c.language;
        std::string back;
        EXPECT_TRUE(Utf8ToCodePage(c.utf8, LanguageCodePage(c.language), &back));
        EXPECT_EQ(back, c.bytes);
    }
    std::string out;
    // A character that the code page lacks makes the call return false, and a question mark takes
    // its place in the output. A caller that ignores the result would lose the letter without
    // notice.
    EXPECT_FALSE(Utf8ToCodePage("\xD0\x94", 1252, &out));  // no Cyrillic in 1252
    EXPECT_EQ(out, "?");
    // Zero means that the language index has no code page; 9 is also the index that the loader
    // refuses.
    EXPECT_EQ(LanguageCodePage(9), 0);
}

TEST_F(TextTree, MergeTakesNewerFrenchAndItalianAndAddsNewItemsWhole) {
    Put("texts/t.ini",
        "TEXT \"older\" 0 \"E\" 3 \"F\" $$data \"03/15/2006 14:05:09\" \"mine\" 1 END\r\n"
        "TEXT \"newer\" 0 \"E\" 3 \"F\" $$data \"03/15/2006 14:05:09\" \"\" 0 1 \"D\" END\r\n");
    Put("texts/ro.ini", "TEXT \"locked\" 0 \"E\" END\r\n");
    Put("movies/m.ini", "00:00:01 clear 00:00:02 text { 0 \"x\" }\r\n");
    Load();
    // The file was loaded while it could still be written, so the flag on the next line is set by
    // hand to match the new permissions.
    chmod((Root() / "texts" / "ro.ini").c_str(), 0444);
    db_.FindFile("/texts/ro.ini")->readOnly = true;

    TempDir other;
    auto put = [&](const std::string& rel, const std::string& text) { other.Write("universe/texts/" + rel, text); };
    // The local French of both texts is from 15 March 2006. The import for "older" is from 14
    // March and must be left out, the one for "newer" is from 16 March and must be taken. "D
    // import" has no say, because German is not merged into an existing item.
    put("texts/t.ini",
        "TEXT \"older\" 3 \"F old\" $$data \"03/14/2006 10:00:00\" \"\" 1 END\r\n"
        "TEXT \"newer\" 1 \"D import\" 3 \"F new\" $$data \"03/16/2006 10:00:00\" \"theirs\" 1 "
        "5 \"I new\" $$data \"03/16/2006 10:00:00\" \"\" 1 END\r\n"
        "TEXT \"added\" 0 \"E\" 1 \"D\" 6 \"R\" END\r\n");
    put("texts/ro.ini", "TEXT \"locked\" 3 \"F\" $$data \"03/16/2006 10:00:00\" \"\" 1 END TEXT \"lockednew\" 0 \"x\" END\r\n");
    put("texts/fresh.ini", "DIALOG name fd npc Kim text { 0 \"Hi\" } options { 0 \"Bye\" } bye end END\r\n");
    put("movies/m.ini", "00:00:01 text { 0 \"now text\" } 00:00:02 clear\r\n");
    // This folder does not exist in the local tree. A new file can join an existing folder, as
    // fresh.ini does in texts, but a merge creates no folders, so this item ends as an error.
    put("nowhere/n.ini", "TEXT \"lost\" 0 \"x\" END\r\n");
    CLocDB imported;
    imported.Load((other.Path() / "universe" / "texts").string());

    std::vector<std::string> log;
    db_.progress = [&](const std::string& l) { log.push_back(l); };
    // The return value is the number of items refused, and the merge goes on past each of them:
    // the two for the read-only file, the two subtitles and the text without a folder.
    EXPECT_EQ(db_.Merge(imported), 5);
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[1], "Merging...");
    EXPECT_EQ(log.back(), ">>>>> Merge completed with 5 errors.");

    CLocText* older = Item("txt$older");
    EXPECT_EQ(older->lang[3].text, "F");  // the local French is newer
    EXPECT_FALSE(older->changed);
    CLocText* newer = Item("txt$newer");
    EXPECT_EQ(newer->lang[3].text, "F new");
    EXPECT_EQ(newer->lang[3].comment, "");  // comments stay local
    // The flags come over together with the text. The imported "theirs" does not, although it
    // belongs to the same entry.
    EXPECT_EQ(newer->lang[3].flags, 1u);
    EXPECT_EQ(newer->lang[5].text, "I new");
    EXPECT_EQ(newer->lang[1].text, "D");  // other languages never come in
    EXPECT_TRUE(newer->changed);
    EXPECT_TRUE(has("updating text newer - French, last modified on 03/16/2006 10:00:00"));

    CLocText* added = Item("txt$added");
    ASSERT_NE(added, nullptr);
    // An item that is new to the local tree comes in with all its languages, Russian included,
    // unlike the update of an existing one.
    EXPECT_EQ(added->lang[6].text, "R");
    // The new item must point to the local file, not to the file object of the imported database,
    // or a save would miss it.
    EXPECT_EQ(added->file, db_.FindFile("/texts/t.ini"));
    EXPECT_TRUE(added->changed);
    EXPECT_TRUE(has("new text added added"));

    CLocFile* fresh = db_.FindFile("/texts/fresh.ini");
    ASSERT_NE(fresh, nullptr);
    // The path is built on the local root, so the file is saved in this tree and not in the folder
    // it was imported from.
    EXPECT_EQ(fresh->path, Root().string() + "/texts/fresh.ini");
    EXPECT_TRUE(has("new file /texts/fresh.ini added"));
    ASSERT_NE(Item("opt$fd$bye"), nullptr);
    EXPECT_EQ(Item("opt$fd$bye")->file, fresh);
    // The NPC of an imported dialog must also reach the local list of names.
    EXPECT_TRUE(db_.npcs.Contains("Kim"));

    // The errors: a read-only file twice (update, add), the clear/text
    // mismatch both ways, the missing folder.
    EXPECT_TRUE(has("***** cannot update text locked, file is readonly"));
    EXPECT_TRUE(has("***** cannot add new text lockednew, file is readonly"));
    EXPECT_TRUE(has("***** subtitle m.ini/00:00:01 clear/text mismatch"));
    EXPECT_TRUE(has("***** subtitle m.ini/00:00:02 clear/text mismatch"));
    EXPECT_TRUE(has("***** text lost: folder not found, cannot add file /nowhere/n.ini"));
    EXPECT_EQ(Item("txt$locked")->lang[3].text, "");

    // Saved and read again, the merged tree is whole.
    EXPECT_EQ(db_.Save(), 0);
    // The count shows that the new file and the new items were really written and can be read, and
    // that no key was lost or doubled on the way.
    CLocDB reread;
    reread.Load(Root().string());
    EXPECT_EQ(reread.items.Count(), db_.items.Count());
}

TEST_F(TextTree, DeletedItemsComeBackThroughAnImport) {
    Put("texts/t.ini", "TEXT \"a\" 0 \"A\" END TEXT \"b\" 0 \"B\" END");
    Put("dialogs/d.ini", "DIALOG name d text { 0 \"x\" } options { 0 \"c\" } c end END");
    Load();
    db_.DeleteItem(Item("txt$a"));
    db_.DeleteItem(Item("opt$d$c"));
    EXPECT_FALSE(db_.items.Contains("txt$a"));
    // The remaining text is not changed itself, so the file has to carry a mark of its own that an
    // item is gone. Without it a save would see nothing to do and the deleted text would stay on
    // disk.
    EXPECT_TRUE(db_.FindFile("/texts/t.ini")->structureChanged);
    // A choice is stored within its dialog, so here the dialog is marked instead.
    EXPECT_TRUE(Item("dlg$d")->changed);
    EXPECT_TRUE(static_cast<CDialogText*>(Item("dlg$d"))->choices.empty());
    EXPECT_EQ(db_.FindFile("/texts/t.ini")->texts.size(), 1u);

    TempDir other;
    other.Write("universe/texts/texts/t.ini", "TEXT \"a\" 0 \"A again\" END");
    CLocDB imported;
    imported.Load((other.Path() / "universe" / "texts").string());
    // The import still has the deleted text, so it is added as a new one with the imported
    // wording, and nothing counts as an error.
    EXPECT_EQ(db_.Merge(imported), 0);
    ASSERT_NE(Item("txt$a"), nullptr);
    EXPECT_EQ(Item("txt$a")->lang[0].text, "A again");
    // The key was deleted and has come back, so it now stands last in the index.
    EXPECT_EQ(db_.items.KeyAt(db_.items.Count() - 1), "txt$a");
}

TEST(QvnLocFiler, EncodingSettingsAndSavedSearches) {
    // Each language is written as an integer of its own: the tag 2 and then one byte, for 0 and
    // for 1.
    EXPECT_EQ(EncodeLanguages(0, 1), std::string("\x02\x00\x02\x01", 4));
    FilerWriter w;
    // The smallest form that fits is used, low byte first. -128 still fits one byte after tag 2,
    // 300 is 0x012C and becomes 2C 01 after tag 3, and -70000 is 0xFFFEEE90 and takes four bytes
    // after tag 4. The string of 256 characters gets tag 0C and a length of four bytes, 00 01 00
    // 00. Together these make the 15 bytes compared below.
    w.Integer(-128);
    w.Integer(300);
    w.Integer(-70000);
    w.Text(std::string(256, 'x'));
    w.Boolean(false);
    EXPECT_EQ(w.Bytes().substr(0, 15), std::string("\x02\x80\x03\x2C\x01\x04\x90\xEE\xFE\xFF\x0C\x00\x01\x00\x00", 15));
    EXPECT_EQ(w.Bytes().back(), '\x08');

    int s = 5, t = 5;
    // The reader takes wider forms than the writer would choose: 2 in two bytes and 6 in four.
    EXPECT_TRUE(DecodeLanguages(std::string("\x03\x02\x00\x04\x06\x00\x00\x00", 8), &s, &t));
    EXPECT_EQ(s, 2);
    EXPECT_EQ(t, 6);
    // The rows are no bytes at all, a language 9 that does not exist, and a tag that is not an
    // integer. On each failure both values go back to the pair 0 and 1, so the caller has usable
    // languages and not half of a bad setting.
    for (const std::string bad : {std::string(), std::string("\x02\x09\x02\x01", 4), std::string("\x06\x01", 2)}) {
        EXPECT_FALSE(DecodeLanguages(bad, &s, &t));
        EXPECT_EQ(s, 0);
        EXPECT_EQ(t, 1);
    }

    CSearchOptions a;
    a.name = "untranslated dialogs";
    a.kinds = 2;
    a.npc = "Kim";
    a.undubbed = true;
    a.states = 3;
    CSearchOptions b;
    b.name = "long";
    // 300 characters are more than a one-byte length can tell, so this search goes through the
    // long string form.
    b.sourceText = std::string(300, 'q');
    CSearchOptions twin = a;
    // The twin has the same name and differs only in `kinds`, so the 2 found below proves that the
    // first search was kept and not overwritten.
    twin.kinds = 7;
    std::vector<CSearchOptions> back;
    ASSERT_TRUE(DecodeSearches(EncodeSearches({a, b, twin}), &back));
    ASSERT_EQ(back.size(), 2u);  // a name already present keeps the first
    EXPECT_EQ(back[0].name, a.name);
    EXPECT_EQ(back[0].kinds, 2u);
    EXPECT_EQ(back[0].npc, "Kim");
    EXPECT_TRUE(back[0].undubbed);
    EXPECT_EQ(back[0].states, 3u);
    EXPECT_EQ(back[1].sourceText, b.sourceText);
    // The value was never set on this search, so it is the default with all bits on, and it must
    // survive the round trip.
    EXPECT_EQ(back[1].kinds, 0xFFFFu);
    const std::string bytes = EncodeSearches({a, b});
    std::vector<CSearchOptions> partial;
    // Five bytes are missing at the end, which spoils only the second search. The call reports
    // failure but leaves the first, complete one in the list.
    EXPECT_FALSE(DecodeSearches(bytes.substr(0, bytes.size() - 5), &partial));
    EXPECT_EQ(partial.size(), 1u);
}

TEST_F(TextTree, MatchesFiltersAsTheViewsAndTheSearchUseThem) {
    Put("texts/t.ini",
        "TEXT \"gui_ok\" 0 \"Press OK\" $$data \"03/15/2006 14:05:09\" \"\" 1 1 \"OK druecken\" END\r\n");
    Put("dialogs/d.ini",
        "DIALOG name spoken npc Kim expireevent Late text { 0 \"Hello\" $$data \"\" \"\" 1 } END\r\n"
        "DIALOG name silent npc Kim text { 0 \"Quiet\" $$data \"\" \"\" 1 } END\r\n"
        "DIALOG name narrator text { 0 \"Once\" $$data \"\" \"\" 1 } "
        "options { 0 \"Go\" $$data \"\" \"\" 1 1 \"Los\" $$data \"\" \"\" 1 } go end END\r\n");
    Put("movies/m.ini", "00:00:01 text { 0 \"Far away\" }\r\n");
    // The folder 01 holds the speech of language 1. The file's name is the dialog's name, and its
    // four bytes are no real sound, so it can only count by being there.
    dir_.Write("sound/dialogs/01/spoken.wav", "RIFF");
    Load();
    std::vector<CLocText*> all;
    for (size_t i = 0; i < db_.items.Count(); ++i) all.push_back(static_cast<CLocText*>(db_.items.Item(i)));
    // Joins the keys of the matching items in index order, with language 0 as source and 1 as
    // target. One comparison thus checks both which items match and their order.
    auto found = [&](const CSearchOptions& f) {
        std::string keys;
        for (CLocText* x : all)
            if (x->Matches(f, 0, 1)) keys += (keys.empty() ? "" : " ") + x->Key();
        return keys;
    };
    // Index order: folders by name, a choice before its dialog.
    const std::string everything = "dlg$spoken dlg$silent opt$narrator$go dlg$narrator sbt$m.ini$00:00:01 txt$gui_ok";
    // A subtitle's id is its file's full path, "> " and its time, so an id
    // filter also finds it when the test's own folder (a random name under
    // the temporary folder) happens to hold the filter's letters.
    const std::string moviePath = (Root() / "movies" / "m.ini").string();
    const std::string okInPath = ContainsNoCase(moviePath, "ok") ? " sbt$m.ini$00:00:01" : "";
    // `kinds` and `states` are bit masks: 5 leaves out the dialogs, whose bit is 2, while state 16
    // is all final and 2 is target empty. A dialog is also found through its choices. The
    // narrator's own text has no target, but its choice "Los" is final, so it appears in both
    // state rows and in the one for the target text.
    const struct {
        const char* what;
        std::function<void(CSearchOptions&)> set;
        std::string keys;
    } cases[] = {
        {"empty filters match all", [](CSearchOptions&) {}, everything},
        {"file", [](CSearchOptions& o) { o.file = "MOVIES"; }, "sbt$m.ini$00:00:01"},
        {"id", [](CSearchOptions& o) { o.id = "OK"; }, "dlg$spoken" + okInPath + " txt$gui_ok"},
        {"id: a subtitle's path and time", [&](CSearchOptions& o) { o.id = moviePath + "> 00:00:01"; },
         "sbt$m.ini$00:00:01"},
        {"source text", [](CSearchOptions& o) { o.sourceText = "far"; }, "sbt$m.ini$00:00:01"},
        {"target text", [](CSearchOptions& o) { o.targetText = "los"; }, "opt$narrator$go dlg$narrator"},
        {"kinds: texts and subtitles", [](CSearchOptions& o) { o.kinds = 5; }, "sbt$m.ini$00:00:01 txt$gui_ok"},
        {"npc: dialogs alone", [](CSearchOptions& o) { o.npc = "kim"; }, "dlg$spoken dlg$silent"},
        {"event", [](CSearchOptions& o) { o.event = "late"; }, "dlg$spoken"},
        {"undubbed: dialogs with an NPC and no speech", [](CSearchOptions& o) { o.undubbed = true; }, "dlg$silent"},
        {"state: all final", [](CSearchOptions& o) { o.states = 16; }, "opt$narrator$go dlg$narrator"},
        {"state: target empty", [](CSearchOptions& o) { o.states = 2; }, "dlg$spoken dlg$silent dlg$narrator"},
        {"no file matches", [](CSearchOptions& o) { o.file = "$$$$$"; }, ""},
    };
    for (const auto& c : cases) {
        // Each row starts from default options and sets one filter, so a wrong result points to
        // that filter alone.
        CSearchOptions o;
        c.set(o);
        EXPECT_EQ(found(o), c.keys) << c.what;
    }
    // Speech is looked up for one language at a time: folder 01 has a file for this dialog and
    // there is none for language 0.
    EXPECT_TRUE(Item("dlg$spoken")->IsDubbed(1));
    EXPECT_FALSE(Item("dlg$spoken")->IsDubbed(0));
}

TEST(QvnLocSheets, NamesAreShortUniqueAndValid) {
    // Spreadsheet names may have at most 31 characters, must differ by more than case, and may not
    // hold signs such as brackets and colons. Each forbidden sign becomes an underscore, so "]:"
    // gives two. A repeated name gets "~2", and a long one is first cut to make room: 29 letters
    // and the two signs are again 31. An empty name becomes "Sheet".
    const std::vector<std::string> names =
        SheetNames({"a.ini", "A.INI", "x[1]:y.ini", std::string(40, 'n') + ".ini", std::string(40, 'n') + ".txt", ""});
    const std::vector<std::string> want = {"a.ini", "A.INI~2", "x_1__y.ini", std::string(31, 'n'),
                                           std::string(29, 'n') + "~2", "Sheet"};
    EXPECT_EQ(names, want);
}

}  // namespace
