#include "basic/core/error.h"
#include "guifixture.h"
#include "support/tempdir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Classes answer IsA for their own token and their bases' only.
TEST_F(GuiScreenTest, TypeTokens) {
    EXPECT_TRUE(a_->IsA(guiControl::Class));
    EXPECT_TRUE(a_->IsA(guiMessageHandler::Class));
    EXPECT_TRUE(a_->IsA(guiObject::Class));
    EXPECT_FALSE(a_->IsA(guiScreen::Class));
    EXPECT_TRUE(screen_->IsA(guiScreen::Class));
    EXPECT_FALSE(screen_->IsA(guiControl::Class));
    EXPECT_NE(guiControl::Class, guiScreen::Class);
}

// Add moves a control between lists: counts, parent and absolute rectangle
// follow; BringToFront makes a control topmost (hit first, drawn last).
TEST_F(GuiScreenTest, AddMovesAndBringToFrontRaises) {
    EXPECT_EQ(panel_->Children().Count(), 2);
    solo_->Children().Add(a_);
    EXPECT_EQ(panel_->Children().Count(), 1);
    EXPECT_EQ(solo_->Children().Count(), 1);
    EXPECT_EQ(a_->Parent(), solo_);
    EXPECT_EQ(a_->AbsRect().x1, 510);
    EXPECT_EQ(a_->AbsRect().y1, 110);
    EXPECT_TRUE(a_->IsUnder(solo_));
    // A top-level control given a parent leaves the screen's list for it.
    const int top = screen_->Controls().Count();
    solo_->SetParent(panel_);
    EXPECT_EQ(screen_->Controls().Count(), top - 1);
    EXPECT_EQ(panel_->Children().Tail(), solo_);
    EXPECT_EQ(solo_->AbsRect().x1, 600);
    EXPECT_EQ(a_->AbsRect().x1, 610);

    auto* c = new TraceControl("c", panel_, {10, 100, 110, 150});  // under b, same place
    EXPECT_EQ(panel_->Children().Tail(), c);
    gui_.Move(150, 220);
    EXPECT_EQ(screen_->Hovered(), b_);
    panel_->Children().BringToFront(c);
    EXPECT_EQ(panel_->Children().Head(), c);
    guiScreen::UpdateGuiScreen(0);
    EXPECT_EQ(screen_->Hovered(), c);
    EXPECT_EQ(panel_->Children().IndexOf("B"), 1);
    EXPECT_TRUE(panel_->Children().Contains("C"));
    EXPECT_EQ(panel_->Children().Find("nothing"), nullptr);
}

// Moving a parent moves every descendant and marks it dirty; the child
// offset scrolls the children.
TEST_F(GuiScreenTest, RelayoutMovesDescendants) {
    auto* deep = new TraceControl("deep", a_, {1, 2, 3, 4});
    panel_->RebuildDirty();
    EXPECT_FALSE(deep->Dirty());
    panel_->SetRect({0, 0, 300, 300});
    panel_->Relayout();
    EXPECT_EQ(deep->AbsRect().x1, 11);
    EXPECT_EQ(deep->AbsRect().y1, 12);
    EXPECT_TRUE(deep->Dirty());
    panel_->SetChildOffset({0, -5});
    panel_->Relayout();
    EXPECT_EQ(a_->AbsRect().y1, 5);
    EXPECT_EQ(deep->AbsRect().y1, 7);
}

// Broadcast stops at the first taker unless all are asked; disabled
// controls take notifications only, hidden ones nothing.
TEST_F(GuiScreenTest, BroadcastCountsTakers) {
    guiMessage n = GuiMsgMakeNotify(nullptr, 5000, 0);
    EXPECT_EQ(panel_->BroadcastMessage(n, false), 1);
    EXPECT_THAT(Take(), ElementsAre("panel.notify - 5000"));
    EXPECT_EQ(panel_->BroadcastMessage(n, true), 3);
    b_->SetEnabled(false);
    Take();
    EXPECT_EQ(screen_->BroadcastMessage(n, true), 4);
    EXPECT_EQ(screen_->BroadcastMessage(GuiMsgMakeChar('z'), true), 3);  // b disabled
    a_->Hide(false);
    Take();
    EXPECT_EQ(screen_->BroadcastMessage(n, true), 3);
    EXPECT_THAT(Take(), ElementsAre("panel.notify - 5000", "b.notify - 5000", "solo.notify - 5000"));
}

// Dotted paths reach nested controls; a name that matches nothing asks the
// last control found; an over-long segment (tutorial data) is cut and
// logged, not fatal.
TEST_F(GuiScreenTest, PointOfPaths) {
    new TraceControl("c", a_, {0, 0, 10, 20});
    guiPoint p;
    ASSERT_TRUE(screen_->GetPointOf("panel.a.c", &p));
    EXPECT_EQ(p.x, 115);
    EXPECT_EQ(p.y, 120);
    ASSERT_TRUE(screen_->GetPointOf("panel.a.nothing", &p));
    EXPECT_EQ(p.x, 160);  // the centre of a
    ASSERT_TRUE(screen_->GetPointOf("nothing", &p));
    EXPECT_EQ(p.x, 400);  // the screen centre
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "gui.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    const std::string longName(200, 'x');
    ASSERT_TRUE(screen_->GetPointOf((longName + ".a").c_str(), &p));
    EXPECT_EQ(p.x, 400);
    ASSERT_TRUE(panel_->GetPointOf(("a." + longName + ".c").c_str(), &p));
    EXPECT_EQ(p.x, 160);
    LogSetPath("");
    EXPECT_THAT(quarn::test::TempDir::Read(log), HasSubstr("path segment longer than 127 characters cut"));
}

// Update runs the players, then the hooks before and after the children;
// children update head first and draw tail first.
TEST_F(GuiScreenTest, UpdateAndDrawOrder) {
    struct Order : TraceControl {
        using TraceControl::TraceControl;
        void OnUpdate(float, bool before) override { Log("update %d", before); }
        void OnDraw(int phase) override { Log("draw %d", phase); }
    };
    auto* top = new Order("top", nullptr, {0, 0, 10, 10});
    screen_->Controls().BringToFront(top);
    new Order("x", top, {0, 0, 1, 1});
    new Order("y", top, {0, 0, 1, 1});
    auto* hidden = new Order("z", top, {0, 0, 1, 1});
    hidden->Hide(false);
    Take();
    top->Update(0.1f);
    EXPECT_THAT(Take(), ElementsAre("top.update 1", "x.update 1", "x.update 0", "y.update 1", "y.update 0",
                                    "top.update 0"));
    top->Draw();
    EXPECT_THAT(Take(), ElementsAre("top.draw 0", "y.draw 0", "y.draw 1", "x.draw 0", "x.draw 1", "top.draw 1"));
}

// A colour animation on a control reports through OnColorAnimated with the
// previous colour.
TEST_F(GuiScreenTest, ControlPlayersApplyToTheirFields) {
    guiAnimation anim;
    anim.AddFrame(new guiColorFrame(0, 0xFF000000u));
    anim.AddFrame(new guiColorFrame(1, 0xFFFFFFFFu));
    a_->mColorPlayer->SetAnimation(&anim);
    a_->mColorPlayer->Play(1, false, 1);
    EXPECT_EQ(a_->mColor, 0xFF000000u);
    a_->Update(0.5f);
    EXPECT_EQ(a_->mColor, 0xFF808080u);
    EXPECT_EQ(a_->mPrevColor, 0xFF808080u);
    guiAnimation rects;
    rects.AddFrame(new guiRectFrame(0, {0, 0, 10, 10}));
    rects.AddFrame(new guiRectFrame(2, {20, 0, 30, 10}));
    a_->mRectPlayer->SetAnimation(&rects);
    a_->mRectPlayer->Play(1, false, 1);
    a_->Update(1.0f);
    EXPECT_EQ(a_->Rect().x1, 10);
    EXPECT_EQ(a_->AbsRect().x1, 110);
    a_->mColorPlayer->Stop();
    a_->mRectPlayer->Stop();
}

TEST_F(GuiScreenTest, BrokenTreeInvariantsStopTheProgram) {
    EXPECT_EXIT(new TraceControl("A", panel_, {}), ::testing::ExitedWithCode(3),
                HasSubstr("!pParent || !pParent->Children().Contains(pName)"));
    EXPECT_EXIT(panel_->SetParent(a_), ::testing::ExitedWithCode(3), HasSubstr("!pParent || !pParent->IsUnder(this)"));
    EXPECT_EXIT(solo_->Children().Remove(a_), ::testing::ExitedWithCode(3),
                HasSubstr("pCtrl && pCtrl->mContainer == this"));
    EXPECT_EXIT(panel_->Children().Add(nullptr), ::testing::ExitedWithCode(3), HasSubstr("pCtrl"));
    EXPECT_EXIT(guiScreen(nullptr, "x"), ::testing::ExitedWithCode(3), HasSubstr("mMsgSrc = pMsgSrc"));
}

// Two unnamed controls are "equal" names; a named and an unnamed are not.
TEST_F(GuiScreenTest, NullNames) {
    new TraceControl(nullptr, solo_, {});
    EXPECT_TRUE(solo_->Children().Contains(nullptr));
    EXPECT_FALSE(solo_->Children().Contains(""));
    EXPECT_EXIT(new TraceControl(nullptr, solo_, {}), ::testing::ExitedWithCode(3),
                HasSubstr("Children().Contains(pName)"));
}

// A kept screen told of a new display size moves each top-level control
// with the edge it lies nearest to on each axis (a centred one by half the
// change) and its children with it; a screen made anew for the size (no
// edges kept) only takes the size.
TEST_F(GuiScreenTest, ANewDisplaySizeKeepsControlsAtTheirNearestEdges) {
    auto* right = new TraceControl("right", nullptr, {700, 20, 780, 60});      // top-right corner
    auto* bottom = new TraceControl("bottom", nullptr, {20, 500, 120, 580});   // bottom-left corner
    auto* centred = new TraceControl("centred", nullptr, {300, 540, 500, 590});  // bottom middle
    auto* child = new TraceControl("child", right, {5, 5, 15, 15});
    for (TraceControl* c : {right, bottom, centred}) {
        screen_->Controls().Add(c);
        c->UpdateAbsoluteRect();
    }
    ASSERT_EQ(child->AbsRect().x1, 705);
    gui_.Space().Width = 1000;
    gui_.Space().Height = 700;
    screen_->TakeDisplaySize(true);
    EXPECT_EQ(screen_->Width(), 1000);
    EXPECT_EQ(screen_->Height(), 700);
    struct Case {
        guiControl* c;
        guiRect r;
    } cases[] = {
        {panel_, {100, 100, 400, 400}},     // top-left: stays
        {right, {900, 20, 980, 60}},        // right edge: +200 across
        {bottom, {20, 600, 120, 680}},      // bottom edge: +100 down
        {centred, {400, 640, 600, 690}},    // centred: +100 across, bottom: +100 down
        {solo_, {700, 100, 800, 200}},      // nearer the right: +200
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c->Name());
        EXPECT_EQ(k.c->AbsRect().x1, k.r.x1);
        EXPECT_EQ(k.c->AbsRect().y1, k.r.y1);
        EXPECT_EQ(k.c->AbsRect().x2, k.r.x2);
        EXPECT_EQ(k.c->AbsRect().y2, k.r.y2);
    }
    // Children follow their moved parent.
    EXPECT_EQ(child->AbsRect().x1, 905);
    EXPECT_EQ(child->AbsRect().y1, 25);
    // Made anew instead: the size only.
    gui_.Space().Width = 800;
    gui_.Space().Height = 600;
    screen_->TakeDisplaySize();
    EXPECT_EQ(screen_->Width(), 800);
    EXPECT_EQ(right->AbsRect().x1, 900);
}
