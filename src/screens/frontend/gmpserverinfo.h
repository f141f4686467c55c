#pragma once
// The server-state panel of the multiplayer screens: as rich text, the
// state of the master-server link, of the game this program hosts or has
// joined and of the connection, or the details of the server selected in
// the browser. The text is rebuilt every frame and handed to the panel's
// text scroller only when it changes (ignoring case).
// The panel reads the multiplayer session through GMPSessionView, which the
// networking layer fills; without a session the text stays empty.
// Main thread only.

#include <cstdint>
#include <string>

#include "basic/core/mystring.h"
#include "newgui/guicontrol.h"

class GSMPBase;
class guiFrameBox;
class guiTextScroller;
class guiVertexBuffer;

// What the panel shows of the current multiplayer session.
struct GMPSessionView {
    bool HasMasterLink = false;
    int MasterState = 0;  // 0 disconnected, 1 waiting, 2 connecting, 3 connected
    // Hosting: this program runs the game server.
    bool Hosting = false;
    // Joined: the client exists and has its server's announcement record.
    bool Joined = false;
    bool Replaying = false;  // the client replays a message log
    std::string HostName;    // the joined server's host name
    int ConnState = 0;       // 1 waiting, 2 connecting, 3 connected
    uint32_t Retries = 0;
    std::string ServerAddress;
    uint32_t Ping = 0;       // the client's own player record (0 when none)
    // The game settings (the server's, or the client's copy).
    int GameState = 0;  // 0 idle, 1 running, 2 game over
    std::string GameName;
    std::string GameType;
};
// Fills the view and answers true while a session exists; null (the
// default) means no multiplayer session.
using GMPSessionReader = bool (*)(GMPSessionView& out);
GMPSessionReader& MultiplayerSessionReader();

class GMP_ServerInfo : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kEscapeBuffer = 4096;
    GMP_ServerInfo(GSMPBase* owner, const guiRect& rect);
    ~GMP_ServerInfo() override;

    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // The text with every backslash doubled, in one shared buffer of 4096
    // bytes; a result that would pass 4095 characters is cut (never half a
    // doubled backslash).
    static const char* EscapeBackslashes(const char* text);
    // The state text for a session view and the selected server (before
    // upper-casing); a null view means no session.
    std::string BuildStateText(const GMPSessionView* view) const;

    // Written by the server browser when its selection changes.
    my_string mServerName;
    my_string mServerAddress;
    my_string mServerDescription;

    const my_string& Text() const { return mText; }
    guiTextScroller* Scroller() const { return mScroller; }
    // How often the scroller was given a text (tests and the benchmark).
    int TextChanges() const { return mTextChanges; }

private:
    void Create();
    GSMPBase* mOwner;
    guiTextScroller* mScroller = nullptr;
    my_string mText;
    guiFrameBox* mBox = nullptr;
    guiVertexBuffer* mHeadingLine = nullptr;
    guiVertexBuffer* mHeadingText = nullptr;
    int mTextChanges = 0;
};
