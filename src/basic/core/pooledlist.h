#pragma once
// Lists of item pointers used all over the program.
//
// PooledList: a doubly linked list {Count, Head, Tail} of nodes that point
// at items. It never owns its items unless one of the deleting operations
// is called. All lists take their nodes from one program-wide stack of free
// nodes, so appending costs no allocation once the program has warmed up;
// the stack only grows and is freed when the program exits normally.
// OwnedNodeList: the same header over nodes that carry data of their own
// and are allocated and freed one by one.
// EmbeddedList: a base for objects that carry their own two links.
// None of them is thread-safe; the shared node stack makes every PooledList
// operation touch program-wide state, so lists are for the main thread only.

#include <cstdint>

struct PooledListNode {
    PooledListNode* Prev = nullptr;
    PooledListNode* Next = nullptr;
    void* Item = nullptr;
};

class PooledList {
public:
    PooledList() = default;
    ~PooledList() { Clear(); }
    PooledList(const PooledList&) = delete;
    PooledList& operator=(const PooledList&) = delete;

    int32_t Count = 0;
    PooledListNode* Head = nullptr;
    PooledListNode* Tail = nullptr;

    // Links the item at the tail; returns it (null when out of memory).
    void* Append(void* item);
    // Links the item at the front; returns it.
    void* Prepend(void* item);
    // Links the item before / after a node of this list (null node: at the
    // tail / at the front).
    void* InsertBefore(void* item, PooledListNode* node);
    void* InsertAfter(void* item, PooledListNode* node);
    // Unlinks the first node holding the item; returns the item, or null
    // (and changes nothing) when it is not in the list.
    void* Remove(void* item);
    // Unlinks the first node. The list must not be empty (assertion).
    void RemoveHead();
    // Unlinks a node of this list and returns its item.
    void* RemoveNode(PooledListNode* node);
    // The item at the index; an index past the end gives the last item, a
    // negative one the first; an empty list gives null.
    void* GetAt(int32_t index) const;
    // The first node holding the item, or null.
    PooledListNode* Find(const void* item) const;
    bool Contains(const void* item) const { return Find(item) != nullptr; }
    // Unlinks every node from the head on; the items are untouched.
    void Clear();

    // Clears the list and deletes each item as a T (through T's virtual
    // destructor when T has one).
    template <class T>
    void DestroyItems() {
        while (Head) delete static_cast<T*>(RemoveNode(Head));
    }
    template <class T>
    void DeleteAll() {
        DestroyItems<T>();
    }
    // Clears the list and frees each item, for raw blocks from ZeroingNew.
    void FreeAll();
    // Clears the list; for each item first `detach(item)` (which takes the
    // item out of its owner's list and clears the item's own list), then the
    // item is deleted as a T.
    template <class T, class Detach>
    void DeleteItems(Detach detach) {
        while (Head) {
            T* item = static_cast<T*>(RemoveNode(Head));
            detach(item);
            delete item;
        }
    }

    // The program-wide free-node stack.
    static int32_t PoolCount();
    // Frees every pooled node and sets the count to 0. Registered to run at
    // normal program exit; safe to call earlier (the stack refills).
    static void ReleasePool();

private:
    PooledListNode* TakeNode(void* item);
    static void GiveNode(PooledListNode* node);
    void LinkBefore(PooledListNode* node, PooledListNode* before);
};

// A PooledList of T pointers.
template <class T>
class PooledListOf : public PooledList {
public:
    T* Append(T* item) { return static_cast<T*>(PooledList::Append(item)); }
    T* Prepend(T* item) { return static_cast<T*>(PooledList::Prepend(item)); }
    T* Remove(T* item) { return static_cast<T*>(PooledList::Remove(item)); }
    T* GetAt(int32_t index) const { return static_cast<T*>(PooledList::GetAt(index)); }
    T* First() const { return Head ? static_cast<T*>(Head->Item) : nullptr; }
    T* Last() const { return Tail ? static_cast<T*>(Tail->Item) : nullptr; }
    void DeleteAll() { PooledList::DestroyItems<T>(); }

    // Range-for over the items (do not unlink the current item meanwhile).
    struct Iterator {
        PooledListNode* Node;
        T* operator*() const { return static_cast<T*>(Node->Item); }
        Iterator& operator++() {
            Node = Node->Next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return Node != other.Node; }
    };
    Iterator begin() const { return Iterator{Head}; }
    Iterator end() const { return Iterator{nullptr}; }
};

// Nodes of an OwnedNodeList derive from this (T is the node class).
template <class T>
struct OwnedListNode {
    T* Prev = nullptr;
    T* Next = nullptr;
    virtual ~OwnedListNode() = default;
};

// A list {Count, Head, Tail} that owns its nodes; each node is allocated by
// the caller (new) and deleted by Clear, Delete or the destructor.
template <class T>
class OwnedNodeList {
public:
    OwnedNodeList() = default;
    ~OwnedNodeList() { Clear(); }
    OwnedNodeList(const OwnedNodeList&) = delete;
    OwnedNodeList& operator=(const OwnedNodeList&) = delete;

    int32_t Count = 0;
    T* Head = nullptr;
    T* Tail = nullptr;

    T* Append(T* node) {
        node->Prev = Tail;
        node->Next = nullptr;
        (Tail ? Tail->Next : Head) = node;
        Tail = node;
        ++Count;
        return node;
    }
    // Unlinks a node of this list without deleting it.
    T* Unlink(T* node) {
        (node->Prev ? node->Prev->Next : Head) = node->Next;
        (node->Next ? node->Next->Prev : Tail) = node->Prev;
        node->Prev = node->Next = nullptr;
        --Count;
        return node;
    }
    void Delete(T* node) { delete Unlink(node); }
    // Unlinks and deletes every node.
    void Clear() {
        while (Head) delete Unlink(Head);
    }
};

// Base of objects that carry their own next and previous links. The owner
// keeps the head pointer itself.
class EmbeddedList {
public:
    EmbeddedList* Next = nullptr;
    EmbeddedList* Prev = nullptr;

    // Links this object right after `node`.
    void LinkAfter(EmbeddedList* node);
    // Links this object right before `node`.
    void LinkBefore(EmbeddedList* node);
    // Joins the neighbours to each other and clears both links; an object
    // with neither link is left alone. Fixing the owner's head pointer is
    // the caller's business.
    void Unlink();
};
