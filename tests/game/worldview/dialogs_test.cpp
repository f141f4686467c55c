// The world view and the captains' dialogs: it makes the manager, whose
// captains and battle are the world's; the battle's frames show and age
// dialogs; the saved block carries them; a ship leaving and the battle's
// end take them away.
#include <gtest/gtest.h>

#include <string>

#include "basic/files/vfile.h"
#include "game/worldview/gvdialogs.h"
#include "script/dialogs/cdialogs.h"
#include "game/game.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

class WorldDialogs : public WorldViewTest {
protected:
    // The world view's save section as text.
    std::string Save() {
        CVFile f;
        EXPECT_TRUE(f.OpenOut(tmp.File("dialogs.txt").c_str(), nullptr, false, false) &&
                    view->SaveSection(&f, "\t") && f.Close());
        return quarn::test::TempDir::Read(tmp.File("dialogs.txt"));
    }
};

TEST_F(WorldDialogs, TheBattleShowsSavesAndEndsTheDialogsOfItsSpeakers) {
    ASSERT_NE(DialogManager, nullptr) << "the world view makes the manager";
    EXPECT_EQ(DialogManager->World(), WorldViewDialogWorld());
    cDialogDef* hail = cDialogManager::FindDialog("001_kesh_hail");
    cDialogDef* contact = cDialogManager::FindDialog("001_contact");
    ASSERT_NE(hail, nullptr) << "the universe read the demo's dialogs";
    ASSERT_NE(contact, nullptr);

    ASSERT_TRUE(view->EnterMission(1, 0, true));
    ASSERT_TRUE(RunUntil(14));
    DialogManager->AddPending(hail, nullptr, false);
    DialogManager->AddPending(contact, nullptr, false);
    // The Kesh captain commands a ship: it speaks; Ito waits under the
    // universe and names no one.
    ASSERT_NE(CaptainTable[3], nullptr);
    UEntity* keshShip = CaptainTable[3]->parent;
    ASSERT_NE(keshShip, nullptr);
    ASSERT_EQ(keshShip->typeId, kUShip);
    EXPECT_EQ(DialogManager->Pending[0]->LocationIdName, keshShip->Name);
    EXPECT_STREQ(DialogManager->Pending[1]->LocationIdName, "");

    view->Tick(0.1f);
    ASSERT_NE(DialogManager->Active, nullptr) << "the battle's frame shows the first";
    EXPECT_EQ(DialogManager->Active->Def, hail);
    const float left = DialogManager->Active->Time;
    view->Tick(0.1f);
    EXPECT_FLOAT_EQ(DialogManager->Active->Time, left - 0.1f) << "and ages it";

    const std::string saved = Save();
    EXPECT_NE(saved.find("\r\n\t\tDIALOGS\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\r\n\t\t\tACTUAL\r\n\t\t\t\tDData \"001_kesh_hail\"\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\t\t\t\t\tDData \"001_contact\"\r\n"), std::string::npos) << saved;

    // The Kesh ship leaves the battle: its dialog ends, the next one follows.
    ForgetSpeakerDialogs(static_cast<UShip*>(keshShip));
    EXPECT_EQ(DialogManager->Active, nullptr);
    for (int i = 0; i < 6 && !DialogManager->Active; ++i) view->Tick(0.1f);
    ASSERT_NE(DialogManager->Active, nullptr);
    EXPECT_EQ(DialogManager->Active->Def, contact);

    // The battle's end ends the shown dialog and drops the waiting ones.
    DialogManager->AddPending(hail, nullptr, false);
    view->ShowMainMenu();
    EXPECT_EQ(view->tScene, nullptr);
    EXPECT_EQ(DialogManager->Active, nullptr);
    EXPECT_TRUE(DialogManager->Pending.empty());
    EXPECT_EQ(DialogManager->TacticalHistory.size(), 2u);
}

// Entering mission 1 loads the faces of the captains who speak in its
// dialogs ("001_...": captains 1-4 in the demo's hails, captain 5 in the
// outpost's conversation, the flagship's captain 7 when the scout is
// found), and of no one else.
TEST_F(WorldDialogs, EnteringAMissionLoadsTheFacesOfItsSpeakers) {
    auto npcs = std::make_unique<cNpcManager>(nullptr);
    game->npcManager = npcs.get();
    const bool entered = view->EnterMission(1, 0, false);
    game->npcManager = nullptr;
    ASSERT_TRUE(entered);
    for (int id = 0; id < kNpcCount; ++id)
        EXPECT_EQ(npcs->Records[id]->LoadedID >= 0, (id >= 1 && id <= 5) || id == 7) << id;
}

}  // namespace
}  // namespace wvtest
