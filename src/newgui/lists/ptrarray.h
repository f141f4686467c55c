#pragma once
// PtrArray: a growable array of pointers that grows by a fixed step. Element
// access checks the index and ends the program through the assertion box
// when it is out of range. The array does not own what its pointers point
// to. Main thread only.

#include <cstdint>
#include <cstring>

#include "newgui/guiassert.h"

template <class T>
class PtrArray {
public:
    explicit PtrArray(int32_t capacity = 64, int32_t step = 64) : mCapacity(capacity), mStep(step > 0 ? step : 1) {
        if (mCapacity < 0) mCapacity = 0;
        mItems = mCapacity ? new T*[size_t(mCapacity)] : nullptr;
    }
    ~PtrArray() { delete[] mItems; }
    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;

    int32_t Count() const { return mCount; }
    int32_t Capacity() const { return mCapacity; }

    T* operator[](int32_t pIdx) const {
        GUI_ASSERT(pIdx >= 0 && pIdx < mCount, "pIdx>=0 && pIdx<mCount");
        return mItems[pIdx];
    }
    void Set(int32_t pIdx, T* item) {
        GUI_ASSERT(pIdx >= 0 && pIdx < mCount, "pIdx>=0 && pIdx<mCount");
        mItems[pIdx] = item;
    }

    // Returns the new count.
    int32_t Add(T* item) { return Insert(item, mCount); }
    // An index below 0 inserts at 0; at or past the count appends.
    int32_t Insert(T* item, int32_t index) {
        if (mCount == mCapacity) Grow();
        if (index < 0) index = 0;
        if (index > mCount) index = mCount;
        std::memmove(mItems + index + 1, mItems + index, sizeof(T*) * size_t(mCount - index));
        mItems[index] = item;
        return ++mCount;
    }
    void RemoveAt(int32_t pIdx) {
        GUI_ASSERT(pIdx >= 0 && pIdx < mCount, "pIdx>=0 && pIdx<mCount");
        std::memmove(mItems + pIdx, mItems + pIdx + 1, sizeof(T*) * size_t(mCount - pIdx - 1));
        --mCount;
    }
    // Index of the pointer, or -1.
    int32_t IndexOf(const T* item) const {
        for (int32_t i = 0; i < mCount; ++i)
            if (mItems[i] == item) return i;
        return -1;
    }
    bool Remove(const T* item) {
        const int32_t i = IndexOf(item);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }
    void Swap(int32_t a, int32_t b) {
        T* t = (*this)[a];
        mItems[a] = (*this)[b];
        mItems[b] = t;
    }
    void Clear() { mCount = 0; }

private:
    void Grow() {
        const int32_t cap = mCapacity + mStep;
        T** items = new T*[size_t(cap)];
        if (mCount) std::memcpy(items, mItems, sizeof(T*) * size_t(mCount));
        delete[] mItems;
        mItems = items;
        mCapacity = cap;
    }

    T** mItems = nullptr;
    int32_t mCount = 0;
    int32_t mCapacity;
    int32_t mStep;
};
