#pragma once
// Gauges: guiProgressBar is a drawing object embedded in panels and list
// rows (not a control): a horizontal three-slice background and a tiled
// fill value / maximum of the inner width long, in one of three colour
// states. guiQuarnProgressBar adds the game's five texture styles, which
// take the value as a fraction of the full bar. Main thread only.

#include <cstdint>

#include "basic/core/typetags.h"
#include "newgui/guicontrol.h"

class DTexture;
class VertexBufferList;

// Gauge states.
enum : int32_t { GuiGaugeNormal = 0, GuiGaugeWarning = 1, GuiGaugeCritical = 2 };

class guiProgressBar {
public:
    static const TypeTag Class;
    explicit guiProgressBar(const guiRect& r);
    virtual ~guiProgressBar();
    guiProgressBar(const guiProgressBar&) = delete;
    guiProgressBar& operator=(const guiProgressBar&) = delete;

    virtual bool IsA(TypeTag tag) const { return tag == Class; }
    // Rebuilds the geometry while the dirty flag is set (it stays set).
    virtual void Rebuild();
    virtual void Draw();

    // The rectangle with its top-left corner and size on whole pixels.
    void SetRect(const guiRect& r);
    // Fill width for the current value (0 when the maximum is not above 0).
    float FillWidth() const;
    VertexBufferList& Buffers() { return *mBuffers; }

    guiRect mRect;
    guiRect mInsets{1, 1, 1, 1};  // left, top, right, bottom
    float mMaximum = 100;
    float mValue = 50;
    bool mDirty = true;
    int32_t mState = GuiGaugeNormal;
    uint32_t mBkgColor = 0xFFFFFFFFu;
    uint32_t mNormalColor = 0xFFFFFFFFu;
    uint32_t mCriticalColor = 0xFFFFFFFFu;
    uint32_t mWarningColor = 0xFFFFFFFFu;
    DTexture* mTexBkgLeft = nullptr;
    DTexture* mTexBkgTile = nullptr;
    DTexture* mTexBkgRight = nullptr;
    DTexture* mTexNormal = nullptr;
    DTexture* mTexRed = nullptr;
    DTexture* mTexYellow = nullptr;

protected:
    VertexBufferList* mBuffers;
};

class guiQuarnProgressBar : public guiProgressBar {
public:
    static const TypeTag Class;
    explicit guiQuarnProgressBar(const guiRect& r) : guiProgressBar(r) {}
    ~guiQuarnProgressBar() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiProgressBar::IsA(tag); }

    // Takes style 0 .. 4's textures, sets the height from them, the maximum
    // to 1 (a value above 1 is lowered to 1) and, for style 4, the insets
    // to 0. A missing texture ends the program through the assertion naming
    // its lookup.
    void LoadTextures(int32_t type);

private:
    void ReleaseTextures();
};
