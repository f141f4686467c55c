/*
 * Builds and draws untextured, blended panels and an animated line grid from vertex buffers that
 * each holder owns and deletes. The frame box and the shade panel are filled by their set methods
 * and then drawn unchanged, fill first. The sweep grid needs Setup before Tick: Setup sizes its
 * buffer for the worst case, and each Tick advances the phase, places the highlight band and
 * writes all lines again with colours from ColorAt. The band position is shared between Tick and
 * ColorAt, so a colour asked for between ticks belongs to the last tick.
 */
#include "newgui/drawing/guiframes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"

// The closed outline of four corners as a line list.
static const uint16_t kOutlineIdx[8] = {0, 1, 1, 2, 2, 3, 3, 0};

// ---------------------------------------------------------------------------
// guiFrameBox
// ---------------------------------------------------------------------------

guiFrameBox::guiFrameBox()
    : mFill(new guiVertexBuffer(false, 4, GuiTriangleFan)), mOutline(new guiVertexBuffer(false, 4, 8, GuiLineList)) {}

// Delegating to the default constructor makes both buffers first, which SetRect then writes to.
guiFrameBox::guiFrameBox(const guiRect& r) : guiFrameBox() { SetRect(r, 0xFF5C84AEu, 0xBF000000u); }

guiFrameBox::~guiFrameBox() {
    delete mFill;
    delete mOutline;
}

void guiFrameBox::SetRect(const guiRect& r, uint32_t outline, uint32_t fill) {
    mRect = r;
    mFill->SetRect(r, fill, nullptr);
    mFill->mBlend = 66;
    const guiPoint pts[4] = {{r.x1 + 1, r.y1 + 1}, {r.x2, r.y1 + 1}, {r.x2, r.y2}, {r.x1 + 1, r.y2}};
    mOutline->SetIndexedLines(pts, 4, kOutlineIdx, 8, outline);
}

void guiFrameBox::Draw() {
    // The fill goes first, as the outline lies on its edge and would otherwise be tinted by it.
    mFill->Draw();
    mOutline->Draw();
}

// ---------------------------------------------------------------------------
// guiShadePanel
// ---------------------------------------------------------------------------

guiShadePanel::guiShadePanel()
    : mFill(new guiVertexBuffer(false, 8, 18, GuiTriangleList)),
      mOutline(new guiVertexBuffer(false, 4, 8, GuiLineList)) {}

guiShadePanel::~guiShadePanel() {
    delete mFill;
    delete mOutline;
}

void guiShadePanel::SetBand(const guiRect& r, float bandWidth) {
    // Clearing the colour is what keeps Draw from showing an outline left by an earlier
    // SetGradient.
    mOutlineColor = 0;
    mOutline->mVisible = false;
    const float cx = (r.x1 + r.x2) / 2;
    // The four columns are the two ends and the two edges of the dark band. For r.x from 0 to 200
    // and a band of 80 they are 0, 60, 140 and 200. The band must not be wider than the rectangle,
    // or the inner columns fall outside it.
    const float xs[4] = {r.x1, cx - bandWidth / 2, cx + bandWidth / 2, r.x2};
    const uint32_t cs[4] = {0x805C84AEu, 0x80000000u, 0x80000000u, 0x805C84AEu};
    // Vertices 0..3 along the top, 4..7 along the bottom.
    for (int i = 0; i < 4; ++i) {
        mFill->Vertices[i] = {xs[i], r.y1, cs[i], 0, 0};
        mFill->Vertices[4 + i] = {xs[i], r.y2, cs[i], 0, 0};
    }
    for (int q = 0; q < 3; ++q) {
        const uint16_t a = uint16_t(q), b = uint16_t(q + 1), c = uint16_t(q + 4), d = uint16_t(q + 5);
        // Two triangles for each strip between neighbouring columns: strip 1 has the corners 1, 2
        // above and 5, 6 below and gives 1, 2, 5 and 2, 6, 5.
        const uint16_t tri[6] = {a, b, c, b, d, c};
        std::copy(tri, tri + 6, mFill->Indices + 6 * q);
    }
    mFill->mTexture = nullptr;
    mFill->mPrimitive = GuiTriangleList;
    mFill->mBlend = 66;
    mFill->mFilter = 0;
    // Eight vertices, eighteen indices and six triangles, the same sizes the constructor gave the
    // buffer.
    mFill->Reserve(8, 18, 6);
}

void guiShadePanel::SetGradient(const guiRect& r, uint32_t top, uint32_t bottom, uint32_t outline) {
    mFill->Vertices[0] = {r.x1, r.y1, top, 0, 0};
    mFill->Vertices[1] = {r.x2, r.y1, top, 0, 0};
    mFill->Vertices[2] = {r.x2, r.y2, bottom, 0, 0};
    mFill->Vertices[3] = {r.x1, r.y2, bottom, 0, 0};
    mFill->mTexture = nullptr;
    // The buffer is shared with SetBand, which leaves it as an indexed triangle list, so the
    // primitive and the counts are set again here. The corners run round the rectangle, and a fan
    // over them needs no indices.
    mFill->mPrimitive = GuiTriangleFan;
    mFill->mBlend = 66;
    mFill->mFilter = 0;
    mFill->Reserve(4, 0, 2);
    mOutlineColor = outline;
    if (outline != 0) {
        const guiPoint pts[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
        mOutline->SetIndexedLines(pts, 4, kOutlineIdx, 8, outline);
    } else {
        mOutline->mVisible = false;
    }
}

void guiShadePanel::Draw() {
    mFill->Draw();
    if (mOutlineColor != 0) mOutline->Draw();
}

// ---------------------------------------------------------------------------
// guiSweepGrid
// ---------------------------------------------------------------------------

guiSweepGrid::~guiSweepGrid() { delete mBuffer; }

// Lines at first + k x step while below the length: at least one.
static int32_t CountLines(float first, float step, float length) {
    // Starting at 1 makes the result one more than the lines that fit, so it serves as an upper
    // bound for the buffer. With first 10, step 57 and length 800 the last line is at 751, the
    // fourteenth, and the result is 15. The limit of 4096 ends the loop for tiny steps.
    int32_t n = 1;
    if (step <= 0) return n;
    for (int32_t k = 0; first + float(k) * step < length && n < 4096; ++k) ++n;
    return n;
}

void guiSweepGrid::Setup(const guiSweepGridDesc& d) {
    delete mBuffer;
    mBuffer = nullptr;
    mDesc = d;
    mLinesX = CountLines(d.FirstX, d.StepX, d.Rect.x2 - d.Rect.x1);
    mLinesY = CountLines(d.FirstY, d.StepY, d.Rect.y2 - d.Rect.y1);
    const int32_t mx = std::max(mLinesX, mLinesY), mn = std::min(mLinesX, mLinesY);
    // Lines along the sweep need up to five vertices (two ends, three band points) and four
    // segments, lines across it two and one. Either direction may be the swept one, so the larger
    // count gets the larger share: 15 and 10 lines give 95 vertices and 140 indices.
    mBuffer = new guiVertexBuffer(true, 5 * mx + 2 * mn, 2 * (4 * mx + mn), GuiLineList);
    // Phase 0 sweeps across and 2 sweeps down; 1 and 3 are the pauses that follow them.
    mPhase = (d.Mode == GuiSweepAcross || d.Mode == GuiSweepAlternate) ? 0 : 2;
    mPhaseTime = 0;
    mBandStart = mBandEnd = mBandCentre = -1000;
}

uint32_t guiSweepGrid::ColorAt(float c) const {
    const uint32_t base = mDesc.BaseColor, hi = mDesc.HighlightColor;
    // This also covers a band of no width, where start and end are equal, so the divisions below
    // never see zero. For a band 80, 100, 120 the coordinates 90 and 110 are both half
    // highlighted, and 100 has the full highlight.
    if (c <= mBandStart || c >= mBandEnd) return base;
    if (c < mBandCentre) return LerpColor(base, hi, (c - mBandStart) / (mBandCentre - mBandStart));
    return LerpColor(hi, base, (c - mBandCentre) / (mBandEnd - mBandCentre));
}

guiVertexBuffer* guiSweepGrid::Tick(float dt) {
    // Before Setup there is nothing to fill. The buffer returned otherwise still belongs to the
    // grid and is deleted by the next Setup.
    if (!mBuffer) return nullptr;
    const guiSweepGridDesc& d = mDesc;
    const bool alternate = d.Mode == GuiSweepAlternate;
    mPhaseTime += dt;
    // Whole cycles at once would loop forever on zero-length phases: a
    // cycle with no length stays where it is.
    const float cycle = alternate ? 2 * (d.SweepTime + d.HoldTime) : d.SweepTime + d.HoldTime;
    // After a long pause whole cycles are dropped, leaving between one and two. With a cycle of 5
    // and a time of 23, floor(4.6 - 1) = 3 cycles go and 8 seconds remain.
    if (cycle > 0 && mPhaseTime > cycle * 2) mPhaseTime -= std::floor(mPhaseTime / cycle - 1) * cycle;
    for (int guard = 0; guard < 64; ++guard) {
        const float length = (mPhase == 0 || mPhase == 2) ? d.SweepTime : d.HoldTime;
        if (!(mPhaseTime > length)) break;
        // The excess is carried into the next phase, so the animation keeps its pace at uneven
        // frame times.
        mPhaseTime -= length;
        switch (mPhase) {
        case 0: mPhase = 1; break;
        case 1: mPhase = alternate ? 2 : 0; break;
        case 2: mPhase = 3; break;
        default: mPhase = alternate ? 0 : 2; break;
        }
    }
    const guiRect& r = d.Rect;
    const float frac = d.SweepTime > 0 ? mPhaseTime / d.SweepTime : 1.0f;
    if (mPhase == 0) {
        // The centre travels from one half width before the edge to one half width past the other,
        // so the band enters and leaves completely. For 0 to 800 and a half width of 20, a quarter
        // of the sweep gives -20 + 840 x 0.25 = 190 and a band from 170 to 210.
        mBandCentre = r.x1 - d.HalfWidthX + (r.x2 - r.x1 + 2 * d.HalfWidthX) * frac;
        mBandStart = mBandCentre - d.HalfWidthX;
        mBandEnd = mBandCentre + d.HalfWidthX;
    } else if (mPhase == 2) {
        mBandCentre = r.y1 - d.HalfWidthY + (r.y2 - r.y1 + 2 * d.HalfWidthY) * frac;
        mBandStart = mBandCentre - d.HalfWidthY;
        mBandEnd = mBandCentre + d.HalfWidthY;
    } else {
        // With all three points equal ColorAt answers the base colour everywhere, so nothing is
        // highlighted during a pause.
        mBandStart = mBandEnd = mBandCentre = -1000;
    }

    std::vector<guiVertex> v;
    std::vector<uint16_t> idx;
    // One line from a to b along its own axis, split at the band points
    // when the band runs along it; `along` says whether it does.
    auto line = [&](float fixed, float from, float to, bool vertical, bool along) {
        // Splitting at the band points lets the colours between vertices form the gradient: a line
        // from 0 to 800 with the band 170, 190, 210 gets five vertices. The points are already in
        // rising order, and those on or outside the ends are left out.
        std::vector<float> at = {from};
        if (along)
            for (float p : {mBandStart, mBandCentre, mBandEnd})
                if (p > from && p < to) at.push_back(p);
        at.push_back(to);
        // A line crossing the sweep lies at one coordinate of it, so it has a single colour.
        const uint32_t one = along ? 0u : (mPhase == (vertical ? 0 : 2) ? ColorAt(fixed) : d.BaseColor);
        const size_t first = v.size();
        for (float p : at) {
            const uint32_t c = along ? ColorAt(p) : one;
            v.push_back(vertical ? guiVertex{fixed, p, c, 0, 0} : guiVertex{p, fixed, c, 0, 0});
        }
        for (size_t k = first; k + 1 < v.size(); ++k) {
            idx.push_back(uint16_t(k));
            idx.push_back(uint16_t(k + 1));
        }
    };
    for (int32_t k = 0; d.StepX > 0 || k == 0; ++k) {
        const float x = r.x1 + d.FirstX + float(k) * d.StepX;
        // The count from Setup is the second limit, so the lines cannot outgrow the buffer sized
        // there.
        if (!(x < r.x2) || k >= mLinesX) break;
        line(x, r.y1, r.y2, true, mPhase == 2);
    }
    for (int32_t k = 0; d.StepY > 0 || k == 0; ++k) {
        const float y = r.y1 + d.FirstY + float(k) * d.StepY;
        if (!(y < r.y2) || k >= mLinesY) break;
        line(y, r.x1, r.x2, false, mPhase == 0);
    }
    mBuffer->Reserve(int32_t(v.size()), int32_t(idx.size()), int32_t(idx.size() / 2));
    std::copy(v.begin(), v.end(), mBuffer->Vertices);
    std::copy(idx.begin(), idx.end(), mBuffer->Indices);
    mBuffer->mTexture = nullptr;
    mBuffer->mPrimitive = GuiLineList;
    mBuffer->mFilter = 0;
    mBuffer->mBlend = 66;
    return mBuffer;
}

guiSweepGridDesc ScreenSweepGrid(const guiRect& r) {
    guiSweepGridDesc d;
    d.Rect = r;
    d.FirstX = 10, d.FirstY = 7;
    d.StepX = 57, d.StepY = 57;
    d.BaseColor = 0x805C84AEu;
    d.HighlightColor = 0xC0FFFFFFu;
    d.Mode = GuiSweepAcross;
    d.HalfWidthX = 20, d.HalfWidthY = 20;
    // Four seconds of sweep and one of pause make a cycle of five seconds.
    d.SweepTime = 4;
    d.HoldTime = 1;
    return d;
}
