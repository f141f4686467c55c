/*
 * Plays one scripted briefing movie at a time. Start loads the script, makes the shared device
 * objects and fires "MovieInit"; Tick runs the script before it updates the current view's layers,
 * and Render turns those layers into one picture. Each active layer is drawn into frame A. The
 * first one is swapped into frame D; for later ones C and D trade places and A is combined with C
 * into D, which is then stretched over the viewport. Close undoes Start, and a Start that fails
 * halfway uses it to free what exists so far.
 */
#include "screens/briefing/bmovie.h"

#include <cstdio>
#include <utility>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/scene/sframe.h"
#include "game/gview.h"
#include "gui/text/dscreen.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bobjects.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"

// Set by Start once the script has loaded and cleared by Close only when it still points at the
// closing movie, so a refused second movie cannot clear the pointer of the one playing.
BMovie* bMovie = nullptr;

namespace {

// Stands in as the file name when a missing lace texture is reported.
constexpr const char* kBmovieShownFile = "_game/bmovie";

// Vertex of the compose quad in the device's declaration C (clip space).
struct ComposeVertex {
    float x, y, z;
    uint32_t colour0, colour1;
    float u, v;
};
// Three floats, two colours and two floats make 12 + 8 + 8 = 28 bytes. ComposeLayer passes this
// size as the vertex stride, so padding or an extra field would shift every vertex after the
// first.
static_assert(sizeof(ComposeVertex) == 28, "compose vertex size");

// The compose program's key colour and its constants: c0 = (key, blue
// limit x 0.9 - 0.7), c1.a = 0.15 (the grain band), c6.a = 0.
constexpr float kKeyColour[3] = {0.3f, 0.3f, 1.0f};

// The textures of two frames trade places (the first layer of a view
// becomes the picture without a copy); depth surfaces stay.
void SwapPictures(SFrame* a, SFrame* b) {
    // All four members move together, so that each frame's textures still belong to the surfaces
    // it draws into. The depth stays because A's depth surface is shared with other frames.
    std::swap(a->Texture, b->Texture);
    std::swap(a->Texture2, b->Texture2);
    std::swap(a->Surface, b->Surface);
    std::swap(a->Surface2, b->Surface2);
}

// Takes the pointer by reference and nulls it, so that Close can run more than once.
void ReleaseFrame(SFrame*& f) {
    if (f) f->Release();
    f = nullptr;
}

// Returns null on failure, with the half-made frame already released. A frame either owns a depth
// surface, borrows the one of shareDepth, or has none when both arguments say no.
SFrame* MakeFrame(DSpace* device, uint32_t format, bool ownDepth, SFrame* shareDepth) {
    auto* f = new SFrame();
    if (!f->Init(device, kMovieTargetSize, kMovieTargetSize, format, ownDepth, shareDepth)) {
        f->Release();
        return nullptr;
    }
    return f;
}

// With blending off the factors are left as they were, which is why callers pass 0, 0.
void SetBlend(GfxDevice* d, bool on, uint32_t source, uint32_t destination) {
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, on ? 1 : 0);
    if (!on) return;
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, source);
    d->SetRenderState(GFXRS_DESTBLEND, destination);
}

// Untextured pre-transformed geometry in the diffuse colour.
void DiffuseOnly(DSpace* ds) {
    // Stage 0 passes the vertex colour and alpha through and stage 1 ends the chain. Both programs
    // are unbound because a bound one would replace these fixed stages.
    GfxDevice* d = ds->Device;
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    ds->SetFVF(FVF_SCREEN);
}

// The movie player as the game shell sees it.
class BMoviePlayer : public GMoviePlayer {
public:
    bool Start(DEfxBase* efxBase, const char* name) override { return movie_.Start(efxBase, name); }
    void Skip() override { movie_.Skip(); }
    void Tick(float dt) override { movie_.Tick(dt); }
    void Render() override { movie_.Render(); }
    void Close() override { movie_.Close(); }
    bool Finished() const override { return movie_.finished; }

private:
    // Held by value, so destroying the player also closes the movie.
    BMovie movie_;
};

GMoviePlayer* MakeBriefingMoviePlayer() { return new BMoviePlayer(); }

}  // namespace

void RegisterBriefingMovies() { SetMoviePlayerFactory(MakeBriefingMoviePlayer); }

BMovie::BMovie() = default;

BMovie::~BMovie() { Close(); }

// The test for another movie comes before any member is written, so that refusal returns without
// Close. Later failures go through fail, which frees whatever was made up to then.
bool BMovie::Start(DEfxBase* efxBase, const char* name) {
    CallWaitScreen();
    if (started) Close();
    if (bMovie && bMovie != this) {
        LogPrint("briefing movie \"%s\": another movie is playing", name ? name : "");
        return false;
    }
    effectsBase = efxBase;
    // The global device comes first; the one of the effects base is the fallback. Both can be
    // null, which the next check catches.
    device = DS ? DS : (efxBase ? efxBase->DS : nullptr);
    auto fail = [&](const char* why) {
        LogPrint("briefing movie \"%s\" does not start: %s", name ? name : "", why);
        Close();
        return false;
    };
    if (!device || !device->Device) return fail("no graphics device");
    // Checked before the name becomes part of a path: "intro" gives universe\bbx\intro.bbx.
    if (!name || !IsPlainName(name)) return fail("not a plain file name");
    char path[300];
    std::snprintf(path, sizeof path, "universe\\bbx\\%s.bbx", name);
    CVReader* reader = VDisk ? VDisk->Open(path, nullptr, true) : nullptr;
    if (!reader) return fail("the script file is missing");
    ruleSet = new cRuleSet();
    bool loaded = false;
    {
        CVReaderScript script(reader, true);
        loaded = ruleSet->Load(script);
    }
    if (!loaded) return fail("the script does not load");
    vars = new VarTree();
    ruleSet->Attach(vars);
    // Paired with the PopPool in Close.
    vars->PushPool('M');
    // Set before "MovieInit" fires, since the built-ins that the script calls find the movie
    // through this pointer.
    bMovie = this;

    laceTexture = device->GetTexture("fx\\lace");
    // A missing lace is reported but does not stop the movie; DrawLace then draws nothing.
    if (!laceTexture) ReportAssertion("false", kBmovieShownFile, __LINE__);
    overlay = new DScreen();
    if (!overlay->Init(device) || !overlay->AddFont("fonts\\aero")) return fail("the font \"fonts\\aero\" is missing");

    // ComposeLayer selects exactly these two programs, pixel 14 and vertex 13. The answer also
    // decides the format and the depth sharing of the targets, so it must be known before
    // MakeTargets.
    pixelPrograms = device->Model11 && device->PixelShaders[14] && device->VertexShaders[13];
    if (!MakeTargets()) return fail("its render targets cannot be made");
    // The reference writes straight into the member array, so lights made before a failure are
    // there for Close to delete.
    for (DLight*& l : lights)
        if (!(l = DLight::Create(device))) return fail("no light slot is free");
    if (!MakeQuads()) return fail("its vertex buffers cannot be made");
    noiseTexture = DTexture::CreateBlank(device, kMovieNoiseSize, kMovieNoiseSize, 1, GFXPOOL_MANAGED, 0, false);
    if (!noiseTexture) return fail("its noise texture cannot be made");
    // Tick, Skip and Render do nothing until this is set, so it comes after the last step that can
    // fail and before the script's first event.
    started = true;
    LogPrint("briefing movie \"%s\" started (%s)", name, pixelPrograms ? "pixel programs" : "blending");
    VarTree args;
    cRuleSet::FireEvent(ruleSet, &args, "MovieInit");
    return true;
}

// Frame A is made first because others borrow its depth. With pixel programs that is B, whose mask
// is tested against the depth of the layer's scene; without them it is C and D, as the flares are
// then drawn into D after blending.
bool BMovie::MakeTargets() {
    const uint32_t format = pixelPrograms ? 99 : 4;
    frameA = MakeFrame(device, format, true, nullptr);
    if (!frameA) return false;
    if (pixelPrograms) {
        frameB = MakeFrame(device, format, false, frameA);
        frameC = MakeFrame(device, format, false, nullptr);
        frameD = MakeFrame(device, format, false, nullptr);
        return frameB && frameC && frameD;
    }
    frameC = MakeFrame(device, format, false, frameA);
    frameD = MakeFrame(device, format, false, frameA);
    return frameC && frameD;
}

// The mask quad never changes and is filled once here; the cover quad is refilled by each
// DrawCover.
bool BMovie::MakeQuads() {
    maskQuad = DDynVertexBuffer::Create(device, 4, FVF_SCREEN, sizeof(DScreenVertex), false, true, false);
    coverQuad = DDynVertexBuffer::Create(device, 4, FVF_SCREEN, sizeof(DScreenVertex), false, true, true);
    if (!maskQuad || !coverQuad) return false;
    auto* v = static_cast<DScreenVertex*>(maskQuad->Reserve(0, 4));
    if (!v) return false;
    const float s = float(kMovieTargetSize);
    const float xs[4] = {0, s, 0, s}, ys[4] = {0, 0, s, s};
    // A depth of 0.99999 lies just in front of the far plane at 1, so with the depth test on the
    // quad shows only where the scene drew nothing nearer.
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.99999f, 0.00005f, 0x00FFFFFFu, 0, 0};
    maskQuad->Unlock();
    return true;
}

BView* BMovie::AddView() { return new BView(this); }

// Also clears currentView, which Tick and Render would otherwise follow into a deleted view.
void BMovie::ForgetView(BView* view) {
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i] == view) {
            views.erase(views.begin() + long(i));
            break;
        }
    if (currentView == view) currentView = nullptr;
}

// The first press starts the clock at 0 and fires "Skip"; a press 9 s later fires it again; one at
// 10 s or more only sets finished. The clock starts at -1, so the first press can never end the
// movie by itself.
void BMovie::Skip() {
    if (!started) return;
    if (sinceFirstSkip >= kMovieForceEndDelay) {
        // A script that never finishes must not trap the player.
        LogPrint("briefing movie: Escape %.0f s after the first skip ends it", double(sinceFirstSkip));
        finished = true;
        return;
    }
    if (sinceFirstSkip < 0) sinceFirstSkip = 0;
    VarTree args;
    cRuleSet::FireEvent(ruleSet, &args, "Skip");
}

void BMovie::Tick(float dt) {
    if (!started) return;
    if (sinceFirstSkip >= 0) sinceFirstSkip += dt;
    // Script machines and timers run before the layers, so a view or value they change already
    // counts in this tick.
    ruleSet->TickMachines(dt);
    if (vars) vars->TickTimers(dt);
    if (currentView) {
        BLayer* listener = nullptr;
        // Walks a copy of the list, so a change to the list during Update does not break the loop.
        // A layer added meanwhile waits for the next tick.
        for (BLayer* l : std::vector<BLayer*>(currentView->layers)) {
            if (!l->active) continue;
            l->Update(dt);
            if (!listener) listener = l;
        }
        // One layer per tick drives the effects base, however many are active, so effects are not
        // stepped twice. It is the first active layer, or the front of the list when none is
        // active, so effects keep running.
        if (!listener && !currentView->layers.empty()) listener = currentView->layers.front();
        if (listener) listener->UpdateEfxBase(dt);
        RewriteNoise();
    }
    if (overlay) overlay->Tick(dt);
}

void BMovie::RewriteNoise() {
    if (!noiseTexture || !noiseTexture->Texture) return;
    GfxLockedRect lr{};
    DS_CHECK(noiseTexture->Texture->LockRect(0, 0, &lr, 0), "TexNoise->Texture->LockRect(0, &lr, NULL, 0)");
    for (int y = 0; y < kMovieNoiseSize; ++y) {
        // Rows are found through the pitch, which may be larger than the 64 * 2 = 128 bytes of
        // texels in a row.
        auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch));
        // Integer division makes each texel all ones or all zeros: 16383 * 2 = 32766 divides to 0,
        // 16384 * 2 = 32768 divides to 1.
        for (int x = 0; x < kMovieNoiseSize; ++x) row[x] = Rand15() * 2 / 32768 ? 0xFFFF : 0;
    }
    noiseTexture->Texture->UnlockRect(0, 0);
}

void BMovie::Render() {
    if (!started) return;
    // 70 degrees in radians, set each frame before the layers are drawn.
    device->Fov = 1.2217305f;
    device->UpdateScreenScale();
    GfxDevice* d = device->Device;
    if (currentView) {
        bool first = true;
        for (BLayer* l : currentView->layers) {
            if (!l->active) continue;
            // With three layers: the first ends up in D; the swap moves it to C and the second is
            // combined over it into D; the next swap moves that result to C for the third. The old
            // content of C is no longer needed and becomes the new target.
            if (!first) std::swap(frameC, frameD);
            RenderLayer(l, first);
            first = false;
        }
        const GfxViewport& vp = device->GetViewport();
        SetBlend(d, false, 0, 0);
        // The square target is stretched to the viewport. When no layer is active, D still holds
        // its earlier picture and that is shown.
        frameD->Draw(float(vp.X), float(vp.Y), float(vp.X + vp.Width), float(vp.Y + vp.Height));
    }
    if (effectsBase) effectsBase->RenderImageEfx();
    if (overlay) overlay->Render();
    DrawLace();
}

void BMovie::DrawLace() {
    if (!laceTexture || !laceTexture->Texture) return;
    GfxDevice* d = device->Device;
    const GfxViewport& vp = device->GetViewport();
    const float aw = laceTexture->AllocWidth > 0 ? float(laceTexture->AllocWidth) : 1.0f;
    const float ah = laceTexture->AllocHeight > 0 ? float(laceTexture->AllocHeight) : 1.0f;
    // The last two arguments are the far texture corner, a fifth of the width and 384 heights: for
    // a 64 x 4 texture, 12.8 and 1536.
    if (!laceTexture->DrawQuad(float(vp.X), float(vp.Y), float(vp.X + vp.Width), float(vp.Y + vp.Height),
                               0xFF1B1E21u, nullptr, 0, 0, 0.2f * aw, 384.0f * ah))
        return;
    // Needed because the texture coordinates run far past one repeat; clamping comes back at the
    // end.
    device->SetStageAddress(0, GFXTADDRESS_WRAP);
    // The lace repeats hundreds of times down the screen: plain trilinear
    // filtering (anisotropic filtering of so steep a minification costs a
    // software rasterizer half a second a frame).
    const uint32_t minFilter = d->GetSamplerState(0, GFXSAMP_MINFILTER);
    const uint32_t magFilter = d->GetSamplerState(0, GFXSAMP_MAGFILTER);
    d->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
    SetBlend(d, true, GFXBLEND_ONE, GFXBLEND_ONE);
    laceTexture->RenderQuad();
    SetBlend(d, false, 0, 0);
    d->SetSamplerState(0, GFXSAMP_MINFILTER, minFilter);
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, magFilter);
    device->SetStageAddress(0, GFXTADDRESS_CLAMP);
}

void BMovie::DrawCover(const float cover[4], uint32_t colour) {
    // Written as a negated test so that a width or height that is not a number is refused along
    // with zero and negative ones.
    if (!(cover[2] > 0 && cover[3] > 0) || !coverQuad) return;
    auto* v = static_cast<DScreenVertex*>(coverQuad->Reserve(0, 4));
    if (!v) return;
    const float k = MovieTargetRowScale(device->Aspect);
    // At 4:3 a cover of x 100, y 150, width 200, height 300 becomes columns 50 to 150 and rows 100
    // to 300.
    const float x0 = cover[0] / 2, x1 = (cover[0] + cover[2]) / 2;
    const float y0 = cover[1] * k, y1 = (cover[1] + cover[3]) * k;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0, 1, colour, 0, 0};
    coverQuad->Unlock();
    DiffuseOnly(device);
    // Without depth test and blending the rectangle replaces what is there, alpha included,
    // however near the scene was.
    device->SetDepthMode(false, false);
    SetBlend(device->Device, false, 0, 0);
    device->SetStreamSource(coverQuad->Buffer, sizeof(DScreenVertex));
    device->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
}

void BMovie::RenderLayer(BLayer* layer, bool first) {
    GfxDevice* d = device->Device;
    // Must come before the scene is drawn, since the movie has one pair of lights for all layers.
    layer->ApplyLights();
    frameA->BeginRender(true, true);
    layer->SScene::Render();
    if (pixelPrograms && layer->FlareSet) {
        layer->FlareSet->EyePos = layer->CamPos;
        layer->FlareSet->Render();
    }
    // Drawn after the scene and its flares so that it wipes both. Its alpha of 0 leaves the
    // picture behind in place when layers are blended by alpha.
    DrawCover(layer->cover, 0x00000000u);
    frameA->EndRender();
    if (first) {
        // Nothing lies behind the first layer, so its picture simply becomes D, and A takes D's
        // old textures as scratch space for the next layer.
        SwapPictures(frameA, frameD);
        return;
    }
    if (pixelPrograms) {
        ComposeLayer(layer);
        return;
    }
    const float s = float(kMovieTargetSize);
    frameD->BeginRender(true, false);
    SetBlend(d, false, 0, 0);
    // C is copied in opaque first, then the layer goes over it by its own alpha. The flares follow
    // directly into D, because in this mode they were left out of A.
    frameC->Draw(0, 0, s, s);
    SetBlend(d, true, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA);
    frameA->Draw(0, 0, s, s);
    SetBlend(d, false, 0, 0);
    if (layer->FlareSet) layer->FlareSet->Render();
    frameD->EndRender();
}

void BMovie::ComposeLayer(BLayer* layer) {
    GfxDevice* d = device->Device;
    // The glow mask: white where the scene left the far depth, black where
    // it drew or a sprite stands, white over the cover; then blurred.
    frameB->BeginRender(true, false);
    DiffuseOnly(device);
    SetBlend(d, false, 0, 0);
    // The test uses the depth that A's scene left behind, so B has to be filled before another
    // layer is drawn into A.
    device->SetDepthMode(device->ZBufferFormat != GFXFMT_UNKNOWN, false);
    device->SetStreamSource(maskQuad->Buffer, sizeof(DScreenVertex));
    device->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
    device->SetDepthMode(false, false);
    if (layer->FlareSet) layer->FlareSet->Render();
    for (BObject* o : layer->objects) o->RenderMask();
    // Comes last so that the cover turns white even where a flare or sprite mask was drawn.
    DrawCover(layer->cover, 0x00FFFFFFu);
    frameB->EndRender();
    frameB->Blur(4.0f, 2.0f);

    // D = compose (C behind, A the layer, B the mask, the noise).
    frameD->BeginRender(false, false);
    GfxTexture* stages[4] = {frameC->ColourTexture(), frameA->ColourTexture(), frameB->ColourTexture(),
                             noiseTexture ? noiseTexture->Texture : nullptr};
    for (uint32_t i = 0; i < 4; ++i) {
        d->SetTexture(i, stages[i]);
        // The frames clamp so that a lookup at the border does not fetch the opposite edge; the
        // small noise texture wraps so that it can tile.
        const uint32_t address = i == 3 ? GFXTADDRESS_WRAP : GFXTADDRESS_CLAMP;
        d->SetSamplerState(i, GFXSAMP_ADDRESSU, address);
        d->SetSamplerState(i, GFXSAMP_ADDRESSV, address);
        d->SetSamplerState(i, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
        d->SetSamplerState(i, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    }
    const float c0[4] = {kKeyColour[0], kKeyColour[1], kKeyColour[2], layer->blueLimit * 0.9f - 0.7f};
    const float c1[4] = {0, 0, 0, 0.15f};
    const float c6[4] = {0, 0, 0, 0};
    d->SetPixelShaderConstantF(0, c0, 1);
    d->SetPixelShaderConstantF(1, c1, 1);
    d->SetPixelShaderConstantF(6, c6, 1);
    SetBlend(d, false, 0, 0);
    // In this mode D was made without any depth surface, so there is nothing to test against.
    d->SetRenderState(GFXRS_ZENABLE, 0);
    device->SetVertexShaderByIndex(13);
    device->SetPixelShaderByIndex(14);
    // The whole target half a pixel up and left (pixel centres lie on whole
    // coordinates): each pixel reads its own texel of the three frames.
    const float h = 1.0f / float(kMovieTargetSize), l = -1 - h, r = 1 - h, t = 1 + h, b = -1 + h;
    const ComposeVertex quad[4] = {{l, t, 0, ~0u, ~0u, 0, 0},
                                   {l, b, 0, ~0u, ~0u, 0, 1},
                                   {r, t, 0, ~0u, ~0u, 1, 0},
                                   {r, b, 0, ~0u, ~0u, 1, 1}};
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, quad, sizeof(ComposeVertex));
    // The draw goes to the device directly, so the primitives are counted by hand.
    device->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);
    d->SetPixelProgram(nullptr);
    d->SetVertexProgram(nullptr);
    // The frames must be unbound because the next layer draws into them, and a texture may not be
    // read while it is the render target. Addressing and filters go back to wrap and linear for
    // later draws.
    for (uint32_t i = 0; i < 4; ++i) {
        d->SetTexture(i, nullptr);
        d->SetSamplerState(i, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
        d->SetSamplerState(i, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
        d->SetSamplerState(i, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
        d->SetSamplerState(i, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
    }
    frameD->EndRender();
}

// Each member is tested and then nulled, so this works on a movie that never started, one that
// failed halfway or one already closed. Views go first, while the device objects and the script
// they may refer to still exist.
void BMovie::Close() {
    while (!views.empty()) delete views.back();  // each view leaves the list
    currentView = nullptr;
    if (noiseTexture) noiseTexture->Destroy();
    noiseTexture = nullptr;
    if (maskQuad) maskQuad->Release();
    if (coverQuad) coverQuad->Release();
    maskQuad = coverQuad = nullptr;
    for (DLight*& l : lights) {
        delete l;
        l = nullptr;
    }
    ReleaseFrame(frameB);
    ReleaseFrame(frameC);
    ReleaseFrame(frameD);
    // Released last because other frames share its depth surface.
    ReleaseFrame(frameA);
    delete overlay;
    overlay = nullptr;
    if (laceTexture) laceTexture->Release();
    laceTexture = nullptr;
    if (bMovie == this) bMovie = nullptr;
    if (ruleSet) {
        // The rule set lets go of the variables before they are deleted below.
        ruleSet->Detach();
        cRuleSet::Delete(ruleSet);
    }
    ruleSet = nullptr;
    if (vars) {
        vars->PopPool('M');
        delete vars;
    }
    vars = nullptr;
    started = false;
    // Below 0 again, so that a restarted movie treats the next Escape as its first.
    sinceFirstSkip = -1.0f;
    saturation[0] = 1.0f, saturation[1] = 0.0f;
    saturationOn = false;
}
