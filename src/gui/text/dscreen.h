#pragma once
// Room text: bitmap-font text of the legacy GUI.
//
// dscreen.h (this file)  fonts (SFontDesc pages) and DScreen, the timed 2D
//                        text overlay of captions, subtitles, briefings,
//                        debug pages and statistics.
// dqscreen.h             DQScreen, the immediate text layer of hull
//                        inscriptions.
// guieditbox.h           GUIEditBox, a line of text or a text field.
// guilistbox.h           GUIListBox, a grid of rows of cloned components.
// guitextbox.h           GUITextBox, word-wrapped running text with markup.
// texthooks.h            hands the overlays to the layers below the GUI
//                        (video subtitles, hull inscriptions).
//
// DScreen prints text as one textured quad per character into a vertex
// buffer per font (boxes go into an untextured layer of their own), but a
// printed character is not visible at once: every print queues one timed
// command per character, so text types itself in, blinks, pulses, flashes
// and fades; groups of glyphs named by an id and a sub-id are erased or
// moved later, at once or as further queued commands. Coordinates are GUI
// reference units (1024 x 768), mapped to pixels by the device's scale and
// offset. Users call Tick once per frame with the frame time and Render
// once per frame. Text is code-page bytes; glyph tables are indexed by
// unsigned bytes. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/render/dutils.h"
#include "basic/render/dtexture.h"
#include "gui/guicomponent.h"

class DDynVertexBuffer;
class DSpace;

// The glyph page a font texture carries in its extra data block (4355
// bytes, little-endian): cell height, horizontal and vertical padding (font
// units), then per character code an advance byte (0: no glyph) and its
// texture rectangle tu0, tv0, tu1, tv1.
struct SFontDesc {
    static constexpr uint32_t kBytes = 4355;
    uint8_t cellHeight = 0, padH = 0, padV = 0;
    uint8_t advance[256] = {};
    float rect[256][4] = {};
    // False when the block is shorter than a page or has no cell height.
    bool Parse(const uint8_t* data, uint32_t size);
};

// The texture of a font: "<name>__<code page>" of the current language, or
// the plain name; false (no reference kept) when neither loads or the
// texture carries no usable page.
bool LoadFontTexture(DSpace* device, const char* name, DTexture** texture, SFontDesc* desc);

// Writes a character quad (x0, y0)-(x1, y1) with its texture rectangle into
// six vertices (two triangles), positions mapped by scale and offset, z 0,
// rhw 1; the diffuse words are left alone.
void WriteGlyphQuad(DScreenVertex* v, const float quad[4], const float uv[4], float sx, float sy, float ox,
                    float oy);
// Cuts a quad and its texture rectangle to a clip rectangle, the texture
// coordinates in proportion; false when the quad lies wholly outside.
bool ClipGlyphRect(float quad[4], float uv[4], const float clip[4]);
// A colour as an ARGB word, each channel saturated to 0..255 and rounded
// (NaN counts as 0).
uint32_t GlyphColourWord(const Colour& c);
// Render states of font text: pre-transformed vertices without programs,
// blended with source alpha over inverse source alpha; and texture stage 0
// modulating texture and diffuse (colour and alpha).
void BeginTextDrawing(DSpace* device);
// Gives a font slot's vertex buffer and texture reference back.
void ReleaseFontSlot(DDynVertexBuffer*& buffer, DTexture*& texture);

constexpr int kDScreenFonts = 10;
constexpr int kDScreenBoxLayer = 10;
constexpr int kDScreenCursorId = -8000;
constexpr int kDScreenAllIds = -10000;
constexpr int kDScreenAllSubIds = 2147483647;

struct DScreenPen {
    int id = 0;
    int subId = 0;
    float delay = 0;
    float x = 0, y = 0;
    int align = 0;  // 1 centre, 2 right, 4 middle, 8 bottom
    int font = 0;
    float size = 0;
    float scale = 1.0f;
    Colour color{0, 0, 0, 0};
    float flashTime = 0;
    float blinkTime = 0;
    float pulseTime = 0;
    int pulseRate = 1;
    float fadeInTime = 0;
    float fadeOutTime = 0;
    float clipLeft = -3.4e38f, clipTop = -3.4e38f, clipRight = 3.4e38f, clipBottom = 3.4e38f;
};

struct DScreenGlyph {
    DScreenGlyph* prev = nullptr;
    DScreenGlyph* next = nullptr;
    int id = 0, subId = 0;
    int code = 0;
    int font = 0;  // kDScreenBoxLayer for boxes
    Colour color;
    float blinkTime = 0, pulseTime = 0, pulseRate = 1;
    float fadeInTime = 0, fadeInElapsed = 0;
    float fadeOutTotal = 0, fadeOutLeft = 0;
    float clip[4] = {};
    uint8_t dying = 0;
    uint8_t shown = 0;
    float quad[4] = {};  // x0, y0, x1, y1, unclipped
    float uv[4] = {};
    int slot = -1;  // first vertex of its six
};

struct DScreenCommand {
    enum : int { SHOW = 1, ERASE = 2, MOVE = 3 };
    DScreenCommand* prev = nullptr;
    DScreenCommand* next = nullptr;
    int id = 0, subId = 0;
    float delay = 0;
    int kind = 0;
    DScreenGlyph* glyph = nullptr;
    int lastSubId = 0;
    float dx = 0, dy = 0;
    uint8_t includeDying = 0;
};

class DScreen {
public:
    DScreen();
    virtual ~DScreen();
    DScreen(const DScreen&) = delete;
    DScreen& operator=(const DScreen&) = delete;

    // A null display draws nothing but keeps the whole timeline (tools).
    bool Init(DSpace* display);
    bool AddFont(const char* name);
    bool ResetPen();
    bool Print(const char* text);
    bool PrintTabbed(float tabX, const char* text);
    bool DrawLine(float x1, float y1, float x2, float y2);
    bool DrawBox(float left, float top, float right, float bottom);
    float MeasureText(const char* text) const;
    bool Erase(int id, int lastSubId, bool immediate);
    void Tick(float dt);
    void Render();

    // Building blocks of typed sequences (briefings, the intro).
    DScreenGlyph* NewGlyph(int code);
    float PlaceGlyph(DScreenGlyph* glyph);
    DScreenCommand* QueueCommand(int kind);
    void AddFlash(DScreenGlyph* glyph);

    // ---- inspection (tests, statistics) ----
    int FontCount() const { return fontCount_; }
    const SFontDesc* Font(int slot) const;
    // The vertices of a layer (font slot or kDScreenBoxLayer), hidden slots
    // included.
    const std::vector<DScreenVertex>& LayerVertices(int layer) const { return layers_[layer].verts; }
    const DScreenGlyph* FirstShown() const { return shownHead_; }
    int ShownCount() const;
    int QueuedCount() const;
    bool BlinkPhase() const { return blinkPhase_; }
    float QueueClock() const { return clock_; }

    DScreenPen pen;

private:
    struct Layer {
        DTexture* texture = nullptr;
        SFontDesc desc;
        DDynVertexBuffer* buffer = nullptr;
        std::vector<DScreenVertex> verts;
        int freeHead = -1;
        bool changed = false;
    };
    int TakeSlot(Layer& layer);
    void FreeSlot(Layer& layer, int slot);
    void HideSlot(Layer& layer, int slot);
    DScreenGlyph* DuplicateGlyph(const DScreenGlyph* g);
    void FreeGlyph(DScreenGlyph* g);
    void Unshow(DScreenGlyph* g);
    void ClipGlyphQuad(DScreenGlyph* g);
    void SetGlyphQuad(DScreenGlyph* g, const float a[2], const float b[2], const float c[2], const float d[2]);
    void SetGlyphColor(DScreenGlyph* g, const Colour& c);
    void UnlinkCommand(DScreenCommand* c);
    void RecycleCommand(DScreenCommand* c);
    void ExecuteCommand(DScreenCommand* c);
    void EraseNow(int id, int first, int last);
    void MoveGlyphs(int id, int first, int last, float dx, float dy, bool includeDying);
    void UpdateGlyph(float dt, DScreenGlyph* g);
    bool ValidFont(int slot) const { return slot >= 0 && slot < fontCount_; }
    void Map(float x, float y, float* px, float* py) const;
    void DrawLayer(Layer& layer, bool textured);

    DSpace* display_ = nullptr;
    bool blinkPhase_ = false;
    float pulsePhase_ = 1.0f;
    int fontCount_ = 0;
    Layer layers_[kDScreenFonts + 1];
    DScreenCommand* queueHead_ = nullptr;
    DScreenCommand* queueTail_ = nullptr;
    DScreenGlyph* shownHead_ = nullptr;
    DScreenGlyph* shownTail_ = nullptr;
    std::vector<std::unique_ptr<DScreenGlyph>> glyphStore_;
    std::vector<DScreenGlyph*> freeGlyphs_;
    std::vector<std::unique_ptr<DScreenCommand>> commandStore_;
    std::vector<DScreenCommand*> freeCommands_;
    float clock_ = 0;
    int blinkCounter_ = 0;
};
