// The battle screen's ship lists and enemy ship card over the fixture's
// battle (three own ships of race 1, three hostile ships of race 2): rows
// follow the scene frame by frame, what recon reveals, the bars and
// warnings, the collapse animation, the panel heights, the clicks and the
// card's layout.
#include <gtest/gtest.h>

#include <cmath>
#include <strings.h>
#include <string>
#include <vector>

#include "../tacticalfixture.h"
#include "support/logcapture.h"
#include "basic/render/dtexture.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guidraw.h"
#include "screens/tactical/lists/gstacenemydevices.h"
#include "screens/tactical/lists/gstacenemyshiplist.h"
#include "screens/tactical/lists/gstacenemyshippanel.h"
#include "screens/tactical/lists/gstacownshiplist.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/values/uniformfont.h"
#include "tactics/devices/tdevice.h"
#include "tactics/gates/tgate.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "universe/uwarning.h"

namespace {

class Lists : public tactest::TacticalFixture {
protected:
    void SetUp() override {
        TacticalFixture::SetUp();
        if (HasFatalFailure()) return;
        own_ = screen_->OwnShipList();
        enemy_ = screen_->EnemyShipList();
        card_ = screen_->EnemyShipPanel();
        ASSERT_NE(own_, nullptr);
        ASSERT_NE(enemy_, nullptr);
        ASSERT_NE(card_, nullptr);
        // A font of 8 pixel wide glyphs, and a pointer, so that the screen
        // finds the control under it.
        savedSmall_ = GuiFontSmall;
        GuiFontSmall = font_.Get();
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        screen_->SetCursor(0);
        Frames(1);
    }
    void TearDown() override {
        if (screen_) screen_->SetCursor(-1);
        MouseDefs.Clear();
        for (auto& [id, icon] : icons_) {
            GuiReleaseTexture(WarningTable()[id].Icon);
            WarningTable()[id].Icon = icon;
        }
        TacticalFixture::TearDown();
        GuiFontSmall = savedSmall_;
    }
    void Frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    // A fighter bay with `craft` units on the ship (the bay's group size is 1
    // unless given).
    TWeapon* GiveBay(TShip* ship, int craft) {
        TDevice* d = ship->InstallDevice(20, 0);
        EXPECT_NE(d, nullptr);
        TWeapon* w = d ? d->AsTWeapon() : nullptr;
        if (w) w->SetAmmo(uint32_t(craft));
        return w;
    }
    // Ship rows of the own list in list order (names), shown rows only.
    std::vector<std::string> OwnOrder() const {
        std::vector<std::string> out;
        GSTacOSL_ShipList* l = own_->List();
        for (int32_t i = 0; i < l->ItemCount(); ++i)
            if (l->Row(i)->Visible() && l->Row(i)->Kind == GSTacShipRow::kShip) out.push_back(l->Row(i)->Ship->GetName());
        return out;
    }
    std::vector<TShip*> EnemyOrder() const {
        std::vector<TShip*> out;
        GSTacESL_ShipList* l = enemy_->List();
        for (int32_t i = 0; i < l->ItemCount(); ++i)
            if (l->Row(i)->Visible() && l->Row(i)->Kind == GSTacShipRow::kShip) out.push_back(l->Row(i)->Ship);
        return out;
    }
    // The screen finds the control under the pointer in its frame: the
    // pointer rests a frame before the button goes down.
    void ClickRow(const guiPoint& p, bool right = false) {
        Move(p);
        Frames(1);
        if (right) {
            Keys(0, false, true);
            Button(WM_RBUTTONDOWN);
            Keys(0);
            Button(WM_RBUTTONUP);
        } else {
            Button(WM_LBUTTONDOWN);
            Button(WM_LBUTTONUP);
        }
    }
    static guiPoint Middle(const guiRect& r) { return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}; }
    static std::string TextureName(const DTexture* t) { return t ? t->Name : std::string("(none)"); }

    // The fixture's universe has no warning icons: a warning gets one.
    void GiveWarningIcon(int id, const char* name) {
        icons_.push_back({id, WarningTable()[id].Icon});
        WarningTable()[id].Icon = DTexture::GetTexture(&gui_.Space(), name);
        ASSERT_NE(WarningTable()[id].Icon, nullptr) << name;
    }

    rowfix::UniformFont font_;
    guiFont* savedSmall_ = nullptr;
    std::vector<std::pair<int, DTexture*>> icons_;
    GSTacOwnShipList* own_ = nullptr;
    GSTacEnemyShipList* enemy_ = nullptr;
    GSTacEnemyShipPanel* card_ = nullptr;
};

}  // namespace

TEST_F(Lists, OwnRowsFollowTheBattleAndLeaveOnce) {
    EXPECT_EQ(OwnOrder().size(), 3u) << "the player's ships only";
    GSTacOSL_ShipList* l = own_->List();
    EXPECT_EQ(own_->FindShipByIndex(2), Own(1));
    EXPECT_EQ(l->FindShipItem(Enemy(0)), nullptr);

    // A carrier: six craft in groups of one give five icons (the row's room).
    TWeapon* bay = GiveBay(Own(1), 6);
    ASSERT_TRUE(IsSquadronWeapon(bay));
    Frames(1);
    GSTacOSL_ShipListItem* sq = l->FindSquadronItem(bay);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->Parent, l->FindShipItem(Own(1)));
    EXPECT_EQ(sq->SquadronCount, 5);
    EXPECT_EQ(l->IndexOf(sq), l->IndexOf(sq->Parent) + 1) << "the squadron hangs under its carrier";
    // Emptied, the launcher loses its row.
    bay->SetAmmo(0);
    Frames(1);
    EXPECT_EQ(l->FindSquadronItem(bay), nullptr);
    EXPECT_EQ(l->FindShipItem(Own(1))->SquadronCount, 0);

    // The only selected ship turns Behaviour 2: it leaves in that frame and
    // the first listed own ship becomes selected.
    screen_->SelectShip(Own(2), false);
    ASSERT_EQ(Selected(), std::vector<TShip*>{Own(2)});
    Own(2)->uShip->Behaviour = 2;
    Frames(1);
    EXPECT_EQ(l->FindShipItem(Own(2)), nullptr);
    EXPECT_EQ(Selected(), std::vector<TShip*>{l->FirstListedShip()});
    EXPECT_NE(l->FirstListedShip(), Own(2));
    // Reported once: a later selection stays as it is.
    screen_->SelectShip(Own(0), false);
    Frames(2);
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(0)});
}

TEST_F(Lists, OwnSortKeysDirectionAndBadKey) {
    TacState.OSLSort = 2;  // damage
    TacState.OSLSOrtAsc = true;
    Own(0)->State.Damage = 0.2f;
    Own(1)->State.Damage = 0.7f;
    Own(2)->State.Damage = 0.2f;
    Own(2)->SetName("own0b");
    Frames(1);
    EXPECT_EQ(OwnOrder(), (std::vector<std::string>{"Own1", "Own0", "own0b"}));
    TacState.OSLSOrtAsc = false;
    Frames(1);
    EXPECT_EQ(OwnOrder(), (std::vector<std::string>{"own0b", "Own0", "Own1"}));

    // Range without a focused enemy: names.
    TacState.OSLSort = 1;
    TacState.OSLSOrtAsc = true;
    TacState.FocusedEnemy = nullptr;
    Frames(1);
    EXPECT_EQ(OwnOrder(), (std::vector<std::string>{"Own0", "own0b", "Own1"}));

    // A script's key past the four: names, no caption; a click brings it back.
    TacState.OSLSort = 9;
    Frames(1);
    EXPECT_EQ(OwnOrder(), (std::vector<std::string>{"Own0", "own0b", "Own1"}));
    EXPECT_EQ(std::string(own_->SortButton()->Look(1).Caption.c_str()), "");
    own_->SortButton()->OnClick();
    EXPECT_EQ(TacState.OSLSort, 2) << "(9 + 1) modulo 4";
    Frames(1);
    EXPECT_NE(std::string(own_->SortButton()->Look(1).Caption.c_str()), "");
}

TEST_F(Lists, BarsShieldsAndWarnings) {
    GSTacOSL_ShipList* l = own_->List();
    struct Case {
        float hull;
        int32_t state;
    };
    for (const Case& c : {Case{0.25f, GuiGaugeCritical}, Case{0.33333f, GuiGaugeWarning}, Case{0.66666f, GuiGaugeNormal}}) {
        Own(0)->State.Damage = 1 - c.hull;
        Frames(1);
        GSTacOSL_ShipListItem* r = l->FindShipItem(Own(0));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->HullBar()->mState, c.state) << "hull " << c.hull;
    }
    // A ship without a shield device: no shield bar and a row 4 px shorter.
    GSTacOSL_ShipListItem* shielded = l->FindShipItem(Own(0));
    ASSERT_NE(Own(0)->ShieldDevice, nullptr);
    const int with = shielded->FullHeight();
    TShield* saved = Own(0)->ShieldDevice;
    Own(0)->ShieldDevice = nullptr;
    Frames(1);
    EXPECT_EQ(shielded->Shield, -1);
    EXPECT_EQ(shielded->FullHeight(), with - 4);
    Own(0)->ShieldDevice = saved;

    // A blinking warning (the demo's number 1) takes the blink level as its
    // alpha while it is young; one that does not blink keeps its alpha.
    GiveWarningIcon(1, "icons\\warnings\\w_boat");
    GiveWarningIcon(kWarningPausedVoice, "icons\\warnings\\w_info");
    Own(0)->Warnings->Raise(1);
    Own(0)->Warnings->Raise(kWarningPausedVoice);
    Own(0)->Warnings->Tick(0.01f);
    Frames(1);
    ASSERT_EQ(shielded->WarningCount, 2);
    // Side by side 17 pixels apart below the number, the demo's icons
    // clear of each other.
    const guiRect* at = shielded->WarningRects;
    EXPECT_EQ(at[1].x1 - at[0].x1, 17);
    EXPECT_EQ(at[1].y1, at[0].y1);
    EXPECT_LE(at[0].x2, at[1].x1) << "the icons overlap";
    for (int i = 0; i < 2; ++i) {
        const WarningEntry* w = shielded->Warnings[i];
        const uint32_t full = shielded->WarningColour(i, 1.0f) >> 24;
        const uint32_t want = w->Record->ID == 1 ? uint32_t(float(full) * 0.3f) : full;
        EXPECT_EQ(shielded->WarningColour(i, 0.3f) >> 24, want) << "warning " << w->Record->ID;
        EXPECT_GT(full, 0u);
    }
    ASSERT_NE(FindWarning(1), nullptr);
    EXPECT_TRUE(FindWarning(1)->Blink);
}

TEST_F(Lists, EnemyRowsShowWhatReconReveals) {
    GSTacESL_ShipList* l = enemy_->List();
    EXPECT_EQ(EnemyOrder().size(), 3u);
    EXPECT_EQ(l->FindShipItem(Own(0)), nullptr);
    // Unidentified: the unknown image and text, upper-cased, grey.
    Enemy(0)->Identified[kOwn] = 0;
    Enemy(0)->Letters[kOwn] = 27;
    // Identified -1: never listed.
    Enemy(2)->Identified[kOwn] = -1;
    Frames(1);
    GSTacESL_ShipListItem* r = l->FindShipItem(Enemy(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(strcasecmp(TextureName(r->Icon).c_str(), "Gui\\UnknownShip"), 0) << TextureName(r->Icon);
    std::string unknown = GetText("taccap_ESL_Unknown");
    for (char& c : unknown) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(r->Name, unknown);
    EXPECT_EQ(r->NameColour, 0xFF7F7F7Fu);
    EXPECT_EQ(r->Mark, "a");
    EXPECT_EQ(l->FindShipItem(Enemy(2)), nullptr);
    // Hostile identified ships lead whatever the direction.
    for (bool asc : {true, false}) {
        TacState.ESLSOrtAsc = asc;
        Frames(1);
        EXPECT_EQ(EnemyOrder(), (std::vector<TShip*>{Enemy(1), Enemy(0)})) << asc;
    }
    // A wreck keeps its row but loses its squadrons.
    TWeapon* bay = GiveBay(Enemy(1), 4);
    bay->SetScanned(kOwn, true);
    Frames(1);
    ASSERT_NE(l->FindSquadronItem(bay), nullptr);
    Enemy(1)->State.Condition = 1;
    Frames(1);
    EXPECT_NE(l->FindShipItem(Enemy(1)), nullptr);
    EXPECT_EQ(l->FindSquadronItem(bay), nullptr);
    // Undetected with craft out: an unknown row with its squadron.
    Enemy(1)->State.Condition = 0;
    Enemy(1)->Detected[kOwn] = 0;
    TShot shot;
    bay->Shots.Append(&shot);
    Frames(1);
    EXPECT_NE(l->FindShipItem(Enemy(1)), nullptr);
    EXPECT_NE(l->FindSquadronItem(bay), nullptr);
    bay->Shots.Remove(&shot);
    Frames(1);
    EXPECT_EQ(l->FindShipItem(Enemy(1)), nullptr) << "no craft out: the row goes";
    // Asteroids are scenery, not ships of the other side: a listed ship
    // that turns into one loses its row and none comes back for it.
    ASSERT_NE(l->FindShipItem(Enemy(0)), nullptr);
    Enemy(0)->uShip->Behaviour = 4;
    Frames(2);
    EXPECT_EQ(l->FindShipItem(Enemy(0)), nullptr) << "an asteroid";
}

TEST_F(Lists, CollapseAnimatesAndPanelsFollowTheirRows) {
    GSTacOSL_ShipList* l = own_->List();
    TWeapon* bay = GiveBay(Own(0), 2);
    Frames(1);
    GSTacOSL_ShipListItem* sq = l->FindSquadronItem(bay);
    ASSERT_NE(sq, nullptr);
    EXPECT_GT(sq->GetHeight(), 0);
    Key('C');
    Frames(1, 0.1f);
    EXPECT_GT(sq->GetHeight(), 0) << "still closing after 0.1 s";
    Frames(2, 0.1f);
    EXPECT_EQ(sq->GetHeight(), 0) << "closed after a quarter second";
    EXPECT_EQ(Own(0)->GUIPanelMode, 1);
    EXPECT_EQ(sq->Rect().y2 - sq->Rect().y1, 0);
    Key('E');
    Frames(3, 0.1f);
    EXPECT_EQ(sq->GetHeight(), float(sq->FullHeight()));

    // The enemy list: 100 px without rows, at most 300 px above the bottom.
    for (int i = 0; i < 3; ++i) Enemy(i)->Detected[kOwn] = 0;
    Frames(2);
    EXPECT_EQ(enemy_->Rect().y2 - enemy_->Rect().y1, 100);
    for (int i = 0; i < 3; ++i) {
        Enemy(i)->Detected[kOwn] = 1;
        for (int k = 0; k < 6; ++k) GiveBay(Enemy(i), 2)->SetScanned(kOwn, true);
    }
    Frames(3);
    EXPECT_EQ(enemy_->Rect().y2, tactest::kScreenH - 300);
    EXPECT_GT(enemy_->List()->MaxScroll(), 0) << "the rest scrolls";
}

TEST_F(Lists, ClicksFocusOrderAndShowTheCard) {
    GSTacESL_ShipList* l = enemy_->List();
    screen_->SelectShip(Own(0), false);
    Frames(1);
    GSTacESL_ShipListItem* r = l->FindShipItem(Enemy(1));
    ASSERT_NE(r, nullptr);
    const guiPoint at = Middle(r->IconArea);
    ClickRow(at);
    EXPECT_EQ(TacState.FocusedEnemy, Enemy(1));
    EXPECT_EQ(card_->ShownShip(), Enemy(1));
    EXPECT_EQ(card_->Visibility(), GuiShown);
    EXPECT_EQ(card_->NameText(), "ENEMY1");
    ClickRow(at);
    EXPECT_EQ(TacState.FocusedEnemy, nullptr) << "the focused row clicked again";
    EXPECT_NE(card_->Visibility(), GuiShown);
    ClickRow(at, true);
    EXPECT_EQ(Order(Own(0)), "Close");

    // A double click on an unidentified row focuses but leaves the camera.
    Enemy(0)->Identified[kOwn] = 0;
    Frames(1);
    GSTacESL_ShipListItem* u = l->FindShipItem(Enemy(0));
    ASSERT_NE(u, nullptr);
    scene_->LookedAt = nullptr;
    Move(Middle(u->IconArea));
    Frames(1);
    gui_.Send(WM_LBUTTONDBLCLK, 0, MakeMouseLParam(int(at_.x), int(at_.y)));
    EXPECT_EQ(scene_->LookedAt, nullptr);
    EXPECT_EQ(TacState.FocusedEnemy, Enemy(0));
}

// A ship that is lost leaves the lists: a derelict its crew gave up (its
// campaign ship destroyed) goes like one blowing up, with its focus and
// card, while a wreck that was never lost keeps its row. An order given
// on its row in the moment it was lost is refused with one log line, and
// nothing changes: the own ship keeps its order, the pending order waits.
TEST_F(Lists, ALostShipLeavesTheListsAndTakesNoOrder) {
    GSTacESL_ShipList* l = enemy_->List();
    screen_->SelectShip(Own(0), false);
    Frames(1);
    const struct {
        const char* what;
        bool destroyed;
        int condition;
        bool keepsRow;
    } cases[] = {
        {"a wreck that was never lost", false, 1, true},
        {"a derelict its crew gave up", true, 1, false},
        {"a ship blowing up", true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TShip* lost = Enemy(2);
        lost->uShip->Destroyed = false;
        lost->uShip->Behaviour = 0;
        lost->State.Condition = 0;
        Frames(1);
        GSTacESL_ShipListItem* r = l->FindShipItem(lost);
        ASSERT_NE(r, nullptr);
        const std::string before = Order(Own(0));
        ClickRow(Middle(r->IconArea));
        ASSERT_EQ(TacState.FocusedEnemy, lost);
        Frames(1);
        // Lost between two frames: the row is still there for the click.
        lost->uShip->Destroyed = c.destroyed;
        lost->uShip->Behaviour = 2;
        lost->State.Condition = c.condition;
        quarn::test::LogCapture log;
        Keys(0, false, true);
        Button(WM_RBUTTONDOWN);
        Keys(0);
        Button(WM_RBUTTONUP);
        const std::string refused = "on \"" + std::string(lost->GetName()) + "\" refused: the ship is gone";
        if (c.keepsRow) {
            EXPECT_EQ(Order(Own(0)), "Close");
            EXPECT_EQ(log.Count(refused), 0u);
        } else {
            EXPECT_EQ(Order(Own(0)), before) << "the order on a lost ship is not given";
            EXPECT_EQ(log.Count("battle screen: order Close " + refused), 1u) << log.Text();
            EXPECT_EQ(log.Count("battle screen: order Close to"), 0u) << log.Text();
        }
        Frames(1);
        EXPECT_EQ(l->FindShipItem(lost) != nullptr, c.keepsRow);
        EXPECT_EQ(TacState.FocusedEnemy == lost, c.keepsRow);
        EXPECT_EQ(card_->ShownShip() == lost, c.keepsRow);
        if (!c.keepsRow) EXPECT_NE(TacState.HoverObject, static_cast<Vars*>(lost));
        if (TacState.FocusedEnemy) ClickRow(Middle(l->FindShipItem(lost)->IconArea));
    }
    Enemy(2)->uShip->Destroyed = false;
    Enemy(2)->uShip->Behaviour = 0;
    Enemy(2)->State.Condition = 0;
}

// The card's race row names the ship's race, in capitals, only for a race
// that detected and identified it (an identification of 255 counts as
// none); otherwise the row is left out.
TEST_F(Lists, TheCardNamesTheRaceOnlyOfADetectedAndIdentifiedShip) {
    TShip* s = Enemy(1);
    std::string race = Universe->Races[s->GetRaceIndex()].DisplayName;
    if (race.empty()) race = Universe->Races[s->GetRaceIndex()].Name;
    ASSERT_FALSE(race.empty());
    for (char& c : race) c = char(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* what;
        uint8_t detected;
        int8_t identified;
        bool named;
    } cases[] = {
        {"detected and identified", 1, 1, true},
        {"identified at level 255", 1, -1, false},
        {"identified, no longer detected", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s->Detected[kOwn] = c.detected;
        s->Identified[kOwn] = c.identified;
        card_->SetShip(s);
        EXPECT_EQ(card_->RaceText(), c.named ? race : "");
    }
    s->Detected[kOwn] = 1;
    s->Identified[kOwn] = 1;
    card_->Clear();
}

TEST_F(Lists, CardLayoutFollowsItsContent) {
    // Class index 0: only name and icon.
    UShipClass* saved = Enemy(1)->uShip->Class;
    Enemy(1)->uShip->Class = &Universe->ShipClasses[0];
    card_->SetShip(Enemy(1));
    const float iconH = TexImageHeight(card_->Icon());
    EXPECT_EQ(card_->Rect().y2 - card_->Rect().y1, 17 + iconH + 4);
    Enemy(1)->uShip->Class = saved;

    // An "@" in the class name breaks it into two lines.
    card_->SetShip(Enemy(1));
    const float oneLine = card_->Rect().y2 - card_->Rect().y1;
    UShipClass* cls = Enemy(1)->uShip->Class;
    ASSERT_EQ(Enemy(1)->uShip->ShipType, nullptr) << "the class names the ship";
    const std::string name = cls->DisplayName;
    cls->DisplayName = "Heavy@Corvette";
    card_->SetShip(Enemy(1));
    EXPECT_EQ(card_->ClassText(), "HEAVY@CORVETTE");
    EXPECT_GE(card_->Rect().y2 - card_->Rect().y1, oneLine + 8) << "a second line of the 8 pixel font";
    cls->DisplayName = name;

    // Technology points of 0: empty bars, no NaN.
    UShip* u = Enemy(1)->uShip;
    TechCatRecord cat;
    UTheory theory;
    theory.Point = 0;
    cat.Theory = &theory;
    u->techCategory = &cat;
    u->techPoints = 0;
    u->techPointsScanned = 3;
    card_->SetShip(Enemy(1));
    EXPECT_TRUE(card_->TechRows());
    EXPECT_EQ(card_->AvailableFraction(), 0.0f);
    EXPECT_EQ(card_->ScannedFraction(), 0.0f);
    u->techCategory = nullptr;
    u->techPointsScanned = 0;

    // A gate behind an unfinished secret: the unknown image, then a secret
    // bar once points are gathered.
    TGate gate;
    UQuarnGate qg;
    UTheory secret;
    secret.Point = 4;
    qg.secret = &secret;
    gate.QuarnGate = &qg;
    card_->SetGate(&gate);
    EXPECT_EQ(strcasecmp(TextureName(card_->Icon()).c_str(), "Gui\\UnknownShip"), 0) << TextureName(card_->Icon());
    EXPECT_FALSE(card_->SecretRow());
    secret.ScannedPoints = 1;
    card_->Refresh();
    EXPECT_TRUE(card_->SecretRow());
    EXPECT_EQ(card_->SecretFraction(), 0.25f);
    card_->Clear();
    qg.secret = nullptr;
    gate.QuarnGate = nullptr;
}

// The selected row of either list is marked by the grid tiled at its own
// size across the row, opaque in the middle and fading out to both ends;
// a row no longer selected draws none.
TEST_F(Lists, SelectedRowsShowTheGridAsAStripFadingToBothEnds) {
    screen_->SelectShip(Own(0), false);
    screen_->SelectShip(Enemy(1), false);  // a foreign ship is focused
    Frames(2);
    GSTacShipRow* rows[2] = {own_->List()->FindShipItem(Own(0)), enemy_->List()->FindShipItem(Enemy(1))};
    for (GSTacShipRow* r : rows) {
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->Selected());
        const guiVertexBuffer* b = r->Highlight();
        ASSERT_EQ(b->mVtxCnt, 6);
        ASSERT_EQ(b->mIdxCnt, 12);
        EXPECT_EQ(b->mPrimitive, GuiTriangleList);
        EXPECT_EQ(b->mBlend, 69u);
        ASSERT_NE(b->mTexture, nullptr);
        EXPECT_EQ(strcasecmp(TextureName(b->mTexture).c_str(), "Gui\\Tactics\\OwnShipList\\shipselgrid"), 0)
            << TextureName(b->mTexture);
        const guiRect& at = r->Rect();
        const float w = at.x2 - at.x1, h = at.y2 - at.y1 - 2;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const float u = w / float(b->mTexture->Width), v = h / float(b->mTexture->Height);
        // Top row left to right, then the bottom row.
        const float xs[3] = {at.x1, at.x1 + w / 2, at.x2};
        const float us[3] = {0, u / 2, u};
        const uint32_t alphas[3] = {0, 255, 0};
        for (int i = 0; i < 6; ++i) {
            const guiVertex& p = b->Vertices[i];
            EXPECT_FLOAT_EQ(p.x, xs[i % 3]) << i;
            EXPECT_FLOAT_EQ(p.y, i < 3 ? at.y1 : at.y1 + h) << i;
            EXPECT_EQ(p.color >> 24, alphas[i % 3]) << i;
            EXPECT_EQ(p.color & 0xFFFFFFu, 0xFFFFFFu) << i;
            EXPECT_FLOAT_EQ(p.u, us[i % 3]) << i;
            EXPECT_FLOAT_EQ(p.v, i < 3 ? 0 : v) << i;
        }
        // Four triangles cover both halves: every vertex is used and the
        // two triangles of each half share its diagonal.
        int used[6] = {};
        for (int i = 0; i < 12; ++i) {
            ASSERT_LT(b->Indices[i], 6) << i;
            ++used[b->Indices[i]];
        }
        for (int i = 0; i < 6; ++i) EXPECT_GT(used[i], 0) << i;
        float area = 0;
        for (int t = 0; t < 4; ++t) {
            const guiVertex &a = b->Vertices[b->Indices[3 * t]], &c = b->Vertices[b->Indices[3 * t + 1]],
                            &d = b->Vertices[b->Indices[3 * t + 2]];
            area += std::fabs((c.x - a.x) * (d.y - a.y) - (d.x - a.x) * (c.y - a.y)) / 2;
        }
        EXPECT_FLOAT_EQ(area, w * h);
    }
    screen_->SelectShip(Own(1), false);
    Frames(2);
    EXPECT_FALSE(rows[0]->Selected());
    EXPECT_EQ(rows[0]->Highlight()->mVtxCnt, 0);
}

// The enemy list's device switch works while the battle lets the enemy
// device panel show (the scene's flag of element 13, guiEnable): a click
// hides and shows the panel of the focused ship. Switched off by the
// battle, the button is greyed, captionless and unchecked, takes no click,
// and the panel stays hidden until the battle switches it on again.
TEST_F(Lists, TheDeviceSwitchFollowsTheBattleAndTogglesTheDevicePanel) {
    GSTacESL_PanelBtn* devices = enemy_->DevicesBtn();
    GSTacEnemyDevices* panel = screen_->EnemyDevices();
    ASSERT_NE(devices, nullptr);
    ASSERT_NE(panel, nullptr);
    screen_->SelectShip(Own(0), false);
    screen_->SelectShip(Enemy(1), false);
    Frames(2);
    ASSERT_EQ(panel->Ship(), Enemy(1));
    const guiPoint button = Middle(devices->AbsRect());
    struct Step {
        bool flag;     // the battle's switch
        bool click;    // the player clicks the button
        bool enabled, checked, shown;
        const char* what;
    };
    const Step steps[] = {
        {true, false, true, true, true, "a fresh battle shows the panel"},
        {true, true, true, false, false, "a click hides it"},
        {true, true, true, true, true, "a second click shows it again"},
        {false, false, false, false, false, "the battle switches the panel off"},
        {false, true, false, false, false, "a click on the greyed button does nothing"},
        {true, false, true, true, true, "switched on again, the panel is back"},
    };
    for (const Step& s : steps) {
        scene_->GUIEnable[7] = s.flag ? 1 : 0;  // guiEnable(13, ...)
        Frames(1);
        if (s.click) {
            ClickRow(button);
            Frames(1);
        }
        EXPECT_EQ(devices->Enabled(), s.enabled) << s.what;
        EXPECT_EQ(devices->IsChecked(), s.checked) << s.what;
        EXPECT_EQ(panel->Visibility() == GuiShown, s.shown) << s.what;
        EXPECT_EQ(devices->VisualState() == 0, !s.enabled) << s.what;
        const GuiButtonLook& look = devices->Look(devices->VisualState());
        EXPECT_EQ(look.Caption.IsEmpty(), !s.enabled) << s.what;
    }
    EXPECT_TRUE(TacState.ShowEnemyDevicePanel) << "the greyed button's click changed the choice";
}
