#pragma once
// multiplayer/: the host's multiplayer screens. GSMP_StartServer (screen
// 10, this header) sets up the server before hosting: server type, name,
// description, password and its confirmation, port and player count are
// written into the Multiplayer options, which are saved, and the world view
// starts the server. GSMP_Games (screen 11, gamesetup.h) is the game setup
// screen with the game list (gamelist.cpp), the option rows
// (gameoptions.cpp) and the ship and device allowance popup with its rows
// (allowance.h). screenactions.h holds what the screens ask of the program
// around them (message boxes, the world view), so that tests replace it.
// Both screens are created once and kept among the persistent screens.
// Main thread only.

#include <cstdint>

#include "screens/frontend/gsmpbase.h"

class GComboBox;
class GValueEditor;
class guiFrameBox;

class GSMP_StartServer : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    static constexpr int kRows = 8;
    static constexpr int kNameChars = 30;
    static constexpr int kPasswordChars = 30;

    // The message source is the game object unless one is given (tests).
    explicit GSMP_StartServer(guiMessageSource* source = nullptr);
    ~GSMP_StartServer() override;

    // Marks the game list of the setup screen for refilling, creates the
    // screen on first use (kept among the persistent screens) and shows it.
    static void Show();
    using GSMPBase::Show;
    static GSMP_StartServer* Instance;

    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnMainButton(int index) override;
    void OnMenuItem(int index) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnComboChanged(guiControl* combo) override;

    // Every enabled row holds an acceptable value.
    bool IsFormValid();
    // Checks the password pair, writes the options, saves the Multiplayer
    // file and starts the server. False when a box refused the password.
    bool ApplyAndStart();

    GComboBox* ServerTypeBox() const { return mServerType; }
    GValueEditor* NameEditor() const { return mName; }
    GValueEditor* DescriptionEditor() const { return mDescription; }
    GComboBox* PasswordBox() const { return mPasswordBox; }
    GValueEditor* PasswordEditor() const { return mPassword; }
    GValueEditor* ConfirmEditor() const { return mConfirm; }
    GValueEditor* PortEditor() const { return mPort; }
    GValueEditor* MaxPlayersEditor() const { return mMaxPlayers; }
    // The eight option controls in their order.
    guiControl* Row(int i) const;

private:
    void BuildRows();
    // Where row i (0..7) stands: a 400-wide column centred in the content.
    guiRect RowRect(int i) const;

    GComboBox* mServerType = nullptr;
    GValueEditor* mName = nullptr;
    GValueEditor* mDescription = nullptr;
    GComboBox* mPasswordBox = nullptr;
    GValueEditor* mPassword = nullptr;
    GValueEditor* mConfirm = nullptr;
    GValueEditor* mPort = nullptr;
    GValueEditor* mMaxPlayers = nullptr;
    guiFrameBox* mBorder = nullptr;
    // The rows' enabled states while the client options popup is open.
    bool mSavedEnabled[kRows] = {};
};

// Registers both host screens with the screen factory (ids 10 and 11) and
// the screens' typed-command hook.
void RegisterHostScreens();
