#pragma once
// Key-frame animations of the GUI and their players. A guiAnimation is a
// time-ordered list of frames (colours, floats or rectangles); a player plays
// one between two times at a speed, looping and ping-ponging as asked,
// writes the interpolated value to its target at each step and reports to a
// guiAnimPlayerCallback. Every control owns a rectangle, a colour and a value
// player. Also here: pixel snapping of rectangles and two 4x4 helpers.
// Main thread only.

#include <cstdint>

struct guiRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct guiAnimFrame {
    explicit guiAnimFrame(float time) : Time(time) {}
    virtual ~guiAnimFrame() = default;
    float Time;
    guiAnimFrame* Prev = nullptr;
    guiAnimFrame* Next = nullptr;
};
struct guiColorFrame : guiAnimFrame {
    guiColorFrame(float t, uint32_t c) : guiAnimFrame(t), Color(c) {}
    uint32_t Color;
};
struct guiFloatFrame : guiAnimFrame {
    guiFloatFrame(float t, float v) : guiAnimFrame(t), Value(v) {}
    float Value;
};
struct guiRectFrame : guiAnimFrame {
    guiRectFrame(float t, const guiRect& r) : guiAnimFrame(t), Rect(r) {}
    guiRect Rect;
};

class guiAnimation {
public:
    guiAnimation() = default;
    virtual ~guiAnimation();
    guiAnimation(const guiAnimation&) = delete;
    guiAnimation& operator=(const guiAnimation&) = delete;

    // Takes the frame; a frame earlier than the last one stops the program.
    void AddFrame(guiAnimFrame* frame);
    void Clear();
    // The frames around the time and the blend factor; false outside the
    // frames' range (both frames then the first or the last one).
    bool Get(float time, guiAnimFrame*& act, guiAnimFrame*& next, float& lerp) const;

    float MinTime() const { return minTime_; }
    float MaxTime() const { return mMaxTime; }
    int32_t FrameCount() const { return count_; }
    guiAnimFrame* First() const { return mFirst; }

private:
    float minTime_ = 0;
    float mMaxTime = 0;
    int32_t count_ = 0;
    guiAnimFrame* mFirst = nullptr;
    guiAnimFrame* last_ = nullptr;
};
using guiColorAnimation = guiAnimation;
using guiFloatAnimation = guiAnimation;
using guiRectAnimation = guiAnimation;

class guiAnimPlayer;

class guiAnimPlayerCallback {
public:
    virtual ~guiAnimPlayerCallback() = default;
    virtual void OnPlayStateChanged(guiAnimPlayer* player, bool playing) = 0;
    virtual void OnAnimApplied(guiAnimPlayer* player) = 0;
};

class guiAnimPlayer {
public:
    guiAnimPlayer(guiAnimation* anim, void* target, guiAnimPlayerCallback* callback);
    virtual ~guiAnimPlayer() = default;

    virtual void Apply();
    virtual void Interpolate() {}

    void SetAnimation(guiAnimation* anim) { mAnim = anim; }
    guiAnimation* Animation() const { return mAnim; }
    void Play(int32_t loops, bool pingPong, float speed);
    void PlayRange(float start, float end, int32_t loops, bool pingPong, float speed);
    void Stop();
    void Advance(float dt);

    bool Playing() const { return playing_ != 0; }
    float Time() const { return mTime; }
    float Elapsed() const { return elapsed_; }
    float Direction() const { return direction_; }
    float Lerp() const { return mLerp; }
    int32_t Loops() const { return loops_; }
    bool Returning() const { return returning_; }
    guiAnimFrame* Act() const { return mAct; }
    guiAnimFrame* NextFrame() const { return mNext; }

protected:
    void Locate();

    guiAnimation* mAnim;
    guiAnimPlayerCallback* callback_;
    int32_t playing_ = 0;
    guiAnimFrame* mAct = nullptr;
    guiAnimFrame* mNext = nullptr;
    float mLerp = 1.0f;
    float start_ = 0, end_ = 0;
    float direction_ = 1;
    float mTime = 0;
    float elapsed_ = 0;
    float speed_ = 1;
    int32_t loops_ = 0;
    bool pingPong_ = false, returning_ = false;
    void* target_;
};

class guiColorAnimPlayer : public guiAnimPlayer {
public:
    using guiAnimPlayer::guiAnimPlayer;
    void Apply() override;
    void Interpolate() override;
    uint32_t Value = 0;
};

class guiFloatAnimPlayer : public guiAnimPlayer {
public:
    using guiAnimPlayer::guiAnimPlayer;
    void Apply() override;
    void Interpolate() override;
    float Value = 0;
};

class guiRectAnimPlayer : public guiAnimPlayer {
public:
    using guiAnimPlayer::guiAnimPlayer;
    void Apply() override;
    void Interpolate() override;
    guiRect Value;
};

// Colour blend per channel in 0..1, rounded back to bytes.
uint32_t guiLerpColor(uint32_t a, uint32_t b, float t);
// Position and size rounded separately (floor(v + 0.5)).
guiRect SnapRect(const guiRect& r);
void guiMatrixIdentity(float m[4][4]);
// m = m x translation(-x, -y) x rotation about z by angle x translation(x, y).
void guiMatrixRotateAbout(float m[4][4], float x, float y, float angle);
