/*
 * Lays out and draws a gauge from four quads in one buffer list, with the fill at index 3. Rebuild
 * turns the rectangle, insets, value and state into geometry, and Draw shows what the last Rebuild
 * left, so a changed value needs a Rebuild before it appears. The derived class fills the texture
 * pointers from a style table and releases them; the base class uses them without releasing them.
 */
#include "newgui/bars/guiprogressbar.h"

#include <cmath>

#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guigeometry.h"
#include "newgui/guivtxbuff.h"

QUARN_DEFINE_TYPE_TAG(guiProgressBar)
QUARN_DEFINE_TYPE_TAG(guiQuarnProgressBar)

guiProgressBar::guiProgressBar(const guiRect& r) : mRect(r), mBuffers(new VertexBufferList(false)) {
    for (int i = 0; i < 4; ++i) mBuffers->AddQuad(nullptr, 0xFFFFFFFFu);
}

guiProgressBar::~guiProgressBar() { delete mBuffers; }

void guiProgressBar::SetRect(const guiRect& r) {
    // Rounds the size rather than the far edge, so moving the gauge by a fraction doesn't change
    // its width: 10.4 to 20.6 becomes 10 to 20, whereas rounding both edges would give 10 to 21.
    const float x = RoundHalfUp(r.x1), y = RoundHalfUp(r.y1);
    mRect = {x, y, x + RoundHalfUp(r.x2 - r.x1), y + RoundHalfUp(r.y2 - r.y1)};
    mDirty = true;
}

float guiProgressBar::FillWidth() const {
    // A gauge without a maximum has nothing to show (and nothing to divide by).
    if (!(mMaximum > 0)) return 0;
    const float inner = mRect.x2 - mInsets.x2 - (mRect.x1 + mInsets.x1);
    // A rectangle 102 wide with insets of 1 has an inner width of 100, so value 50 of 100 gives 50
    // pixels.
    return RoundHalfUp(inner * mValue / mMaximum);
}

void guiProgressBar::Rebuild() {
    if (!mDirty) return;
    if (mTexBkgLeft && mTexBkgTile && mTexBkgRight)
        AddThreeSliceFrame(*mBuffers, mRect, mTexBkgLeft, mTexBkgTile, mTexBkgRight, mBkgColor);
    uint32_t colour = mNormalColor;
    DTexture* fill = mTexNormal;
    if (mState == GuiGaugeWarning) {
        colour = mWarningColor;
        fill = mTexYellow;
    } else if (mState == GuiGaugeCritical) {
        colour = mCriticalColor;
        fill = mTexRed;
    }
    guiVertexBuffer* b = mBuffers->At(3);
    const float W = FillWidth();
    // Styles without red or yellow textures arrive here with a null fill in those states.
    if (!fill || W <= 0) {
        b->mVisible = false;
        b->mVtxCnt = 0;
        return;
    }
    const float X = RoundHalfUp(mRect.x1 + mInsets.x1), Y = RoundHalfUp(mRect.y1 + mInsets.y1);
    // The horizontal coordinate runs past 1 to repeat the image: a fill of 50 over an image 20
    // wide ends at 2.5. The vertical one stops where the image ends within its surface, 0.75 for
    // 12 rows of 16.
    b->SetTexturedRect({X, Y, X + W, Y + TexImageHeight(fill)}, colour, fill,
                       {0, 0, W / TexImageWidth(fill), TexImageHeight(fill) / TexSurfaceHeight(fill)});
    b->mBlend = 65;
}

void guiProgressBar::Draw() {
    const bool inset = mInsets.x1 != 0 || mInsets.y1 != 0 || mInsets.x2 != 0 || mInsets.y2 != 0;
    if (inset && mTexBkgLeft) {
        mBuffers->Draw();
    } else {
        guiVertexBuffer* b = mBuffers->At(3);
        if (b->mVtxCnt > 0) b->Draw();
    }
}

// ---------------------------------------------------------------------------
// guiQuarnProgressBar
// ---------------------------------------------------------------------------

namespace {

struct GaugeStyle {
    const char* bkg[3];
    const char* normal;
    const char* red;
    const char* yellow;
};

const GaugeStyle kGauges[5] = {
    {{"Gui\\hpbkgleft", "Gui\\hpbkgtile", "Gui\\hpbkgright"}, "Gui\\hpyellow", "Gui\\hpred", "Gui\\hporange"},
    {{"Gui\\hpbigbkgleft", "Gui\\hpbigbkgtile", "Gui\\hpbigbkgright"}, "Gui\\hpbiggreen", "Gui\\hpbigred",
     "Gui\\hpbigorange"},
    {{"Gui\\hpbkgleft", "Gui\\hpbkgtile", "Gui\\hpbkgright"}, "Gui\\hpblue", nullptr, nullptr},
    {{"Gui\\hpbigbkgleft", "Gui\\hpbigbkgtile", "Gui\\hpbigbkgright"}, "Gui\\hpbigblue", nullptr, nullptr},
    {{nullptr, nullptr, nullptr}, "Gui\\hpbigblue", nullptr, nullptr},
};

DTexture* Load(const char* name, const char* field) { return name ? GuiTextureOrAssert(name, field) : nullptr; }

}  // namespace

guiQuarnProgressBar::~guiQuarnProgressBar() { ReleaseTextures(); }

void guiQuarnProgressBar::ReleaseTextures() {
    for (DTexture** t : {&mTexBkgLeft, &mTexBkgTile, &mTexBkgRight, &mTexNormal, &mTexRed, &mTexYellow})
        GuiReleaseTexture(*t);
}

void guiQuarnProgressBar::LoadTextures(int32_t type) {
    const GaugeStyle& s = kGauges[type < 0 || type > 4 ? 0 : type];
    // The old textures go first, because the loads below overwrite the pointers that
    // ReleaseTextures needs.
    ReleaseTextures();
    mTexBkgLeft = Load(s.bkg[0], "mTexBkgLeft");
    mTexBkgTile = Load(s.bkg[1], "mTexBkgTile");
    mTexBkgRight = Load(s.bkg[2], "mTexBkgRight");
    mTexNormal = Load(s.normal, "mTexNormal");
    mTexRed = Load(s.red, "mTexRed");
    mTexYellow = Load(s.yellow, "mTexYellow");
    // Style 4 has no background, so its height comes from the fill texture.
    const float h = TexImageHeight(mTexBkgTile ? mTexBkgTile : mTexNormal);
    SetRect({mRect.x1, mRect.y1, mRect.x2, mRect.y1 + h});
    mMaximum = 1;
    if (mValue > 1) mValue = 1;
    // Zero insets make Draw take its fill-only path and let the fill span the whole rectangle.
    if (type == 4) mInsets = {0, 0, 0, 0};
    mDirty = true;
}
