#pragma once
// DQScreen: the untimed sibling of the text overlay (dscreen.h). It prints
// bitmap-font text as quads that are visible at once, with no ids,
// commands or effects, into whatever render target is current when it is
// rendered. The hull inscription makes one, sets both coordinate scales to
// 1 (coordinates are then the pixels of the 256 x 64 inscription texture),
// loads "fonts\earth", lets the ship print its name and hull number through
// the pen (the fields of SInscriptionText) and renders it into its target.
// Characters accumulate until the layer is deleted. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/scene/senvmap.h"
#include "gui/text/dscreen.h"

class DQScreen : public SInscriptionText {
public:
    DQScreen() = default;
    ~DQScreen() override;
    DQScreen(const DQScreen&) = delete;
    DQScreen& operator=(const DQScreen&) = delete;

    bool Init(DSpace* display);
    // "fonts\earth" in the next slot; false for an eleventh font or a font
    // that does not load.
    bool AddFont();
    // The same with another font (tools and tests).
    bool AddFontNamed(const char* name);

    void PrintChar(uint32_t code) override;
    void Print(const char* text) override;
    float MeasureText(const char* text) const override;
    void Render() override;

    // The six vertices of every character placed so far, per font slot.
    const std::vector<DScreenVertex>& Vertices(int slot) const { return fonts_[slot].verts; }

    DSpace* display = nullptr;
    float scaleX = 1, scaleY = 1;
    int id = 0;
    int font = 0;
    float clipLeft = 0, clipTop = 0, clipRight = 1024.0f, clipBottom = 768.0f;
    int fontCount = 0;

private:
    struct Slot {
        DTexture* texture = nullptr;
        SFontDesc desc;
        DDynVertexBuffer* buffer = nullptr;
        std::vector<DScreenVertex> verts;
    };
    Slot fonts_[kDScreenFonts];
};
