// The client options popup over a front-end screen: where it lies, what it
// shows of the options (ports on and off, faces, names), what Apply writes
// and Cancel leaves, the keys, the owner's buttons while it is open, the
// port choices switching their fields, the face row's scrolling and the
// voice choice reaching a running session.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "net/session/gclient.h"
#include "newgui/values/gvalues.h"
#include "popupfixture.h"
#include "script/texts.h"
#include "support/logcapture.h"

using namespace popuptest;

namespace {

// A front-end screen with both main buttons and three menu items that
// records the popup's notifications.
class Owner : public TestFrontScreen {
public:
    // The template asks for three menu items, one left button and one right button. The tests find
    // those two buttons at MainButton(0) and MainButton(2).
    Owner(guiMessageSource* source) : TestFrontScreen(source, Template{"Owner", 3, 1, 1}) {}
    // The sender is noted before the message goes on to the base, whose result is returned
    // unchanged, so recording does not alter how the screen reacts. The pointers are kept for
    // identity checks and counting and own nothing.
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override {
        if (code == GMPPopupBase::MsgClosed) closed.push_back(sender);
        return GSMPBase::OnNotify(sender, code, data);
    }
    std::vector<guiControl*> closed;
};

class ClientOptionsTest : public PopupTest {
protected:
    // The owner is built on the first call and reused by later ones, so repeated calls within a
    // test show the same popup again. A test that needs a newly built popup must reset owner_
    // first, and references from before that reset are then dead. One frame runs before the
    // reference is handed back.
    GMPClientOptions& Open() {
        if (!owner_) {
            owner_ = std::make_unique<Owner>(&gui_.Source());
            owner_->Show(false);
        }
        owner_->OpenClientOptions();
        Frame();
        return *static_cast<GMPClientOptions*>(owner_->ClientOptions());
    }
    // The owner was built on gui_.Source(), so it goes before the base fixture is torn down.
    // ActiveScreen is a static pointer and is cleared so that this test's screen cannot carry over
    // into the next one.
    void TearDown() override {
        owner_.reset();
        guiScreen::ActiveScreen = nullptr;
        PopupTest::TearDown();
    }
    // Looks only at whether the file exists, not at its contents. Tests that save in a loop
    // therefore empty the user folder at the start of each pass, or a file from an earlier pass
    // would count.
    bool Written(const char* file) { return std::filesystem::exists(dir_.Path() / "user" / file); }
    // Sets a field's text as typed.
    static void Type(guiEditor* e, const char* text) { e->SetText(text); }

    std::unique_ptr<Owner> owner_;
};

}  // namespace

TEST_F(ClientOptionsTest, ThePopupIsCentredOnItsOwnerWithItsControlsInPlace) {
    GMPClientOptions& p = Open();
    EXPECT_STREQ(p.Name(), "ClientOptions");
    // The popup measures 604 by 454, so it reaches 302 and 227 pixels to either side of the
    // screen's middle. The vectors are compared exactly, without a float tolerance.
    EXPECT_EQ((std::vector<float>{p.Rect().x1, p.Rect().y1, p.Rect().x2, p.Rect().y2}),
              (std::vector<float>{kW / 2 - 302, kH / 2 - 227, kW / 2 + 302, kH / 2 + 227}));
    EXPECT_EQ(owner_->Controls().Head(), &p) << "in front of the owner's controls";
    EXPECT_STREQ(p.NameField()->Name(), "edPlayerName");
    EXPECT_FLOAT_EQ(p.NameField()->AbsRect().x1, p.Rect().x1 + 259);
    EXPECT_FLOAT_EQ(p.Chooser()->AbsRect().y1, p.Rect().y1 + 148);
    EXPECT_FLOAT_EQ(p.PortField()->AbsRect().y1, p.Rect().y1 + 283);
    EXPECT_FLOAT_EQ(p.Chooser()->ScrollBar()->AbsRect().x1, p.Rect().x1 + 89);
    EXPECT_FLOAT_EQ(p.Chooser()->ScrollBar()->AbsRect().y1, p.Rect().y1 + 188);
    // The pair is centred at the bottom of the content rectangle.
    const guiRect& pair = p.Buttons()->Rect();
    // Rect() is relative to the popup here, unlike the AbsRect() values above. The content is 604
    // - 56 = 548 wide and starts at 28, so the sum comes down to 302 - kButtonW, which puts the
    // middle of the pair on the popup's own middle at 302.
    EXPECT_FLOAT_EQ(pair.x1, std::floor(28 + (604 - 56 - 2 * kButtonW) / 2.0f));
    EXPECT_FLOAT_EQ(pair.y2, 454 - 14);
    // Voice is not offered: its choice, slider and test button stay hidden;
    // chat and the ports are shown.
    EXPECT_EQ(p.VoiceChoice()->Visibility(), GuiHidden);
    EXPECT_EQ(p.VolumeSlider()->Visibility(), GuiHidden);
    EXPECT_EQ(p.ChatChoice()->Visibility(), GuiShown);
    EXPECT_EQ(p.PortChoice()->Visibility(), GuiShown);
    // Every choice offers OFF then ON.
    for (GComboBox* c : {p.VoiceChoice(), p.ChatChoice(), p.PortChoice(), p.MasterChoice()}) {
        // The count is asserted rather than expected, so the test stops here instead of reading
        // items that do not exist.
        ASSERT_EQ(c->Count(), 2);
        EXPECT_STREQ(c->Item(0), GetText("mpcap_co_OFF"));
        EXPECT_STREQ(c->Item(1), GetText("mpcap_co_ON"));
    }
}

TEST_F(ClientOptionsTest, LoadingShowsTheStoredValues) {
    struct Case {
        const char* what;
        // These fields are unsigned as in the options block, so a negative setting appears as a
        // huge number: uint32_t(-5) is 4294967291.
        uint32_t port, master, face, chat;
        int portChoice;
        bool portEnabled;
        const char* portText;
        int masterChoice;
        const char* masterText;
        int selected;
    };
    // The two kinds of out-of-range port part ways. A value that is negative when read as signed
    // shows as off, with 1 in the disabled field, while 70000 counts as a custom port and is cut
    // to 65535. A face outside the list shows as no selection rather than as the nearest face.
    const Case cases[] = {
        {"ports 0: off, fields disabled showing 1", 0, 0, 3, 1, 0, false, "1", 0, "1", 3},
        {"custom ports", 2000, 65535, 0, 0, 1, true, "2000", 1, "65535", 0},
        {"negative ports load as off", uint32_t(-5), uint32_t(-1), 11, 1, 0, false, "1", 0, "1", 11},
        {"too large a port is shown at the top of the range", 70000, 1, 5, 1, 1, true, "65535", 1, "1", 5},
        {"face -1: none", 0, 0, uint32_t(-1), 1, 0, false, "1", 0, "1", -1},
        {"face 200 and above: none", 0, 0, 200, 1, 0, false, "1", 0, "1", -1},
    };
    for (const Case& c : cases) {
        MultiplayerOptions& m = Options::Block.Multiplayer;
        // The options have to be set before Open, because the popup takes its values from them
        // when it is shown.
        m.Port = c.port, m.MasterClientPort = c.master, m.PlayerFace = c.face, m.ChatEnabled = c.chat;
        GMPClientOptions& p = Open();
        EXPECT_EQ(p.PortChoice()->Current(), c.portChoice) << c.what;
        EXPECT_EQ(p.PortField()->Enabled(), c.portEnabled) << c.what;
        EXPECT_STREQ(p.PortField()->Text().c_str(), c.portText) << c.what;
        EXPECT_EQ(p.MasterChoice()->Current(), c.masterChoice) << c.what;
        // There is no column for this: the master field is expected to be enabled exactly when its
        // choice stands at ON.
        EXPECT_EQ(p.MasterField()->Enabled(), c.masterChoice == 1) << c.what;
        EXPECT_STREQ(p.MasterField()->Text().c_str(), c.masterText) << c.what;
        EXPECT_EQ(p.ChatChoice()->Current(), c.chat ? 1 : 0) << c.what;
        EXPECT_EQ(p.Chooser()->Selected(), c.selected) << c.what;
        // The test for a negative index keeps -1 from being turned into a huge size_t and used on
        // Faces(). With no face selected the image must be null.
        EXPECT_EQ(p.Chooser()->SelectedImage(), c.selected >= 0 ? Faces()[size_t(c.selected)] : nullptr) << c.what;
        // Closes the popup so that the next pass shows it afresh and loads the new values. Cancel
        // leaves the options alone, so nothing from this pass is stored.
        p.Cancel();
    }
}

TEST_F(ClientOptionsTest, ApplyStoresWhatTheControlsShowAndWritesSoundAndMultiplayerOnly) {
    struct Case {
        const char* what;
        int portChoice;
        const char* portText;
        uint32_t port;
        int face;  // -1: leave none selected
        uint32_t storedFace;
    };
    // Port 0 stands for the default port and doubles as the off setting. The last two cases
    // therefore store 0 although the choice is ON, and a later show would present them as OFF.
    const Case cases[] = {
        {"choice off stores 0 whatever the field shows", 0, "4242", 0, 2, 2},
        {"choice on stores the field", 1, "4242", 4242, 7, 7},
        {"choice on with an empty field: the default port", 1, "", 0, -1, uint32_t(-1)},
        {"choice on with a number past the range: the default port", 1, "99999", 0, -1, uint32_t(-1)},
    };
    for (const Case& c : cases) {
        // Without this the file checks below would be met by what the previous pass wrote.
        std::filesystem::remove_all(dir_.Path() / "user");
        // The third and fourth cases click no face and expect none to be stored. Without the reset
        // the popup would load face 7, left in the options by the second case, and store it again.
        Options::Block.Multiplayer.PlayerFace = uint32_t(-1);
        GMPClientOptions& p = Open();
        p.PortChoice()->SetCurrent(c.portChoice);
        Type(p.PortField(), c.portText);
        // Picks the face with a real click on the button, found by its name. Faces 2 and 7 lie
        // near the start of the row and are reached without scrolling: unscrolled, button 7 begins
        // 5 + 38 * 7 = 271 pixels into the chooser.
        if (c.face >= 0) ClickAt(p.Chooser()->Children().Find(("NPCBtn" + std::to_string(c.face)).c_str())->AbsRect());
        p.ChatChoice()->SetCurrent(0);
        p.Apply();
        const MultiplayerOptions& m = Options::Block.Multiplayer;
        EXPECT_EQ(m.Port, c.port) << c.what;
        EXPECT_EQ(m.PlayerFace, c.storedFace) << c.what;
        EXPECT_EQ(m.ChatEnabled, 0u) << c.what;
        EXPECT_EQ(p.Visibility(), GuiHidden) << c.what;
        EXPECT_TRUE(Written("Multiplayer.ini")) << c.what;
        EXPECT_TRUE(Written("Sound.ini")) << c.what;
        EXPECT_FALSE(Written("Display.ini")) << c.what;
        EXPECT_FALSE(Written("Misc.ini")) << c.what;
    }
    // Each Apply told the owner that the popup closed.
    EXPECT_EQ(owner_->closed.size(), std::size(cases));
    // What was written reads back.
    Options::Block.Multiplayer.PlayerFace = 0;
    // The field was set to 0 just above, so finding -1 again shows that the value came from the
    // file. It is the last case's "none", which has to survive being written and read as an
    // unsigned number.
    Options::Read(nullptr);
    EXPECT_EQ(Options::Block.Multiplayer.PlayerFace, uint32_t(-1));
}

TEST_F(ClientOptionsTest, CancelLeavesTheOptionsAndTheNextShowShowsThemAgain) {
    std::snprintf(Options::Block.Multiplayer.PlayerName, sizeof Options::Block.Multiplayer.PlayerName, "Ann");
    Options::Block.Multiplayer.Port = 3000;
    GMPClientOptions& p = Open();
    // Both edits differ from what is stored, so Cancel has something to throw away. The port
    // choice was loaded as ON because the stored port is 3000.
    Type(p.NameField(), "Bob");
    p.PortChoice()->SetCurrent(0);
    p.Cancel();
    EXPECT_STREQ(Options::Block.Multiplayer.PlayerName, "Ann");
    EXPECT_EQ(Options::Block.Multiplayer.Port, 3000u);
    EXPECT_FALSE(Written("Multiplayer.ini"));
    EXPECT_FALSE(Written("Sound.ini"));
    // Cancel sends the same closing message as Apply, once, with the popup itself as sender.
    EXPECT_EQ(owner_->closed, (std::vector<guiControl*>{&p}));
    // The popup object still holds the abandoned edits, so "Ann" and the ON choice can only return
    // if showing it loads the options again.
    GMPClientOptions& again = Open();
    EXPECT_EQ(&again, &p) << "kept by its owner";
    EXPECT_STREQ(p.NameField()->Text().c_str(), "Ann");
    EXPECT_EQ(p.PortChoice()->Current(), 1);
}

// Apply brings a running session's voice in line with the choice: voice
// off releases the session's voice connection (its request for one goes);
// voice on leaves the session as it is; without a session only the option
// changes.
TEST_F(ClientOptionsTest, VoiceOffReleasesTheRunningSessionsVoice) {
    struct Case {
        const char* what;
        bool session;
        int voiceChoice;
        uint32_t stored;
        bool requestedAfter;
    };
    const Case cases[] = {
        {"a session, voice off", true, 0, 0, false},
        {"a session, voice on", true, 1, 1, true},
        {"no session, voice off", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<GClient> client;
        if (c.session) {
            client = std::make_unique<GClient>();
            // The session is made known by setting the global by hand. Nothing in the loop clears
            // it again, so the null check at the end of the pass relies on the client's destructor
            // doing so.
            gMulti = client.get();
            client->VoiceRequested = true;
        }
        Options::Block.Multiplayer.VoiceEnabled = 1;
        // Capturing starts before the popup opens, so the check below covers showing it as well as
        // applying. A new capture in each pass keeps the counts apart.
        const quarn::test::LogCapture log;
        GMPClientOptions& p = Open();
        // The voice choice is hidden from the player but is still loaded from the options and
        // stored by Apply, which is why it can be driven directly here.
        ASSERT_EQ(p.VoiceChoice()->Current(), 1) << c.what;
        p.VoiceChoice()->SetCurrent(c.voiceChoice);
        p.Apply();
        EXPECT_EQ(Options::Block.Multiplayer.VoiceEnabled, c.stored) << c.what;
        if (client) EXPECT_EQ(client->VoiceRequested, c.requestedAfter) << c.what;
        EXPECT_EQ(log.Count("not built yet"), 0u) << c.what << "\n" << log.Text();
        // The client is destroyed explicitly, ahead of the end of its scope, so that gMulti can be
        // checked afterwards.
        client.reset();
        EXPECT_EQ(gMulti, nullptr) << c.what;
    }
}

TEST_F(ClientOptionsTest, ALongStoredNameIsShownWholeAndStoredBackUnchanged) {
    const char* name = "AVeryLongPlayerName";  // 19 characters, over the 12 that can be typed
    std::snprintf(Options::Block.Multiplayer.PlayerName, sizeof Options::Block.Multiplayer.PlayerName, "%s", name);
    GMPClientOptions& p = Open();
    EXPECT_STREQ(p.NameField()->Text().c_str(), name);
    // The character is sent through the GUI, so the field needs the focus for its typing limit to
    // be put to the test. Text set by the popup itself is not held to that limit.
    p.NameField()->SetFocus();
    gui_.Char('x');
    EXPECT_STREQ(p.NameField()->Text().c_str(), name) << "no character is typed past 12";
    p.Apply();
    EXPECT_STREQ(Options::Block.Multiplayer.PlayerName, name);
}

TEST_F(ClientOptionsTest, EnterAppliesEscCancelsAndModifiedKeysDoNothing) {
    struct Case {
        const char* what;
        uint32_t key;
        bool shift, ctrl;
        bool closes, writes;
    };
    const Case cases[] = {
        {"Enter applies", 13, false, false, true, true},
        {"Esc cancels", 27, false, false, true, false},
        {"Shift+Enter", 13, true, false, false, false},
        {"Ctrl+Enter", 13, false, true, false, false},
        {"Ctrl+Esc", 27, false, true, false, false},
        {"Shift+Esc", 27, true, false, false, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir_.Path() / "user");
        GMPClientOptions& p = Open();
        // The list of closings grows over the whole test, and the Cancel at the end of a pass can
        // add to it. Each pass therefore counts from its own starting size.
        const size_t closedBefore = owner_->closed.size();
        quarn::test::GuiHarness::Hold(c.shift, c.ctrl, false);
        gui_.KeyDown(c.key);
        quarn::test::GuiHarness::ReleaseAll();
        EXPECT_EQ(p.Visibility() == GuiHidden, c.closes) << c.what;
        EXPECT_EQ(owner_->closed.size() - closedBefore, c.closes ? 1u : 0u) << c.what;
        EXPECT_EQ(Written("Multiplayer.ini"), c.writes) << c.what;
        // After a modified key the popup is still open and has to be closed before the next pass.
        // The checks are done by then, so this closing does not disturb them.
        p.Cancel();
    }
}

TEST_F(ClientOptionsTest, TheOwnersButtonsAreDisabledWhileItIsShown) {
    GMPClientOptions& p = Open();
    for (int i : {0, 2}) EXPECT_FALSE(owner_->MainButton(i)->Enabled()) << i;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(owner_->MenuItem(i)->Enabled()) << i;
    p.Cancel();
    for (int i : {0, 2}) EXPECT_TRUE(owner_->MainButton(i)->Enabled()) << i;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(owner_->MenuItem(i)->Enabled()) << i;
}

TEST_F(ClientOptionsTest, EachPortChoiceSwitchesItsOwnField) {
    GMPClientOptions& p = Open();
    // The clicks below flip the choices from a known state, so both ports must start as off.
    ASSERT_FALSE(p.PortField()->Enabled());
    ASSERT_FALSE(p.MasterField()->Enabled());
    ClickAt(p.PortChoice()->AbsRect());
    EXPECT_EQ(p.PortChoice()->Current(), 1);
    EXPECT_TRUE(p.PortField()->Enabled());
    EXPECT_FALSE(p.MasterField()->Enabled());
    ClickAt(p.MasterChoice()->AbsRect());
    EXPECT_TRUE(p.MasterField()->Enabled());
    // With two entries a further click returns the choice to OFF. The master field must keep its
    // state, which shows that the two pairs are not tied together.
    ClickAt(p.PortChoice()->AbsRect());
    EXPECT_FALSE(p.PortField()->Enabled());
    EXPECT_TRUE(p.MasterField()->Enabled());
}

TEST_F(ClientOptionsTest, TheFaceRowScrollsOnlyWhenItIsLongerThanItsWindow) {
    struct Case {
        int faces;
        float range;
    };
    // Buttons stand 38 pixels apart and the window takes 376. Nine faces give 342 - 376 = -34, so
    // they fit; ten give 380 - 376 = 4, the shortest row that scrolls; forty give 1520 - 376 =
    // 1144.
    for (const Case& c : {Case{9, 38 * 9 - 376.0f}, Case{10, 4}, Case{40, 38 * 40 - 376.0f}}) {
        // The old popup goes with its owner, so that Open builds a new one with the changed number
        // of faces.
        owner_.reset();
        SetFaceCount(c.faces);
        GMPClientOptions& p = Open();
        GMPPopCO_NPCChooser* chooser = p.Chooser();
        EXPECT_EQ(chooser->ButtonCount(), c.faces);
        EXPECT_FLOAT_EQ(chooser->ScrollBar()->Range(), c.range) << c.faces;
        // The position lies far beyond each range and must be cut to its end: 0 for the negative
        // range, otherwise 4 or 1144.
        chooser->ScrollBar()->SetPosition(1e6f, true);
        const guiRect w = chooser->VisibleWindow();
        const guiRect last = chooser->Children().Find(("NPCBtn" + std::to_string(c.faces - 1)).c_str())->AbsRect();
        if (c.range < 0) {
            EXPECT_FLOAT_EQ(chooser->ScrollBar()->Position(), 0) << c.faces;
            EXPECT_FLOAT_EQ(last.x1, chooser->AbsRect().x1 + 5 + 38 * float(c.faces - 1)) << "unmoved";
        } else {
            EXPECT_FLOAT_EQ(chooser->ScrollBar()->Position(), c.range) << c.faces;
        }
        // At the end of the range the last button lies wholly in the window.
        EXPECT_GE(last.x1, w.x1) << c.faces;
        EXPECT_LE(last.x2, w.x2) << c.faces;
        // A button scrolled out of the window takes no clicks.
        if (c.faces == 40) {
            guiControl* first = chooser->Children().Find("NPCBtn0");
            // Makes sure the button really is out of the window. The point tried next lies inside
            // the button's own rectangle, so only the window can be the reason for refusing it.
            ASSERT_LT(first->AbsRect().x2, w.x1);
            EXPECT_FALSE(first->HitTest({first->AbsRect().x1 + 2, first->AbsRect().y1 + 2}));
        }
    }
}

TEST_F(ClientOptionsTest, ClickingAFaceSelectsItAndOutlinesItBright) {
    GMPClientOptions& p = Open();
    auto* b4 = static_cast<GMPPopCO_NPCBtn*>(p.Chooser()->Children().Find("NPCBtn4"));
    auto* b5 = static_cast<GMPPopCO_NPCBtn*>(p.Chooser()->Children().Find("NPCBtn5"));
    ClickAt(b4->AbsRect());
    EXPECT_EQ(p.Chooser()->Selected(), 4);
    EXPECT_EQ(p.Chooser()->SelectedImage(), Faces()[4]);
    EXPECT_EQ(b4->Outline()->mColor, 0xFF00B6EDu);
    EXPECT_EQ(b5->Outline()->mColor, 0xFF5C84AEu);
    // The handler is called directly, since its return value is what tells whether the press was
    // taken.
    EXPECT_FALSE(b4->OnButtonDown({}, 2, 0)) << "the right button is not taken";
}
