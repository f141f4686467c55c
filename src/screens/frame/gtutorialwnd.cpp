/*
 * Shows one tutorial hint in a window, at a fixed place or beside a target with an arrow to it,
 * fires a script event when the hint is dismissed, and saves and loads hints. Show stores the hint
 * in the current record and the history, lays the window out and marks it dirty; Rebuild turns the
 * layout into buffers and OnDraw submits them. The placement functions take only plain numbers and
 * touch no window. Saving relies on GSBase::SavedTutorialWnd having been set when the in-game menu
 * opened, and loading refills the same history that Show appends to.
 */
#include "screens/frame/gtutorialwnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gsbase.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "script/vars.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GTutorialWnd)
QUARN_DEFINE_TYPE_TAG(GTutorialBtn)

namespace {

// Reports the given expression text when there is no render space or the texture can't be had.
DTexture* LoadTexture(const char* name, const char* expression) {
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t) ReportAssertion(expression, __FILE__, __LINE__);
    return t;
}

}  // namespace

// Hints in the order they were shown, shared by the screens and emptied when a saved block is
// loaded. Each entry keeps the text ids next to the resolved texts; only the ids are saved.
std::vector<TutorialRecord>& TutorialHistory() {
    static std::vector<TutorialRecord> history;
    return history;
}

// The hint shown last, kept apart from the window so that another screen can show it again.
// Closing or dismissing the window empties it.
CurrentTutorialRecord& CurrentTutorial() {
    static CurrentTutorialRecord record;
    return record;
}

void ClearCurrentTutorial() { CurrentTutorial() = CurrentTutorialRecord{}; }

// Codes 1 to 4 are the top left, top right, bottom left and bottom right corners inside the
// margins; any other code centres on the whole screen and ignores the margins. With 1024 by 768,
// margins of 50 and a window of 300 by 80, code 4 gives (674, 638) and code 0 gives (362, 344).
guiPoint TutorialPositionOf(int32_t position, float ww, float wh, const GRect4& m, float W, float H) {
    switch (position) {
        case 1: return {m.Left, m.Top};
        case 2: return {W - m.Right - ww, m.Top};
        case 3: return {m.Left, H - m.Bottom - wh};
        case 4: return {W - m.Right - ww, H - m.Bottom - wh};
        default: return {(W - ww) / 2, (H - wh) / 2};
    }
}

// Works in four steps: cut the allowed area so the target lies outside it, choose a side of the
// target, clamp the window into the area, then round and route the arrow. Example: 1024 by 768,
// margins 50, target (500, 100), window 300 by 80, strip 20. The top edge is nearest, so T becomes
// 101, the window goes below to (350, 150), and a straight arrow runs from the target to (500,
// 150).
TutorialPlacement PlaceTutorialNextTo(float tx, float ty, float ww, float wh, float bh, const GRect4& m, float W,
                                      float H) {
    float L = m.Left, T = m.Top, R = W - m.Right, B = H - m.Bottom;
    if (L <= tx && tx < R && T <= ty && ty < B) {
        // Cut the area on the side nearest to the target.
        const float dl = tx - L, dr = R - tx, dt = ty - T, db = B - ty;
        // The nearest edge is moved one pixel past the target. The later clamp keeps a window that
        // fits inside the reduced area, so it can't slide over the target. On a tie between the
        // two directions the vertical cut wins.
        const float mh = std::min(dl, dr), mv = std::min(dt, db);
        const float mn = std::min(mh, mv);
        if (mh < mv && dl == mn)
            L = tx + 1;
        else if (mh < mv)
            R = tx - 1;
        else if (dt == mn)
            T = ty + 1;
        else
            B = ty - 1;
    }
    // The kinds ending in One have a straight arrow, those ending in Two a bent one; Side is a
    // straight horizontal arrow.
    enum { BelowOne, BelowTwo, AboveOne, AboveTwo, Side } kind;
    bool targetLeft = false;
    float left, top;
    // A top cut sets T to ty + 1 and so always lands in this branch; a bottom cut lands in the
    // next one unless this one already applies. Targets outside the margins take the same
    // branches.
    if (ty < T + 8) {
        top = ty + 50;
        // The 8 pixels matter after clamping: a window pushed against L or R still has tx at least
        // 8 inside its edges, so a vertical arrow meets the window and not its corner.
        if (L + 8 <= tx && tx <= R - 8) {
            kind = BelowOne;
            left = tx - ww / 2;
        } else {
            kind = BelowTwo;
            left = tx < L + 8 ? tx + 50 : tx - 50 - ww;
        }
    } else if (ty > B - 8 - bh) {
        top = ty - 50 - wh;
        if (L + 130 <= tx && tx <= R - 8) {
            kind = AboveOne;
            // Aims the arrow at the middle of the span between 130 from the left edge and 8 from
            // the right: for a width of 300 that is 130 + 81 = 211 pixels into the window.
            left = tx - 130 - (ww - 138) / 2;
        } else {
            kind = AboveTwo;
            targetLeft = tx < L + 130;
            left = targetLeft ? tx + 50 : tx - 50 - ww;
        }
    } else {
        kind = Side;
        // Centres the part above the button strip on the target. With a height of 80 and a strip
        // of 20 the top is ty - 8 - 22 = ty - 30, half of the 60 pixels above the strip.
        top = ty - 8 - (wh - bh - 16) / 2;
        targetLeft = tx < L;
        left = targetLeft ? tx + 50 : tx - 50 - ww;
    }
    if (left < L)
        left = L;
    else if (left + ww > R)
        left = R - ww;
    if (top < T)
        top = T;
    else if (top + wh > B)
        top = B - wh;
    // Rounded after clamping and before the arrow's ends are worked out, so the arrow meets the
    // edge where it is really drawn.
    left = RoundHalfUp(left), top = RoundHalfUp(top);
    const float w = RoundHalfUp(ww), h = RoundHalfUp(wh);

    TutorialPlacement out;
    out.Window = guiRect{left, top, left + w, top + h};
    out.Arrow[0] = {tx, ty};
    const float cx = RoundHalfUp(left + w / 2);
    const float cy = RoundHalfUp(top + 8 + (h - bh - 16) / 2);
    switch (kind) {
        case BelowOne: out.Arrow[2] = {tx, top}; break;
        // Runs level from the target to the window's middle column, then down to its top edge.
        case BelowTwo:
            out.Segments = 2;
            out.Arrow[1] = {cx, ty};
            out.Arrow[2] = {cx, top};
            break;
        // Ends at the bottom of the part above the strip, since the window's own lower edge lies
        // below the buttons.
        case AboveOne: out.Arrow[2] = {tx, top + h - bh - 1}; break;
        // Runs up from the target to the middle height of the part above the strip, then level to
        // the window's nearer side.
        case AboveTwo:
            out.Segments = 2;
            out.Arrow[1] = {tx, cy};
            out.Arrow[2] = {targetLeft ? left : left + w, cy};
            break;
        default: out.Arrow[2] = {targetLeft ? left : left + w, ty}; break;
    }
    // A straight arrow is drawn from points 0 and 2 only; point 1 repeats the end so that all
    // three hold valid coordinates.
    if (out.Segments == 1) out.Arrow[1] = out.Arrow[2];
    return out;
}

// ---- buttons ----

namespace {
std::string TutorialButtonName(int32_t kind) {
    char name[32];
    std::snprintf(name, sizeof name, "TutorialBtn%i", int(kind));
    return name;
}
}  // namespace

// Kind 0 goes on to the next hint, any other kind closes. The kind is also handed to Dismiss,
// where it selects the event. The rectangle given to the base is provisional, because the real
// size is known only once the texture is loaded.
GTutorialBtn::GTutorialBtn(GTutorialWnd* wnd, int32_t kind)
    : guiStateButton(TutorialButtonName(kind).c_str(), wnd, guiRect{0, 0, 10, 10}, wnd), mKind(kind), mWnd(wnd) {
    if (kind == 0) {
        mTex[0] = LoadTexture("Gui\\Tutorial\\btnnext", "mTexBtn = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\btnnext\")");
        mTex[1] = LoadTexture("Gui\\Tutorial\\btnnexthov",
                              "mTexBtnHov = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\btnnexthov\")");
        mTex[2] = LoadTexture("Gui\\Tutorial\\arrowsright",
                              "mTexIcon = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\arrowsright\")");
    } else {
        mTex[0] =
            LoadTexture("Gui\\Tutorial\\btnclose", "mTexBtn = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\btnclose\")");
        mTex[1] = LoadTexture("Gui\\Tutorial\\btnclosehov",
                              "mTexBtnHov = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\btnclosehov\")");
        mTex[2] = LoadTexture("Gui\\Tutorial\\X", "mTexIcon = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\X\")");
    }
    // The vertical position stays 0 for now; ButtonsToBottom sets it whenever the window is
    // placed.
    const float x = kind == 0 ? 50 : 94;
    SetRect(guiRect{x, 0, x + float(mTex[0]->Width), float(mTex[0]->Height)});
    UpdateAbsoluteRect();
    CreateBuffers();
}

GTutorialBtn::~GTutorialBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

float GTutorialBtn::Height() const { return mTex[0] ? float(mTex[0]->Height) : 0; }

// The base sets its looks up first, then background and icon are replaced for each state.
void GTutorialBtn::SetupStates() {
    guiStateButton::SetupStates();
    // 0 disabled: background only; normal and checked: with the icon;
    // hover states: the hover background with the icon.
    for (int s = 0; s < kStates; ++s) {
        GuiButtonLook& l = Look(s);
        l.Background = s >= 3 ? mTex[1] : mTex[0];
        l.Icon = s == 0 ? nullptr : mTex[2];
    }
}

void GTutorialBtn::OnClick() { mWnd->Dismiss(mKind); }

// ---- window ----

GTutorialWnd::GTutorialWnd(GSBase* owner, float width, float minHeight)
    : guiControl("TutorialWnd", nullptr, guiRect{0, 0, width, minHeight}, owner),
      mNext(nullptr),
      mClose(nullptr),
      mMinHeight(minHeight),
      mWidth(width),
      mOwner(owner),
      mFrame(new VertexBufferList(true)),
      mStrip(new guiVertexBuffer(true, 4, GuiTriangleFan)),
      mTitleVb(new guiVertexBuffer(true, 320, 480, GuiTriangleList)),
      mTextVb(new guiVertexBuffer(true, 1600, 2400, GuiTriangleList)),
      mArrowVb(new guiVertexBuffer(true, 4, 6, GuiLineList)) {
    mTexBkgC = LoadTexture("Gui\\Tutorial\\BkgC", "mTexBkgC = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\BkgC\")");
    mTexBkgH = LoadTexture("Gui\\Tutorial\\BkgH", "mTexBkgH = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\BkgH\")");
    mTexBkgV = LoadTexture("Gui\\Tutorial\\BkgV", "mTexBkgV = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\BkgV\")");
    mTexBkgI = LoadTexture("Gui\\Tutorial\\BkgI", "mTexBkgI = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\BkgI\")");
    mTexBtnsBkg =
        LoadTexture("Gui\\Tutorial\\BtnsBkg", "mTexBtnsBkg = Game->DS->GetTexture(\"Gui\\\\Tutorial\\\\BtnsBkg\")");
    // Both buttons must exist before the first placement, because ButtonsToBottom goes through
    // them without a null test.
    mNext = new GTutorialBtn(this, 0);
    mClose = new GTutorialBtn(this, 1);
    owner->Controls().Add(this);
    // The window is built once with its screen and waits hidden until a hint comes.
    Hide(false);
}

GTutorialWnd::~GTutorialWnd() {
    delete mFrame;
    delete mStrip;
    delete mTitleVb;
    delete mTextVb;
    delete mArrowVb;
    for (DTexture** t : {&mTexBkgC, &mTexBkgH, &mTexBkgV, &mTexBkgI, &mTexBtnsBkg}) GuiReleaseTexture(*t);
}

// Without the strip texture the height counts as 0, so the layout still works out.
float GTutorialWnd::StripHeight() const { return mTexBtnsBkg ? float(mTexBtnsBkg->Height) : 0; }

// Takes a new hint, also while another one is on display: it stores it, sets texts and buttons,
// and lays the window out again. Null strings count as empty.
void GTutorialWnd::Show(const char* event0, const char* event1, const char* titleId, const char* textId,
                        int32_t position, const char* pointTo) {
    // A screen that refuses hints drops this one, and Close also empties the current record, so it
    // isn't shown again later.
    if (!mOwner->AcceptsTutorials()) {
        Close();
        return;
    }
    // Copies first: the values may be the current record's own.
    CurrentTutorialRecord rec;
    rec.Event0 = event0 ? event0 : "";
    rec.Event1 = event1 ? event1 : "";
    rec.TitleId = titleId ? titleId : "";
    rec.TextId = textId ? textId : "";
    rec.Position = position;
    rec.PointTo = pointTo ? pointTo : "";
    CurrentTutorial() = rec;

    mTitleId = rec.TitleId;
    mTextId = rec.TextId;
    mTitle = GetTextUpper(mTitleId.c_str());
    mText = GetTextUpper(mTextId.c_str());
    // A hint shown again is already in the history. The flag holds for one hint only and is reset
    // right after.
    if (!mOwner->NoTutorialHistory())
        TutorialHistory().push_back(
            TutorialRecord{mTitleId, my_string(GetText(mTitleId.c_str())), mTextId, my_string(GetText(mTextId.c_str()))});
    mOwner->SetNoTutorialHistory(false);

    mEvent0 = rec.Event0;
    mEvent1 = rec.Event1;
    OfferButton(mNext, !mEvent0.IsEmpty());
    OfferButton(mClose, !mEvent1.IsEmpty());
    mPosition = position;
    mPointTo = rec.PointTo;

    // Runs even if the hint has a target: it works out the window's height from the text, and
    // PlaceNextTo takes the size from the rectangle set here.
    Place(position);
    // A name that begins with a space counts as no target, just like an empty one.
    if (!mPointTo.IsEmpty() && mPointTo.c_str()[0] != ' ') {
        mHasTarget = true;
        mOwner->GetPointOf(mPointTo.c_str(), &mTarget);
        PlaceNextTo(mTarget);
    } else {
        mHasTarget = false;
    }
    // A window that is already up only changes its content; Place has marked it dirty.
    if (mVisibility == GuiHidden || mVisibility == GuiHiding) guiControl::Show(false);
}

// A button whose event the hint has not set is taken off the window: drawn
// disabled it would be an empty box on the buttons strip, a button that
// seems to do nothing.
void GTutorialWnd::OfferButton(GTutorialBtn* button, bool offered) {
    button->SetEnabled(offered);
    if (offered) button->Show(false);
    else button->Hide(false);
}

// Sizes the window to its text, but not below the minimum height. With a minimum of 80 and a strip
// of 20, a body of 60 gives 20 + 24 + 3 + 60 = 107, while a body of 30 gives 77 and so 80.
void GTutorialWnd::Place(int32_t position) {
    guiFont* font = GuiFontSmall;
    // The 8 pixels are the 4 on each side that Rebuild leaves around the text; the two widths must
    // agree, or the text wraps into more lines than were measured.
    const float body = font ? float(font->MeasureWrapped(mText.c_str(), int(mWidth - 8), '@')) : 0;
    const float height = std::max(mMinHeight, StripHeight() + 24 + 3 + body);
    GRect4 m;
    mOwner->GetTutorialMargins(m);
    const guiPoint p =
        TutorialPositionOf(position, mWidth, height, m, float(mOwner->Width()), float(mOwner->Height()));
    const float left = RoundHalfUp(p.x), top = RoundHalfUp(p.y);
    SetRect(guiRect{left, top, left + RoundHalfUp(mWidth), top + RoundHalfUp(height)});
    UpdateAbsoluteRect();
    ButtonsToBottom();
}

// Moves the window beside the target and keeps the arrow's points for Rebuild. Needs Place to have
// set the size for the current text.
void GTutorialWnd::PlaceNextTo(const guiPoint& target) {
    GRect4 m;
    mOwner->GetTutorialMargins(m);
    const TutorialPlacement p =
        PlaceTutorialNextTo(target.x, target.y, mRect.x2 - mRect.x1, mRect.y2 - mRect.y1, StripHeight(), m,
                            float(mOwner->Width()), float(mOwner->Height()));
    SetRect(p.Window);
    UpdateAbsoluteRect();
    mSegments = p.Segments;
    for (int i = 0; i < 3; ++i) mArrow[i] = p.Arrow[i];
    ButtonsToBottom();
    mDirty = true;
}

// Button rectangles are relative to the window, so they must be set again after each change of its
// height. Each button keeps its own height and is aligned to the bottom edge.
void GTutorialWnd::ButtonsToBottom() {
    const float height = mRect.y2 - mRect.y1;
    for (GTutorialBtn* b : {mNext, mClose}) {
        guiRect r = b->Rect();
        const float bh = r.y2 - r.y1;
        r.y1 = height - bh;
        r.y2 = height;
        b->SetRect(r);
        b->UpdateAbsoluteRect();
    }
    mDirty = true;
}

// Takes the hint away without firing either event, unlike Dismiss.
void GTutorialWnd::Close() {
    Hide(false);
    ClearCurrentTutorial();
}

void GTutorialWnd::Dismiss(int32_t which) {
    // The event name is copied and the window hidden before anything fires. If the rules answer
    // with another hint, it can use this same window; hiding or clearing afterwards would remove
    // the new hint.
    const std::string event = (which == 1 ? mEvent1 : mEvent0).c_str();
    Hide(false);
    ClearCurrentTutorial();
    if (event.empty()) return;
    Vars pool;
    cRuleSet* rules = ActiveMissionRules ? ActiveMissionRules : Universe ? Universe->Story.Rules : nullptr;
    cRuleSet::FireEvent(rules, &pool, event.c_str());
}

// Fills the window with fixed sample texts and points it at the given place. It sets the fields
// directly, so it adds nothing to the history and doesn't ask whether the screen accepts hints.
void GTutorialWnd::ShowTest(const guiPoint& target) {
    CurrentTutorialRecord& rec = CurrentTutorial();
    rec.Event0 = "___internal_1";
    rec.Event1 = "___internal_2";
    rec.TitleId = "Tutorial title";
    rec.TextId = "Tutorial text";
    rec.Position = 1;
    rec.PointTo = "NoWhere";
    mTitleId = rec.TitleId;
    mTextId = rec.TextId;
    mTitle = "Tutorial title here";
    mText = "This is the sample text of a tutorial hint.@It points at the place you clicked.";
    mEvent0 = rec.Event0;
    mEvent1 = rec.Event1;
    mPosition = 1;
    mPointTo = rec.PointTo;
    OfferButton(mNext, false);
    OfferButton(mClose, true);
    Place(1);
    mHasTarget = true;
    mTarget = target;
    PlaceNextTo(target);
    if (mVisibility == GuiHidden || mVisibility == GuiHiding) guiControl::Show(false);
}

bool GTutorialWnd::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    // A press on the window itself counts as going on if the hint has a first event, otherwise as
    // closing. Returning true marks the press as used.
    Dismiss(mEvent0.IsEmpty() ? 1 : 0);
    return true;
}

void GTutorialWnd::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame->Draw();
    mStrip->Draw();
    mTitleVb->Draw();
    mTextVb->Draw();
    // Rebuild leaves the arrow buffer alone when there is no target, so it may still hold an
    // earlier hint's lines; the test keeps them off the screen.
    if (mHasTarget) mArrowVb->Draw();
}

// Turns the current layout into vertex buffers. It reads the absolute rectangle, so
// UpdateAbsoluteRect must have run after the last SetRect, as both placing methods do.
void GTutorialWnd::Rebuild() {
    mDirty = false;
    const guiRect& a = mAbsRect;
    const float bh = StripHeight();
    mFrame->Clear();
    // The frame stops 3 pixels above the height of the strip, and the strip's picture starts at
    // that same line; both use bh + 3 and must change together.
    mFrame->AddFramedBox(guiRect{a.x1, a.y1, a.x2, a.y2 - (bh + 3)}, guiRect{16, 16, 16, 16}, mTexBkgC, mTexBkgH,
                         mTexBkgV, mTexBkgI, 32, 32, 32, 32, 0xFFFFFFFFu);
    if (guiFont* font = GuiFontSmall) {
        mTitleVb->SetText(guiPoint{a.x1 + 2, a.y1 + 2}, mTitle.c_str(), 0xFFD19F00u, font, -1);
        mTextVb->SetWrappedText(guiPoint{a.x1 + 4, a.y1 + 18}, mText.c_str(), 0xFFFFFFFFu, font, mWidth - 8, '@',
                                nullptr);
    }
    mStrip->mVisible = false;
    AddTexturedRect(mStrip, guiPoint{a.x1 + 3, a.y2 - (bh + 3)}, mTexBtnsBkg, 0xFFFFFFFFu, 65);
    if (mHasTarget) {
        if (mSegments == 2) {
            // Three points make two joined lines, with the bend at point 1.
            const uint16_t idx[4] = {0, 1, 1, 2};
            mArrowVb->SetIndexedLines(mArrow, 3, idx, 4, 0xFFFFFFFFu);
        } else {
            const guiPoint pts[2] = {mArrow[0], mArrow[2]};
            const uint16_t idx[2] = {0, 1};
            mArrowVb->SetIndexedLines(pts, 2, idx, 2, 0xFFFFFFFFu);
        }
    }
}

// ---- the TUTORIAL block ----

bool SaveTutorialBlock(CVFile* f, const std::string& indent) {
    const std::string in = indent + "\t";
    // Set only if a hint was visible when the in-game menu opened; otherwise the ACTUAL part is
    // left out.
    const GTutorialWnd* saved = GSBase::SavedTutorialWnd;
    bool ok = f->WriteFormatted("\n%sTUTORIAL\n", indent.c_str());
    const std::vector<TutorialRecord>& history = TutorialHistory();
    // The hint on screen is written as ACTUAL; loading it adds its history
    // entry again.
    const size_t n = saved && !history.empty() ? history.size() - 1 : history.size();
    // Only the ids are written; loading looks the texts up again. A failed write doesn't stop the
    // others, but ok stays false and is returned.
    for (size_t i = 0; i < n; ++i)
        ok &= f->WriteFormatted("%sStore \"%s\" \"%s\"\n", in.c_str(), history[i].TitleId.c_str(),
                                history[i].TextId.c_str());
    if (saved) {
        const std::string in2 = in + "\t";
        ok &= f->WriteFormatted("\n%sACTUAL\n", in.c_str());
        ok &= f->WriteFormatted("%smTitleID \"%s\"\n", in2.c_str(), saved->TitleId().c_str());
        ok &= f->WriteFormatted("%smTextID \"%s\"\n", in2.c_str(), saved->TextId().c_str());
        ok &= f->WriteFormatted("%smEvent0 \"%s\"\n", in2.c_str(), saved->Event0().c_str());
        ok &= f->WriteFormatted("%smEvent1 \"%s\"\n", in2.c_str(), saved->Event1().c_str());
        ok &= f->WriteFormatted("%smPos %d\n", in2.c_str(), int(saved->Position()));
        ok &= f->WriteFormatted("%smPointToName \"%s\"\n", in2.c_str(), saved->PointTo().c_str());
        ok &= f->WriteFormatted("%sEND\n", in.c_str());
    }
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok;
}

namespace {

bool Is(const char* token, const char* keyword) { return strcasecmp(token, keyword) == 0; }

// Reads the keys up to END in any order. A missing string stays empty, and a repeated key keeps
// its last value.
void ReadActual(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    std::string values[5];  // title id, text id, event 0, event 1, point-to
    // Parallel to values: the index found here is the slot that is filled.
    const char* const keys[5] = {"mTitleID", "mTextID", "mEvent0", "mEvent1", "mPointToName"};
    // Without an mPos line the hint is centred.
    int32_t position = 0;
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (Is(tok, "END")) break;
        if (Is(tok, "mPos")) {
            position = r->ReadInteger();
            continue;
        }
        int key = 0;
        while (key < 5 && !Is(tok, keys[key])) ++key;
        // The code below relies on InputError not coming back, since index 5 lies past the end of
        // values.
        if (key == 5) r->InputError("Invalid keyword");
        char value[TOKEN_BUFFER_SIZE];
        values[key] = r->ReadString(value);
    }
    auto* s = dynamic_cast<GSBase*>(guiScreen::ActiveScreen);
    if (s && s->TutorialWnd()) {
        // The saved order is titles before events, while Show expects the events first, hence the
        // indices 2, 3, 0, 1. Show also adds the history entry that the save left out.
        s->TutorialWnd()->Show(values[2].c_str(), values[3].c_str(), values[0].c_str(), values[1].c_str(), position,
                               values[4].c_str());
        return;
    }
    // No game screen to show it on: the hint is kept (and entered in the
    // history) and shows when a game screen shows the current hint again.
    CurrentTutorialRecord& rec = CurrentTutorial();
    rec.Event0 = values[2].c_str(), rec.Event1 = values[3].c_str();
    rec.TitleId = values[0].c_str(), rec.TextId = values[1].c_str();
    rec.Position = position, rec.PointTo = values[4].c_str();
    TutorialHistory().push_back(TutorialRecord{rec.TitleId, my_string(GetText(rec.TitleId.c_str())), rec.TextId,
                                               my_string(GetText(rec.TextId.c_str()))});
}

}  // namespace

// Expects the TUTORIAL keyword to have been read already and consumes everything up to the
// matching END. It replaces the history and does not add to it.
void LoadTutorialBlock(CVReader* r) {
    // An old hint is closed first, without firing its events, so it doesn't stay up over the
    // loaded state.
    if (auto* s = dynamic_cast<GSBase*>(guiScreen::ActiveScreen); s && s->TutorialWnd()) s->TutorialWnd()->Close();
    TutorialHistory().clear();
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        // The end of the input closes the block quietly here, whereas inside ACTUAL it is an
        // error.
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (Is(tok, "END")) return;
        if (Is(tok, "Store")) {
            char title[TOKEN_BUFFER_SIZE], text[TOKEN_BUFFER_SIZE];
            r->ReadString(title);
            r->ReadString(text);
            TutorialHistory().push_back(
                TutorialRecord{my_string(title), my_string(GetText(title)), my_string(text), my_string(GetText(text))});
        } else if (Is(tok, "ACTUAL")) {
            // Store lines come before ACTUAL in a saved block, so the hint on screen again becomes
            // the last history entry, the one the next save leaves out.
            ReadActual(r);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}
