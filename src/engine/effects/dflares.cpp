/*
 * Projects flares and animated sprites to the screen, tests how much of each flare is visible,
 * gathers their vertices into batches by texture and draws those batches. Render is the frame's
 * path: ProjectFlares fills screen positions and test points, RunQueries and ExactCoverage turn
 * them into coverage, EmitFlare and EmitSprites append vertices, and the draw methods send them to
 * the device. Flares, sprites and trails live in pools owned by a DFlareSet, while the table of
 * animated textures is shared by the sets. Init must run before Render, because it builds the sine
 * table, the vertex strides and the visibility query. Full-screen overlays use the same colour
 * packing but draw on their own.
 */
#include "engine/effects/dflares.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "basic/maths/intrange.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/particlesystem.h"

// Consulted before drawing: Render asks it with 0x02 and 0x20 before emitting flares, EmitSprites
// asks with 0x02 and 0x40.
EfxScreenState EfxScreen;
SceneDisplayFilter DisplayFilter;

namespace {


// One sine per whole degree, filled by DFlareSet::Init. Until then TableSin returns 0 for any
// angle.
float Sines[360];
bool SinesReady = false;
void BuildSines() {
    if (SinesReady) return;
    for (int i = 0; i < 360; ++i) Sines[i] = std::sin(float(i) * kPi / 180.0f);
    SinesReady = true;
}
// Interpolates linearly between whole degrees: 30.5 gives the mean of entries 30 and 31, about
// 0.5075. Negative angles are wrapped first, so -90 reads entry 270.
float TableSin(float degrees) {
    if (!std::isfinite(degrees)) return 0;  // a rotation that overflowed
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    // The modulus matters even after wrapping: a tiny negative angle plus 360 can round to exactly
    // 360.0, which would index past the table.
    const int i = int(d) % 360;
    const float f = d - std::floor(d);
    return Sines[i] + (Sines[(i + 1) % 360] - Sines[i]) * f;
}

// Element table: bit, row, factor.
struct Element {
    uint32_t Bit;
    int Row;
    // Half the square's side is this factor times the flare's projected size.
    float Factor;
};
// Bits 0x200, 0x1000 and 0x2000 have no entry: EmitElements builds the ring and the ghosts
// separately, and EmitFlare handles 0x1000. A bit set in a mask without an entry or such a branch
// draws nothing.
const Element kElements[] = {
    {0x1, 1, 60},      {0x2, 1, 40},      {0x4, 2, 40},     {0x80000, 3, 10}, {0x4000, 1, 84},
    {0x8000, 1, 32},   {0x10000, 4, 84},  {0x20000, 5, 64}, {0x40000, 6, 64}, {0x800, 7, 190},
    {0x400, 7, 310},   {0x8, 9, 70},      {0x40, 9, 50},    {0x10, 9, 40},    {0x20, 10, 40},
    {0x80, 11, 120},   {0x100, 12, 120},
};

struct Ghost {
    int Row;
    // A places the ghost on the line from the screen centre through the flare: 1 is on the flare,
    // 0 at the centre, and negative values lie on the opposite side. Size scales GhostScale.
    float A, Size;
    // Written in steps of 255; EmitElements divides them before multiplying by the flare's colour.
    float R, G, B;
};
const Ghost kGhosts[16] = {
    {16, 1.52f, 0.4f, 3, 3, 3},        {16, 1.5f, 0.92f, 10, 5, 0},      {15, 1.3f, 0.11f, 20, 20, 20},
    {16, 0.505f, 0.055f, 3, 8, 15},    {16, 0.45f, 0.16f, 0, 3, 13},     {16, 0.41f, 0.085f, 3, 10, 15},
    {16, 0.2f, 0.055f, 41, 20, 0},     {14, 0.01f, 0.03f, 153, 153, 153}, {14, -0.27f, 0.045f, 128, 178, 204},
    {16, -0.415f, 0.11f, 28, 18, 0},   {17, -0.455f, 0.19f, 33, 20, 3},  {16, -0.475f, 0.055f, 23, 15, 0},
    {16, -0.655f, 0.085f, 10, 31, 28}, {14, -0.675f, 0.13f, 10, 10, 102}, {15, -1.005f, 0.27f, 23, 31, 0},
    {18, -1.31f, 0.53f, 255, 255, 255},
};

// Flare rows: texture, depth test, blend.
struct RowDef {
    // Index into FlareTextureTable, or -1 for a row without a texture.
    int Texture;
    // Whether the scene's depth hides this row; DrawRows never lets a row write depth.
    bool Depth;
    int Blend;
};
// The position in this table is the row number used throughout, and DrawRows goes through the rows
// in this order. Row 0 holds single points; the others hold triangles.
const RowDef kRows[kFlareRows] = {
    {-1, true, 2}, {2, true, 2},  {2, true, 3},  {1, true, 6},  {2, false, 2}, {4, false, 2}, {4, false, 3},
    {6, false, 3}, {1, true, 2},  {2, false, 2}, {2, false, 3}, {3, false, 2}, {3, false, 3}, {5, false, 3},
    {2, false, 3}, {7, false, 3}, {8, false, 3}, {9, false, 3}, {10, false, 3}, {14, true, 2},
};

// Flare kinds: masks without and with the two-colour flag.
struct Kind {
    // E and H are the elements for the visible and the hidden share of a flare; EB and HB mark
    // which of them take the second colour. Index 0 is the one-colour form and index 1 the
    // two-colour form.
    uint32_t E[2], EB[2], H[2], HB[2];
};
constexpr uint32_t KEEP = 0xFFFFFFFFu;  // kind 12 leaves the B masks unchanged without two colours
// Kind 0 shows the pattern: with two colours its mask grows from 0x480 to 0x488, and the added 0x8
// is also set in EB, so only that element uses ColorB.
const Kind kKinds[14] = {
    {{0x480, 0x488}, {0, 0x8}, {0x2, 0x3}, {0, 0x1}},
    {{0x80, 0x88}, {0, 0x8}, {0x2, 0x3}, {0, 0x1}},
    {{0x500, 0x508}, {0, 0x8}, {0x4, 0x5}, {0, 0x1}},
    {{0xC80, 0xC88}, {0, 0x8}, {0x2, 0x3}, {0, 0x1}},
    {{0x2680, 0x2688}, {0, 0x2208}, {0x2, 0x3}, {0, 0x1}},
    {{0x3680, 0x3688}, {0, 0x3208}, {0x2, 0x3}, {0, 0x1}},
    {{0x6C0, 0x6C8}, {0, 0x208}, {0x2, 0x3}, {0, 0x1}},
    {{0x10, 0x18}, {0, 0x8}, {0x2, 0x3}, {0, 0x1}},
    {{0x20400, 0x30400}, {0, 0x10000}, {0x8000, 0xC000}, {0, 0x4000}},
    {{0x40C00, 0x50C00}, {0, 0x10000}, {0x8000, 0xC000}, {0, 0x4000}},
    {{0x20, 0x28}, {0, 0x8}, {0x4, 0x5}, {0, 0x1}},
    {{0x80004, 0x80004}, {0x4, 0x4}, {0x80004, 0x80004}, {0x4, 0x4}},
    {{0x3002, 0x3002}, {KEEP, 0x2}, {0x1002, 0x1002}, {KEEP, 0x2}},
    {{0x2280, 0x2288}, {0, 0x2208}, {0x2280, 0x2288}, {0, 0x2208}},
};

// ---- pools ----

template <class T>
void FreePool(EfxPool<T>& pool) {
    while (pool.Head) {
        // The link is read before the record is freed. Records are released with free, so no
        // destructor runs for them.
        T* n = pool.Head->Next;
        std::free(pool.Head);
        pool.Head = n;
    }
    pool.Count = 0;
}

void White(float c[4]) { c[0] = c[1] = c[2] = c[3] = 1.0f; }

// The standard animated textures.
void FillStandard(AniTable& t) {
    // Also wipes entries that ReadAni added, which is how ResetAniTextures returns to the standard
    // set.
    std::memset(&t, 0, sizeof t);
    auto tex = [&](int i, const char* name, int kind) {
        std::snprintf(t.Texs[i].Name, sizeof t.Texs[i].Name, "%s", name);
        // The kind serves as the blend mode when DrawSprites draws this texture, and Init uses it
        // to choose the batch size.
        t.Texs[i].Kind = kind;
    };
    tex(0, "fx\\explosion_C", 6);
    tex(1, "fx\\ionize_A", 6);
    tex(2, "fx\\explosion_A", 3);
    tex(3, "fx\\explosion_B", 3);
    tex(4, "fx\\ionize_A", 3);
    tex(5, "fx\\ebomb_A", 3);
    char name[64];
    // Fills three runs of four entries: 6 to 9 and 10 to 13 with names ending 01 to 04, and 19 to
    // 22 with names ending A to D.
    for (int i = 0; i < 4; ++i) {
        std::snprintf(name, sizeof name, "asteroids\\astsprite_%02d", i + 1);
        tex(6 + i, name, 1);
        std::snprintf(name, sizeof name, "asteroids\\nebsprite_%02d", i + 1);
        tex(10 + i, name, 1);
        std::snprintf(name, sizeof name, "fx\\part_wreck_%c", 'A' + i);
        tex(19 + i, name, 1);
    }
    tex(14, "fx\\fireadd_08", 3);
    tex(15, "fx\\part_glow", 3);
    tex(16, "fx\\explosion_C", 2);
    tex(17, "fx\\explosion_D", 2);
    tex(18, "fx\\mecha", 2);
    // ReadAni appends its textures from this index on.
    t.NumTexs = kAniStandardEntries;
    // Links an animation id to a grid on a texture entry. Id 1, for example, plays 32 frames once
    // from the 8 by 4 grid of entry 2. Several ids may share an entry.
    auto def = [&](int id, int mode, int frames, int cols, int rows, int entry) {
        t.Defs[id] = AniDef{mode, frames, cols, rows, entry};
    };
    def(1, 0, 32, 8, 4, 2);
    def(2, 0, 32, 8, 4, 3);
    def(3, 0, 128, 16, 8, 16);
    def(4, 0, 256, 16, 16, 17);
    def(11, 1, 16, 4, 4, 5);
    def(12, 1, 128, 16, 8, 18);
    def(13, 0, 32, 8, 4, 4);
    def(14, 0, 32, 8, 4, 1);
    def(15, 1, 1, 1, 1, 14);
    def(16, 0, 128, 16, 8, 0);
    def(17, 1, 1, 1, 1, 15);
    // Single-frame looping definitions, which show frame 0 for as long as they live. The standard
    // ids stay below 40, where the ids from files begin.
    for (int i = 0; i < 4; ++i) {
        def(20 + i, 1, 1, 1, 1, 6 + i);
        def(25 + i, 1, 1, 1, 1, 10 + i);
        def(30 + i, 1, 1, 1, 1, 19 + i);
    }
}

AniTable gAni;
bool gAniReady = false;

}  // namespace

// Without a device each option counts as switched on.
uint32_t EfxOptionFlags(const DSpace* device) { return device ? device->Settings.Flags : 0xFFFFFFFFu; }

// Clamps each channel to 0..1 and packs alpha, red, green and blue from the top byte down. Adding
// 0.5 rounds to nearest: 0.5 becomes 128 and 1 becomes 255.
uint32_t PackColour(const float c[4]) {
    // A channel that is not a number packs as 0: converting it is undefined.
    auto b = [](float x) { return x > 0 ? uint32_t(std::min(x, 1.0f) * 255.0f + 0.5f) : 0u; };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

// Moves each channel, alpha included, a fifth of the way to 1: 0 becomes 0.2, 0.5 becomes 0.6 and
// 1 stays 1.
void WhitenColour(const float in[4], float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = in[i] + (1.0f - in[i]) * 0.2f;
}

// For these modes SetEffectStages multiplies the texture's alpha into the colour, instead of
// leaving it to the blend.
bool BlendTakesNoAlpha(int mode) { return mode == 2 || mode == 3 || mode == 6 || mode == 7 || mode == 8 || mode == 12; }

void SetEffectStages(DSpace* ds, DTexture* texture, int blend, uint32_t colourArg, bool textureAlpha) {
    GfxDevice* d = ds->Device;
    auto op = [d](uint32_t stage, bool alpha, uint32_t o, uint32_t a1, uint32_t a2) {
        d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAOP : GFXTSS_COLOROP, o);
        d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAARG1 : GFXTSS_COLORARG1, a1);
        d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAARG2 : GFXTSS_COLORARG2, a2);
    };
    // Turns off a second stage left over from an earlier call; the branch that needs one sets it
    // up again below.
    ds->DisableTextureStage(1);
    if (!texture) {
        d->SetTexture(0, nullptr);
        // Without a texture, colour and alpha both come straight from the colour argument.
        op(0, false, GFXTOP_SELECTARG1, colourArg, colourArg);
        op(0, true, GFXTOP_SELECTARG1, colourArg, colourArg);
        return;
    }
    texture->Bind(0);
    op(0, false, GFXTOP_MODULATE, GFXTA_TEXTURE, colourArg);
    if (BlendTakesNoAlpha(blend)) {
        // The texture's alpha (its coverage) weighs the colour: transparent
        // texels add nothing, whatever colour they hold.
        op(0, true, GFXTOP_SELECTARG1, GFXTA_TEXTURE, GFXTA_TEXTURE);
        // Stage 1 multiplies the result of stage 0 by its own alpha, replicated to the colour
        // channels. The alpha of the colour argument has no part in this branch.
        op(1, false, GFXTOP_MODULATE, GFXTA_CURRENT, GFXTA_CURRENT | GFXTA_ALPHAREPLICATE);
        op(1, true, GFXTOP_SELECTARG1, GFXTA_CURRENT, GFXTA_CURRENT);
    } else if (textureAlpha) {
        // Here the alpha is the product of texture and colour; in the last branch the texture's
        // alpha is ignored.
        op(0, true, GFXTOP_MODULATE, GFXTA_TEXTURE, colourArg);
    } else {
        op(0, true, GFXTOP_SELECTARG1, colourArg, colourArg);
    }
}

// ---- animated textures ----

AniTable& AniTextures() {
    // Built at first use, so a file can add animations before any flare set exists.
    if (!gAniReady) {
        FillStandard(gAni);
        gAniReady = true;
    }
    return gAni;
}

// Entries change under sets that already loaded textures by index, since their slots are not
// cleared here.
void ResetAniTextures() {
    FillStandard(gAni);
    gAniReady = true;
}

// Turns a play time into a frame number, or -1 when there is nothing to show. Mode 0 plays once,
// mode 1 loops, mode 2 plays forward and back once, and mode 3 repeats that.
int AniFrameAt(int mode, int frames, float time, float frameRate) {
    if (frames <= 0) return -1;
    // Time and rate come from data ranges: a product past any frame (or NaN)
    // is held to the int field before the modes wrap it.
    int f = TruncToRange(double(time) * double(frameRate), 0, INT32_MAX);
    switch (mode) {
        case 0: return f < frames ? f : -1;
        case 1: return f % frames;
        case 2:
        case 3: {
            // Four frames give a period of 7: 0, 1, 2, 3, 2, 1, 0. Step 4 maps to 7 - 4 - 1 = 2.
            // In mode 3, step 7 starts again at 0, so the first frame shows twice in a row.
            const int period = 2 * frames - 1;
            if (mode == 2 && f >= period) return -1;
            f %= period > 0 ? period : 1;
            return f < frames ? f : period - f - 1;
        }
        default: return f < frames ? f : -1;
    }
}

void DFlareSet::ReadAni(CVReader* r) {
    AniTable& t = AniTextures();
    char tok[TOKEN_BUFFER_SIZE];
    const int32_t id = r->ReadInteger();
    r->ReadString(tok);
    // The declarators are evaluated from left to right, so the values are read in the order in
    // which they are written here.
    const int32_t kind = r->ReadInteger(), mode = r->ReadInteger(), frames = r->ReadInteger(),
                  cols = r->ReadInteger(), rows = r->ReadInteger();
    if (t.NumTexs >= kAniTexEntries) r->InputError("No more ani textures enabled");
    // Ids below 40 are kept for the standard animations.
    if (id < 40 || id >= kAniDefs) r->InputError("Invalid ani ID");
    // A non-zero frame count is what marks an id as defined.
    if (t.Defs[id].Frames) r->InputError("Ani ID already defined");
    AniTexEntry& e = t.Texs[t.NumTexs];
    std::snprintf(e.Name, sizeof e.Name, "%.63s", tok);
    e.Kind = kind;
    // Columns and rows are held to at least 1 because the sprite code divides by them. NumTexs is
    // still the index of the new entry here and is raised only afterwards.
    t.Defs[id] = AniDef{mode, frames, cols < 1 ? 1 : cols, rows < 1 ? 1 : rows, t.NumTexs};
    ++t.NumTexs;
}

// ---- flares ----

DFlare* DFlare::Create(DFlareSet* set) {
    if (!set) return nullptr;
    // Moves a record from the set's free pool to its live list; null means that none could be had.
    DFlare* f = TakeEfxRecord(set->FreeFlares, set->Flares);
    if (!f) return nullptr;
    f->DS = set->DS;
    f->Set = set;
    f->SetType(false, 0);
    f->Visible = 1;
    White(f->ColorA);
    f->Brightness = 1.0f;
    // -1 means no visibility test is assigned; ProjectFlares sets it again each frame.
    f->QueryIndex = -1;
    return f;
}

// The record returns to the set's free pool for reuse, so the pointer must not be used after this
// call.
void DFlare::Release() { PoolEfxRecord(this, Set->FreeFlares, Set->Flares); }

void DFlare::SetType(bool two, int kind) {
    // An unknown kind falls back to kind 0.
    if (kind < 0 || kind > 13) kind = 0;
    const Kind& k = kKinds[kind];
    const int i = two ? 1 : 0;
    Elements = k.E[i];
    HiddenElements = k.H[i];
    // Kind 12 without two colours leaves the B masks as the previous type set them, so there the
    // order of SetType calls affects the result.
    if (k.EB[i] != KEEP) ElementsB = k.EB[i];
    if (k.HB[i] != KEEP) HiddenElementsB = k.HB[i];
}

// ---- sprites ----

DAniEfx* DAniEfx::Create(DFlareSet* set, int id) {
    if (!set || id < 1 || id >= kAniDefs) return nullptr;
    const AniDef& def = AniTextures().Defs[id];
    AniTexSlot* slot = nullptr;
    if (def.Frames) {
        // The texture is fetched before a record is taken, so a failed load leaves nothing to give
        // back.
        slot = set->AniSlot(def.Entry);
        if (!slot) return nullptr;
    }
    // An id in range but undefined still yields a sprite. It has no texture slot and no frames, so
    // EmitSprites skips it.
    DAniEfx* a = TakeEfxRecord(set->FreeAnis, set->Anis);
    if (!a) return nullptr;
    a->DS = set->DS;
    a->Set = set;
    a->Visible = 1;
    a->Kind = id;
    a->Aspect = 1.0f;
    White(a->Color);
    a->FrameRate = 25.0f;
    a->Mode = def.Frames ? def.Mode : 0;
    a->NumFrames = def.Frames;
    a->Columns = def.Columns > 0 ? def.Columns : 1;
    a->Rows = def.Rows > 0 ? def.Rows : 1;
    a->Cells = a->Columns * a->Rows;
    a->InvColumns = 1.0f / float(a->Columns);
    a->InvRows = 1.0f / float(a->Rows);
    // Play time at the default 25 frames per second. A back-and-forth mode with 16 frames counts
    // 31 steps, which is 1.24 seconds. It is worked out once here and does not follow a later
    // change of FrameRate.
    a->Duration = float((a->Mode == 2 || a->Mode == 3) ? 2 * def.Frames - 1 : def.Frames) / 25.0f;
    a->Tex = slot;
    return a;
}

void DAniEfx::Release() { PoolEfxRecord(this, Set->FreeAnis, Set->Anis); }

int DAniEfx::CurrentFrame() const { return AniFrameAt(Mode, NumFrames, Time, FrameRate); }

// ---- overlays ----

DImageEfx* DImageEfx::Create(DSpace* device) {
    // The non-throwing form returns null when memory runs out, and the database checks for that.
    auto* o = new (std::nothrow) DImageEfx();
    if (o) o->DS = device;
    return o;
}

void DImageEfx::Release() { delete this; }

void DImageEfx::Render() {
    // Alpha is the overlay's strength; a reset overlay has 0 and costs nothing.
    if (Alpha < 0.001f) return;
    float c[4] = {Color[0], Color[1], Color[2], Color[3]};
    // Kind 1 fades through its alpha channel. The other kinds fade by darkening the colour, and a
    // colour that ends up nearly black is not drawn.
    if (Kind == 1) {
        c[3] *= Alpha;
        if (c[3] < 0.001f) return;
    } else {
        for (int i = 0; i < 3; ++i) c[i] *= Alpha;
        if (c[0] < 0.001f && c[1] < 0.001f && c[2] < 0.001f) return;
    }
    PackedColour = PackColour(c);
    // With a gradient the bottom edge takes the second colour, weighed by
    // Alpha as the first.
    PackedColour2 = PackedColour;
    if (Gradient) {
        float c2[4] = {Color2[0], Color2[1], Color2[2], Color2[3]};
        if (Kind == 1) c2[3] *= Alpha;
        else
            for (int i = 0; i < 3; ++i) c2[i] *= Alpha;
        PackedColour2 = PackColour(c2);
    }
    // Counted before the device check, so the number also rises when there is no device to draw
    // on.
    ++Draws;
    if (!DS || !DS->Device || DS->Host.Null) return;
    const GfxViewport& vp = DS->GetViewport();
    const float x0 = float(vp.X), y0 = float(vp.Y), x1 = x0 + float(vp.Width), y1 = y0 + float(vp.Height);
    // Strip order: top left, top right, bottom left, bottom right. The two top corners take the
    // first colour and the bottom ones the second, which gives a vertical gradient.
    const DScreenVertex v[4] = {{x0, y0, 0, 1, PackedColour, 0, 0},
                                {x1, y0, 0, 1, PackedColour, 1, 0},
                                {x0, y1, 0, 1, PackedColour2, 0, 1},
                                {x1, y1, 0, 1, PackedColour2, 1, 1}};
    GfxDevice* d = DS->Device;
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    DS->SetDepthMode(false, false);
    if (Texture) {
        Texture->Bind(0);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    } else {
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    }
    d->SetTextureStageState(0, GFXTSS_COLORARG1, Texture ? GFXTA_TEXTURE : GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    // The overlay's kind is used directly as the blend mode.
    DS->SetBlendMode(Kind);
    DS->SetFVF(FVF_SCREEN);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(DScreenVertex));
    DS->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);
    // Blend and depth go back to the defaults that later drawing expects.
    DS->SetBlendMode(0);
    DS->SetDepthMode(true, true);
}

// ---- the set ----

DFlareSet::DFlareSet() = default;

DFlareSet::~DFlareSet() {
    // Particles own items of this set: only this set's particles go, and
    // the holders of those lose their links.
    if (cParticleSystem::Instance) cParticleSystem::Instance->DestroyAllParticles(this);
    while (Flares.Head) Flares.Head->Release();
    while (Anis.Head) Anis.Head->Release();
    while (Trails.Head) Trails.Head->Release();
    // The pools are freed after the live lists are empty, because Release puts records into these
    // same pools.
    FreePool(FreeFlares);
    FreePool(FreeAnis);
    FreePool(FreeTrails);
    // Used here for its effect of releasing every batch buffer.
    OnRestore();
    for (auto& a : AniTexs)
        if (a.Texture) a.Texture->Release();
    for (auto* t : Textures)
        if (t) t->Release();
    ReleaseQueries();
}

bool DFlareSet::Init(DSpace* device) {
    DS = device;
    BuildSines();
    for (int i = 0; i < 4; ++i) {
        // Corners lie at radius 1.414, where 45 degrees would give a plain square with corners at
        // 1. The 0.698 radians are about 40 degrees, so the square is turned by about 5 degrees
        // and its first corner is near (1.08, 0.91).
        const float a = 0.698f + float(i) * kPi / 2;
        StreakCorners[i][0] = std::cos(a) * 1.41421356f;
        StreakCorners[i][1] = std::sin(a) * 1.41421356f;
        const float b = 0.55f + float(i) * kPi / 2 + kPi / 4;
        RotatedCorners[i][0] = std::cos(b) * 1.41421356f;
        RotatedCorners[i][1] = std::sin(b) * 1.41421356f;
    }
    // Strides must match the vertex types that the emit methods write, since DrawBatch copies the
    // rows as raw bytes. 600 vertices hold 100 quads of two triangles.
    for (auto& r : FlareRows) r.GrowStep = 600, r.Stride = sizeof(DScreenVertex);
    for (auto& r : TrailRows) r.GrowStep = 600, r.Stride = sizeof(TrailVertex);
    QueryPoints.GrowStep = 100, QueryPoints.Stride = sizeof(DScreenVertex);
    CentreQuad.GrowStep = 6, CentreQuad.Stride = sizeof(DScreenVertex);
    const AniTable& t = AniTextures();
    for (int i = 0; i < t.NumTexs; ++i) {
        AniTexSlot& s = AniTexs[i];
        s.Entry = i;
        // Batch size in sprites: 1000 for entry 15, 300 for kind 1 and 100 otherwise. Quads need
        // six vertices per sprite, points only one.
        const int n = i == 15 ? 1000 : (t.Texs[i].Kind == 1 ? 300 : 100);
        s.Quads.GrowStep = 6 * n, s.Quads.Stride = sizeof(DScreenVertex);
        s.Points.GrowStep = n, s.Points.Stride = sizeof(SpritePoint);
    }
    if (device && device->Device && !device->Host.Null) {
        const GfxResult hr = device->Device->CreateQuery(&Query);
        DS_CHECK(hr, "DS->Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &Query)");
    }
    // Extra width for ring and ghosts: a 16:9 display gives about 1.33, and 4:3 or narrower gives
    // 1.
    ScreenScale = device && device->Aspect > 0 ? std::max(device->Aspect / (4.0f / 3.0f), 1.0f) : 1.0f;
    GhostScale = 250.0f;
    RingSize = 0.22f;
    return true;
}

bool DFlareSet::LoadTextures(bool reflections, bool greenRing, bool discs, bool trails, bool animated) {
    // These four are loaded whatever the options; the flags add the others. Textures not listed
    // here still load when a row first needs them.
    std::vector<int> list = {2, 3, 5, 6};
    if (reflections) list.insert(list.end(), {7, 8, 9, 10});
    if (greenRing) list.push_back(4);
    if (discs) list.insert(list.end(), {0, 1});
    if (trails) list.insert(list.end(), {11, 12, 13, 14});
    for (int i : list)
        if (!FlareTexture(i)) return false;
    if (animated)
        for (int i = 0; i < AniTextures().NumTexs; ++i)
            if (!AniSlot(i)) return false;
    return true;
}

// Loads on first request and tries once: a failure is remembered, so a missing file is not
// searched for again each frame.
DTexture* DFlareSet::FlareTexture(int n) {
    if (n < 0 || n >= kFlareTextures) return nullptr;
    if (!Textures[n] && !TextureFailed[n] && DS && !DS->Host.Null) {
        Textures[n] = DTexture::GetTexture(DS, FlareTextureTable[n].Name);
        TextureFailed[n] = !Textures[n];
    }
    return Textures[n];
}

AniTexSlot* DFlareSet::AniSlot(int entry) {
    if (entry < 0 || entry >= AniTextures().NumTexs) return nullptr;
    AniTexSlot& s = AniTexs[entry];
    // Set here as well as in Init, because the animation table can gain entries after Init has
    // run.
    s.Quads.Stride = sizeof(DScreenVertex);
    s.Points.Stride = sizeof(SpritePoint);
    // Without a drawing device the sprites still play; nothing is drawn.
    if (!DS || DS->Host.Null) return &s;
    if (!s.Texture && !s.Failed) {
        s.Texture = DTexture::GetTexture(DS, AniTextures().Texs[entry].Name);
        s.Failed = !s.Texture;
    }
    return s.Texture ? &s : nullptr;
}

float DFlareSet::ScreenFactor() const {
    // Sizes are tuned to a viewport 768 pixels high; at 1080 the factor is about 1.41.
    return DS && DS->Viewport.Height > 0 ? float(DS->Viewport.Height) / 768.0f : 1.0f;
}

// Queries belong to the device and have to be released before it can be reset.
void DFlareSet::OnLost() { ReleaseQueries(); }

void DFlareSet::OnReset() {
    // Recreates only the main query; RunQueries makes the per-point ones again as it needs them.
    if (DS && DS->Device && !DS->Host.Null && !Query) DS->Device->CreateQuery(&Query);
}

// Drops the device buffer of every batch row; each is made again at its
// next use.
void DFlareSet::OnRestore() {
    auto drop = [](BatchRow& r) {
        if (r.Buffer) r.Buffer->Release();
        r.Buffer = nullptr;
    };
    for (auto& r : FlareRows) drop(r);
    for (auto& r : TrailRows) drop(r);
    drop(QueryPoints);
    drop(CentreQuad);
    // Clearing the pointer is what makes DrawBatch create a new buffer at the next draw.
    for (auto& a : AniTexs) drop(a.Quads), drop(a.Points);
}

// Sums the flares as light sources at a point. The direction is an average weighted by brightness
// and runs from the flares towards the point; the colour sum is not clamped. The caller must pass
// a positive range and a maxSize different from minSize. With no contributing flare it returns
// false with a zero direction and black.
bool DFlareSet::LightAt(const Vector3& point, float minSize, float maxSize, float range, Vector3* direction,
                        float colour[4]) {
    *direction = Vector3{};
    colour[0] = colour[1] = colour[2] = 0, colour[3] = 1;
    bool any = false;
    for (DFlare* f = Flares.Head; f; f = f->Next) {
        if (!f->Visible || (f->Flags & FLARE_NOTLIGHT) || f->Size < minSize) continue;
        const Vector3 d = VectorSub(point, f->Position);
        const float l = VectorLength(d);
        // A flare at the point itself has no direction, and the division by l below would fail.
        if (l < 0.001f) continue;
        // Within the range there is no falloff; beyond it the weight drops with the square, so
        // twice the range gives a quarter.
        const float k = std::max(l / range, 1.0f);
        // Size counts linearly: minSize gives 0, maxSize gives 1, and larger flares exceed 1.
        const float w = (f->Size - minSize) / (maxSize - minSize) / (k * k);
        float add[3];
        for (int i = 0; i < 3; ++i) add[i] = (f->ColorA[i] + f->ColorB[i]) / 2 * w, colour[i] += add[i];
        const float lum = 0.2125f * add[0] + 0.7154f * add[1] + 0.0721f * add[2];
        *direction = VectorAdd(*direction, VectorScale(d, lum / l));
        any = true;
    }
    if (any) *direction = NormalizedVector(*direction);
    return any;
}

// ---- rendering ----

void DFlareSet::AddSquare(int row, float cx, float cy, float z, float rhw, float half, uint32_t colour) {
    EmitSquare(row, cx, cy, z, rhw, half, half, colour);
}

// A screen square (or the corners given) clipped to the viewport with its
// texture coordinates cut to match.
void DFlareSet::EmitSquare(int row, float cx, float cy, float z, float rhw, float halfW, float halfH,
                           uint32_t colour, const float (*corners)[2], float texW, float texH) {
    BatchRow& r = FlareRows[row];
    // The texture window is centred on 0.5: a width of 0.5 samples from 0.25 to 0.75.
    const float u0 = 0.5f - texW / 2, u1 = 0.5f + texW / 2, v0 = 0.5f - texH / 2, v1 = 0.5f + texH / 2;
    if (corners) {
        // A turned square: no clipping, the corners in order.
        auto* v = static_cast<DScreenVertex*>(r.Add(6));
        DScreenVertex q[4];
        const float uv[4][2] = {{u1, v0}, {u0, v0}, {u0, v1}, {u1, v1}};
        for (int i = 0; i < 4; ++i)
            q[i] = {cx + corners[i][0] * halfW, cy - corners[i][1] * halfH, z, rhw, colour, uv[i][0], uv[i][1]};
        // Two triangles, 0-1-2 and 0-2-3, because the rows are drawn as triangle lists.
        v[0] = q[0], v[1] = q[1], v[2] = q[2], v[3] = q[0], v[4] = q[2], v[5] = q[3];
        return;
    }
    float x0 = cx - halfW, x1 = cx + halfW, y0 = cy - halfH, y1 = cy + halfH;
    // Without a device the bounds are practically open, so squares are still counted but only cut
    // at 0.
    float vx0 = 0, vy0 = 0, vx1 = 1e9f, vy1 = 1e9f;
    if (DS) {
        vx0 = float(DS->Viewport.X), vy0 = float(DS->Viewport.Y);
        vx1 = vx0 + float(DS->Viewport.Width), vy1 = vy0 + float(DS->Viewport.Height);
    }
    // Drops squares wholly outside the viewport. Refusing a zero or negative size also keeps the
    // division by the width in cut valid.
    if (x1 <= vx0 || x0 >= vx1 || y1 <= vy0 || y0 >= vy1 || halfW <= 0 || halfH <= 0) return;
    auto cut = [](float a0, float a1, float lo, float hi, float t0, float t1, float* o0, float* o1, float* s0,
                  float* s1) {
        // Cuts one axis and moves the texture coordinate in proportion. A span from -10 to 10 cut
        // at 0 starts at texture position 0.5 instead of 0.
        const float w = a1 - a0;
        *o0 = std::max(a0, lo), *o1 = std::min(a1, hi);
        *s0 = t0 + (t1 - t0) * (*o0 - a0) / w;
        *s1 = t0 + (t1 - t0) * (*o1 - a0) / w;
    };
    float cx0, cx1, cy0, cy1, su0, su1, sv0, sv1;
    cut(x0, x1, vx0, vx1, u0, u1, &cx0, &cx1, &su0, &su1);
    cut(y0, y1, vy0, vy1, v0, v1, &cy0, &cy1, &sv0, &sv1);
    auto* v = static_cast<DScreenVertex*>(r.Add(6));
    const DScreenVertex a{cx0, cy0, z, rhw, colour, su0, sv0}, b{cx1, cy0, z, rhw, colour, su1, sv0},
        c{cx1, cy1, z, rhw, colour, su1, sv1}, d{cx0, cy1, z, rhw, colour, su0, sv1};
    v[0] = a, v[1] = b, v[2] = c, v[3] = a, v[4] = c, v[5] = d;
}

// Fills the screen fields of each flare and collects the points for RunQueries. A flare skipped
// here keeps Projected at 0, and Render then emits nothing for it.
void DFlareSet::ProjectFlares(float screenScale) {
    const bool lens = (EfxOptionFlags(DS) & EFXOPT_LENSFLARES) != 0;
    const float factor = ScreenFactor();
    QueryPoints.Clear();
    for (DFlare* f = Flares.Head; f; f = f->Next) {
        f->Projected = 0;
        f->Tested = 0;
        f->QueryIndex = -1;
        if (!f->Visible || !DS) continue;
        Vector3 s;
        float rhw = 0;
        int flags = DS->ProjectPoint(f->Position, &s, nullptr, &rhw);
        // Behind the camera, also for a flare pushed to the far plane (which
        // would otherwise show mirrored through the screen centre).
        if (rhw <= 0) continue;
        // Past the far plane the depth is held just inside it, and flag 4 is set so that the flare
        // counts as within depth range.
        if (s.z >= 1.0f) s.z = 0.999999f, rhw = 0.00001f, flags |= 4;
        if (f->Flags & FLARE_FARPLANE) s.z = 0.99999f, rhw = 0.00005f;
        // A flare in screen units keeps its size at any distance; the others shrink with rhw.
        const float raw = (f->Flags & FLARE_SCREENUNITS) ? f->Size : screenScale * rhw * f->Size;
        const float size = raw * factor;
        if (size < 0.003f) continue;
        f->ScreenX = s.x, f->ScreenY = s.y, f->ScreenZ = s.z, f->ScreenRhw = rhw;
        f->ProjFlags = flags;
        f->ScreenSize = size;
        // Uses the size before the viewport factor, so ring and ghost strength does not depend on
        // the resolution.
        f->Intensity = std::min(f->Reflection * 0.25f * raw, 1.0f);
        f->Projected = 1;
        ++Figures.Projected;
        // Flares up to 0.04 are drawn as single depth-tested points by EmitFlare and need no
        // visibility test.
        if (!AllHidden && !NoTests && !(f->Flags & FLARE_NOTEST) && size > 0.04f) {
            if (lens && (f->Flags & FLARE_EXACTTEST) && size > 2.5f) {
                f->Tested = 1;
                // -2 marks a flare for ExactCoverage instead of a point query.
                f->QueryIndex = -2;
            } else if (flags == 7) {
                f->Tested = 1;
                // The count before Add is the index of the point about to be appended, and
                // RunQueries stores its result under the same index.
                f->QueryIndex = QueryPoints.Count;
                // The point is set to the centre of a pixel so that it covers exactly one.
                // TestDepth, when not negative, replaces the flare's own depth.
                auto* v = static_cast<DScreenVertex*>(QueryPoints.Add(1));
                *v = {std::round(s.x) + 0.5f, std::round(s.y) + 0.5f, TestDepth >= 0 ? TestDepth : s.z, rhw,
                      0xFFFFFFFFu, 0, 0};
            }
        }
    }
}

void DFlareSet::DrawBatch(BatchRow& row, uint32_t fvf, uint32_t primitive, int vertsPerPrim, int vertexShader) {
    if (!row.Count || !DS || !DS->Device || DS->Host.Null) return;
    // Made on first use and again after OnRestore has dropped it.
    if (!row.Buffer) row.Buffer = DDynVertexBuffer::Create(DS, row.GrowStep, fvf, row.Stride, false, true, false);
    void* dst = row.Buffer->Reserve(0, row.Count);
    // If no space can be had, the batch is left out for this frame.
    if (!dst) return;
    std::memcpy(dst, row.Bytes.data(), size_t(row.Count) * size_t(row.Stride));
    row.Buffer->Unlock();
    DS->SetFVF(fvf);
    if (vertexShader >= 0) DS->SetVertexShaderByIndex(vertexShader);
    DS->SetStreamSource(row.Buffer->Buffer, uint32_t(row.Stride));
    // The device wants primitives, not vertices: 600 vertices at 3 each are 200 triangles.
    DS->DrawPrimitive(primitive, 0, uint32_t(row.Count / vertsPerPrim));
}

void DFlareSet::RunQueries() {
    // Rounds up to the next multiple of 128, always with room to spare: 100 points give 128
    // entries and 128 points give 256. Everything starts as 0, so when no test can run, the tested
    // flares count as hidden.
    Visible.assign(size_t(QueryPoints.Count) + 128 - size_t(QueryPoints.Count) % 128, 0);
    if (!QueryPoints.Count || !Query || !DS || !DS->Device) return;
    GfxDevice* d = DS->Device;
    // Colour and depth writes are off, so the test points compare against the scene's depth
    // without leaving a mark.
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    DS->SetDepthMode(true, false);
    DS->SetBlendMode(0);
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    DS->SetFVF(FVF_SCREEN);
    // One query per test point: all points are drawn first and the results
    // collected afterwards, still within this frame. Waiting for each query
    // before the next made the device finish its work once per flare.
    const int n = QueryPoints.Count;
    if (PointQueries.size() < size_t(n)) PointQueries.resize(size_t(n), nullptr);  // kept for later frames
    // Slot 0 borrows the main query. ReleaseQueries therefore starts at 1, so that this one is not
    // released twice.
    PointQueries[0] = Query;
    for (int i = 1; i < n; ++i)
        if (!PointQueries[size_t(i)]) {
            const GfxResult hr = d->CreateQuery(&PointQueries[size_t(i)]);
            DS_CHECK(hr, "DS->Device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &Query)");
        }
    const auto* pts = reinterpret_cast<const DScreenVertex*>(QueryPoints.Bytes.data());
    for (int i = 0; i < n; ++i) {
        GfxQuery* q = PointQueries[size_t(i)];
        q->Begin();
        d->DrawPrimitiveUP(GFXPT_POINTLIST, 1, &pts[i], sizeof(DScreenVertex));
        q->End();
        ++Figures.Queries;
    }
    for (int i = 0; i < n; ++i) {
        uint32_t samples = 0;
        // Spins until the device has an answer. Any result other than "not ready" ends the wait,
        // and samples then stays 0 unless the call filled it.
        while (PointQueries[size_t(i)]->GetData(&samples, true) == GFX_FALSE) {
        }
        Visible[size_t(i)] = samples > 0;
    }
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    DS->SetDepthMode(true, true);
}

void DFlareSet::ReleaseQueries() {
    for (size_t i = 1; i < PointQueries.size(); ++i)
        if (PointQueries[i]) PointQueries[i]->Release();
    // The list must be emptied together with the queries, because RunQueries reuses any non-null
    // pointer it finds there.
    PointQueries.clear();
    if (Query) Query->Release();
    Query = nullptr;
}

// Measures what share of a square around the flare passes the depth test, scaled by how much of
// the flare's box lies on the screen. It waits for the device twice, which is why ProjectFlares
// reserves it for large flares that ask for it.
float DFlareSet::ExactCoverage(DFlare* f) {
    ++Figures.ExactTests;
    if (!Query || !DS || !DS->Device) return 0;
    const GfxViewport& vp = DS->Viewport;
    const float size = f->ScreenSize;
    // Half side of the box in pixels: a size of 3 gives 1 + 15 = 16.
    const float h = 1.0f + std::trunc(5.0f * size);
    const float x0 = f->ScreenX - h, y0 = f->ScreenY - h, x1 = f->ScreenX + h + 1, y1 = f->ScreenY + h + 1;
    const float cx0 = std::max(x0, float(vp.X)), cy0 = std::max(y0, float(vp.Y));
    const float cx1 = std::min(x1, float(vp.X + vp.Width)), cy1 = std::min(y1, float(vp.Y + vp.Height));
    if (cx1 <= cx0 || cy1 <= cy0) return 0;
    const float clipped = (cx1 - cx0) * (cy1 - cy0), whole = (x1 - x0) * (y1 - y0);
    GfxDevice* d = DS->Device;
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    DS->SetDepthMode(true, false);
    DS->SetBlendMode(0);
    d->SetTexture(0, nullptr);
    DS->SetFVF(FVF_SCREEN);
    uint32_t counts[2] = {};
    const float half = 4.25f * size;
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass draws at depth 0 and counts the square's pixels; the second draws at the
        // flare's depth and counts those not covered by the scene.
        const float z = pass == 0 ? 0.0f : TestDepth >= 0 ? TestDepth : f->ScreenZ;
        CentreQuad.Clear();
        const float qx0 = std::max(f->ScreenX - half, float(vp.X)), qx1 = std::min(f->ScreenX + half, float(vp.X + vp.Width));
        const float qy0 = std::max(f->ScreenY - half, float(vp.Y)), qy1 = std::min(f->ScreenY + half, float(vp.Y + vp.Height));
        if (qx1 <= qx0 || qy1 <= qy0) return 0;
        const DScreenVertex v[4] = {{qx0, qy0, z, f->ScreenRhw, 0xFFFFFFFFu, 0, 0},
                                    {qx1, qy0, z, f->ScreenRhw, 0xFFFFFFFFu, 0, 0},
                                    {qx0, qy1, z, f->ScreenRhw, 0xFFFFFFFFu, 0, 0},
                                    {qx1, qy1, z, f->ScreenRhw, 0xFFFFFFFFu, 0, 0}};
        Query->Begin();
        d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(DScreenVertex));
        Query->End();
        while (Query->GetData(&counts[pass], true) == GFX_FALSE) {
        }
    }
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    DS->SetDepthMode(true, true);
    // Without a reference count there is nothing to divide by.
    if (!counts[0]) return 0;
    // Less than 30 percent visible counts as hidden, and the rest is stretched to 0..1: a ratio of
    // 0.65 fully on screen gives 0.5.
    const float c = (float(counts[1]) / float(counts[0]) - 0.3f) / 0.7f * (clipped / whole);
    return std::clamp(c, 0.0f, 1.0f);
}

// Appends one square for each table element in the mask, then the ring and the ghosts. maskB
// selects the second colour per element, weight dims the colours, and sizeScale enlarges the table
// elements but not the ring or the ghosts.
void DFlareSet::EmitElements(DFlare* f, uint32_t mask, uint32_t maskB, float weight, float sizeScale) {
    const bool lens = (EfxOptionFlags(DS) & EFXOPT_LENSFLARES) != 0;
    float ca[4], cb[4];
    std::memcpy(ca, f->ColorA, sizeof ca);
    std::memcpy(cb, f->ColorB, sizeof cb);
    if (WhiteMode) WhitenColour(f->ColorA, ca), WhitenColour(f->ColorB, cb);
    // Only the three colour channels are dimmed; alpha keeps its value.
    if (weight < 1)
        for (int i = 0; i < 3; ++i) ca[i] *= weight, cb[i] *= weight;
    const float size = f->ScreenSize * sizeScale;
    const float x = f->ScreenX, y = f->ScreenY, z = f->ScreenZ, rhw = f->ScreenRhw;
    for (const Element& e : kElements) {
        if (!(mask & e.Bit)) continue;
        const float* c = (maskB & e.Bit) ? cb : ca;
        float col[4] = {c[0], c[1], c[2], c[3]};
        int row = e.Row;
        float factor = e.Factor;
        // These two elements exist only with the lens flare option.
        if ((e.Bit == 0x800 || e.Bit == 0x400) && !lens) continue;
        // Without the option both elements stay, but smaller and in other rows: factor 40 instead
        // of 120.
        if ((e.Bit == 0x80 || e.Bit == 0x100) && !lens) row = e.Bit == 0x80 ? 9 : 10, factor = 40;
        // Keeps only the red channel for this element.
        if (e.Bit == 0x40) col[1] = col[2] = col[3] = 0;
        float half = factor * size;
        const int tex = kRows[row].Texture;
        const float tw = tex >= 0 ? FlareTextureTable[tex].Width : 1, th = tex >= 0 ? FlareTextureTable[tex].Height : 1;
        if (e.Bit == 0x800) {
            // The turned square is not clipped to the viewport, so its half size is capped at one
            // and a half viewport widths.
            if (DS) half = std::min(half, 1.5f * float(DS->Viewport.Width));
            EmitSquare(row, x, y, z, rhw, half, half, PackColour(col), StreakCorners, tw, th);
        } else {
            EmitSquare(row, x, y, z, rhw, half, half, PackColour(col), nullptr, tw, th);
        }
    }
    const float unit = ScreenFactor() * SpriteUnit;
    if (mask & 0x200) {
        const float* c = (maskB & 0x200) ? cb : ca;
        float col[4];
        for (int i = 0; i < 3; ++i) col[i] = c[i] * RingColor[i] * f->Intensity;
        col[3] = c[3] * RingColor[3];
        // With the values from Init this is 250 * 0.22 = 55 pixels of half height at a unit of 1.
        // It does not depend on the flare's distance.
        const float hh = GhostScale * RingSize * unit;
        EmitSquare(13, x, y, z, rhw, hh * ScreenScale, hh, PackColour(col));
    }
    if ((mask & 0x2000) && DS) {
        const float* c = (maskB & 0x2000) ? cb : ca;
        const float mx = float(DS->Viewport.X) + float(DS->Viewport.Width) / 2,
                    my = float(DS->Viewport.Y) + float(DS->Viewport.Height) / 2;
        for (const Ghost& g : kGhosts) {
            // With the centre at 400 and the flare at 600, A = -0.27 gives 508 - 162 = 346, on the
            // other side of the centre.
            const float gx = mx * (1 - g.A) + x * g.A, gy = my * (1 - g.A) + y * g.A;
            const float hh = GhostScale * g.Size * unit;
            const int tex = kRows[g.Row].Texture;
            float col[4] = {c[0] * f->Intensity * g.R / 255, c[1] * f->Intensity * g.G / 255,
                            c[2] * f->Intensity * g.B / 255, c[3]};
            EmitSquare(g.Row, gx, gy, z, rhw, hh * ScreenScale * FlareTextureTable[tex].Width,
                       hh * FlareTextureTable[tex].Height, PackColour(col));
        }
    }
}

// Blends two looks by coverage: the hidden elements at the uncovered share and the normal ones at
// the covered share. With coverage 0.25 and no fog the weights are 0.75 and 0.25.
void DFlareSet::EmitFlare(DFlare* f) {
    if (f->ScreenSize <= 0.04f) {
        // A point has no extent that could reach into the view, so its centre must be fully
        // inside.
        if (f->ProjFlags != 7) return;
        float c[4];
        std::memcpy(c, f->ColorA, sizeof c);
        if (WhiteMode) WhitenColour(f->ColorA, c);
        auto* v = static_cast<DScreenVertex*>(FlareRows[0].Add(1));
        *v = {f->ScreenX, f->ScreenY, f->ScreenZ, f->ScreenRhw, PackColour(c), 0, 0};
        ++Figures.Points;
        return;
    }
    float s = 1.0f;
    // Fog weakens distant flares, as rhw falls with distance: rhw 0.00033 at density 0.001 gives
    // 0.5. Near flares stay at 1.
    if (FogDensity > 0) s = std::min(f->ScreenRhw / (0.66f * FogDensity), 1.0f);
    const float c = f->Coverage * s;
    if (c < 1) EmitElements(f, f->HiddenElements, f->HiddenElementsB, (1 - c) * s, 1.0f);
    // This square ignores the coverage. Its row is depth tested, so the scene hides it pixel by
    // pixel instead.
    if (f->Elements & 0x1000) {
        float col[4];
        std::memcpy(col, f->ColorA, sizeof col);
        if (WhiteMode) WhitenColour(f->ColorA, col);
        for (int i = 0; i < 3; ++i) col[i] *= s;
        EmitSquare(8, f->ScreenX, f->ScreenY, f->ScreenZ, f->ScreenRhw, 5 * f->ScreenSize, 5 * f->ScreenSize,
                   PackColour(col));
    }
    // Brightness goes in as the size scale, so the flash set in Render makes the visible elements
    // larger, not lighter.
    if (c > 0) EmitElements(f, f->Elements & ~0x1000u, f->ElementsB, c, f->Brightness);
}

void DFlareSet::EmitSprites() {
    if (!EfxScreen.Allows(0x02 | 0x40)) return;
    const float unit = SpriteUnit * ScreenFactor();
    for (DAniEfx* a = Anis.Head; a; a = a->Next) {
        if (!a->Visible || !a->Tex || !DS) continue;
        const int frame = a->CurrentFrame();
        // A finished animation draws nothing, but the sprite stays in the list until its owner
        // releases it.
        if (frame < 0) continue;
        float col[4];
        std::memcpy(col, a->Color, sizeof col);
        if (WhiteMode) WhitenColour(a->Color, col);
        const uint32_t packed = PackColour(col);
        Vector3 s;
        float rhw = 0;
        const int flags = DS->ProjectPoint(a->Position, &s, nullptr, &rhw);
        // Only the depth flag is required. A sprite whose centre is off the screen is kept, since
        // its edge may still reach in.
        if (!(flags & 4) || rhw <= 0) continue;
        const float size = unit * rhw * a->Size;
        if (size < 0.003f) continue;
        // An unturned, unstretched single frame is one point sprite, which
        // the device sizes by its distance (the quad's height at 1/w = 1);
        // one larger than the device's points stays a quad.
        if (a->NumFrames == 1 && a->Rotation == 0 && a->Aspect == 1 && DS->LargePointSprites &&
            64 * size <= DS->Device->Caps().maxPointSize) {
            // Stored in world space, unlike the quads; 64 is the full height matching the quad's
            // half height of 32.
            auto* p = static_cast<SpritePoint*>(a->Tex->Points.Add(1));
            *p = {a->Position.x, a->Position.y, a->Position.z, unit * 64 * a->Size, packed};
            ++Figures.SpritePoints;
            continue;
        }
        const float hh = 32 * size, hw = a->Aspect * 32 * size;
        // A frame number beyond the grid wraps round to its first cells.
        const int cell = frame % std::max(a->Cells, 1);
        // Cells run along the rows: cell 10 of an 8 by 4 grid is column 2, row 1, which gives u =
        // 0.25 and v = 0.25.
        const float u0 = float(cell % a->Columns) * a->InvColumns, v0 = float(cell / a->Columns) * a->InvRows;
        const float u1 = u0 + a->InvColumns, v1 = v0 + a->InvRows;
        // The cosine is read from the same table, 90 degrees further on.
        const float sn = TableSin(a->Rotation), cs = TableSin(a->Rotation + 90.0f);
        const float corner[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
        const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
        DScreenVertex q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = {s.x + corner[i][0] * cs - corner[i][1] * sn, s.y + corner[i][0] * sn + corner[i][1] * cs, s.z, rhw,
                    packed, uv[i][0], uv[i][1]};
        auto* v = static_cast<DScreenVertex*>(a->Tex->Quads.Add(6));
        v[0] = q[0], v[1] = q[1], v[2] = q[2], v[3] = q[0], v[4] = q[2], v[5] = q[3];
        ++Figures.SpriteQuads;
    }
}

void DFlareSet::Render() {
    Figures = FrameFigures{};
    // Render clears FrameTime at its end, so the first part saves it here and parts 2 and 3 of the
    // same frame reuse the saved value.
    if (DisplayPart == 0 || DisplayPart == 1) FlashTime = FrameTime;
    for (auto& r : FlareRows) r.Clear();
    for (auto& a : AniTexs) a.Quads.Clear(), a.Points.Clear();
    float screenScale = 1.0f;
    if (DS) {
        const float fovFactor = DS->GetProjection().m[1][1];
        const float aspect = DS->Aspect > 0 ? DS->Aspect : 4.0f / 3.0f;
        // Removes the display's aspect and divides by a reference, so a 4:3 view with a projection
        // factor of 1.428148 gets a scale of 1.
        screenScale = fovFactor / (aspect / (4.0f / 3.0f)) / 1.428148f;
    }
    SpriteUnit = screenScale;
    // Flares and sprites stand at world places: what the scene drew last
    // (a planet's scaled and placed world matrix) must not move them, or a
    // far sun and a comet's head land on that planet, blown up to the size
    // a point beside the camera gets.
    if (DS) DS->SetWorldTransform(IdentityMatrix());
    ProjectFlares(screenScale);
    const bool drawing = DS && DS->Device && !DS->Host.Null;
    // Must come after ProjectFlares, which collects the points, and before the coverage loop,
    // which reads the results.
    if (drawing) RunQueries();
    const int part = std::clamp(DisplayPart, 0, 3);
    for (DFlare* f = Flares.Head; f; f = f->Next) {
        f->Coverage = 0;
        if (!f->Projected) continue;
        if (f->Tested)
            f->Coverage = f->QueryIndex == -2 ? (drawing ? ExactCoverage(f) : 0)
                                              : (size_t(f->QueryIndex) < Visible.size() && Visible[size_t(f->QueryIndex)] ? 1.0f : 0.0f);
        else
            f->Coverage = (f->ProjFlags == 7 && !(f->Flags & FLARE_NEVERVISIBLE) && !AllHidden) ? 1.0f : 0.0f;
        // The flash when the flare comes out from behind something.
        if (FlashTime > 0 && f->Flash > 0) {
            // Coverage rising faster than 10 per second starts the flash: 0 to 1 in 0.02 seconds
            // is a rate of 50, but in 0.2 seconds only 5.
            if ((f->Coverage - f->LastCoverage[part]) / FlashTime > 10.0f) f->FlashBoost[part] = f->Flash * 20.0f;
            f->Brightness = f->FlashBoost[part] + 1.0f;
            // Falls by 16 per second. A Flash of 0.5 starts at 10 and is gone after about 0.6
            // seconds.
            f->FlashBoost[part] = std::max(f->FlashBoost[part] - 16.0f * FlashTime, 0.0f);
        }
        // Kept per display part, as the same flare can be visible in one part and hidden in
        // another.
        f->LastCoverage[part] = f->Coverage;
    }
    if (EfxScreen.Allows(0x02 | 0x20))
        for (DFlare* f = Flares.Head; f; f = f->Next)
            if (f->Projected) EmitFlare(f);
    for (int i = 0; i < kFlareRows; ++i) Figures.RowVertices[i] = FlareRows[i].Count;
    BuildTrails();
    for (int i = 0; i < kTrailRows; ++i) Figures.TrailVertices[i] = TrailRows[i].Count;
    EmitSprites();
    if (drawing) {
        GfxDevice* d = DS->Device;
        // The scene's fog colour: kind-1 sprites fog towards it.
        const uint32_t sceneFog = d->GetRenderState(GFXRS_FOGCOLOR);
        d->SetVertexProgram(nullptr);
        d->SetPixelProgram(nullptr);
        if (FogDensity > 0) {
            float density = FogDensity;
            uint32_t bits;
            // The render state takes the bit pattern of the float, not its value converted to an
            // integer.
            std::memcpy(&bits, &density, sizeof bits);
            d->SetRenderState(GFXRS_FOGENABLE, 1);
            d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP);
            d->SetRenderState(GFXRS_FOGDENSITY, bits);
            // Fog towards black lets added light fade out instead of adding the fog colour a
            // second time.
            d->SetRenderState(GFXRS_FOGCOLOR, 0);
        }
        DrawTrails();
        DrawSprites(sceneFog);
        DrawRows();
        d->SetRenderState(GFXRS_FOGENABLE, 0);
        // The scene's own fog colour is put back for what is drawn next.
        d->SetRenderState(GFXRS_FOGCOLOR, sceneFog);
    }
    // Time has to be supplied afresh before the next frame; a second Render without it starts no
    // flash.
    FrameTime = 0;
}

void DFlareSet::DrawSprites(uint32_t sceneFog) {
    GfxDevice* d = DS->Device;
    const AniTable& table = AniTextures();
    // Sprites are hidden by the scene but do not write depth, so they do not cut into each other.
    DS->SetDepthMode(true, false);
    for (int i = 0; i < table.NumTexs; ++i) {
        AniTexSlot& s = AniTexs[i];
        if (!s.Quads.Count && !s.Points.Count) continue;
        const int kind = table.Texs[i].Kind;
        const int blend = WhiteMode ? 6 : kind;
        SetEffectStages(DS, s.Texture, blend, GFXTA_DIFFUSE, kind == 1);
        DS->SetBlendMode(blend);
        // Kind 1 fades into the scene's fog colour, while the others fade to black.
        if (FogDensity > 0) d->SetRenderState(GFXRS_FOGCOLOR, kind == 1 ? sceneFog : 0);
        DrawBatch(s.Quads, FVF_SCREEN, GFXPT_TRIANGLELIST, 3);
        if (s.Points.Count) {
            // World-space points through the point-sprite program.
            DS->SetWorldTransform(IdentityMatrix());
            const Matrix4 vp = TransposeMatrix(DS->GetViewProjection());
            // The point-sprite program expects the transposed view-projection matrix in the four
            // constants from 14 on.
            d->SetVertexShaderConstantF(14, &vp.m[0][0], 4);
            d->SetRenderState(GFXRS_POINTSPRITEENABLE, 1);
            DrawBatch(s.Points, kSpritePointFvf, GFXPT_POINTLIST, 1, kPointSpriteShader);
            d->SetRenderState(GFXRS_POINTSPRITEENABLE, 0);
            // The next texture's quads are already in screen space and must not pass through this
            // program.
            d->SetVertexProgram(nullptr);
        }
    }
    // DrawRows follows and needs the black fog colour again.
    if (FogDensity > 0) d->SetRenderState(GFXRS_FOGCOLOR, 0);
}

void DFlareSet::DrawRows() {
    GfxDevice* d = DS->Device;
    for (int i = 0; i < kFlareRows; ++i) {
        BatchRow& r = FlareRows[i];
        if (!r.Count) continue;
        // White mode overrides the row's own blend, as it does for the sprites.
        const int blend = WhiteMode ? 6 : kRows[i].Blend;
        SetEffectStages(DS, kRows[i].Texture >= 0 ? FlareTexture(kRows[i].Texture) : nullptr, blend, GFXTA_DIFFUSE,
                        true);
        DS->SetDepthMode(kRows[i].Depth, false);
        DS->SetBlendMode(blend);
        if (i == 0)
            DrawBatch(r, FVF_SCREEN, GFXPT_POINTLIST, 1);
        else
            DrawBatch(r, FVF_SCREEN, GFXPT_TRIANGLELIST, 3);
    }
    // Leaves blending, depth and both texture stages in a neutral state for the code that draws
    // next.
    DS->SetBlendMode(0);
    DS->SetDepthMode(true, true);
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    DS->DisableTextureStage(0);
    DS->DisableTextureStage(1);
}
