// The demo campaign's dialogs: they read, each is named for its mission,
// mission 1 has a chain, a dialog with answers and one with an expire event,
// and every dialog has a speech file in the sound generator's list.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "basic/files/vreader.h"
#include "script/dialogs/cdialogs.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DemoDialogs, TheCampaignsDialogsReadAndHaveTheirSpeech) {
    ClearDialogDefinitions();
    const std::string text = ReadFile(QUARN_SOURCE_DIR "/data/game/universe/texts/dialogs/demo.ini");
    ASSERT_FALSE(text.empty());
    CVReader r;
    ASSERT_TRUE(r.OpenMemory("universe\\texts\\dialogs\\demo.ini", text.data(), text.size()));
    char tok[TOKEN_BUFFER_SIZE];
    while (r.NextToken(tok) != TOKEN_END) {
        ASSERT_STREQ(tok, "DIALOG");
        cDialogManager::LoadDefinitions(&r);
    }
    ASSERT_GE(DialogDefs.size(), 3u);

    bool chain = false, answers = false, expires = false;
    const std::string speech = ReadFile(QUARN_SOURCE_DIR "/tools/soundgen/speech.lst");
    for (const cDialogDef* d : DialogDefs) {
        const std::string name = d->Name;
        const bool numbered = name.size() > 4 && std::isdigit(uint8_t(name[0])) && std::isdigit(uint8_t(name[1])) &&
                              std::isdigit(uint8_t(name[2])) && name[3] == '_';
        EXPECT_TRUE(numbered) << name << ": a dialog is named for its mission (\"001_\")";
        // The briefings' box texts are narrated, not said by a captain, and
        // their titles are only shown.
        const bool briefing = numbered && name.compare(3, 7, "_brief_") == 0;
        const bool title = briefing && name.ends_with("_title");
        if (!title) EXPECT_NE(speech.find("sound\\dialogs\\00\\" + name + ".wav\t"), std::string::npos) << name;
        if (!briefing) EXPECT_GE(d->Npc, 0) << name;
        EXPECT_FALSE(d->Text.empty()) << name;
        chain |= d->Link != nullptr;
        expires |= d->ExpireEvent[0] != 0;
        if (!d->Options.empty()) {
            answers = true;
            for (const cDialogOption& o : d->Options) EXPECT_FALSE(o.Event.empty()) << name;
        }
    }
    EXPECT_TRUE(chain);
    EXPECT_TRUE(answers);
    EXPECT_TRUE(expires);
    ClearDialogDefinitions();
}

}  // namespace
