/*
 * Paints the animation strip in one pass: the whole 64 x 480 image is filled with the veil colour,
 * then the frames are drawn one below the other, each clipped to its own 32 rows.
 */
#include "loadseq.h"

#include <cmath>

std::vector<PlanetTexture> LoadSequenceTextures() {
    auto paint = [](Image& im) {
        const Rgba veil{kLoadSeqVeil[0], kLoadSeqVeil[1], kLoadSeqVeil[2], 1.0f};
        im.Fill(veil);
        for (int f = 0; f < kLoadSeqFrames; ++f) {
            const int y0 = f * kLoadSeqFrameHeight;
            const float cx = kLoadSeqFrameHeight / 2.0f, cy = y0 + kLoadSeqFrameHeight / 2.0f;
            im.SetClip(0, y0, kLoadSeqWidth, y0 + kLoadSeqFrameHeight);
            for (int d = 0; d < kLoadSeqFrames; ++d) {
                // Sine for x and minus cosine for y put dot 0 at the top and run clockwise, so the
                // lit dot moves 24 degrees per frame.
                const float a = 6.2831853f * float(d) / kLoadSeqFrames;
                const bool lit = d == f;
                im.Disc(cx + std::sin(a) * 11.0f, cy - std::cos(a) * 11.0f, lit ? 2.6f : 1.6f,
                        lit ? Rgba{1.0f, 0.85f, 0.3f, 1.0f} : Rgba{0.35f, 0.45f, 0.6f, 1.0f});
            }
            // A bar that fills along the frames, right of the ring, clear of
            // the veil texel in the top row.
            const float w = 26.0f * float(f + 1) / kLoadSeqFrames;
            im.Box(34, cy - 2, 34 + w, cy + 2, Rgba{0.4f, 0.7f, 1.0f, 1.0f});
            im.ClearClip();
        }
    };
    return {{"Gui\\loadseq", kLoadSeqWidth, kLoadSeqFrameHeight * kLoadSeqFrames, paint}};
}
