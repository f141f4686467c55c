/*
 * Keeps doubly linked lists of item pointers whose nodes are recycled through one stack shared by
 * all lists, and links objects that carry their own Prev and Next. Insertions get a node from
 * TakeNode and place it with LinkBefore, which keeps Head, Tail and Count right; removals end in
 * RemoveNode, which hands the node to GiveNode. The stack has no lock, so lists must not be
 * changed from several threads at once.
 */
#include "basic/core/pooledlist.h"

#include <cstdlib>

#include "basic/core/error.h"

namespace {
// The program-wide stack of free nodes, linked through Next.
PooledListNode* freeNodes = nullptr;
int32_t freeCount = 0;
bool releaseRegistered = false;
}  // namespace

int32_t PooledList::PoolCount() { return freeCount; }

void PooledList::ReleasePool() {
    while (freeNodes) {
        PooledListNode* next = freeNodes->Next;
        std::free(freeNodes);
        freeNodes = next;
    }
    freeCount = 0;
}

PooledListNode* PooledList::TakeNode(void* item) {
    PooledListNode* node = freeNodes;
    if (node) {
        freeNodes = node->Next;
        --freeCount;
    } else {
        // Registered just once, before the first malloc, so that pooled nodes are freed at normal
        // exit.
        if (!releaseRegistered) {
            releaseRegistered = true;
            std::atexit(ReleasePool);
        }
        node = static_cast<PooledListNode*>(std::malloc(sizeof(PooledListNode)));
        if (!node) return nullptr;
    }
    node->Prev = node->Next = nullptr;
    node->Item = item;
    return node;
}

void PooledList::GiveNode(PooledListNode* node) {
    node->Prev = nullptr;
    node->Item = nullptr;
    node->Next = freeNodes;
    freeNodes = node;
    ++freeCount;
}

// Links `node` before `before` (null: at the tail).
void PooledList::LinkBefore(PooledListNode* node, PooledListNode* before) {
    if (!before) {
        node->Prev = Tail;
        node->Next = nullptr;
        (Tail ? Tail->Next : Head) = node;
        Tail = node;
    } else {
        node->Next = before;
        node->Prev = before->Prev;
        (before->Prev ? before->Prev->Next : Head) = node;
        before->Prev = node;
    }
    ++Count;
}

void* PooledList::Append(void* item) {
    PooledListNode* node = TakeNode(item);
    if (!node) return nullptr;
    LinkBefore(node, nullptr);
    return item;
}

void* PooledList::Prepend(void* item) {
    PooledListNode* node = TakeNode(item);
    if (!node) return nullptr;
    // In an empty list Head is null, which LinkBefore takes as the tail; the result is the same.
    LinkBefore(node, Head);
    return item;
}

void* PooledList::InsertBefore(void* item, PooledListNode* before) {
    PooledListNode* node = TakeNode(item);
    if (!node) return nullptr;
    LinkBefore(node, before);
    return item;
}

void* PooledList::InsertAfter(void* item, PooledListNode* after) {
    PooledListNode* node = TakeNode(item);
    if (!node) return nullptr;
    // A null after means the front; when after is the tail, its Next is null and the node is
    // appended.
    LinkBefore(node, after ? after->Next : Head);
    return item;
}

void* PooledList::RemoveNode(PooledListNode* node) {
    (node->Prev ? node->Prev->Next : Head) = node->Next;
    (node->Next ? node->Next->Prev : Tail) = node->Prev;
    --Count;
    // Read before GiveNode clears it. The node must belong to this list, or Head, Tail and Count
    // go wrong.
    void* item = node->Item;
    GiveNode(node);
    return item;
}

PooledListNode* PooledList::Find(const void* item) const {
    for (PooledListNode* n = Head; n; n = n->Next)
        if (n->Item == item) return n;
    return nullptr;
}

void* PooledList::Remove(void* item) {
    PooledListNode* node = Find(item);
    if (!node) return nullptr;
    RemoveNode(node);
    return item;
}

void PooledList::RemoveHead() {
    QASSERT(Head != nullptr);
    RemoveNode(Head);
}

// The index is clamped to the list: with three items, 10 gives the last and -1 the first.
void* PooledList::GetAt(int32_t index) const {
    PooledListNode* n = Head;
    if (!n) return nullptr;
    while (index-- > 0 && n->Next) n = n->Next;
    return n->Item;
}

void PooledList::Clear() {
    while (Head) RemoveNode(Head);
}

// Items must come from malloc or its kin, as std::free runs no destructor.
void PooledList::FreeAll() {
    while (Head) std::free(RemoveNode(Head));
}

// This node must be unlinked first: its old Prev and Next are overwritten, and former neighbours
// would still point to it.
void EmbeddedList::LinkAfter(EmbeddedList* node) {
    Prev = node;
    Next = node->Next;
    if (Next) Next->Prev = this;
    node->Next = this;
}

void EmbeddedList::LinkBefore(EmbeddedList* node) {
    Next = node;
    Prev = node->Prev;
    if (Prev) Prev->Next = this;
    node->Prev = this;
}

void EmbeddedList::Unlink() {
    if (!Next && !Prev) return;
    if (Prev) Prev->Next = Next;
    if (Next) Next->Prev = Prev;
    Next = Prev = nullptr;
}
