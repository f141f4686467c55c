/*
 * Keeps a vertical stack of owned rows, scrolls it, and routes mouse, tooltip and drag calls to
 * the row under the pointer. Changes only record a pending level through RaiseLevel: 1 rebuilds
 * dirty visible rows, 2 also recomputes the scroll limit and the rectangle of each visible row.
 * Rebuild hands that work to Relayout, which resets the level. Row rectangles are absolute and
 * include the scroll offset, so moving the list or scrolling it needs level 2. OnUpdate moves the
 * offset towards the target, while the scroll bar mirrors the target under a guard that stops the
 * two from answering each other.
 */
#include "newgui/lists/guilist.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "newgui/guiassert.h"
#include "newgui/guirender.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "newgui/guiscrollbar.h"

QUARN_DEFINE_TYPE_TAG(guiList)
const TypeTag guiListItem::Class = NewTypeTag();

const int32_t ListItemEnter = int32_t(NewMessageId());
const int32_t ListItemLeave = int32_t(NewMessageId());
const int32_t ListItemClick = int32_t(NewMessageId());
const int32_t ListItemDoubleClick = int32_t(NewMessageId());

namespace {

// Half-open test: the right and bottom edges are outside. With rows spanning y 0 to 20 and 20 to
// 40, the point y = 20 hits only the second.
bool Inside(const guiRect& r, const guiPoint& p) { return r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2; }

}  // namespace

// ---------------------------------------------------------------------------
// guiListItem
// ---------------------------------------------------------------------------

guiListItem::guiListItem() = default;

guiListItem::~guiListItem() {
    // Unlinks the row before its memory goes, so the list keeps no pointer to it. DeleteAllItems
    // depends on this to make progress.
    if (mList) mList->RemoveItem(this);
}

void guiListItem::ResetItemState() {
    // Only a detached row may be reset: mSelected is cleared here without CountSelection, which
    // would leave the count of an owning list too high.
    GUI_ASSERT(!mList, "!mList");
    mSelected = false;
    mRect = {};
    mVisible = true;
    mDirty = true;
    mEnabled = true;
    mExtraRect = {};
}

void guiListItem::GetPoint(const char* /*rest*/, guiPoint* out) {
    // Yields the centre in absolute coordinates, as mRect is absolute: x1 = 10 and x2 = 110 give x
    // = 60.
    out->x = (mRect.x1 + mRect.x2) * 0.5f;
    out->y = (mRect.y1 + mRect.y2) * 0.5f;
}

int32_t guiListItem::GetIndex() const { return mList ? mList->IndexOf(this) : -1; }

void guiListItem::SetSelected(bool on) {
    GUI_ASSERT(mList && mVisible, "mList && mVisible");
    // Leaving early on an unchanged state keeps the calls to CountSelection paired; otherwise
    // selecting a row twice in multiple selection would count it twice.
    if (on == mSelected) return;
    mSelected = on;
    mList->CountSelection(this, on);
    mDirty = true;
    mList->RaiseLevel(1);
}

void guiListItem::SetVisible(bool on) {
    if (on == mVisible) return;
    // Hiding a selected row deselects it first. RemoveItem relies on this, since it adjusts the
    // selection only for visible rows.
    if (!on && mSelected && mList) {
        mSelected = false;
        mList->CountSelection(this, false);
        mList->RaiseLevel(1);
    }
    mVisible = on;
    mDirty = true;
    if (mList) mList->RaiseLevel(2);
}

void guiListItem::ScrollIntoView() {
    if (mList && mVisible) mList->ScrollToItem(this);
}

// ---------------------------------------------------------------------------
// guiList: rows
// ---------------------------------------------------------------------------

guiList::guiList(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener)
    : guiControl(name, parent, rect, listener) {
    SetFlag(GuiFlagClip, true);
    OnStateChanged(GuiFlagClip);
}

guiList::~guiList() { DeleteAllItems(); }

// The level only rises here, so a small request cannot downgrade a pending full layout. Relayout
// is what takes it back to 0.
void guiList::RaiseLevel(int32_t level) {
    if (mLevel < level) mLevel = level;
    mDirty = true;
}

// Multiple selection keeps just a running count, so callers must report real changes only. Single
// selection stores the row's current index, or -1 with a count of 0 after a deselect.
void guiList::CountSelection(guiListItem* item, bool selected) {
    if (mMultipleSelection) {
        mSelectedCount += selected ? 1 : -1;
    } else if (selected) {
        mSelectedIndex = mItems.IndexOf(item);
        mSelectedCount = 1;
    } else {
        mSelectedIndex = -1;
        mSelectedCount = 0;
    }
}

int32_t guiList::AddItem(guiListItem* item) { return InsertItem(item, mItems.Count()); }

int32_t guiList::InsertItem(guiListItem* item, int32_t index) {
    // A row belongs to at most one list; it has to be removed from its old list before it is
    // inserted here.
    GUI_ASSERT(!item->mList, "!pItem->mList");
    const int32_t n = mItems.Insert(item, index);
    item->mList = this;
    item->mDirty = true;
    if (item->mVisible) RaiseLevel(2);
    return n;
}

void guiList::RemoveItem(guiListItem* item) {
    // Does nothing for a row that is not in this list. Otherwise the row is unlinked but not
    // deleted, so a caller that removes it by hand becomes responsible for it.
    if (!mItems.Remove(item)) return;
    if (item->mVisible && item->mSelected) {
        CountSelection(item, false);
        RaiseLevel(1);
    }
    if (item->mVisible) RaiseLevel(2);
    // Hover and drag hold plain pointers to rows, so both must be dropped here before the row can
    // be destroyed.
    if (mHovered == item) mHovered = nullptr;
    if (mDragItem == item) mDragItem = nullptr;
    // Cleared so that a row removed by hand and destroyed later does not
    // reach back into the list (which may be gone by then).
    item->mList = nullptr;
}

void guiList::DeleteAllItems() {
    while (mItems.Count() > 0) {
        guiListItem* first = mItems[0];
        delete first;  // its destructor removes it
    }
    mHovered = nullptr;
    mDragItem = nullptr;
    mSelectedIndex = -1;
    mSelectedCount = 0;
    RaiseLevel(2);
}

// Hands the rows over to the caller, appended to out in list order. Clearing each mList first
// means that deleting a row later does not call back into this list.
void guiList::TakeAllItems(std::vector<guiListItem*>& out) {
    for (int32_t i = 0; i < mItems.Count(); ++i) {
        mItems[i]->mList = nullptr;
        out.push_back(mItems[i]);
    }
    mItems.Clear();
    mHovered = nullptr;
    mDragItem = nullptr;
    mSelectedIndex = -1;
    mSelectedCount = 0;
    RaiseLevel(2);
}

// Bubble sort that swaps only when compare returns more than 0, so equal rows keep their order.
// The compare function must be consistent: a pair that compares above 0 both ways would keep the
// loop running forever. An already sorted list costs one pass and no layout.
void guiList::SortItems(guiListCompare compare) {
    bool moved = false;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 1; i < mItems.Count(); ++i)
            if (compare(mItems[i - 1], mItems[i]) > 0) {
                mItems.Swap(i - 1, i);
                swapped = moved = true;
            }
    }
    if (moved) RaiseLevel(2);
}

guiListItem* guiList::ItemAtPoint(const guiPoint& p) {
    if (mItems.Count() == 0) return nullptr;
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    // p is relative to the list. Points in the insets are rejected first, so a row scrolled partly
    // under an inset cannot be hit there.
    if (!(mInsetLeft <= p.x && p.x < w - mInsetRight && mInsetTop <= p.y && p.y < h - mInsetBottom)) return nullptr;
    const guiPoint a{mAbsRect.x1 + p.x, mAbsRect.y1 + p.y};
    for (int32_t i = 0; i < mItems.Count(); ++i) {
        guiListItem* it = mItems[i];
        if (it->mVisible && Inside(it->mRect, a) && it->HitTest(a)) return it;
    }
    return nullptr;
}

guiPoint guiList::RowPoint(const guiListItem* item, const guiPoint& local) const {
    // Turns a list-relative point into a row-relative one by way of absolute coordinates. With the
    // list at y = 100, local y = 50 and the row at y1 = 130, the result is 20.
    return {mAbsRect.x1 + local.x - item->mRect.x1, mAbsRect.y1 + local.y - item->mRect.y1};
}

guiRect guiList::AbsClient() const {
    return {mAbsRect.x1 + mClient.x1, mAbsRect.y1 + mClient.y1, mAbsRect.x1 + mClient.x2, mAbsRect.y1 + mClient.y2};
}

void guiList::SetInsets(float left, float top, float right, float bottom) {
    mInsetLeft = left;
    mInsetTop = top;
    mInsetRight = right;
    mInsetBottom = bottom;
    RaiseLevel(2);
}

void guiList::SetScrollBar(guiScrollBar* bar) {
    mScrollBar = bar;
    if (bar) {
        bar->SetListener(this);
        SyncScrollBar();
    }
}

// ---------------------------------------------------------------------------
// guiList: input
// ---------------------------------------------------------------------------

void guiList::SendItemEvent(int32_t code, guiListItem* item, uint8_t button, int32_t mods) {
    // One event record is reused for each notification and passed by address, so a listener must
    // copy what it wants to keep beyond the call.
    mEvent.Item = item;
    mEvent.Button = button;
    mEvent.Modifiers = mods;
    NotifyListener(code, reinterpret_cast<intptr_t>(&mEvent));
}

int guiList::HitTestBackground(const guiPoint& a) {
    // With mBackgroundPassThrough set, the area not covered by rows reports a miss, and only rows
    // make HitTest succeed.
    return Inside(mAbsRect, a) && !mBackgroundPassThrough ? 1 : 0;
}

bool guiList::HitTest(const guiPoint& a) {
    if (guiListItem* it = ItemAtPoint({a.x - mAbsRect.x1, a.y - mAbsRect.y1}))
        if (it->HitTest(a)) return true;
    return HitTestBackground(a) != 0;
}

bool guiList::OnMouseMove(const guiPoint& p, int32_t mods) {
    guiListItem* row = ItemAtPoint(p);
    // Leave goes to the old row before enter goes to the new one, and in both cases the listener
    // is told before the row itself. Staying on the same row sends neither.
    if (row != mHovered) {
        guiListItem* old = mHovered;
        if (old) {
            SendItemEvent(ListItemLeave, old, 0, mEvent.Modifiers);
            old->OnMouseLeave();
        }
        mHovered = row;
        if (row) {
            SendItemEvent(ListItemEnter, row, 0, mEvent.Modifiers);
            row->OnMouseEnter();
        }
    }
    if (mHovered) mHovered->OnMouseMove(RowPoint(mHovered, p), mods);
    return true;
}

bool guiList::OnMouseLeave() {
    if (guiListItem* row = mHovered) {
        SendItemEvent(ListItemLeave, row, 0, mEvent.Modifiers);
        row->OnMouseLeave();
        mHovered = nullptr;
    }
    return true;
}

bool guiList::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    if (code != 1 && code != 2) return false;
    guiListItem* row = ItemAtPoint(p);
    // A click on empty space or on a disabled row is still consumed, but no event is sent.
    if (row && row->mEnabled) {
        SendItemEvent(ListItemClick, row, code, mods);
        row->OnButtonDown(code, mods);
    }
    return true;
}

bool guiList::OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) {
    if (button != 1 && button != 2) return false;
    guiListItem* row = ItemAtPoint(p);
    if (row && row->mEnabled) {
        SendItemEvent(ListItemDoubleClick, row, button, mods);
        row->OnDoubleClick(button, mods);
    }
    return true;
}

bool guiList::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind != 1 && kind != 2) return false;
    const float d = delta.y != 0 ? delta.y : delta.x;
    // Steps from the target rather than the current offset, so quick wheel turns add up during an
    // animation: from target 100 with a step of 20, two deltas of 1 lead to 80 and then 60.
    ScrollTo(mTarget - mWheelStep * d, false);
    return true;
}

bool guiList::OnNotify(guiControl* sender, int32_t code, intptr_t) {
    if (code != ScrollChanged || !mScrollBar || sender != mScrollBar) return false;
    // The guard is set while SyncScrollBar writes to the bar, so the echo is ignored here. In the
    // other direction it keeps ScrollTo from writing back to the bar that just reported the
    // change.
    if (!mSyncGuard && mTarget != mScrollBar->Position()) {
        mSyncGuard = true;
        ScrollTo(mScrollBar->Position(), true);
        mSyncGuard = false;
    }
    return true;
}

void guiList::GetTooltip(const guiPoint& local, my_string& out) {
    if (guiListItem* row = ItemAtPoint(local)) row->GetTooltip(RowPoint(row, local), out);
    else guiControl::GetTooltip(local, out);
}

void guiList::GetDescription(const guiPoint& local, my_string& out) {
    if (guiListItem* row = ItemAtPoint(local)) row->GetDescription(RowPoint(row, local), out);
    else guiControl::GetDescription(local, out);
}

bool guiList::GetPoint(const char* path, guiPoint* out) {
    if (path && *path) {
        char first[128];
        const char* rest = GuiPathSegment(path, first);
        for (int32_t i = 0; i < mItems.Count(); ++i) {
            guiListItem* it = mItems[i];
            if (!it->mVisible || strcasecmp(it->GetName(), first) != 0) continue;
            // Scrolling comes first and Relayout then applies the pending layout, so that the
            // row's point is read from refreshed rectangles.
            ScrollToItem(it);
            Relayout();
            it->GetPoint(rest ? rest : "", out);
            return true;
        }
    }
    return guiControl::GetPoint(path, out);
}

// ---------------------------------------------------------------------------
// guiList: drag and drop
// ---------------------------------------------------------------------------

bool guiList::QueryDrag(const guiPoint& local, intptr_t* data, int* mode, MouseDef** cursor, int* r1, int* r2) {
    guiListItem* row = ItemAtPoint(local);
    if (row && row->QueryDrag(RowPoint(row, local), data, mode, cursor, r1, r2)) {
        // The later drag callbacks do not name a row, so the one that agreed to the drag is
        // remembered here until the drag is done or cancelled.
        mDragItem = row;
        return true;
    }
    return false;
}

bool guiList::QueryDrop(guiControl* source, intptr_t data, const guiPoint& local, MouseDef** dropCursor) {
    if (guiListItem* row = ItemAtPoint(local)) return row->QueryDrop(source, data, RowPoint(row, local), dropCursor);
    return QueryDropBackground(source, data, local, dropCursor);
}

void guiList::OnDrop(guiControl* source, intptr_t data, const guiPoint& local) {
    if (guiListItem* row = ItemAtPoint(local)) row->OnDrop(source, data, RowPoint(row, local));
    else OnDropBackground(source, data, local);
}

void guiList::OnDragDone(guiControl* target) {
    if (guiListItem* row = mDragItem) {
        // Cleared before the call, so a nested or repeated notification finds no row and cannot
        // report the same drag twice.
        mDragItem = nullptr;
        row->OnDragDone(target);
    }
}

void guiList::OnDragCancelled() {
    if (guiListItem* row = mDragItem) {
        mDragItem = nullptr;
        row->OnDragCancelled();
    }
}

void guiList::CancelDrag() {
    // The row is told first, which also clears mDragItem; if the screen's cancel leads back to
    // OnDragCancelled, that call does nothing.
    OnDragCancelled();
    guiScreen* s = guiScreen::ActiveScreen;
    if (s && s->DragSource() == this) s->CancelDrag();
}

void guiList::DrawDragImage(int phase, intptr_t data, guiControl* target, bool accepted) {
    if (mDragItem) mDragItem->DrawDragImage(phase, data, target, accepted);
}

void guiList::UpdateDragImage(const guiPoint& mouse, intptr_t data, guiControl* target, bool accepted) {
    if (mDragItem) mDragItem->UpdateDragImage(mouse, data, target, accepted);
}

// ---------------------------------------------------------------------------
// guiList: scrolling and layout
// ---------------------------------------------------------------------------

void guiList::ScrollTo(float offset, bool fast) {
    const float clamped = std::clamp(offset, 0.0f, mMaxScroll);
    // A normal scroll uses the distance as its speed, so longer jumps move faster: 300 units at
    // speed 300 take about one unit of dt. mScrollSpeed is the lower limit, and a value of 0 or
    // less switches the animation off so that the offset jumps at once.
    float speed = fast ? 5000.0f : std::fabs(clamped - mOffset);
    speed = std::max(speed, mScrollSpeed);
    if (mScrollSpeed > 0) {
        mTarget = RoundHalfUp(clamped);
        mVelocity = mTarget < mOffset ? -speed : mTarget > mOffset ? speed : 0.0f;
    } else {
        mTarget = mOffset = RoundHalfUp(clamped);
        mVelocity = 0;
    }
    SyncScrollBar();
    RaiseLevel(2);
}

void guiList::ScrollToItem(guiListItem* item) {
    // The row's top is summed from the laid-out heights of the visible rows before it, which makes
    // it independent of the offset. Three rows of 20 in a client height of 30 at offset 0: the
    // third spans 40 to 60, so the list scrolls to 30.
    float top = 0;
    for (int32_t i = 0; i < mItems.Count(); ++i) {
        guiListItem* it = mItems[i];
        if (it == item) break;
        if (it->mVisible) top += it->mRect.y2 - it->mRect.y1;
    }
    const float bottom = top + (item->mRect.y2 - item->mRect.y1);
    const float s = RoundHalfUp(mOffset);
    if (s > top) {
        ScrollTo(top, true);
    } else if (bottom > s + ClientHeight()) {
        ScrollTo(bottom - ClientHeight(), true);
    } else {
        // The row is already fully in view, so a scroll still under way is stopped where it is.
        mTarget = mOffset;
        mVelocity = 0;
        return;
    }
    SyncScrollBar();
    RaiseLevel(2);
}

void guiList::SyncScrollBar() {
    if (!mScrollBar || mSyncGuard) return;
    // Setting the range or position may make the bar notify this list; the guard makes OnNotify
    // ignore that. The range goes first, so the position is set against the current limit.
    mSyncGuard = true;
    mScrollBar->SetWheelFactor(mWheelStep);
    if (mScrollBar->Range() != mMaxScroll) mScrollBar->SetRange(mMaxScroll);
    if (mScrollBar->Position() != mTarget) mScrollBar->SetPosition(mTarget, false);
    mSyncGuard = false;
}

float guiList::ContentHeight() {
    float h = 0;
    for (int32_t i = 0; i < mItems.Count(); ++i)
        if (mItems[i]->mVisible) h += mItems[i]->GetHeight();
    return h;
}

void guiList::OnUpdate(float dt, bool before) {
    if (!before) return;
    if (mOffset != mTarget) {
        const float next = mOffset + mVelocity * dt;
        const bool passed = (mVelocity > 0 && mTarget > mOffset && next >= mTarget) ||
                            (mVelocity < 0 && mTarget < mOffset && next <= mTarget);
        // Snaps to the target when the step reaches or passes it, or ends within 1 unit. From 90
        // towards 100 at velocity 500 and dt 0.05, next is 115, so the offset becomes 100 instead
        // of overshooting.
        mOffset = passed || std::fabs(next - mTarget) <= 1 ? mTarget : next;
        RaiseLevel(2);
    }
    for (int32_t i = 0; i < mItems.Count(); ++i)
        if (mItems[i]->mVisible) mItems[i]->Update(dt);
}

void guiList::Relayout() {
    if (mLevel == 2) {
        const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
        mClient = {mInsetLeft, mInsetTop, w - mInsetRight, h - mInsetBottom};
        // Asks the rows for their heights instead of using mRect, because the rectangles are only
        // assigned further down.
        mContentHeight = ContentHeight();
        mMaxScroll = std::max(0.0f, mContentHeight - ClientHeight());
        // Content may have shrunk below the scroll position. With a client height of 100 and
        // content falling from 300 to 150, the limit drops from 200 to 50 and an offset of 200
        // jumps to 50 without animation.
        if (mTarget > mMaxScroll || RoundHalfUp(mOffset) > mMaxScroll) {
            mOffset = mTarget = RoundHalfUp(mMaxScroll);
            mVelocity = 0;
        }
        SyncScrollBar();
        const guiRect c = AbsClient();
        const float X = RoundHalfUp(c.x1), W = RoundHalfUp(c.x2 - c.x1);
        float Y = RoundHalfUp(c.y1 - RoundHalfUp(mOffset));
        for (int32_t i = 0; i < mItems.Count(); ++i) {
            guiListItem* it = mItems[i];
            if (!it->mVisible) continue;
            // Each bottom is rounded and becomes the next top, so rows meet without gaps or
            // overlaps: from Y = 10, heights of 20.4 give edges at 30 and 50.
            const float bottom = RoundHalfUp(Y + it->GetHeight());
            it->mRect = {X, Y, X + W, bottom};
            Y = bottom;
        }
        // Rows may have moved under a pointer that stands still, so a mouse move is sent once all
        // the new rectangles are in place.
        SendMouseMove();
    }
    for (int32_t i = 0; i < mItems.Count(); ++i) {
        guiListItem* it = mItems[i];
        if (it->mVisible && (mLevel == 2 || it->mDirty)) it->Rebuild();
    }
    // Reset last, so a level raised during the row rebuilds above does not outlive this call.
    mLevel = 0;
}

void guiList::Rebuild() {
    // The level can already be 0 here, because GetPoint calls Relayout directly and leaves mDirty
    // set.
    if (mLevel != 0) Relayout();
    mDirty = false;
}

void guiList::UpdateAbsoluteRect() {
    guiControl::UpdateAbsoluteRect();
    RaiseLevel(2);
}

void guiList::DrawItems() {
    guiRender* r = guiRender::Instance;
    const guiRect c = AbsClient();
    guiRect saved;
    if (r) {
        // The old clip is restored after the rows are drawn. Rows partly in view are cut at the
        // client edge, and rows that only touch it are skipped.
        saved = r->GetClip();
        r->SetClip(c);
    }
    for (int32_t i = 0; i < mItems.Count(); ++i) {
        guiListItem* it = mItems[i];
        const guiRect& q = it->mRect;
        if (it->mVisible && q.x1 < c.x2 && q.x2 > c.x1 && q.y1 < c.y2 && q.y2 > c.y1) it->Draw();
    }
    if (r) r->SetClip(saved);
}

void guiList::OnDraw(int phase) {
    if (phase == 0) DrawItems();
}
