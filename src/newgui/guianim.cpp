/*
 * Plays keyframe animations and holds a few colour, rectangle and matrix helpers. An animation is
 * a linked list of frames in time order; a player moves its own time over a range of it. At the
 * start and on each step that stays in play, Locate picks the two frames and the blend,
 * Interpolate computes Value, and Apply copies Value to the target and then tells the callback.
 * The player only points to its animation, which must outlive the playing.
 */
#include "newgui/guianim.h"

#include <cmath>
#include <cstring>

#include "newgui/guiassert.h"

guiAnimation::~guiAnimation() { Clear(); }

// Takes ownership: Clear deletes the frame, so it must come from new. The links live in the frame
// itself, so it can belong to one animation only. Frames must arrive in time order, though equal
// times are accepted.
void guiAnimation::AddFrame(guiAnimFrame* frame) {
    GUI_ASSERT(frame && ((!mFirst && frame->Time == 0.f) || (frame->Time >= mMaxTime)), "pFrame && ((!mFirst && pFrame->Time==0.f)||(pFrame->Time>=mMaxTime))");
    frame->Prev = last_;
    frame->Next = nullptr;
    if (last_) last_->Next = frame;
    else {
        mFirst = frame;
        minTime_ = frame->Time;
    }
    last_ = frame;
    mMaxTime = frame->Time;
    ++count_;
}

void guiAnimation::Clear() {
    for (guiAnimFrame* f = mFirst; f;) {
        // The link is read before the frame that holds it is deleted.
        guiAnimFrame* n = f->Next;
        delete f;
        f = n;
    }
    mFirst = last_ = nullptr;
    minTime_ = mMaxTime = 0;
    count_ = 0;
}

// Returns false outside the frames' times, with both frames set to the nearest end. Inside, act is
// the last frame not later than time: with frames at 0, 1 and 3, time 2 gives frames 1 and 3 and
// lerp 0.5. Exactly on the last frame, both are that frame and lerp is 0.
bool guiAnimation::Get(float time, guiAnimFrame*& act, guiAnimFrame*& next, float& lerp) const {
    GUI_ASSERT(mFirst, "mFirst");
    lerp = 0;
    if (time < minTime_) {
        act = next = mFirst;
        return false;
    }
    if (time > mMaxTime) {
        act = next = last_;
        return false;
    }
    act = mFirst;
    while (act->Next && act->Next->Time <= time) act = act->Next;
    next = act->Next;
    if (next && time > act->Time) lerp = (time - act->Time) / (next->Time - act->Time);
    if (!next) next = act;
    return true;
}

guiAnimPlayer::guiAnimPlayer(guiAnimation* anim, void* target, guiAnimPlayerCallback* callback)
    : mAnim(anim), callback_(callback), target_(target) {}

void guiAnimPlayer::Apply() {
    if (callback_) callback_->OnAnimApplied(this);
}

void guiAnimPlayer::Play(int32_t loops, bool pingPong, float speed) {
    GUI_ASSERT(mAnim, "mAnim");
    PlayRange(mAnim->MinTime(), mAnim->MaxTime(), loops, pingPong, speed);
}

static bool guiininterval(float v, float a, float b) { return a <= b ? (v >= a && v <= b) : (v >= b && v <= a); }

// Frames around the current time for the current direction: a backward
// pass swaps the frames and inverts the blend.
void guiAnimPlayer::Locate() {
    // Get fills the members from inside the assertion, so the macro must evaluate its condition.
    // Backward example: with frames at 0 and 4 and time 1, mAct is the frame at 4, mNext the one
    // at 0, and the blend 0.25 becomes 0.75.
    if (direction_ > 0) {
        GUI_ASSERT(mAnim->Get(mTime, mAct, mNext, mLerp), "mAnim->Get(mTime, mAct, mNext, mLerp)");
    } else {
        GUI_ASSERT(mAnim->Get(mTime, mNext, mAct, mLerp), "mAnim->Get(mTime, mNext, mAct, mLerp)");
        mLerp = 1 - mLerp;
    }
}

// Start and end must differ and lie within the animation; an end before the start plays backward.
// With loops below 1 the first Advance ends the play. A running play is stopped first, so the
// callback hears false and then true, before the first value is applied.
void guiAnimPlayer::PlayRange(float start, float end, int32_t loops, bool pingPong, float speed) {
    GUI_ASSERT(mAnim, "mAnim");
    if (playing_) Stop();
    GUI_ASSERT(end != start && guiininterval(start, mAnim->MinTime(), mAnim->MaxTime()) &&
                   guiininterval(end, mAnim->MinTime(), mAnim->MaxTime()), "pEndTime!=pStartTime && guiininterval(pStartTime, mAnim->MinTime(), mAnim->MaxTime()) && "
               "guiininterval(pEndTime, mAnim->MinTime(), mAnim->MaxTime())");
    start_ = start;
    end_ = end;
    mTime = start;
    elapsed_ = 0;
    direction_ = end > start ? 1.0f : -1.0f;
    loops_ = loops;
    pingPong_ = pingPong;
    returning_ = false;
    speed_ = speed;
    Locate();
    playing_ = 1;
    if (callback_) callback_->OnPlayStateChanged(this, true);
    Interpolate();
    Apply();
}

// Rewinds the time but applies nothing, so the target keeps the last value written.
void guiAnimPlayer::Stop() {
    if (!playing_) return;
    playing_ = 0;
    loops_ = 0;
    mTime = start_;
    if (callback_) callback_->OnPlayStateChanged(this, false);
}

void guiAnimPlayer::Advance(float dt) {
    if (!playing_) return;
    elapsed_ += speed_ * dt;
    mTime += speed_ * direction_ * dt;
    // A backward range has its start above its end, so the limits are sorted first.
    const float lo = start_ < end_ ? start_ : end_, hi = start_ < end_ ? end_ : start_;
    // A loop, since one large dt can cross the range several times.
    while (loops_ >= 1 && (mTime < lo || mTime > hi)) {
        if (!pingPong_) {
            --loops_;
            // The overshoot carries over: in a range 0 to 2, time 2.5 becomes 0.5. Backward from 2
            // to 0, time -0.5 becomes 1.5.
            if (loops_ >= 1) mTime = mTime - end_ + start_;
        } else if (!returning_) {
            // Past the end of a forward pass: turn back without using a loop.
            returning_ = true;
            // Mirrors the overshoot at the end: with the end at 2, time 2.5 becomes 1.5.
            mTime = end_ - (mTime - end_);
            direction_ = -direction_;
        } else {
            // Back at the start: there and back together use one loop.
            --loops_;
            if (loops_ < 1) break;
            returning_ = false;
            mTime = start_ - (mTime - start_);
            direction_ = -direction_;
        }
    }
    if (loops_ >= 1) {
        Locate();
        Interpolate();
        Apply();
    } else {
        playing_ = 0;
        loops_ = 0;
        // As in Stop, no value is applied here; the target keeps the one from the last step inside
        // the range.
        mTime = start_;
        if (callback_) callback_->OnPlayStateChanged(this, false);
    }
}

// Blends each byte on its own, so the channel order does not matter. Results are clamped and
// rounded: 0 to 255 at 0.5 gives 128.
uint32_t guiLerpColor(uint32_t a, uint32_t b, float t) {
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ca = float((a >> shift) & 255) / 255.0f, cb = float((b >> shift) & 255) / 255.0f;
        float c = ca + (cb - ca) * t;
        uint32_t v = c >= 1.0f ? 255u : c <= 0.0f ? 0u : uint32_t(c * 255.0f + 0.5f);
        r |= v << shift;
    }
    return r;
}

// The cast is unchecked, so the animation must hold guiColorFrame frames; the float and rectangle
// players need their own kinds likewise.
void guiColorAnimPlayer::Interpolate() {
    if (!mAct || !mNext) return;
    Value = guiLerpColor(static_cast<guiColorFrame*>(mAct)->Color, static_cast<guiColorFrame*>(mNext)->Color, mLerp);
}
void guiColorAnimPlayer::Apply() {
    // A target is optional and must have room for four bytes. It is written before the base call,
    // so the callback already finds the new value there.
    if (target_) std::memcpy(target_, &Value, 4);
    guiAnimPlayer::Apply();
}

void guiFloatAnimPlayer::Interpolate() {
    if (!mAct || !mNext) return;
    float a = static_cast<guiFloatFrame*>(mAct)->Value, b = static_cast<guiFloatFrame*>(mNext)->Value;
    Value = a + (b - a) * mLerp;
}
void guiFloatAnimPlayer::Apply() {
    if (target_) std::memcpy(target_, &Value, 4);
    guiAnimPlayer::Apply();
}

void guiRectAnimPlayer::Interpolate() {
    if (!mAct || !mNext) return;
    const guiRect& a = static_cast<guiRectFrame*>(mAct)->Rect;
    const guiRect& b = static_cast<guiRectFrame*>(mNext)->Rect;
    Value = {a.x1 + (b.x1 - a.x1) * mLerp, a.y1 + (b.y1 - a.y1) * mLerp, a.x2 + (b.x2 - a.x2) * mLerp,
             a.y2 + (b.y2 - a.y2) * mLerp};
}
void guiRectAnimPlayer::Apply() {
    // Copies four floats, so the target must be laid out as x1, y1, x2, y2.
    if (target_) std::memcpy(target_, &Value, 16);
    guiAnimPlayer::Apply();
}

// Rounds the corner and the size separately, so the size does not change as the rectangle moves.
// From 10.4 to 20.6 gives 10 to 20, where rounding the right edge alone would give 21.
guiRect SnapRect(const guiRect& r) {
    guiRect o;
    o.x1 = std::floor(r.x1 + 0.5f);
    o.y1 = std::floor(r.y1 + 0.5f);
    o.x2 = o.x1 + std::floor(r.x2 - r.x1 + 0.5f);
    o.y2 = o.y1 + std::floor(r.y2 - r.y1 + 0.5f);
    return o;
}

void guiMatrixIdentity(float m[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

// Sets m to m times b, through a temporary because every product still reads the old m.
static void Multiply(float m[4][4], const float b[4][4]) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = m[i][0] * b[0][j] + m[i][1] * b[1][j] + m[i][2] * b[2][j] + m[i][3] * b[3][j];
    std::memcpy(m, r, sizeof r);
}

// Appends the rotation to what m already holds, so m must be initialised first. Points are row
// vectors, with the translation in row 3: move the pivot to the origin, turn, move back. A quarter
// turn about (10, 0) takes (11, 0) to (10, 1).
void guiMatrixRotateAbout(float m[4][4], float x, float y, float angle) {
    float t[4][4], rot[4][4], back[4][4];
    guiMatrixIdentity(t);
    t[3][0] = -x;
    t[3][1] = -y;
    guiMatrixIdentity(rot);
    const float c = std::cos(angle), s = std::sin(angle);
    rot[0][0] = c;
    rot[0][1] = s;
    rot[1][0] = -s;
    rot[1][1] = c;
    guiMatrixIdentity(back);
    back[3][0] = x;
    back[3][1] = y;
    Multiply(m, t);
    Multiply(m, rot);
    Multiply(m, back);
}
