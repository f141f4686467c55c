#pragma once
// The legacy GUI's eight lock bytes, one set for the program's one legacy
// GUI. The maps read 2 (system shortcuts), 3 (back button), 4 (own list),
// 5 (other list), 6 (location information window) and 7 (mouse over the
// GUI); while a byte is set the part it names keeps what it shows. The maps
// never set them themselves. Main thread only.

#include <cstdint>

enum : int {
    GUILOCK_SYSTEMLIST = 2,
    GUILOCK_BACK = 3,
    GUILOCK_OWNLIST = 4,
    GUILOCK_OTHERLIST = 5,
    GUILOCK_INFOWINDOW = 6,
    GUILOCK_MOUSE = 7,
};
constexpr int kGUILockCount = 8;

// The lock bytes (kGUILockCount of them), all clear at start.
uint8_t* GUILocks();
