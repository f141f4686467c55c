#pragma once
// Battle list helpers: the intrusive list operations (links inside the
// listed objects, a header of {first, last, count}) and the pooled-list
// operations the battle code shares. Main thread only.

#include <cstdint>

#include "basic/core/pooledlist.h"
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

// Appends every item of `other` at the tail of `list`, in order.
void PooledAppendAll(PooledList& list, const PooledList& other);
// Position (from 0) of the first node holding the item, -1 when absent.
int PooledIndexOf(const PooledList& list, const void* item);
// Unlinks the node, deletes its item as a T and answers the next node.
template <class T>
PooledListNode* PooledEraseAndDelete(PooledList& list, PooledListNode* node) {
    PooledListNode* next = node->Next;
    delete static_cast<T*>(list.RemoveNode(node));
    return next;
}
// The item slot of the node at the index (clamped to the last node); null
// for an empty list (there is no entry to write into).
void** PooledItemSlotAt(PooledList& list, int32_t index);
