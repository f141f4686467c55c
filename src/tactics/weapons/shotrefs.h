#pragma once
// A shot's or a weapon's pointer to a ship, a device or another object
// that the object named can find again: every ship and device keeps the
// lists of the shot slots and of the weapon slots naming it, so that its
// going clears exactly those slots instead of searching every entity or
// weapon of the battle. A slot joins the list of the object
// it is set to and leaves it when it changes or the shot goes; an object
// that goes with slots still on its list leaves them empty rather than
// pointing at freed memory. Main thread only, like the shots.
class TShot;
class TShip;
class TDevice;
class Vars;
class ShotRefList;

class ShotRefNode {
public:
    ShotRefNode(const ShotRefNode&) = delete;
    ShotRefNode& operator=(const ShotRefNode&) = delete;
    // The shot that holds the slot (null: a weapon's).
    TShot* Shot() const { return shot_; }
    ShotRefNode* NextInList() const { return next_; }

protected:
    explicit ShotRefNode(TShot* shot) : shot_(shot) {}
    ~ShotRefNode() { Leave(); }
    void Join(ShotRefList* list);
    void Leave();
    // The list's object is going: the slot is left empty.
    virtual void Drop() = 0;

private:
    friend class ShotRefList;
    TShot* shot_;
    ShotRefList* list_ = nullptr;
    ShotRefNode* prev_ = nullptr;
    ShotRefNode* next_ = nullptr;
};

// The slots naming one object, newest first.
class ShotRefList {
public:
    ShotRefList() = default;
    ShotRefList(const ShotRefList&) = delete;
    ShotRefList& operator=(const ShotRefList&) = delete;
    ~ShotRefList() { DropAll(); }
    ShotRefNode* First() const { return first_; }
    bool Empty() const { return !first_; }
    // Empties every slot on the list.
    void DropAll() {
        while (first_) first_->Drop();
    }

private:
    friend class ShotRefNode;
    ShotRefNode* first_ = nullptr;
};

inline void ShotRefNode::Join(ShotRefList* list) {
    list_ = list;
    prev_ = nullptr;
    next_ = list->first_;
    if (next_) next_->prev_ = this;
    list->first_ = this;
}
inline void ShotRefNode::Leave() {
    if (!list_) return;
    if (prev_) prev_->next_ = next_;
    else list_->first_ = next_;
    if (next_) next_->prev_ = prev_;
    list_ = nullptr;
    prev_ = next_ = nullptr;
}

// The list of the shot slots naming an object: a ship's, a device's, or
// none (objects of other kinds are not followed: no shot slot outlives
// them).
ShotRefList* ShotRefsOf(TShip* ship);
ShotRefList* ShotRefsOf(TDevice* device);
ShotRefList* ShotRefsOf(Vars* object);
// The list of the weapon slots (target ship, order target, effective
// target, transfer destination and target) naming a ship or a device; none
// for objects of other kinds.
ShotRefList* AimRefsOf(TShip* ship);
ShotRefList* AimRefsOf(TDevice* device);
ShotRefList* AimRefsOf(Vars* object);

// A slot of type T* (TShip, TDevice or Vars) that reads and assigns like
// the plain pointer and stays on the list ListOf gives for its object.
template <class T, ShotRefList* (*ListOf)(T*)>
class BackRef final : public ShotRefNode {
public:
    // A weapon's slot (no shot holds it).
    BackRef() : ShotRefNode(nullptr) {}
    // A shot's slot.
    explicit BackRef(TShot* shot) : ShotRefNode(shot) {}
    // Assigns the other slot's object (a = b = nullptr chains).
    BackRef& operator=(const BackRef& other) { return *this = other.ptr_; }
    BackRef& operator=(T* p) {
        if (p == ptr_) return *this;
        Leave();
        ptr_ = p;
        if (p)
            if (ShotRefList* list = ListOf(p)) Join(list);
        return *this;
    }
    operator T*() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T* Get() const { return ptr_; }

private:
    void Drop() override { *this = nullptr; }
    T* ptr_ = nullptr;
};
template <class T>
using ShotRef = BackRef<T, &ShotRefsOf>;
template <class T>
using AimRef = BackRef<T, &AimRefsOf>;
