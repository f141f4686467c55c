/*
 * Packs several small-font texts into one buffer. Each added text is laid out in the scratch
 * buffer, overwriting the one before, so Take must copy its quads at once. The target's counts
 * mark where the next text goes, so nothing else may fill it during a run.
 */
#include "screens/multiplayer/lobby/lobbytext.h"

#include <algorithm>
#include <cstring>

#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

LobbyTextRun::LobbyTextRun(guiVertexBuffer* into, guiVertexBuffer* scratch) : into_(into), scratch_(scratch) {
    into_->Reserve(0, 0, 0);
}

void LobbyTextRun::Add(Align align, const guiPoint& at, const char* text, uint32_t colour, int maxChars) {
    switch (align) {
    case Left: scratch_->SetText(at, text, colour, GuiFontSmall, maxChars); break;
    case VCentred: scratch_->SetTextVCentered(at, text, colour, GuiFontSmall, maxChars); break;
    case RightVCentred: scratch_->SetTextRightVCentered(at, text, colour, GuiFontSmall, maxChars); break;
    case Centred: scratch_->SetTextCentered(at, text, colour, GuiFontSmall, maxChars); break;
    }
    Take();
}

void LobbyTextRun::AddWrapped(const guiPoint& at, const char* text, uint32_t colour, float width) {
    scratch_->SetWrappedText(at, text, colour, GuiFontSmall, width, '\n', nullptr);
    Take();
}

void LobbyTextRun::Take() {
    // Whole glyph quads (4 vertices, 6 indices) as far as there is room.
    const int32_t v0 = into_->mVtxCnt, i0 = into_->mIdxCnt;
    // The smallest count wins: 10 quads laid out, with room for 20 vertices and 36 indices, give
    // min(10, 5, 6) = 5, and the remaining glyphs are dropped.
    const int32_t quads =
        std::min({scratch_->mVtxCnt / 4, (into_->mVtxCap - v0) / 4, (into_->mIdxCap - i0) / 6});
    if (quads <= 0) return;
    std::memcpy(into_->Vertices + v0, scratch_->Vertices, sizeof(guiVertex) * size_t(quads) * 4);
    for (int32_t i = 0; i < quads * 6; ++i) into_->Indices[i0 + i] = uint16_t(scratch_->Indices[i] + v0);
    // The last text's texture and blend serve the whole buffer, which works because every text
    // uses the same font.
    into_->mPrimitive = scratch_->mPrimitive;
    into_->mTexture = scratch_->mTexture;
    into_->mFilter = scratch_->mFilter;
    into_->mBlend = scratch_->mBlend;
    into_->Reserve(v0 + quads * 4, i0 + quads * 6, into_->mPrimCnt + quads * 2);
}
