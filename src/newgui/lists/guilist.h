#pragma once
// Lists: the scrolling list control of the GUI and the base row of every
// list of the game's screens. Rows (guiListItem) are not controls: the list
// owns them in display order, places the visible ones one under the other
// inside its padded client area, draws and updates them, routes mouse,
// tooltip, path and drag-and-drop requests to the row under the pointer and
// tells its listener when a row is entered, left, clicked or double-clicked
// (ListItemEnter, ListItemLeave, ListItemClick, ListItemDoubleClick; the
// data is a pointer to the list's ListItemEvent).
//
// Scrolling is smooth: the offset moves toward a whole-pixel target at least
// at the list's scroll speed (faster for long distances, 5000 px/s when
// fast), by the wheel, an attached scroll bar or a request to show a row.
// Layout is lazy: changes raise a layout level (1 rebuild dirty rows, 2 full
// layout) and the rebuild pass before drawing runs Relayout once.
//
// The list never selects rows by itself: derived lists call SetSelected in
// their handlers; the list only keeps the counts (several rows, or one row
// by index). Deleting the list deletes its rows; deleting a row removes it.
// Main thread only.

#include <cstdint>
#include <vector>

#include "newgui/guicontrol.h"
#include "newgui/lists/ptrarray.h"

class guiList;
class guiScrollBar;

class guiListItem {
public:
    static const TypeTag Class;
    guiListItem();
    guiListItem(const guiListItem&) = delete;
    guiListItem& operator=(const guiListItem&) = delete;

    // ---- virtual operations ----
    virtual bool IsA(TypeTag tag) const { return tag == Class; }
    virtual ~guiListItem();
    // The name a path names the row by.
    virtual const char* GetName() const { return ""; }
    // The point of a path inside the row: the centre of its rect.
    virtual void GetPoint(const char* rest, guiPoint* out);
    virtual float GetHeight() { return 10; }
    virtual void OnMouseEnter() {}
    virtual void OnMouseLeave() {}
    virtual void OnMouseMove(const guiPoint& /*rowPoint*/, int32_t /*mods*/) {}
    virtual void OnButtonDown(uint8_t /*button*/, int32_t /*mods*/) {}
    virtual void OnDoubleClick(uint8_t /*button*/, int32_t /*mods*/) {}
    virtual void GetTooltip(const guiPoint& /*rowPoint*/, my_string& out) { out = mTooltip; }
    virtual void GetDescription(const guiPoint& /*rowPoint*/, my_string& out) { out = mDescription; }
    virtual int HitTest(const guiPoint& /*absPoint*/) { return 1; }
    virtual bool QueryDrag(const guiPoint& /*rowPoint*/, intptr_t* /*data*/, int* /*mode*/, MouseDef** /*cursor*/,
                           int* /*r1*/, int* /*r2*/) {
        return false;
    }
    virtual bool QueryDrop(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*rowPoint*/,
                           MouseDef** /*dropCursor*/) {
        return false;
    }
    virtual void OnDrop(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*rowPoint*/) {}
    virtual void OnDragDone(guiControl* /*target*/) {}
    virtual void OnDragCancelled() {}
    virtual void DrawDragImage(int /*phase*/, intptr_t /*data*/, guiControl* /*target*/, bool /*accepted*/) {}
    virtual void UpdateDragImage(const guiPoint& /*mouse*/, intptr_t /*data*/, guiControl* /*target*/,
                                 bool /*accepted*/) {}
    virtual void Update(float /*dt*/) {}
    virtual void Draw() {}
    // Derived rows rebuild their vertex buffers here, then clear the flag.
    virtual void Rebuild() { mDirty = false; }

    // ---- non-virtual ----
    // Index in the list, -1 without a list or when not found.
    int32_t GetIndex() const;
    // The row must be in a list and visible.
    void SetSelected(bool on);
    void SetVisible(bool on);
    void ScrollIntoView();
    bool Selected() const { return mSelected; }
    bool Visible() const { return mVisible; }
    bool Dirty() const { return mDirty; }
    void SetDirty() { mDirty = true; }
    // Back to the state of a row just made (not selected, shown, enabled,
    // no place, to be rebuilt; texts are the derived row's): for a row out
    // of a list that a refill takes over.
    void ResetItemState();
    guiList* List() const { return mList; }
    const guiRect& Rect() const { return mRect; }

    my_string mTooltip;
    my_string mDescription;
    bool mEnabled = true;
    guiRect mExtraRect;  // free for derived rows

protected:
    friend class guiList;
    bool mSelected = false;
    guiRect mRect;
    guiList* mList = nullptr;
    bool mVisible = true;
    bool mDirty = true;
};

struct ListItemEvent {
    guiListItem* Item = nullptr;
    uint8_t Button = 0;
    int32_t Modifiers = 0;
};

// The notification codes of lists.
extern const int32_t ListItemEnter;
extern const int32_t ListItemLeave;
extern const int32_t ListItemClick;
extern const int32_t ListItemDoubleClick;

// Compares two rows: above 0 when a belongs after b.
using guiListCompare = int (*)(guiListItem* a, guiListItem* b);

class guiList : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    guiList(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    ~guiList() override;

    // ---- operations added to those of controls ----
    // 1 when the point (absolute) is on the list and the background takes
    // the mouse.
    virtual int HitTestBackground(const guiPoint& absPoint);
    virtual bool QueryDropBackground(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*local*/,
                                     MouseDef** /*dropCursor*/) {
        return false;
    }
    virtual void OnDropBackground(guiControl* /*source*/, intptr_t /*data*/, const guiPoint& /*local*/) {}

    // ---- control operations ----
    bool GetPoint(const char* path, guiPoint* out) override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void GetDescription(const guiPoint& local, my_string& out) override;
    bool HitTest(const guiPoint& screen) override;
    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void CancelDrag() override;
    bool QueryDrag(const guiPoint& local, intptr_t* data, int* mode, MouseDef** cursor, int* r1, int* r2) override;
    bool QueryDrop(guiControl* source, intptr_t data, const guiPoint& local, MouseDef** dropCursor) override;
    void OnDrop(guiControl* source, intptr_t data, const guiPoint& local) override;
    void OnDragDone(guiControl* target) override;
    void OnDragCancelled() override;
    void DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) override;
    void UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) override;
    void UpdateAbsoluteRect() override;
    void Rebuild() override;
    // The layout pass (run before drawing when a level is due).
    void Relayout() override;

    // ---- rows ----
    // The row must not belong to a list. Both return the new row count.
    int32_t AddItem(guiListItem* item);
    int32_t InsertItem(guiListItem* item, int32_t index);
    void RemoveItem(guiListItem* item);
    void DeleteAllItems();
    // Empties the list as DeleteAllItems does, but hands the rows (in
    // order, belonging to no list) to the caller instead of deleting them:
    // a refill can take them over instead of making its rows anew.
    void TakeAllItems(std::vector<guiListItem*>& out);
    // Stable exchange sort; lays out again only when rows moved.
    void SortItems(guiListCompare compare);
    // The visible row under a list-local point, or null.
    guiListItem* ItemAtPoint(const guiPoint& local);
    int32_t ItemCount() const { return mItems.Count(); }
    guiListItem* Item(int32_t index) const { return mItems[index]; }
    int32_t IndexOf(const guiListItem* item) const { return mItems.IndexOf(item); }

    // ---- scrolling ----
    void ScrollTo(float offset, bool fast);
    void ScrollToItem(guiListItem* item);
    void SyncScrollBar();
    float ContentHeight();
    void SetScrollBar(guiScrollBar* bar);
    guiScrollBar* ScrollBar() const { return mScrollBar; }
    void DrawItems();

    // ---- settings and state ----
    void SetInsets(float left, float top, float right, float bottom);
    void SetWheelStep(float step) { mWheelStep = step; }
    void SetScrollSpeed(float pixelsPerSecond) { mScrollSpeed = pixelsPerSecond; }
    void SetBackgroundPassThrough(bool on) { mBackgroundPassThrough = on; }
    void SetMultipleSelection(bool on) { mMultipleSelection = on; }
    bool MultipleSelection() const { return mMultipleSelection; }
    int32_t SelectedCount() const { return mSelectedCount; }
    int32_t SelectedIndex() const { return mSelectedIndex; }
    guiListItem* HoveredItem() const { return mHovered; }
    guiListItem* DragItem() const { return mDragItem; }
    const guiRect& ClientRect() const { return mClient; }
    float MaxScroll() const { return mMaxScroll; }
    float ScrollOffset() const { return mOffset; }
    float ScrollTarget() const { return mTarget; }
    float ScrollVelocity() const { return mVelocity; }
    float CachedContentHeight() const { return mContentHeight; }
    int32_t LayoutLevel() const { return mLevel; }
    const ListItemEvent& Event() const { return mEvent; }
    // Raises the layout level to `level` and marks the control dirty.
    void RaiseLevel(int32_t level);

protected:
    friend class guiListItem;
    // Selection bookkeeping of a row that changes state.
    void CountSelection(guiListItem* item, bool selected);
    // Fills the event record and notifies the listener.
    void SendItemEvent(int32_t code, guiListItem* item, uint8_t button, int32_t mods);
    // A row-relative point from a list-local one.
    guiPoint RowPoint(const guiListItem* item, const guiPoint& local) const;
    // Client rect in absolute coordinates.
    guiRect AbsClient() const;
    float ClientHeight() const { return mClient.y2 - mClient.y1; }

    bool mBackgroundPassThrough = false;
    PtrArray<guiListItem> mItems{64, 64};
    int32_t mSelectedCount = 0;
    int32_t mSelectedIndex = -1;
    bool mMultipleSelection = true;
    float mInsetLeft = 0, mInsetTop = 0, mInsetRight = 0, mInsetBottom = 0;
    guiRect mClient;
    float mContentHeight = 0;
    float mMaxScroll = 0;
    float mWheelStep = 1;
    int32_t mLevel = 2;
    guiListItem* mHovered = nullptr;
    float mScrollSpeed = 1000;
    float mOffset = 0;
    float mTarget = 0;
    float mVelocity = 0;
    guiScrollBar* mScrollBar = nullptr;
    bool mSyncGuard = false;
    guiListItem* mDragItem = nullptr;
    ListItemEvent mEvent;
};
