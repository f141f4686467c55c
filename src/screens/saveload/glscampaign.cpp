/*
 * Builds and draws the rows of a campaign list and finds the folders those rows stand for. A row
 * is either a campaign, with a frame, a short name and its difficulty, or a single line of text
 * when the difficulty is 0. The mouse handlers change only the hover state or send a message to
 * the listener, which decides what a click selects. Selection comes back through the base list
 * item, and Rebuild turns both states into colours.
 */
#include "screens/saveload/glscampaign.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guivtxbuff.h"
#include "script/texts.h"

// The ids are handed out at start-up and are no compile-time constants, so receivers compare with
// if, not with case labels.
const int32_t CampaignClicked = int32_t(NewMessageId());
const int32_t CampaignDoubleClicked = int32_t(NewMessageId());
const TypeTag GLS_Campaign::Class = NewTypeTag();

namespace {
constexpr uint32_t kCampaignOutline = 0xFF00B6EDu;
constexpr uint32_t kCampaignSelectedFill = 0x800086B4u;
constexpr uint32_t kText = 0xD0FFFFFFu;
constexpr uint32_t kSelectedText = 0xFFFFFFFFu;
constexpr uint32_t kGold = 0xFFD19F00u;
constexpr float kGap = 6;

// One more than the length, so that an empty text still gets a buffer of 4 vertices and 6 indices
// (one quad).
int Chars(const my_string& s) { return int(s.Length) + 1; }
}  // namespace

// saveRoot must end with a path separator, because the names are appended to it directly. A null
// or unreadable folder gives an empty list.
std::vector<std::string> CampaignFolders(const char* saveRoot) {
    std::vector<std::string> folders;
    DIR* d = saveRoot ? opendir(saveRoot) : nullptr;
    if (!d) return folders;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (stat((std::string(saveRoot) + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back(name);
    }
    closedir(d);
    return folders;
}

// The limit counts bytes and leaves out the dots: 26 letters with a limit of 20 become 20 letters
// and "...", 23 in all.
my_string GLS_Campaign::ShortName(const char* name, int chars) {
    std::string s = name ? name : "";
    if (int(s.size()) > chars) s = s.substr(0, size_t(chars)) + "...";
    UpperCaseText(s);
    return s.c_str();
}

int GLS_Campaign::CompareByFolder(guiListItem* a, guiListItem* b) {
    return strcasecmp(a->GetName(), b->GetName());
}

// A negative difficulty becomes 1, so only an exact 0 makes the placeholder, which gets no frame
// and no difficulty text.
GLS_Campaign::GLS_Campaign(guiMessageHandler* listener, const char* folderName, int difficulty)
    : mListener(listener), mDifficulty(difficulty < 0 ? 1 : difficulty) {
    if (mDifficulty > 0) {
        mFolder = folderName ? folderName : "";
        mDisplay = ShortName(folderName, kShownChars);
        char key[32];
        std::snprintf(key, sizeof key, "difflevel_%i", mDifficulty);
        mDifficultyText = GetTextUpper(key);
        mBox = new guiFrameBox();
        mDifficultyGeometry = new guiVertexBuffer(false, 4 * Chars(mDifficultyText), 6 * Chars(mDifficultyText),
                                                  GuiTriangleList);
    } else {
        // The placeholder's text stays blank once a game name is set in the options.
        const char* text = Options::Block.Misc.GameName[0] ? "" : GetTextUpper("lscap_NoCampaignsCreatedYet");
        mFolder = text;
        mDisplay = text;
    }
    mNameText = new guiVertexBuffer(false, 4 * Chars(mDisplay), 6 * Chars(mDisplay), GuiTriangleList);
}

GLS_Campaign::~GLS_Campaign() {
    delete mBox;
    delete mNameText;
    delete mDifficultyGeometry;
}

// The 12 extra units are the 6 left free below the frame and 6 of room inside it.
float GLS_Campaign::GetHeight() {
    const float line = GuiFontMedium ? float(int(GuiFontMedium->LineHeight())) : 16.0f;
    return IsPlaceholder() ? line : line + 12;
}

void GLS_Campaign::Changed() {
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GLS_Campaign::OnMouseEnter() {
    // A selected row keeps its selected look and takes no hover; leaving clears the hover in
    // either case.
    if (IsPlaceholder() || Selected()) return;
    mHover = true;
    Changed();
}

void GLS_Campaign::OnMouseLeave() {
    if (IsPlaceholder()) return;
    mHover = false;
    Changed();
}

// The message carries the row's own pointer, so it is good only while the row exists.
void GLS_Campaign::OnButtonDown(uint8_t button, int32_t) {
    if (!IsPlaceholder() && button == 1 && mListener)
        mListener->HandleMessage(GuiMsgMakeNotify(List(), CampaignClicked, reinterpret_cast<intptr_t>(this)));
}

void GLS_Campaign::OnDoubleClick(uint8_t button, int32_t) {
    if (!IsPlaceholder() && button == 1 && mListener)
        mListener->HandleMessage(GuiMsgMakeNotify(List(), CampaignDoubleClicked, reinterpret_cast<intptr_t>(this)));
}

void GLS_Campaign::Rebuild() {
    const guiRect r = mRect;
    if (IsPlaceholder()) {
        mNameText->SetText({r.x1, r.y1}, mDisplay.c_str(), kGold, GuiFontMedium, -1);
    } else {
        const guiRect row{r.x1, r.y1, r.x2, r.y2 - kGap};
        uint32_t outline = 0, fill = 0, text = kText;
        // Selection is tested first and so wins over a hover left from before the click.
        if (Selected()) outline = kCampaignOutline, fill = kCampaignSelectedFill, text = kSelectedText;
        else if (mHover) outline = kCampaignOutline;
        mBox->SetRect(row, outline, fill);
        const float cy = (row.y1 + row.y2) * 0.5f;
        mNameText->SetTextVCentered({row.x1 + 6, cy}, mDisplay.c_str(), text, GuiFontMedium, -1);
        mDifficultyGeometry->SetTextRightVCentered({row.x2 - 6, cy}, mDifficultyText.c_str(), kGold, GuiFontSmall, -1);
    }
    guiListItem::Rebuild();
}

void GLS_Campaign::Draw() {
    if (!IsPlaceholder()) {
        mBox->Draw();
        mDifficultyGeometry->Draw();
    }
    mNameText->Draw();
}
