/*
 * Loads, draws and hit-tests pictures that are placed by their centre. Load reads an ICON block
 * into settings and Create builds the icon from them, the same route that cloning and the buttons'
 * state icons take. Tick queues the current picture in one of three shapes and Render draws the
 * queue. A picture's name doubles as the ownership mark: a slot with a name holds a texture the
 * icon must release, one without a name does not.
 */
#include "gui/kinds/guiicon.h"

#include <cstring>
#include <memory>

#include "basic/core/error.h"
#include <strings.h>

#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "platform/clock.h"

// The base Render is called by its qualified name; a virtual call on an icon would come straight
// back here and never end.
bool RenderOwnBatches(GUIComponent& c, const GfxViewport* clip) {
    if (!c.GUIComponent::Render(clip)) return false;
    c.DrawBatches(clip);
    if (c.space) c.space->ResetRenderStates();
    return true;
}

GUIIcon::~GUIIcon() { ReleaseResources(); }

// The final icon is not created until the block has been read. A temporary icon takes the common
// layout keywords meanwhile; it has no picture names, so its destructor releases no textures.
GUIComponent* GUIIcon::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    GUISettings layout;
    GUIComponent::InitAnimBlock(layout);
    ReadRect(layout, reader);
    GUIIconSettings st;
    GUIIcon probe(sp);  // reads the common keywords into its layout
    probe.s = layout;
    char tok[TOKEN_BUFFER_SIZE];
    ReadComponentBlock(reader, &probe, "ICON", [&](const char* kw) {
        if (!strcasecmp(kw, "State")) {
            // The icon holds four pictures: a fifth is refused, not written
            // past the table.
            if (st.pictureCount >= kMaxPictures) reader.InputError("Too many ICON State blocks (at most 4)");
            // Each State block takes the next slot, even if it names no picture: the first fills
            // slot 0 and raises the count to 1.
            GUIIconPicture& pic = st.pictures[st.pictureCount++];
            // The inner block ends at its own END or at the end of the input. A second Picture
            // line replaces the first.
            for (;;) {
                TokenKind k = reader.NextToken(tok);
                if (k == TOKEN_END) break;
                if (k != TOKEN_IDENTIFIER) reader.InputError("Invalid keyword");
                if (!strcasecmp(tok, "END")) break;
                if (strcasecmp(tok, "Picture") != 0) reader.InputError("Invalid keyword");
                ReadGUITextureName(reader, pic.name, sizeof pic.name);
            }
        } else if (!strcasecmp(kw, "ShapeType")) st.shapeType = reader.ReadInteger();
        else if (!strcasecmp(kw, "KeepSize")) st.keepSize = 1;
        else if (probe.ParseCommonKeyword(reader, kw)) {
        } else if (!strcasecmp(kw, "HorAlign")) st.mirror = reader.ReadInteger();
        else if (!strcasecmp(kw, "Blend")) st.blend = reader.ReadInteger();
        else if (!strcasecmp(kw, "ForceFilter")) st.forceFilter = 1;
        else return false;
        return true;
    });
    // Uses the probe's layout and not the local one, since the common keywords changed the probe's
    // copy.
    GUIIcon* c = Create(sp, nm, probe.s, st);
    LogLoadTime("GUIIcon::Load", lap, &now, true);
    return c;
}

// Returns an icon the caller owns. If InitIcon fails, the unique_ptr deletes the partly built one.
GUIIcon* GUIIcon::Create(GUISpace* sp, const char* nm, const GUISettings& layout, const GUIIconSettings& st) {
    std::unique_ptr<GUIIcon> c(new GUIIcon(sp));
    c->s = layout;
    if (!c->InitIcon(nm, st)) return nullptr;
    return c.release();
}

bool GUIIcon::InitIcon(const char* nm, const GUIIconSettings& st) {
    maxBatches = 2;
    if (!Init(nm)) return false;
    is = st;
    // Unnamed slots keep a null texture, which Tick skips. Without a device no texture is fetched.
    for (int i = 0; i < kMaxPictures; ++i)
        if (is.pictures[i].name[0] && device) textures[i] = DTexture::GetTexture(device, is.pictures[i].name);
    if (is.pictureCount > 0) {
        currentPicture = 0;
        Invalidate();
    }
    HighlightColor = Colour{1, 1, 1, 1};
    KindId = KIND_ICON;
    return true;
}

// Drops the old texture only if its slot has a name, meaning the icon fetched it. The name is
// cleared afterwards, so the caller's texture is not released by ReleaseResources.
int GUIIcon::SetPicture(int index, DTexture* texture) {
    if (index < 0 || index >= is.pictureCount || textures[index] == texture) return is.pictureCount - 1;
    if (is.pictures[index].name[0]) DropTexture(textures[index]);
    is.pictures[index].name[0] = 0;
    textures[index] = texture;
    Invalidate();
    return 1;
}

bool GUIIcon::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    // An index outside the table, or a slot without a texture, queues nothing, but the Tick still
    // counts as done.
    DTexture* tex = currentPicture >= 0 && currentPicture < kMaxPictures ? textures[currentPicture] : nullptr;
    if (tex) {
        const Colour white{1, 1, 1, 1};
        bool mirror = is.mirror != 0;
        if (is.shapeType == 0 && is.keepSize) {
            // The position is the centre and the texture's own size sets the extent: a 64 x 32
            // texture at (100, 50) covers 68..132 by 34..66, whatever the component's width and
            // height.
            float cx = s.x + ox, cy = s.y + oy;
            float hw = float(tex->Width) / 2, hh = float(tex->Height) / 2;
            bool exact = (device && device->ScaleY != 1) || is.forceFilter;
            AddTexturedRect(cx - hw, cy - hh, tex, cx + hw, cy + hh, AnimColor(white), is.blend, mirror, exact);
            // The highlight is a second copy in the same place with blend mode 4, queued after the
            // picture so that it lies on top.
            if (Highlight)
                AddTexturedRect(cx - hw, cy - hh, tex, cx + hw, cy + hh, AnimColor(HighlightColor), 4, mirror, exact);
        } else if (is.shapeType == 0) {
            // The corners already lie around the centre, because TransformCorners has shifted
            // them.
            AddTexturedQuad(tex, s.cornerX, s.cornerY, AnimColor(white), is.blend, mirror);
            if (Highlight) AddTexturedQuad(tex, s.cornerX, s.cornerY, AnimColor(HighlightColor), 4, mirror);
        } else if (is.shapeType == 1) {
            // The radius is half the width. Blend mode, mirroring and highlight do not apply to
            // this shape.
            AddHexagon(s.x + ox, s.y + oy, float(s.width) / 2, tex, PackColour(AnimColor(white)));
        }
    }
    dirty = 0;
    return true;
}

bool GUIIcon::Render(const GfxViewport* clip) { return RenderOwnBatches(*this, clip); }

// Moves the point by half the size instead of moving the rectangle back. For a 20 x 10 component
// at (100, 50) the hits are px 91..109 and py 46..54; px 90 becomes 100, which is on the edge and
// misses.
bool GUIIcon::CentredHit(const GUIComponent& c, float ox, float oy, int px, int py) {
    float X = float(px + c.s.width / 2), Y = float(py + c.s.height / 2);
    return c.s.x + ox < X && X < c.s.x + ox + float(c.s.width) && c.s.y + oy < Y && Y < c.s.y + oy + float(c.s.height);
}

bool GUIIcon::HitTestAt(float ox, float oy, int px, int py) const { return CentredHit(*this, ox, oy, px, py); }
bool GUIIcon::HitTest(int px, int py) const { return CentredHit(*this, 0, 0, px, py); }

// The qualified call avoids recursion through the overrides that forward here. The base result is
// dropped on purpose: the message stays available to others.
bool GUIIcon::PassMessage(GUIComponent& c, int x, int y, int code, int flag) {
    c.GUIComponent::HandleMessage(x, y, code, flag);
    return false;
}

bool GUIIcon::HandleMessage(int x, int y, int code, int flag) { return PassMessage(*this, x, y, code, flag); }

// The base class computes the corners as if the position were the top left; the shift centres
// them. The halves are whole numbers, so a width of 25 shifts by 12, as in GetScreenPos.
void GUIIcon::TransformCorners(float ox, float oy, const KeyFrame* key) {
    GUIComponent::TransformCorners(ox, oy, key);
    for (int i = 0; i < 4; ++i) {
        s.cornerX[i] -= float(s.width / 2);
        s.cornerY[i] -= float(s.height / 2);
    }
}

// Clearing each name makes a second call harmless, which matters because the destructor calls this
// again after an explicit release.
void GUIIcon::ReleaseResources() {
    for (int i = 0; i < kMaxPictures; ++i)
        if (is.pictures[i].name[0]) {
            DropTexture(textures[i]);
            is.pictures[i].name[0] = 0;
        }
}

GUIComponent* GUIIcon::Clone() {
    // The named pictures are loaded again by the clone.
    return Create(space, name, s, is);
}

void GUIIcon::GetScreenPos(float* x, float* y) const {
    GUIComponent::GetScreenPos(x, y);
    float sx = device ? device->ScaleX : 1, sy = device ? device->ScaleY : 1;
    *x -= float(s.width / 2) * sx;
    *y -= float(s.height / 2) * sy;
}

// The rectangle is written after InitAnimBlock, so the defaults cannot replace it.
GUISettings GUILayoutAt(float x, float y, int w, int h) {
    GUISettings l;
    GUIComponent::InitAnimBlock(l);
    l.x = x, l.y = y, l.width = w, l.height = h;
    return l;
}

// An index outside the table gives a default Colour instead of reading past its end.
Colour GUIColourAt(int n) {
    if (n < 0 || n > 99) return Colour{};
    const float* c = GUIColors()[n];
    return Colour{c[0], c[1], c[2], c[3]};
}
