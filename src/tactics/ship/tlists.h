#pragma once
// Battle list helpers: the intrusive list operations (links inside the
// listed objects, a header of {first, last, count}) the battle code shares.
// Main thread only.

#include <cstdint>

#include "tactics/ship/tbattle.h"

// Appends `item` at the tail of the header through the item's `prev` and
// `next` members.
template <class T, class H>
void ListAppend(H& header, T* item, T* T::*prev, T* T::*next) {
    item->*prev = header.Last;
    item->*next = nullptr;
    (header.Last ? header.Last->*next : header.First) = item;
    header.Last = item;
    ++header.Count;
}

// Removes `item`; an item that is not in the list (both links null and not
// the header's only entry) changes nothing. True when it was removed.
template <class T, class H>
bool ListRemove(H& header, T* item, T* T::*prev, T* T::*next) {
    if (!(item->*prev) && !(item->*next) && header.First != item) return false;
    (item->*prev ? (item->*prev)->*next : header.First) = item->*next;
    (item->*next ? (item->*next)->*prev : header.Last) = item->*prev;
    item->*prev = item->*next = nullptr;
    --header.Count;
    return true;
}

