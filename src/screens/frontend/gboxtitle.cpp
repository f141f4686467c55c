/*
 * Builds and draws the outline and title tab that frame a list or an option group. Create makes a
 * box and passes the rectangle and caption to Build, which turns them into finished vertex data;
 * Render only draws those buffers. Nothing is recomputed while drawing, so a moved box or a
 * changed caption needs another Build.
 */
#include "screens/frontend/gboxtitle.h"

#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gmpcontrols.h"

GBoxTitle::GBoxTitle() {
    mTab = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mOutline = new guiVertexBuffer(false, 5, 8, GuiLineList);
    mTexTab = GuiTextureOrAssert("GUI\\MP\\GameOptions\\BoxTitle", "mTexTab");
}

GBoxTitle::~GBoxTitle() {
    delete mOutline;
    delete mCaption;
    delete mTab;
    GuiReleaseTexture(mTexTab);
}

GBoxTitle* GBoxTitle::Create(const guiRect& r, const char* caption) {
    auto* box = new GBoxTitle;
    box->Build(r, caption);
    return box;
}

void GBoxTitle::Build(const guiRect& r, const char* caption) {
    mRect = r;
    delete mCaption;
    mCaption = nullptr;
    const my_string upper = FrontEndUpper(caption);
    const int n = upper.Length;
    // Each character takes 4 vertices and 6 indices, so 3 characters need 12 and 18. An empty
    // caption leaves the pointer null, which Render skips.
    if (n > 0) mCaption = new guiVertexBuffer(false, 4 * n, 6 * n, GuiTriangleList);

    AddTexturedRect(mTab, {r.x1, r.y1}, mTexTab, 0xFFFFFFFFu, 65);
    mCaptionCentre = {r.x1 + 87, r.y1 + 12};
    if (mCaption && GuiFontSmall)
        mCaption->SetTextCentered(mCaptionCentre, upper.c_str(), 0xFFFFFFFFu, GuiFontSmall, n);

    // Left side, bottom, right side, then the top from the right side back
    // to the tab's end.
    mPoints[0] = {r.x1, r.y1 + 12};
    mPoints[1] = {r.x1, r.y2};
    mPoints[2] = {r.x2, r.y2};
    mPoints[3] = {r.x2, r.y1 + 12};
    mPoints[4] = {r.x1 + TexImageWidth(mTexTab), r.y1 + 12};
    static const uint16_t kSegments[8] = {0, 1, 1, 2, 2, 3, 3, 4};
    mOutline->SetIndexedLines(mPoints, 5, kSegments, 8, kOutlineColor);
}

void GBoxTitle::Render() {
    mOutline->Draw();
    mTab->Draw();
    if (mCaption) mCaption->Draw();
}
