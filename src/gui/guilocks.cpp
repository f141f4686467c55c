/*
 * Keeps one zeroed static byte array, handed out by pointer.
 */
#include "gui/guilocks.h"

uint8_t* GUILocks() {
    static uint8_t locks[kGUILockCount] = {};
    return locks;
}
