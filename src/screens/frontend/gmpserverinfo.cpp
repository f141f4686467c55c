/*
 * Shows the state of the multiplayer session as a rich-text panel. On each update OnUpdate asks
 * the installed reader for a GMPSessionView, BuildStateText composes marked-up text from it or
 * from the selected-server strings, and the scroller gets the result only when it differs from the
 * one kept in mText. Names from the session or the browser pass through EscapeBackslashes so that
 * they cannot act as markup. The box, lines and heading are separate buffers that Create
 * allocates, Rebuild lays out and OnDraw draws.
 */
#include "screens/frontend/gmpserverinfo.h"

#include <strings.h>

#include <cstring>

#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gsmpbase.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GMP_ServerInfo)

GMPSessionReader& MultiplayerSessionReader() {
    // Function-local, so the pointer exists even when another source file assigns it during its
    // own static initialisation, as gsmpbase.cpp does.
    static GMPSessionReader reader = nullptr;
    return reader;
}

namespace {

constexpr uint32_t kLineColor = 0xFF5C84AEu;

// Rich-text pieces: "\cN" selects colour N, "\n" breaks the line.
const char* const kC0 = "\\c0";
const char* const kC2 = "\\c2";
const char* const kBreak = "\\n";

std::string T(const char* key) { return GetText(key); }
std::string Escaped(const std::string& s) { return GMP_ServerInfo::EscapeBackslashes(s.c_str()); }

// "<key>: <value>" with the key in colour 2 and the value in colour 0.
std::string Pair(const char* key, const std::string& value) {
    // The value goes in as it is, so a caller passing a name from the session must escape it
    // first.
    return std::string(kC2) + T(key) + ": " + kC0 + value;
}

// The idle, running or game-over line of a game's settings.
std::string GameStateLine(const GMPSessionView& v) {
    const std::string blank = std::string(kBreak) + kBreak;
    switch (v.GameState) {
    case 0: return blank + kC2 + T("mpcap_si_Idle");
    case 1:
    case 2:
        return blank + Pair(v.GameState == 1 ? "mpcap_si_RunningGame" : "mpcap_si_GameOver",
                            Escaped(v.GameName) + " (" + Escaped(v.GameType) + ")");
    default: return "";
    }
}

}  // namespace

GMP_ServerInfo::GMP_ServerInfo(GSMPBase* owner, const guiRect& rect)
    : guiControl("SrvInfo", nullptr, rect, nullptr), mOwner(owner) {
    // Create hands mAbsRect to the frame box, so the absolute rectangle has to be worked out
    // first.
    UpdateAbsoluteRect();
    Create();
    owner->Controls().Add(this);
}

GMP_ServerInfo::~GMP_ServerInfo() {
    delete mBox;
    delete mHeadingLine;
    delete mHeadingText;
}

void GMP_ServerInfo::Create() {
    mBox = new guiFrameBox(mAbsRect);
    mHeadingLine = new guiVertexBuffer(false, 4, 6, GuiLineList);
    // 128 vertices and 192 indices make 32 characters at 4 and 6 each, the limit Rebuild passes to
    // SetText; change them together.
    mHeadingText = new guiVertexBuffer(false, 128, 192, GuiTriangleList);
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    mScroller = new guiTextScroller("tsInfo", this, guiRect{4, 18, w, h - 4}, GuiFontSmall);
}

// The result may be the argument itself or the shared buffer, which a later escaping call
// overwrites, so copy it at once as Escaped does. Null gives an empty string.
const char* GMP_ServerInfo::EscapeBackslashes(const char* text) {
    static char buffer[kEscapeBuffer];
    if (!text) return "";
    const size_t length = std::strlen(text);
    if (!std::strchr(text, '\\') && length < size_t(kEscapeBuffer)) return text;
    // Cut where the escaped text would pass the buffer; a backslash is
    // doubled whole or left out.
    size_t out = 0;
    for (const char* p = text; *p; ++p) {
        const size_t need = *p == '\\' ? 2 : 1;
        // With 4094 characters written a plain one still fits (4095), but a backslash would need
        // 4096, so the text ends there.
        if (out + need > size_t(kEscapeBuffer - 1)) break;
        buffer[out++] = *p;
        if (*p == '\\') buffer[out++] = '\\';
    }
    buffer[out] = '\0';
    return buffer;
}

// Hosting wins over Joined, and the selected server shows only when neither holds; the
// master-server line can precede any of them.
std::string GMP_ServerInfo::BuildStateText(const GMPSessionView* v) const {
    std::string t;
    if (v && v->HasMasterLink) {
        static const char* const kStates[4] = {"mpcap_si_disconnected", "mpcap_si_waiting", "mpcap_si_connecting",
                                               "mpcap_si_connected"};
        // A state outside 0 to 3 reads as disconnected, which keeps the index inside kStates.
        const int state = v->MasterState >= 0 && v->MasterState < 4 ? v->MasterState : 0;
        t = Pair("mpcap_si_MasterServerState", T(kStates[state]));
        if (state == 1 || state == 2) t += " ...";
    }
    if (v && v->Hosting) {
        t += GameStateLine(*v);
    } else if (v && v->Joined) {
        t += std::string(kBreak) + kBreak +
             Pair("mpcap_si_Server", v->Replaying ? T("mpcap_si_Replaying") : Escaped(v->HostName));
        switch (v->ConnState) {
        case 1: t += kBreak + Pair("mpcap_si_ConnState", T("mpcap_si_Waiting")) + " ..."; break;
        case 2: {
            std::string value = T("mpcap_si_Connecting");
            if (v->Retries != 0) value += " (" + T("mpcap_si_Retrying") + " " + std::to_string(v->Retries) + ")";
            t += kBreak + Pair("mpcap_si_ConnState", value) + " ...";
            break;
        }
        case 3:
            t += kBreak + Pair("mpcap_si_ConnState", T("mpcap_si_Connected") + " (" + Escaped(v->ServerAddress) + ")");
            t += kBreak + Pair("mpcap_si_Ping", std::to_string(v->Ping) + " ms");
            break;
        default: break;
        }
        t += GameStateLine(*v);
    } else if (!mServerName.IsEmpty()) {
        t += std::string(kBreak) + kBreak + kC2 + Escaped(mServerName.c_str()) + " " + kC0 + "(" +
             Escaped(mServerAddress.c_str()) + ")" + kBreak + Escaped(mServerDescription.c_str());
    }
    return t;
}

void GMP_ServerInfo::OnUpdate(float, bool before) {
    if (!before) return;
    GMPSessionView view;
    const GMPSessionReader reader = MultiplayerSessionReader();
    const bool session = reader && reader(view);
    const my_string text = FrontEndUpper(BuildStateText(session ? &view : nullptr).c_str());
    if (strcasecmp(text.c_str(), mText.c_str()) == 0) return;
    mText = text;
    if (mScroller) {
        mScroller->SetAlignment(0);
        mScroller->SetText(mText.c_str(), "");
    }
    ++mTextChanges;
}

void GMP_ServerInfo::Rebuild() {
    const guiRect& r = mAbsRect;
    mBox->SetRect(r, kLineColor, 0xBF000000u);
    const float lh = GuiFontSmall ? float(GuiFontSmall->Height()) : 0;
    const guiPoint line[4] = {{r.x1, r.y1 + lh + 6}, {r.x2 - 3, r.y1 + lh + 6}, {r.x2 - 3, r.y1}, {r.x2 - 3, r.y2}};
    static const uint16_t kSegments[6] = {0, 1, 1, 2, 2, 3};
    mHeadingLine->SetIndexedLines(line, 4, kSegments, 6, kLineColor);
    if (GuiFontSmall) {
        const my_string heading = FrontEndUpper(GetText("mpcap_lob_ServerInfo"));
        mHeadingText->SetText({r.x1 + 3, r.y1 + 3}, heading.c_str(), 0xFFFFFFFFu, GuiFontSmall, 32);
    }
    mDirty = false;
}

void GMP_ServerInfo::OnDraw(int phase) {
    if (phase != 0) return;
    mBox->Draw();
    mHeadingLine->Draw();
    mHeadingText->Draw();
}
