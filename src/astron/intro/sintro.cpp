// The title intro: construction, timeline, slide phase, 3D phase, texts
// and title.
#include "astron/intro/sintro.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "astron/acosmic.h"
#include "astron/galaxy/viewmaths.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/ddynsphere.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "basic/sound/musicset.h"
#include "basic/video/binkplayer.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/holes/swormhole.h"
#include "engine/scene/smesh.h"
#include "gui/text/dscreen.h"
#include "platform/random.h"

namespace {

constexpr const char* kSintroSource = "_engine/sintro";
// A plain function, not a macro, so its argument is evaluated at every call. The loading and Init
// calls written inside it in SIntro::Init therefore run whatever the assertion does with the
// result.
void IntroFatal(bool ok, const char* expr = "false") { QASSERT_AT(ok, expr, kSintroSource, 0); }
constexpr const char* kTextFolder = "universe\\texts\\misc\\";

// Looks at the pen's current font, so the answer holds for the font selected at the moment of the
// call. The text builders ask before printing the space that carries a delay.
bool HasSpace(const DScreen* s) {
    const SFontDesc* f = s->Font(s->pen.font);
    return f && f->advance[uint8_t(' ')] != 0;
}

void StartMusicTrack(DEfxBase* efx, int track) {
    if (efx && efx->MusicSet) efx->MusicSet->StartTrack(track);
}

// A full-screen quad of the texture (texels u 0..u1, v 0..v1) blended by
// the overlay kind; `wrap` repeats the texture.
void DrawScreenQuad(DSpace* ds, DTexture* tex, uint32_t colour, float u1, float v1, int kind) {
    GfxDevice* d = ds->Device;
    // Without a device, a texture or a real host the quad is skipped before any render state has
    // been touched.
    if (!d || ds->Host.Null || !tex) return;
    const GfxViewport& vp = ds->GetViewport();
    const float x0 = float(vp.X), y0 = float(vp.Y), x1 = x0 + float(vp.Width), y1 = y0 + float(vp.Height);
    // Strip order: top left, top right, bottom left, bottom right. The corners are viewport
    // pixels, so the quad follows the viewport's offset and size.
    const DScreenVertex v[4] = {{x0, y0, 0, 1, colour, 0, 0},
                                {x1, y0, 0, 1, colour, u1, 0},
                                {x0, y1, 0, 1, colour, 0, v1},
                                {x1, y1, 0, 1, colour, u1, v1}};
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    ds->SetDepthMode(false, false);
    tex->Bind(0);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    ModulateTextureStage(ds);
    ds->SetBlendMode(kind);
    ds->SetFVF(FVF_SCREEN);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(DScreenVertex));
    // The quad goes straight to the device, past DSpace's own draw call, so its triangles are
    // counted by hand.
    ds->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);
    // Puts blending, clamped addressing and depth back, since the overlay is drawn between other
    // passes that do not set all of these themselves.
    ds->SetBlendMode(0);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    ds->SetDepthMode(true, true);
}

// Clamps before scaling, so the result fits one colour channel: 0.3 gives 77 and 0.25 gives 64.
uint32_t GreyByte(float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

}  // namespace

int32_t SIntro::BlockCounter = 0;

SIntro::~SIntro() {
    LogPrint("SIntro ended at %.2f s", double(Time));
    if (EfxBase && EfxBase->MusicSet) EfxBase->MusicSet->PlayMusic(0);
    // The rings go while the list member is still alive, because each ring's destructor unlinks
    // itself through its Intro pointer.
    DeleteRings();
    delete TitleScreen;
    delete TextScreen;
    TitleScreen = TextScreen = nullptr;
    delete Sphere;
    Sphere = nullptr;
    if (Flare1) Flare1->Release();
    Flare1 = Flare2 = nullptr;
    delete Wormhole;
    Wormhole = nullptr;
    delete Background;
    Background = nullptr;
    for (int i = 0; i < SlideCount; ++i)
        if (Slides[i]) Slides[i]->Release();
    SlideCount = 0;
    // Update has already closed and cleared the movie once 10 s have passed; this covers an intro
    // that is skipped or deleted earlier.
    if (Movie) Movie->Close();
    delete Movie;
    Movie = nullptr;
    if (NoiseTexture) NoiseTexture->Destroy();
    NoiseTexture = nullptr;
    // The texture is reached through Lace, so it has to be released before Lace itself.
    if (Lace) {
        if (Lace->Texture) Lace->Texture->Release();
        Lace->Release();
    }
    if (Fade) Fade->Release();
    Lace = Fade = nullptr;
    delete SlideScreen;
    SlideScreen = nullptr;
    Clear();
}

// Takes the head again each time instead of iterating, because deleting a ring changes the list
// being walked.
void SIntro::DeleteRings() {
    while (IntroRing* r = Rings.First()) delete r;  // each leaves the list
}

bool SIntro::Init(DEfxBase* efxBase, DSpace* device) {
    LogPrint("initializing SIntro");
    LogIndent();
    // A local object, so the log indentation is restored on every return path, the early failures
    // included.
    struct Unindent {
        ~Unindent() { LogUnindent(); }
    } unindent;
    if (!SScene::Init(efxBase, device, true)) return false;
    // On a null host there is nothing to draw on: the noise texture stays null, which RenderNoise
    // checks, and the flare textures are not loaded.
    const bool drawing = !DS->Host.Null;
    if (drawing) {
        NoiseTexture = DTexture::CreateBlank(DS, 64, 64, 1, GFXPOOL_MANAGED, 0, false);
        if (!NoiseTexture) return false;
        IntroFatal(FlareSet->LoadTextures(true, false, false, true, false));
    }
    // Overlays, movie, slide screen and the slide.
    Fade = DImageEfx::Create(DS);
    IntroFatal(Fade != nullptr);
    Fade->Kind = 6;
    Fade->Color[0] = Fade->Color[1] = Fade->Color[2] = Fade->Color[3] = 1;
    Lace = DImageEfx::Create(DS);
    IntroFatal(Lace != nullptr);
    Lace->Kind = 6;
    Lace->Color[0] = Lace->Color[1] = Lace->Color[2] = Lace->Color[3] = 1;
    Lace->Alpha = 0.3f;
    Lace->Texture = DS->GetTexture("fx\\lace");
    IntroFatal(Lace->Texture != nullptr);
    Movie = new DBinkPlayer();
    IntroFatal(Movie->Init(DS, EfxBase ? EfxBase->WaveIO : nullptr, "quarn_11.dat", nullptr),
          "(BinkPlayer = new DBinkPlayer)->Init(DS, EfxBase->WaveIO, \"quarn_11.dat\")");
    SlideScreen = DDynSphere::Create(DS, false);
    IntroFatal(SlideScreen != nullptr, "SlideEfx = DImageEfx::Create(DS, 0)");
    SlideScreen->NoiseTarget = 0.2f;
    // The first slide also fixes the timeline: SlidesEnd becomes 8 * 1 + 16 = 24 s, and the marks
    // of the 3D phase are counted from there.
    IntroFatal(AddSlide("misc\\kalvunlogo"), "Slides[NumSlides++] = DS->GetTexture(\"misc\\\\kalvunlogo\")");

    // The 3D scene.
    Background = new ABackground();
    const float palette[8] = {0.3f, 0.6f, 0.97f, 1.2f, 0.33f, 0.39f, 0.45f, 0.37f};
    IntroFatal(Background->Init(this, palette, 10000));
    Wormhole = new SWormhole();
    const float white[4] = {1, 1, 1, 1};
    IntroFatal(Wormhole->Init(this, 100000.0f, WORMHOLE_FLARE_A | WORMHOLE_PLATES, white, 40));
    Flare1 = DFlare::Create(FlareSet);
    Flare2 = DFlare::Create(FlareSet);
    IntroFatal(Flare1 && Flare2);
    Flare1->Flags = 8;
    Flare1->SetType(false, 5);
    Flare1->Size = 10;
    Flare1->Reflection = 0.8f;
    Flare2->Flags = 11;
    Flare2->SetType(false, 5);
    Flare2->Size = 20;
    // Both flares share the world origin, so cross-fading their colours looks like one light
    // changing. Render3D projects this same point to find the centre of the rings.
    Flare1->Position = Flare2->Position = MakeVector(0, 0, 0);
    DMesh* ball = Mesh_SphereSect(DS, 0, 2 * kPi, 30, kPi / 2, -kPi / 2, 20, 0, 0, 0, 0, 0x2 | 0x40 | 0x80 | 0x100);
    IntroFatal(ball != nullptr);
    // Black vertices with lighting switched off below make the sphere a plain silhouette in front
    // of the glow.
    ball->SetAllVerticesBlack();
    Sphere = new SMesh();
    IntroFatal(Sphere->Init(this, ball, nullptr, ENT_MESH));
    Sphere->Lighting = 0;
    Sphere->Lit = 0;
    TextScreen = new DScreen();
    TitleScreen = new DScreen();
    IntroFatal(TextScreen->Init(DS) && TextScreen->AddFont("fonts\\ocr"));
    IntroFatal(TitleScreen->Init(DS) && TitleScreen->AddFont("fonts\\ocr"));

    if (!Prepare()) return false;
    // The angle is 70 degrees in radians. The far plane must stay well beyond the 100000 passed to
    // the wormhole.
    Projection = PerspectiveLH(1.2217305f, DS->Aspect, 1.0f, 500000.0f);
    Rig.MinDistance = FLT_MIN;
    Rig.MaxDistance = FLT_MAX;
    Rig.Place(0, MakeVector(0, 0, -8010), MakeVector(0, 0, -8000));
    Rig.Orbit(0, 80 * kDegree, -10 * kDegree, 0);
    Rig.Update(0);
    Rig.Orbit(10, -70 * kDegree, 0, 0);
    // The 3D phase opens from black: alpha falls from 1 to 0 at 1 per second. Only Update3D moves
    // it, so the fade waits for SlidesEnd instead of running out during the movie.
    Fade->Alpha = 1;
    FadeTarget = 0;
    FadeSpeed = 1;

    // Texts along the bottom of the visible part of the reference screen.
    const float c = (DS->RefLeft + DS->RefRight) / 2, b = DS->RefBottom;
    // Delays count from SlidesEnd, because the text screens are ticked only in Update3D. With one
    // slide this block starts at about 24 + 16.5 = 40.5 s, just after the rings are let in. The
    // blocks after it add no start delay of their own and follow in the order they are queued.
    AddTextBlock(16.5f, c - 400, b - 130, "intro1.txt");
    AddTextBlock(0, c + 300, b - 130, "intro2.txt");
    AddTextBlock(0, c - 200, b - 130, "intro3.txt");
    AddTextBlock(0, c, b - 130, "intro4.txt");
    AddTextBlock(0, c - 450, 100, "intro5.txt");
    // The title has its own screen and so its own clock: 24 + 20.5 = 44.5 s with one slide.
    AddTitle(20.5f, c + 400, c - 450, b - 160);

    // The circuit rings: groups of arcs, then one solid ring. A ring that
    // cannot be made leaves the rest.
    static const struct {
        // Radii are in half screen heights, the unit set by Render3D's projection: 0.80 reaches
        // four fifths of the way from the middle to the top edge.
        float inner, outer;
        int arcs, bands;
        // Radians per second, the sign giving the direction: 0.08727 is 5 degrees per second.
        float speed;
    } kGroups[] = {
        {0.16f, 0.20f, 2, 2, 0.08727f},  {0.22f, 0.26f, 2, 2, -0.05236f}, {0.28f, 0.32f, 2, 2, -0.12217f},
        {0.34f, 0.40f, 2, 3, 0.10472f},  {0.42f, 0.52f, 3, 5, 0.03491f},  {0.54f, 0.64f, 3, 5, -0.06981f},
        {0.66f, 0.80f, 4, 7, -0.03491f},
    };
    for (const auto& g : kGroups) AddRingGroup(g.inner, g.outer, g.arcs, g.bands, g.speed);
    auto* solid = new IntroRing();
    // A run length of 1 and ten bands make a cog: the outer radius alternates between 0.14 and
    // 0.126 every two steps.
    if (solid->Init(this, 1, 0, 0.14f, 10, 0.17453f, true, 0, 2 * kPi)) {
        // Must be above zero. Update3D sets a ring's Alpha to 1 only at the moment a positive
        // delay runs out; with 0 the ring would keep Alpha 0 and its trace would stay black.
        solid->Delay = 0.0001f;
        solid->Hold = 0.7f;
    }
    StartMusicTrack(EfxBase, 0);
    return true;
}

// A full table or a missing texture returns false and leaves both SlideCount and SlidesEnd as they
// were.
bool SIntro::AddSlide(const char* name) {
    if (SlideCount >= kMaxSlides) return false;
    DTexture* t = DS->GetTexture(name);
    if (!t) return false;
    Slides[SlideCount++] = t;
    // Slides start at 16 s and last 8 s each: one ends at 24 s, two at 32 s. Adding one later
    // moves every mark that Update counts from SlidesEnd.
    SlidesEnd = 8.0f * float(SlideCount) + 16;
    return true;
}

// Divides the circle into equal shares from a random starting angle and puts one arc in each. The
// first arc that fails ends the group; the arcs already made stay.
bool SIntro::AddRingGroup(float inner, float outer, int arcs, int bands, float speed) {
    auto U = [](float a, float b) { return a + (b - a) * float(Rand15()) / 32768.0f; };
    float e = U(0, 2 * kPi);
    const float share = 2 * kPi / float(std::max(arcs, 1));
    for (int i = 0; i < arcs; ++i) {
        // Each end gives up as much as a tenth of the share, so an arc keeps at least 80 percent
        // of it and neighbours cannot overlap. With two arcs the share is 180 degrees and an arc
        // spans 144 to 180.
        const float start = e + U(0, 0.1f * share), end = e + share - U(0, 0.1f * share);
        auto* r = new IntroRing();
        // The failed ring is not lost: Init linked it into Rings before trying its buffers, so
        // DeleteRings frees it.
        if (!r->Init(this, 4, inner, outer, bands, speed, false, start, end)) return false;
        r->Hold = 0.3f;
        // Count already includes this ring. The first ring waits 2 s and the tenth 3.8 s, and the
        // eleventh starts over at 2 s, so rings of different groups appear together.
        r->Delay = 2 + 0.2f * float((Rings.Count - 1) % 10);
        e += share;
    }
    return true;
}

void SIntro::AddTextBlock(float startDelay, float x, float y, const char* fileName) {
    CVReader* r = VDisk ? VDisk->Open(fileName, kTextFolder, true) : nullptr;
    // A missing file leaves the text screen, the id counter and BlocksQueued untouched.
    if (!r) return;
    DScreen* s = TextScreen;
    s->ResetPen();
    DScreenPen& pen = s->pen;
    // A fresh id for each block lets the erase at the end address this block alone, although all
    // blocks share one screen.
    pen.id = BlockCounter++;
    pen.y = y;
    pen.color = Colour{0, 0.5f, 1, 1};
    pen.blinkTime = 0.2f;
    pen.fadeOutTime = 4;
    pen.delay = startDelay;
    // The space carries the start delay: everything after it waits.
    if (HasSpace(s)) s->Print(" ");
    pen.delay = 0;
    pen.size = 2;
    // Blocks below the height of the point (610, 287) get a short stub and a slanted line toward
    // it; higher ones get a bracket and a level line.
    if (y > 287) {
        s->DrawLine(x, y - 5, x, y - 20);
        const float dx = x - 610, dy = y - 287, d = std::sqrt(dx * dx + dy * dy);
        // Scales the offset so that the line stops 100 units short of the point. For an offset of
        // (300, 400) the distance is 500 and k is 0.2, so the line ends at (670, 367).
        const float k = d > 0 ? 100 / d : 0;
        s->DrawLine(x, y - 20, 610 + dx * k, 287 + dy * k);
    } else {
        // A bracket 350 units tall on the block's right. Its level line at 287 also ends 100 units
        // from the point, at x 510, and meets the bracket only if y + 350 reaches 287.
        s->DrawLine(x + 225, y, x + 240, y);
        s->DrawLine(x + 240, y, x + 240, y + 350);
        s->DrawLine(x + 240, y + 350, x + 225, y + 350);
        s->DrawLine(x + 240, 287, 510, 287);
    }
    pen.size = 3;
    pen.scale = 1.2f;
    char line[1024];
    for (int i = 0; r->ReadLine(line, sizeof line); ++i) {
        if (i > 0 && i % 10 == 0) {
            pen.delay = 0.15f;
            if (HasSpace(s)) s->Print(" ");
            pen.delay = 0;
        }
        // Printing moves the pen along the line, so x is set back for each one; y advances by the
        // pen size, 3 units.
        pen.x = x;
        s->Print(line);
        pen.y += pen.size;
    }
    // Issued after all the text and limited to this block's id; the fade-out time of 4 set above
    // belongs to it.
    s->Erase(pen.id, kDScreenAllSubIds, false);
    r->Close();
    delete r;
    ++BlocksQueued;
}

void SIntro::AddTitle(float startDelay, float x, float stopX, float y) {
    DScreen* s = TitleScreen;
    s->ResetPen();
    DScreenPen& pen = s->pen;
    pen.id = 1000;
    pen.x = x, pen.y = y;
    pen.size = 100;
    pen.color = Colour{0.6f, 0.8f, 1, 1};
    pen.fadeOutTime = 2;
    pen.delay = startDelay;
    if (HasSpace(s)) s->Print(" ");
    pen.delay = 0.05f;  // each character 0.05 s after the one before
    // Measured while the pen is still at size 100. The second word needs this width after the size
    // has dropped to 50.
    const float w = s->MeasureText("VORNAX");
    s->PrintTabbed(stopX, "VORNAX=");
    pen.id = 1001;
    pen.y += 90;
    pen.size = 50;
    pen.color = Colour{0.2f, 0.6f, 1, 1};
    pen.pulseTime = FLT_MAX;  // flickers for ever
    pen.pulseRate = 2;
    // Right-aligns the second word under the first: if the first is 500 wide and the second 200,
    // it stops 300 to the right of stopX. The trailing = is not part of either measurement.
    s->PrintTabbed(stopX + w - s->MeasureText("ENGINE"), "ENGINE=");
    // The small word is erased after a further 5 s, and the large one follows with no extra delay.
    pen.delay = 5;
    s->Erase(1001, kDScreenAllSubIds, false);
    pen.delay = 0;
    s->Erase(1000, kDScreenAllSubIds, false);
}

// ---------------------------------------------------------------- timeline

void SIntro::Update(float dt) {
    // Set by Skip or by the last fade. Time stops as well, so no later mark can fire.
    if (Finished) return;
    Time += dt;
    const float t = Time, S = SlidesEnd;
    if (t < 10 && Movie) Movie->Update(dt);
    // The movie pointer serves as its own flag: once cleared, this step and its mark cannot run
    // again.
    if (t >= 10 && Movie) {
        Movie->Close();
        delete Movie;
        Movie = nullptr;
        Mark(INTRO_MOVIE_CLOSED);
    }
    // The steps test a passed time and a flag instead of an exact moment, so one long dt that
    // crosses several times still fires each mark once and in order.
    if (t >= 12 && !MusicStarted) {
        StartMusicTrack(EfxBase, 6);
        MusicStarted = 1;
        Mark(INTRO_MUSIC);
    }
    if (t >= 12 && t < S && SlideScreen) SlideScreen->Animate(dt);
    // Fades, camera, text clocks and rings all stand still until SlidesEnd.
    if (t < S) return;
    if (!ThreeD) {
        ThreeD = 1;
        Mark(INTRO_3D);
    }
    // With SlidesEnd at 24 s the first cross-fade runs from 34 to 37 s, the second from 37 to 40
    // s, the wormhole goes at 40 s and the final fade starts at 52 s.
    if (t >= S + 10 && !CrossAStarted) {
        CrossARate = 1.0f / 3;
        CrossAStarted = 1;
        Mark(INTRO_CROSSFADE_A);
    }
    if (t >= S + 13 && !CrossBStarted) {
        CrossBRate = 1.0f / 3;
        CrossBStarted = 1;
        Mark(INTRO_CROSSFADE_B);
    }
    if (t >= S + 16 && !WormholeRemoved) {
        // By now CrossB has had its three seconds and the wormhole's colour is down to nothing, so
        // removing it does not show. The pointer must be cleared because Update3D tests it.
        delete Wormhole;
        Wormhole = nullptr;
        WormholeRemoved = 1;
        Mark(INTRO_RINGS);
    }
    if (t >= S + 28 && !FadeOutStarted) {
        FadeTarget = 1;
        // Half a unit per second takes the picture to black in 2 s.
        FadeSpeed = 0.5f;
        FadeOutStarted = 1;
        Mark(INTRO_FADE_OUT);
    }
    Update3D(dt);
    // Black at last: the intro is over.
    if (FadeOutStarted && Fade->Alpha >= 1) {
        // Alpha also starts the 3D phase at 1, so without the FadeOutStarted test the intro would
        // end as soon as that phase began.
        Finished = 1;
        Mark(INTRO_FINISHED);
    }
}

void SIntro::Update3D(float dt) {
    // The rate is 0 until Update starts the cross-fade, so the value rests at 0 before it and is
    // held at 1 after it.
    CrossA = std::clamp(CrossA + CrossARate * dt, 0.0f, 1.0f);
    const float A = CrossA, iA = 1 - A;
    Flare1->Visible = A < 1;
    Flare1->ColorA[0] = Flare1->ColorA[1] = Flare1->ColorA[2] = iA, Flare1->ColorA[3] = 1;
    Flare2->Visible = A > 0;
    Flare2->ColorA[0] = Flare2->ColorA[1] = Flare2->ColorA[2] = A, Flare2->ColorA[3] = 1;
    if (Wormhole) {
        const float outer[4] = {0.3f * iA, 0.3f * iA, 0.2f * iA, 1}, inner[4] = {0.7f * iA, 0.7f * iA, 0.6f * iA, 1};
        std::memcpy(Wormhole->OuterColour, outer, sizeof outer);
        std::memcpy(Wormhole->InnerColour, inner, sizeof inner);
    }
    CrossB = std::clamp(CrossB + CrossBRate * dt, 0.0f, 1.0f);
    const float B = CrossB;
    if (EfxBase) {
        float* c2 = EfxBase->ImageColors[0][2];
        // Added to whatever the colour already holds, not set. As B goes from 0 to 1 the share
        // changes from (0.2, 0.1, 0.1) to (0, 0.2, 0.5), from reddish to blue.
        c2[0] += 0.2f - 0.2f * B, c2[1] += 0.1f + 0.1f * B, c2[2] += 0.1f + 0.4f * B, c2[3] = 1;
        if (EfxBase->ImageEfx[1]) EfxBase->ImageEfx[1]->Alpha = 1;
        if (B > 0) {
            float* c3 = EfxBase->ImageColors[0][3];
            c3[0] += 0.8f * B, c3[1] += 0.5f * B, c3[3] = 1;
            if (EfxBase->ImageEfx[2]) EfxBase->ImageEfx[2]->Alpha = 1;
        }
    }
    if (Wormhole) {
        // The square keeps the glow up at first: at B = 0.5 it is still 0.75, and it reaches 0 at
        // B = 1.
        const float k = 1 - B * B;
        Wormhole->WormColour[0] = Wormhole->WormColour[1] = Wormhole->WormColour[2] = k, Wormhole->WormColour[3] = 1;
    }
    // Falls from 1 to 0 in 16 s, so the sphere reaches the origin just as the wormhole is removed.
    // After 8 s it is halfway, at (1500, -250).
    Approach = std::max(Approach - dt / 16, 0.0f);
    Sphere->Local = UniformScalingMatrix(650);
    // Row 3 holds the translation. It has to be written after the scaling matrix, which replaces
    // the whole of Local.
    Sphere->Local.m[3][0] = 3000 * Approach, Sphere->Local.m[3][1] = -500 * Approach;
    Sphere->Dirty = 1;
    BlinkTimer -= dt;
    if (BlinkTimer <= 0) {
        // Restarted, not added to, so Blink flips at most once per update. Rings look at it only
        // while their Hold is running.
        BlinkTimer = 0.05f;
        Blink = !Blink;
    }
    SScene::Update(dt);
    Rig.Update(dt);
    // Read after the rig has moved, so the eye and the view matrix belong to the same frame.
    CamPos = Rig.Eye;
    View = Rig.GetViewMatrix();
    FlareSet->FrameTime += dt;
    UpdateEfxBase(dt);
    TextScreen->Tick(dt);
    TitleScreen->Tick(dt);
    if (WormholeRemoved)
        for (IntroRing* r : Rings) {
            // A ring goes through three stages: hidden during Delay, blinking during Hold, then
            // Alpha falls at 2 per second. The trace is black half a second later, while its
            // glowing edges, which do not use Alpha, stay.
            if (r->Delay > 0) {
                r->Delay -= dt;
                if (r->Delay > 0) continue;
                r->Alpha = 1;
            }
            if (r->Hold > 0)
                r->Hold -= dt;
            else
                r->Alpha = std::max(r->Alpha - 2 * dt, 0.0f);
            r->Angle += r->Speed * dt;
        }
    // The fade moves toward its target and stops there.
    const float step = FadeSpeed * dt;
    if (Fade->Alpha < FadeTarget)
        Fade->Alpha = std::min(Fade->Alpha + step, FadeTarget);
    else
        Fade->Alpha = std::max(Fade->Alpha - step, FadeTarget);
}

// ---------------------------------------------------------------- drawing

void SIntro::Render() {
    ++FramesDrawn;
    // Cleared on every frame so that it reports a slide only when this render has drawn one.
    ShownSlide = -1;
    const float t = Time;
    if (t < 10) {
        if (Movie) Movie->Render();
        return;
    }
    // The pause between movie and slides: nothing is drawn from 10 to 12 s.
    if (t < 12) return;
    if (t < SlidesEnd)
        RenderSlides();
    else
        Render3D();
}

void SIntro::RenderSlides() {
    const float t = Time;
    // From 12 to 16 s there are only noise and scanlines; the first slide comes in after that.
    if (t >= 16 && SlideScreen) {
        const float h = std::fmod(t - 16, 8.0f);
        const int index = int((t - 16) / 8);
        if (index >= 0 && index < SlideCount) {
            ShownSlide = index;
            SlideScreen->Picture = Slides[index];
            // Rises over the first second, holds until second 4, then falls by a quarter per
            // second: 0.5 at second 6 and 0 at second 8.
            SlideScreen->Brightness = h < 1 ? h : (h <= 4 ? 1.0f : 1 - (h - 4) * 0.25f);
            // Grows quickly from 675 to 810 units in the first second, then slowly to 900 over the
            // other seven. Both formulas give 810 at h = 1, so there is no jump.
            const float l = h < 1 ? 900 * (0.75f + 0.15f * h) : 900 * (0.9f + 0.1f * (h - 1) / 7);
            SlideScreen->NoiseTarget = h < 0.5f ? 0.6f : h < 1 ? 0.2f : h < 4 ? 0.0f : h < 5 ? 1.0f : 0.2f;
            // Over its 8 s the centre drifts from (507, 409) to (517, 359) in reference units;
            // Place then gets the top left corner and the size in pixels.
            const float cx = 507 + 1.25f * h, cy = 409 - 6.25f * h;
            SlideScreen->Place((cx - l / 2) * DS->ScaleX + DS->OffsetX, (cy - l / 2) * DS->ScaleY + DS->OffsetY,
                               l * DS->ScaleX, l * DS->ScaleY);
            SlideScreen->Render();
        }
    }
    RenderNoise();
    RenderLace();
}

void SIntro::RenderNoise() {
    if (!NoiseTexture || !NoiseTexture->Texture || !DS->Device) return;
    GfxLockedRect lr{};
    const GfxResult hr = NoiseTexture->Texture->LockRect(0, 0, &lr, 0);
    ReportDirectXFailure(hr, "lock", "the noise texture cannot be locked", "TexNoise->Texture->LockRect(0, &lr, NULL, 0)",
                         kSintroSource, 0);
    if (hr < 0) return;
    // White with a random 4-bit alpha in every texel.
    for (int y = 0; y < 64; ++y) {
        // Rows are found through Pitch, which may be larger than the 128 bytes of 64 texels.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch));
        // The random value becomes 0 to 15 in the top four bits and the colour bits stay full:
        // 20000 gives 9, so the texel is 0x9FFF.
        for (int x = 0; x < 64; ++x) row[x] = uint16_t((Rand15() * 16 / 32768) << 12 | 0x0FFF);
    }
    NoiseTexture->Texture->UnlockRect(0, 0);
    const float t = Time;
    // The noise rises from nothing at 12 s to a quarter at 20 s; at 16 s the alpha is 32. In the
    // last 0.2 s it jumps to full, which covers the cut to the 3D phase.
    const uint32_t k = t < SlidesEnd - 0.2f ? GreyByte(std::min((t - 12) / 8, 1.0f) * 0.25f) : 255u;
    GfxDevice* d = DS->Device;
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    // 512 by 384 texels repeat the 64-texel texture 8 by 6 times across the screen, which needs
    // the wrap addressing set above.
    NoiseTexture->DrawQuad(0, 0, float(DS->Width), float(DS->Height), k << 24 | 0xCCE6FFu, nullptr, 0, 0, 512, 384);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    NoiseTexture->RenderQuad();
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
}

void SIntro::RenderLace() {
    // Kind 6 darkens by the value: white x 0.3 over the dark scanlines.
    const uint32_t g = GreyByte(Lace->Alpha);
    // Lace->Alpha goes in as a grey, 0.3 giving 0xFF4D4D4D, with the alpha channel left full. The
    // texture repeats 96 times down the screen while only a fifth of its width is used.
    DrawScreenQuad(DS, Lace->Texture, 0xFF000000u | g << 16 | g << 8 | g, 0.2f, 96, Lace->Kind);
    ++Lace->Draws;
}

// The order is the layering: scene, flares, image effects and texts lie under the scanlines, while
// rings and title are drawn over them and the fade covers everything.
void SIntro::Render3D() {
    SScene::Render();
    FlareSet->EyePos = CamPos;
    FlareSet->Render();
    if (EfxBase) EfxBase->RenderImageEfx(0);
    TextScreen->Render();
    RenderLace();
    // The rings turn about the main flare's place on the screen.
    const Matrix4 vp = MultiplyMatrix(View, Projection);
    const Vector3 p = Flare1->Position;
    // A row vector times the matrix. Only x, y and w are worked out, as depth plays no part in
    // placing the rings.
    const float x = p.x * vp.m[0][0] + p.y * vp.m[1][0] + p.z * vp.m[2][0] + vp.m[3][0];
    const float y = p.x * vp.m[0][1] + p.y * vp.m[1][1] + p.z * vp.m[2][1] + vp.m[3][1];
    const float w = p.x * vp.m[0][3] + p.y * vp.m[1][3] + p.z * vp.m[2][3] + vp.m[3][3];
    // The aspect ratio is multiplied in because the projection below divides x by it, which keeps
    // the rings round. With an aspect of 1.5 and x / w = 0.4 the centre is 0.6 and lands at 0.4
    // again. A zero w falls back to the middle of the screen.
    RingCentre[0] = w != 0 ? DS->Aspect * x / w : 0;
    RingCentre[1] = w != 0 ? y / w : 0;
    DS->SetProjectionTransform(ScalingMatrix(1 / DS->Aspect, 1, 1));
    DS->SetViewTransform(IdentityMatrix());
    if (GfxDevice* d = DS->Device) {
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        d->SetTexture(0, nullptr);
        DS->SetDepthMode(false, false);
    }
    // Two separate loops, so the spokes of the second pass lie over the traces of all rings, not
    // just those drawn earlier.
    for (IntroRing* r : Rings) r->Render(0);
    for (IntroRing* r : Rings) r->Render(1);
    if (GfxDevice* d = DS->Device) d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    TitleScreen->Render();
    // Last, so that the title goes dark with the rest of the picture.
    Fade->Render();
}
