#pragma once
// saveload/: choosing campaigns and saved games. GLS_Campaign is the list
// row of one campaign folder (its name and difficulty, or the placeholder
// row of an empty save folder), shared by the main menu's Continue popup
// and the load/save screen; GSLoadSave (gsloadsave.h) is the load/save
// screen with its saved-game cards. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/mystring.h"
#include "newgui/lists/guilist.h"

class guiFrameBox;
class guiMessageHandler;
class guiVertexBuffer;

// Sent by a campaign row to its listener (sender: the row's list, data:
// the row).
extern const int32_t CampaignClicked;
extern const int32_t CampaignDoubleClicked;

// The campaign folders under a save folder (folders only, without "." and
// ".."), in directory order; plain files there are no campaigns.
std::vector<std::string> CampaignFolders(const char* saveRoot);

class GLS_Campaign : public guiListItem {
public:
    static const TypeTag Class;
    static constexpr int kShownChars = 20;
    // Difficulty 1..3 for a campaign, 0 for the placeholder row.
    GLS_Campaign(guiMessageHandler* listener, const char* folderName, int difficulty);
    ~GLS_Campaign() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }

    const char* GetName() const override { return mFolder.c_str(); }
    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;

    bool IsPlaceholder() const { return mDifficulty == 0; }
    const my_string& Folder() const { return mFolder; }
    const my_string& DisplayText() const { return mDisplay; }
    const my_string& DifficultyText() const { return mDifficultyText; }
    int Difficulty() const { return mDifficulty; }
    bool Hovered() const { return mHover; }

    // The upper-cased name, cut to `chars` characters and "..." when longer.
    static my_string ShortName(const char* name, int chars);
    // Sorts rows by folder name without regard to case.
    static int CompareByFolder(guiListItem* a, guiListItem* b);

private:
    void Changed();

    guiMessageHandler* mListener;
    my_string mFolder;
    my_string mDisplay;
    my_string mDifficultyText;
    int mDifficulty;
    bool mHover = false;
    guiFrameBox* mBox = nullptr;
    guiVertexBuffer* mNameText = nullptr;
    guiVertexBuffer* mDifficultyGeometry = nullptr;
};
