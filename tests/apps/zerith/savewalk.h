#pragma once
// What the walks that save and load a battle share: the places of the
// in-game menu's Save and Load buttons and of the load list's first card at
// 640 x 480, the script of a save from the in-game menu, and readers of a
// saved game's text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/files/vfile.h"
#include "support/savetext.h"
#include "zerithrun.h"

namespace savewalk {

using namespace zerithrun;

// The menu's buttons stand at the window's centre line; the first card of
// the saved-games list left of the 400-pixel campaign list.
constexpr int kMenuX = 320, kSaveY = 177, kLoadY = 219;
constexpr int kFirstCardX = 120, kFirstCardY = 120;

// Esc, the menu's Save, a name, Enter and the "game saved" box's Enter,
// `w` frames apart.
inline std::string SaveFromMenu(const std::string& name, int w) {
    const std::string wait = "wait " + std::to_string(w) + "\n";
    return "key esc\n" + wait + Click(kMenuX, kSaveY, 3) + wait + wait + "text " + name +
           "\nwait 2\nkey enter\n" + wait + wait + "key enter\n" + wait + wait;
}

// A save's text: its first block (the header the load list reads) with
// `blocks` 1, else the whole of it.
inline std::string SaveText(const fs::path& save, uint32_t blocks = 0) {
    CVFile f;
    if (!f.OpenIn(save.string().c_str(), "Quarn Saved Game", false, true, true, blocks)) return "";
    std::string text(f.Size(), '\0');
    text.resize(f.Read(text.data(), uint32_t(text.size())));
    return text;
}

// The value of the first line "<key> <value>" of the save's first block
// named `block` (such as "TSCENE"); empty when there is none.
inline std::string BlockValue(const std::string& save, const std::string& block, const std::string& key) {
    const auto blocks = quarn::test::SaveBlocks(save, {block});
    if (blocks.empty()) return "";
    for (const std::string& l : blocks.begin()->second)
        if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
    return "";
}

// The battle's clock in a save (its TSCENE block's Time), -1 without one.
inline double BattleTime(const std::string& save) {
    const std::string time = BlockValue(save, "TSCENE", "Time");
    return time.empty() ? -1 : std::atof(time.c_str());
}

}  // namespace savewalk
