// Drawing one part of a mesh: the detail level, the render mode of each
// batch, its states, and the generated detail levels with their overlay
// geometry.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/maths/neargrid.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/render/texformats.h"

namespace {
// Shared by BatchMode, which picks mode 21 from its flags, and DrawBatch, which picks that mode's
// colour. Null means no hook.
MeshEditorFlagsHook editorHook = nullptr;

// A Format inside the table is looked up there; for one outside it the device texture is asked,
// and without a device texture the answer is no.
bool TextureHasAlpha(const DTexture* t) {
    if (!t) return false;
    if (t->Format >= 0 && t->Format < TEX_FORMAT_COUNT) return (TexPixForms[t->Format].Flags & TEXPF_ALPHA) != 0;
    return t->Texture && GfxDevice::FormatHasAlpha(t->Texture->Format());
}

// An opaque grey, clamped and rounded down: 0.5 gives 127.5, so 0xFF7F7F7F.
uint32_t GreyFactor(float x) {
    float v = x * 255.0f;
    v = std::clamp(v, 0.0f, 255.0f);
    const uint32_t c = uint32_t(v);
    return 0xFF000000u | c << 16 | c << 8 | c;
}

// The scale brightens red, green and blue only; alpha keeps its own value. A red of 0.5 at scale 2
// gives 255, and more is clamped there.
uint32_t ColourARGB(const GfxColorValue& c, float scale) {
    auto ch = [](float f) { return uint32_t(std::clamp(f * 255.0f, 0.0f, 255.0f)); };
    return ch(c.a) << 24 | ch(c.r * scale) << 16 | ch(c.g * scale) << 8 | ch(c.b * scale);
}

GfxTexture* DeviceTexture(const DTexture* t) { return t ? t->Texture : nullptr; }
}  // namespace

void SetMeshEditorFlagsHook(MeshEditorFlagsHook hook) { editorHook = hook; }

// ---- level choice ---------------------------------------------------------------------------

DMeshLevel* DMesh::ChooseLevel(DMeshPart* part, float distance, float sizeMeasure, int levelNumber) const {
    // A positive levelNumber overrides the measured choice. 1 is the finest level and each step
    // along Prev is one coarser, stopping at the coarsest: 5 in a part of three levels gives the
    // third.
    if (!part || !part->Finest) return nullptr;
    if (levelNumber > 0) {
        DMeshLevel* l = part->Finest;
        for (int i = 1; i < levelNumber && l->Prev; ++i) l = l->Prev;
        return l;
    }
    // Runs from coarsest to finest and takes the first level whose limit is met. With limits 12,
    // 4.5 and 2, a distance of 5 skips 12 and takes 4.5; a distance of 1 meets none of these and
    // ends at the finest. The limits must therefore fall along Next. HasNegativeLevel switches the
    // whole part from distance to sizeMeasure.
    for (DMeshLevel* l = part->Coarsest; l; l = l->Next) {
        if (part->HasNegativeLevel ? l->DetailFraction >= sizeMeasure : l->Distance <= distance) return l;
    }
    return part->Finest;
}

// The number returned selects the cases in DrawBatch: 0 is the plain fixed-function path, 1 and 2
// the programs with and without a texture, 9 the fixed-function environment reflection, 20 the
// bump programs and 21 the editor's flat drawing, which goes before all others.
int DMesh::BatchMode(const DMeshBatch* b, bool shaderDrawing, bool glowPass) const {
    if (editorHook) {
        const int32_t f = editorHook();
        // A negative answer counts as no flags, and bit 0x04 vetoes the mode: 0x10 gives mode 21,
        // 0x14 does not.
        if (f >= 0 && (f & 0x1F3) && !(f & 0x04)) return 21;
    }
    // A valid slot replaces the batch's texture even when the inscription is null, and the batch
    // then counts as untextured. GlowPassForm and DrawBatch choose the same way; the three must
    // stay in step.
    const DTexture* tex = b->InscriptionSlot >= 0 && b->InscriptionSlot < MESH_INSCRIPTIONS
                              ? Inscriptions[b->InscriptionSlot]
                              : b->Texture;
    if (shaderDrawing) {
        if (tex && BumpEnable && b->BumpMap) return 20;
        return tex ? 1 : 2;
    }
    // In the glow pass a reflective batch on the fixed-function path falls back to mode 0, so the
    // reflection is left out of the glow frame.
    if (!glowPass && b->Reflective && EnvironmentTexture) return 9;
    return 0;
}

// Below half a step of an 8-bit channel: a term this weak leaves the glow
// frame black.
constexpr float kGlowDark = 1.0f / 512.0f;

// Predicts what DrawBatch would put into the glow frame, so that dark batches can be drawn more
// cheaply or left out. Its tests repeat DrawBatch's formulas for translucency, specular and
// reflection; a change to one needs the same change in the other.
DMesh::GlowForm DMesh::GlowPassForm(const DMeshBatch* b, bool shaderDrawing) const {
    const int mode = BatchMode(b, shaderDrawing, true);
    // Vertex colours feed the lighting: the batch keeps its colours there.
    if (mode == 21 || (VertexFormat & (GFXFVF_DIFFUSE | GFXFVF_SPECULAR))) return GlowForm::Whole;
    const DTexture* tex = b->InscriptionSlot >= 0 && b->InscriptionSlot < MESH_INSCRIPTIONS
                              ? Inscriptions[b->InscriptionSlot]
                              : b->Texture;
    // The same test as in DrawBatch, where Opacity is multiplied into the material's alpha before
    // it is compared with 1.
    const bool translucent = b->BlendMode != 0 || Opacity * b->Material.Diffuse.a < 1.0f;
    const bool glowTexels = tex && !translucent && TextureHasAlpha(tex);
    auto bright = [](const GfxColorValue& c, float scale) {
        return c.r * scale > kGlowDark || c.g * scale > kGlowDark || c.b * scale > kGlowDark;
    };
    // Emission; an opaque batch's texture with alpha glows in the glow
    // colour instead, where its texels are transparent.
    bool glows = glowTexels ? !tex->Opaque && bright(b->Glow, GlowScale) : bright(b->Material.Emissive, GlowScale);
    // Highlights: the fixed-function stages switch specular off below 0.01,
    // the programs weigh it with the main lights' specular colours.
    const GfxColorValue& spec = b->Material.Specular;
    // The limit applies to the scaled specular, as it does in DrawBatch, which scales the material
    // by SpecularScale in the glow pass before its own 0.01 test. A specular of 0.02 at scale 0.25
    // is 0.005 and counts as off.
    if (mode == 0) {
        glows = glows || spec.r * SpecularScale > 0.01f || spec.g * SpecularScale > 0.01f ||
                spec.b * SpecularScale > 0.01f;
    } else {
        // The strongest specular channel of the main lights, an upper bound for what a highlight
        // can give; without main lights it stays 0 and highlights count as dark.
        float light = 0;
        for (const DLight* l : Device->MainLight)
            if (l) light = std::max({light, l->Light.Specular.r, l->Light.Specular.g, l->Light.Specular.b});
        // With alpha in the bump map, DrawBatch replaces the material's specular by SpecularScale,
        // so here the scale is tested instead of the material.
        const bool glossMap = mode == 20 && TextureHasAlpha(b->BumpMap);
        glows = glows || (glossMap ? SpecularScale * light > kGlowDark : bright(spec, SpecularScale * light));
        // The reflection of the environment in a bump-mapped batch.
        const float k = glossMap ? SpecularScale : b->Reflectivity * SpecularScale;
        glows = glows || (mode == 20 && b->Reflective && EnvironmentTexture && k > kGlowDark);
    }
    if (glows) return GlowForm::Whole;
    // An opaque batch without light of its own still has to cover glowing things behind it, so it
    // is drawn in black.
    if (!translucent) return GlowForm::Silhouette;
    // Adding black changes nothing, so a dark additive batch can be skipped. Other translucent
    // batches still dim what is behind them and must be drawn.
    return b->BlendMode == 3 ? GlowForm::Nothing : GlowForm::Whole;
}

// ---- states ------------------------------------------------------------------------------------

void DMesh::ResetStates() {
    // Brings the device back to the common ground that each mode in DrawBatch builds on, and puts
    // depth writing back to what RenderPart found. RememberedDepthWrite must be set before the
    // first call.
    GfxDevice* d = Device->Device;
    Device->SetPixelShaderByIndex(-1);
    // Modes bind textures up to stage 3, so all four are cleared; otherwise a texture of the
    // previous mode would stay bound.
    for (int s = 0; s < 4; ++s) {
        Device->DisableTextureStage(s);
        d->SetTexture(uint32_t(s), nullptr);
    }
    Device->SetStageAddress(0, GFXTADDRESS_CLAMP);
    Device->SetStageAddress(1, GFXTADDRESS_CLAMP);
    // Undoes the reflection coordinates that mode 9 sets on stage 1, and the coordinate set 0 that
    // mode 0 uses there for textures with alpha.
    d->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(1, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);
    d->SetRenderState(GFXRS_SPECULARENABLE, 0);
    d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_NONE);
    d->SetRenderState(GFXRS_ZWRITEENABLE, RememberedDepthWrite ? 1 : 0);
    d->SetRenderState(GFXRS_ALPHATESTENABLE, 0);
}

// Sets one stage's colour or alpha operation. Note the order of the operands: a0 comes last
// because only three-operand operations such as MULTIPLYADD use it, as the term the product of a1
// and a2 is added to.
static void StageOp(GfxDevice* d, uint32_t stage, bool alpha, uint32_t op, uint32_t a1, uint32_t a2 = GFXTA_CURRENT,
                    uint32_t a0 = GFXTA_CURRENT) {
    d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAOP : GFXTSS_COLOROP, op);
    d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAARG1 : GFXTSS_COLORARG1, a1);
    d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAARG2 : GFXTSS_COLORARG2, a2);
    d->SetTextureStageState(stage, alpha ? GFXTSS_ALPHAARG0 : GFXTSS_COLORARG0, a0);
}

// Sets the states for one batch and draws it; unlit calls skip straight to the draw. modeCache
// holds the mode the device is set up for and is shared by successive calls, so the costly set-up
// runs only when the mode changes. Whatever can differ between batches of one mode must be set
// outside that block.
void DMesh::DrawBatch(DMeshBatch* b, bool lit, bool shaderDrawing, int& modeCache, bool glowPass,
                      bool silhouette) {
    GfxDevice* d = Device->Device;
    if (lit) {
        // A silhouette is the batch drawn untextured in black.
        const int mode = silhouette ? (shaderDrawing ? 2 : 0) : BatchMode(b, shaderDrawing, glowPass);
        // A second main light selects the program variants made for two lights.
        const bool second = Device->MainLight[1] != nullptr;
        if (mode != modeCache) {
            modeCache = mode;
            ResetStates();
            switch (mode) {
            case 0:
                Device->SetFVF(VertexFormat);
                d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP);
                break;
            case 1:
            case 2:
                Device->SetVertexShaderByIndex(second ? 2 : 1);
                Device->SetPixelShaderByIndex(mode == 1 ? 0 : 1);
                break;
            case 9:
                Device->SetFVF(VertexFormat);
                d->SetTexture(1, DeviceTexture(EnvironmentTexture));
                Device->SetStageAddress(1, GFXTADDRESS_MIRROR);
                d->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, GFXTCI_CAMERASPACEREFLECTIONVECTOR);
                d->SetTextureStageState(1, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT3);
                Device->SetTextureFactor(GreyFactor(SpecularScale * b->Reflectivity));
                // Adds environment texel times factor to the lit colour from stage 0. With
                // SpecularScale 1 and Reflectivity 0.25 the factor is 63 of 255 in each channel.
                StageOp(d, 1, false, GFXTOP_MULTIPLYADD, GFXTA_TEXTURE, GFXTA_TFACTOR, GFXTA_CURRENT);
                d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
                break;
            case 20:
                Device->SetVertexShaderByIndex(second ? 17 : 16);
                Device->SetPixelShaderByIndex(second ? 16 : 15);
                // The shadow texture belongs to the mesh, not the batch, so it is bound once per
                // mode change.
                d->SetTexture(2, DeviceTexture(ShadowTexture));
                break;
            default: break;
            }
        }
        // Factor of the reflection in mode 9 follows the batch.
        if (mode == 9) Device->SetTextureFactor(GreyFactor(SpecularScale * b->Reflectivity));

        GfxMaterial m = silhouette ? GfxMaterial{} : b->Material;
        // Taken from the batch even for a silhouette, so that the choice of blending below does
        // not change. A batch with alpha 1 under Opacity 0.5 becomes translucent even with
        // BlendMode 0.
        m.Diffuse.a = Opacity * b->Material.Diffuse.a;
        if (GlowScale != 1.0f) m.Emissive.r *= GlowScale, m.Emissive.g *= GlowScale, m.Emissive.b *= GlowScale;
        const bool translucent = b->BlendMode != 0 || m.Diffuse.a < 1.0f;
        if (translucent) {
            // BlendMode 1 cuts out instead of blending: pixels with alpha above 128 are drawn
            // solid and the others dropped. The comparison itself, GREATER, is set once in
            // RenderPart.
            if (b->BlendMode == 1) {
                d->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
                d->SetRenderState(GFXRS_ALPHAREF, 128);
                d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
            } else if (b->BlendMode == 3) {
                // BlendMode 3 adds the batch, weighted by its alpha, to what is already there, so
                // it can only brighten.
                d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
                d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
                d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
                d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
            } else {
                Device->SetBlendMode(1);
            }
        } else {
            d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        }
        // Solid and cut-out batches write depth; blended ones do not, so that they do not hide
        // what is drawn after them. With AmbientOnly no lit batch writes depth.
        const bool depthWrite =
            !AmbientOnly && ((b->BlendMode == 0 && m.Diffuse.a == 1.0f) || b->BlendMode == 1);
        d->SetRenderState(GFXRS_ZWRITEENABLE, depthWrite ? 1 : 0);

        DTexture* tex = silhouette                                                     ? nullptr
                        : b->InscriptionSlot >= 0 && b->InscriptionSlot < MESH_INSCRIPTIONS ? Inscriptions[b->InscriptionSlot]
                                                                                            : b->Texture;
        const bool texAlpha = TextureHasAlpha(tex);
        if (tex) {
            // In an opaque batch the alpha of the texture marks where the glow colour shows, so
            // that colour takes the place of the plain emission.
            if (!translucent && texAlpha) m.Emissive = {0, 0, 0, 1};
            d->SetTexture(0, DeviceTexture(tex));
            d->SetSamplerState(0, GFXSAMP_ADDRESSU, b->AddressU);
            d->SetSamplerState(0, GFXSAMP_ADDRESSV, b->AddressV);
        }
        // Removes the diffuse and ambient parts so that only emission and highlights reach the
        // glow frame. It must come before specularOn, which tests the scaled specular.
        if (glowPass) {
            m.Diffuse.r = m.Diffuse.g = m.Diffuse.b = 0;
            m.Ambient.r = m.Ambient.g = m.Ambient.b = 0;
            m.Specular.r *= SpecularScale, m.Specular.g *= SpecularScale, m.Specular.b *= SpecularScale;
        }
        const float glow[4] = {b->Glow.r * GlowScale, b->Glow.g * GlowScale, b->Glow.b * GlowScale, b->Glow.a};
        const float zero[4] = {0, 0, 0, 0};
        const bool specularOn = m.Specular.r > 0.01f || m.Specular.g > 0.01f || m.Specular.b > 0.01f;
        switch (mode) {
        case 0:
            d->SetMaterial(m);
            d->SetRenderState(GFXRS_SPECULARENABLE, specularOn ? 1 : 0);
            if (!tex) {
                // An untextured batch shows the lit vertex colour, so the stage is switched off
                // for it.
                Device->DisableTextureStage(0);
            } else if (translucent || !texAlpha) {
                StageOp(d, 0, false, GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE);
                // An earlier batch of the same mode may have set up stage 1 in the branch below,
                // and with the mode unchanged ResetStates has not run in between.
                Device->DisableTextureStage(1);
                if (translucent) StageOp(d, 0, true, GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE);
                else d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
            } else {
                // Transparent texels of an opaque texture glow in the glow colour.
                Device->SetTextureFactor(ColourARGB(b->Glow, GlowScale));
                // Gives lit colour + glow * (1 - texture alpha), which stage 1 then multiplies by
                // the texture colour. At alpha 1 the glow term is 0 and plain lighting remains; at
                // alpha 0 the full glow colour is added.
                StageOp(d, 0, false, GFXTOP_MULTIPLYADD, GFXTA_TFACTOR,
                        GFXTA_TEXTURE | GFXTA_COMPLEMENT | GFXTA_ALPHAREPLICATE, GFXTA_DIFFUSE);
                d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
                d->SetTexture(1, DeviceTexture(tex));
                // Stage 1 uses coordinate set 1 after ResetStates; the same texture is bound to
                // both stages, so it must read set 0 and the batch's own addressing to line up.
                d->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, 0);
                d->SetSamplerState(1, GFXSAMP_ADDRESSU, b->AddressU);
                d->SetSamplerState(1, GFXSAMP_ADDRESSV, b->AddressV);
                StageOp(d, 1, false, GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_CURRENT);
                d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
            }
            break;
        case 1:
        case 2:
            Device->SetShaderMaterial(m);
            // Constant 6 carries the glow colour to the pixel program; translucent batches pass
            // zeros, because their texture alpha means transparency, not glow.
            d->SetPixelShaderConstantF(6, translucent ? zero : glow, 1);
            break;
        case 9:
            d->SetMaterial(m);
            d->SetRenderState(GFXRS_SPECULARENABLE, specularOn ? 1 : 0);
            // Without a texture the lit colour is passed through, so that stage 1 still has a
            // colour to add the reflection to.
            if (tex) StageOp(d, 0, false, GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE);
            else StageOp(d, 0, false, GFXTOP_SELECTARG1, GFXTA_DIFFUSE);
            d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
            break;
        case 20: {
            float k = SpecularScale;
            // Alpha in the bump map varies the gloss over the surface, so the material's specular
            // becomes an even white: SpecularScale in the glow pass, 1 otherwise. Without that
            // alpha the batch's Reflectivity weighs the reflection instead.
            if (TextureHasAlpha(b->BumpMap)) {
                const float s = glowPass ? k : 1.0f;
                m.Specular.r = m.Specular.g = m.Specular.b = s;
            } else {
                k = b->Reflectivity * SpecularScale;
            }
            const bool reflects = b->Reflective && EnvironmentTexture;
            Device->SetShaderMaterial(m);
            d->SetPixelShaderConstantF(6, translucent ? zero : glow, 1);
            // The second value weighs the shadow texture and the third the reflection; each is 0
            // when its texture is missing, so the program's term for it drops out.
            const float c5[4] = {0, ShadowTexture ? ShadowWeight : 0.0f, reflects ? k : 0.0f, 0};
            d->SetPixelShaderConstantF(5, c5, 1);
            d->SetTexture(1, DeviceTexture(b->BumpMap));
            d->SetSamplerState(1, GFXSAMP_ADDRESSU, b->AddressU);
            d->SetSamplerState(1, GFXSAMP_ADDRESSV, b->AddressV);
            // Set for every batch, since reflecting and non-reflecting batches share mode 20 and
            // the environment must not stay bound for the latter.
            d->SetTexture(3, reflects ? DeviceTexture(EnvironmentTexture) : nullptr);
            break;
        }
        case 21: {
            Device->SetFVF(VertexFormat);
            Device->SetPixelShaderByIndex(-1);
            Device->DisableTextureStage(0);
            GfxMaterial z{};
            const int32_t f = editorHook ? editorHook() : 0;
            // The hook is asked again here, since BatchMode returns only the mode. Either of these
            // two bits makes the batch plain white; otherwise the material stays at its defaults.
            if (f & (0x10 | 0x200)) z.Emissive = {1, 1, 1, 1};
            d->SetMaterial(z);
            break;
        }
        default: break;
        }
    }
    // Point lists draw their vertices in order, even in an indexed mesh: a
    // mesh file gives a point part no indices of its own (its start index
    // is 0). Every other batch of an indexed mesh draws with its indices.
    if (IndexBuffer && b->PrimitiveType != GFXPT_POINTLIST)
        Device->DrawIndexedPrimitive(b->PrimitiveType, uint32_t(b->FirstVertex), uint32_t(b->VertexCount),
                                     uint32_t(b->StartIndex), uint32_t(b->PrimitiveCount));
    else
        Device->DrawPrimitive(b->PrimitiveType, uint32_t(b->FirstVertex), uint32_t(b->PrimitiveCount));
}

// Draws the list from first up to but not including end, where null means to the end of the list;
// end must be reachable from first. The batches go to the normal frame first and then, if the mesh
// glows, once more to the glow frame.
void DMesh::DrawBatches(DMeshBatch* first, DMeshBatch* end, bool lit, bool shaderDrawing, int& modeCache) {
    DLight* main = Device->MainLight[0];
    GfxColorValue savedDiffuse{}, savedSpecular{};
    // For ambient light only, the first main light is darkened for the length of this call. The
    // light object is shared with other drawing, so its colours are saved here and put back at the
    // end.
    const bool dim = lit && AmbientOnly && main;
    if (dim) {
        savedDiffuse = main->Light.Diffuse;
        savedSpecular = main->Light.Specular;
        main->Light.Diffuse.r = main->Light.Diffuse.g = main->Light.Diffuse.b = 0;
        main->Light.Specular.r = main->Light.Specular.g = main->Light.Specular.b = 0;
        main->Apply();
    }
    for (DMeshBatch* b = first; b != end; b = b->Next) DrawBatch(b, lit, shaderDrawing, modeCache, false);
    // The glow frame belongs to Game's own device, so a mesh drawn on another device skips this
    // pass.
    if (lit && GlowPass && Game && Game->GlowSource && Game->DS == Device && Device->Glow) {
        Game->GlowSource->BeginRender(false, false);
        GfxDevice* d = Device->Device;
        const uint32_t fog = d->GetRenderState(GFXRS_FOGCOLOR);
        // Fog in its normal colour would show up as glow on distant batches; black fog only fades
        // them.
        d->SetRenderState(GFXRS_FOGCOLOR, 0);
        {
            // Bound to the inner braces, so it ends before the fog colour is put back and
            // EndRender is called.
            const DPlainFiltering plain(Device);
            for (DMeshBatch* b = first; b != end; b = b->Next) {
                // modeCache runs on from the first pass. A batch whose mode differs here, such as
                // 9 turning into 0, gets a fresh set-up through it.
                const GlowForm form = GlowPassForm(b, shaderDrawing);
                if (form != GlowForm::Nothing)
                    DrawBatch(b, lit, shaderDrawing, modeCache, true, form == GlowForm::Silhouette);
            }
        }
        d->SetRenderState(GFXRS_FOGCOLOR, fog);
        Game->GlowSource->EndRender();
    }
    if (dim) {
        main->Light.Diffuse = savedDiffuse;
        main->Light.Specular = savedSpecular;
        main->Apply();
    }
}

// Draws one level of a part and returns it, or null if nothing could be drawn. Opaque batches are
// drawn in each call; translucent ones only when lit and when bit 0 of flags is set.
// setVertexFormat matters only for unlit calls, as lit batches set their format or program by
// mode.
DMeshLevel* DMesh::RenderPart(DMeshPart* part, float distance, float sizeMeasure, bool lit, bool setVertexFormat,
                              int levelNumber, uint32_t flags) {
    if (!Device || !Device->Device || !VertexBuffer || !part) return nullptr;
    DMeshLevel* level = ChooseLevel(part, distance, sizeMeasure, levelNumber);
    if (!level) return nullptr;
    GfxDevice* d = Device->Device;
    Device->SetStreamSource(VertexBuffer, uint32_t(VertexSize));
    if (IndexBuffer) Device->SetIndices(IndexBuffer);
    bool shaderDrawing = false;
    if (lit) {
        // The programs need the bump vertex format; without it, or without the loaded vertex
        // program, the batches use the fixed-function modes.
        shaderDrawing = Device->Model11 && EffectShading && VertexFormat == MESHFVF_BUMP && Device->VertexShaders[1];
        if (shaderDrawing) Device->SetShaderMatrices();
    } else if (setVertexFormat) {
        Device->SetFVF(VertexFormat);
    }
    // Read before any batch is drawn, because DrawBatch changes depth writing and ResetStates
    // brings this value back.
    RememberedDepthWrite = d->GetRenderState(GFXRS_ZWRITEENABLE) != 0;
    d->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
    // No mode is -1, so the first lit batch always does its full set-up.
    int modeCache = -1;
    // FirstTranslucent ends the opaque run; when it is null the whole list is drawn here.
    DrawBatches(level->First, level->FirstTranslucent, lit, shaderDrawing, modeCache);
    if (lit) {
        // Tells the environment-map frame that something reflected it.
        if (level->HasReflective && EnvironmentTexture) Device->EnvMapUsed = true;
        // Drawn after the opaque batches of the level, so that they blend over them.
        if ((flags & 1) && level->FirstTranslucent)
            DrawBatches(level->FirstTranslucent, nullptr, lit, shaderDrawing, modeCache);
        ResetStates();
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    }
    Device->SetStreamSource(nullptr, 0);
    Device->SetIndices(nullptr);
    return level;
}

// ---- generated detail levels --------------------------------------------------------------------

void DMesh::BuildOverlay(DMeshLevel* l, const uint8_t* nearOthers) {
    // Subtracts the old overlay while its counts still hold: 28 bytes per vertex and 2 per index,
    // the same sum that is added at the end. After this the level has no overlay, so a return
    // further down leaves it validly empty.
    Memory -= l->OverlayVertexCount * 28 + l->OverlayIndexCount * 2;
    delete[] l->OverlayVertices;
    delete[] l->OverlayIndices;
    l->OverlayVertices = nullptr;
    l->OverlayIndices = nullptr;
    l->OverlayVertexCount = l->OverlayIndexCount = 0;
    size_t corners = 0;
    bool outside = false;  // an index past the vertices (read as the origin)
    for (const DMeshBatch* b = l->First; b && Indices; b = b->Next) {
        if (b->PrimitiveType != GFXPT_TRIANGLELIST || b->PrimitiveCount <= 0) continue;
        const uint16_t* c = Indices + b->StartIndex;
        const size_t n = 3 * size_t(b->PrimitiveCount);
        corners += n;
        // nearOthers has one entry per vertex, so a single index past the vertices makes the
        // shortcut unusable for the whole level, and the grid is used instead.
        for (size_t k = 0; k < n; ++k) outside |= c[k] >= VertexCount;
    }
    if (outside) nearOthers = nullptr;
    std::vector<DMeshOverlayVertex> verts;
    std::vector<uint16_t> idx;
    verts.reserve(std::min<size_t>(corners, 65536));
    idx.reserve(corners);
    // A vertex within 0.0001 of an earlier one in position and texture
    // coordinate takes the first such one made. A corner of the mesh met
    // again with the same projection takes what it got the first time:
    // nothing made since can come before that. A corner whose vertex has no
    // other near it can only meet what its own vertex made with another
    // projection; the others are found through a grid of cells (mostly a
    // single cell looked at).
    NearGrid grid;
    if (!nearOthers) grid.Reserve(std::min<size_t>(corners, 65536));
    // Three slots per vertex, one for each projection axis, holding the overlay vertex made for it
    // or -1. Vertex 5 projected along axis 2 uses slot 5 * 3 + 2 = 17.
    std::vector<int32_t> seen(size_t(VertexCount) * 3, -1);
    const bool normals = VertexFormat == MESHFVF_NORMAL_TEX || VertexFormat == MESHFVF_BUMP;
    // Position (and normal after it) of a vertex; the origin (no normal)
    // past the vertices.
    static const float kNone[6] = {};
    auto vertex = [&](uint16_t i) {
        return i < VertexCount && Vertices ? reinterpret_cast<const float*>(Vertices + size_t(i) * size_t(VertexSize))
                                           : kNone;
    };
    auto near = [](const DMeshOverlayVertex& q, const DMeshOverlayVertex& o) {
        return std::fabs(q.x - o.x) < 0.0001f && std::fabs(q.y - o.y) < 0.0001f && std::fabs(q.z - o.z) < 0.0001f &&
               std::fabs(q.u - o.u) < 0.0001f && std::fabs(q.v - o.v) < 0.0001f;
    };
    bool full = false;
    for (DMeshBatch* b = l->First; b && !full; b = b->Next) {
        if (b->PrimitiveType != GFXPT_TRIANGLELIST || !Indices) continue;
        for (int32_t t = 0; t < b->PrimitiveCount && !full; ++t) {
            const uint16_t* c = Indices + b->StartIndex + 3 * t;
            int votes[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const float* n = normals ? vertex(c[k]) + 3 : kNone;
                const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
                // Each corner votes for the axis its normal leans to most. Without normals all
                // three zeros tie and the vote goes to axis 0.
                ++votes[az > ax && az > ay ? 2 : ay > ax ? 1 : 0];
            }
            // The triangle gets one axis for all its corners, so its texture is not torn between
            // projections. Votes of 0, 1, 2 give axis 2; one vote each is a tie and gives axis 0.
            const int axis = votes[2] > votes[0] && votes[2] > votes[1] ? 2 : votes[1] > votes[0] ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                int32_t* known = c[k] < VertexCount ? &seen[size_t(c[k]) * 3 + size_t(axis)] : nullptr;
                if (known && *known >= 0) {
                    idx.push_back(uint16_t(*known));
                    continue;
                }
                const float* p = vertex(c[k]);
                DMeshOverlayVertex o;
                o.x = p[0], o.y = p[1], o.z = p[2];
                // Projects along the chosen axis by leaving that coordinate out, with v running
                // downwards. For axis 0 a corner at (3, 0.2, 0.1) gets u = 0.6 and v = 0.3.
                if (axis == 0) o.u = p[2] + 0.5f, o.v = 0.5f - p[1];
                else if (axis == 1) o.u = p[0] + 0.5f, o.v = 0.5f - p[2];
                else o.u = p[0] + 0.5f, o.v = 0.5f - p[1];
                const float at[3] = {o.x, o.y, o.z};
                // No other vertex lies within the tolerance of this one, so the search can be
                // limited to its own three slots.
                const bool alone = nearOthers && !nearOthers[c[k]];
                int32_t found = -1;
                if (alone) {
                    for (int a = 0; a < 3; ++a) {
                        const int32_t other = seen[size_t(c[k]) * 3 + size_t(a)];
                        // The lowest number wins, to give the same vertex that a search in order
                        // of creation would find.
                        if (other >= 0 && (found < 0 || other < found) && near(verts[size_t(other)], o)) found = other;
                    }
                } else {
                    found = grid.FindFirst(at, [&](uint32_t i) { return near(verts[i], o); });
                }
                if (found < 0) {
                    // Numbers up to 65535 fit an index, so the vertex after the 65536th ends the
                    // overlay. Triangles finished so far are kept.
                    if (verts.size() >= 65536) {
                        full = true;  // indices are 16-bit
                        break;
                    }
                    found = int32_t(verts.size());
                    verts.push_back(o);
                    // A lone vertex is found through seen, and no other vertex can match it, so it
                    // need not go into the grid.
                    if (!alone) grid.Add(at, uint32_t(found));
                }
                // What does not match itself (not a number) is never found again.
                if (known && near(o, o)) *known = found;
                idx.push_back(uint16_t(found));
            }
        }
    }
    // The stop may have come in the middle of a triangle: 32 indices are cut to 30 so that only
    // whole ones remain.
    if (full) idx.resize(idx.size() - idx.size() % 3);
    if (verts.empty()) return;
    l->OverlayVertexCount = int32_t(verts.size());
    l->OverlayVertices = new DMeshOverlayVertex[verts.size()];
    std::copy(verts.begin(), verts.end(), l->OverlayVertices);
    l->OverlayIndexCount = int32_t(idx.size());
    l->OverlayIndices = new uint16_t[idx.size() + 1];
    std::copy(idx.begin(), idx.end(), l->OverlayIndices);
    Memory += l->OverlayVertexCount * 28 + l->OverlayIndexCount * 2;
}

// Replaces all levels coarser than the finest of each part by three thinned copies of it. The
// vertices stay as they are; only indices are added. The order matters: the batches get start
// positions in the longer index array, so that array must be in place before BuildOverlay reads
// through them.
void DMesh::GenerateDetailLevels() {
    if (!Indices || IndexCount <= 0) return;
    std::vector<uint16_t> block;
    block.reserve(size_t(IndexCount) * 3 / 2 + 6);  // the levels keep 0.85 + 0.5 + 0.15 of it
    // New indices go behind the existing ones, so a batch starts at base plus its place in block:
    // 3000 + 600 = 3600. The indices of removed levels stay in the array.
    const int32_t base = IndexCount;
    for (DMeshPart* p = Parts; p; p = p->Next) {
        if (!p->Finest) continue;
        for (DMeshLevel* l = p->Coarsest; l != p->Finest;) {
            DMeshLevel* n = l->Next;
            Memory -= l->OverlayVertexCount * 28 + l->OverlayIndexCount * 2;
            for (DMeshBatch* b = l->First; b;) {
                DMeshBatch* nb = b->Next;
                // Each batch holds its own reference to its textures, so it is given up before the
                // batch is deleted.
                if (b->Texture) b->Texture->Release();
                if (b->BumpMap) b->BumpMap->Release();
                delete b;
                b = nb;
            }
            delete[] l->OverlayVertices;
            delete[] l->OverlayIndices;
            delete l;
            l = n;
        }
        p->Coarsest = p->Finest;
        // The level it pointed to has just been deleted.
        p->Finest->Prev = nullptr;
        static const float kDistance[3] = {2.0f, 4.5f, 12.0f};
        static const float kKeep[3] = {0.85f, 0.5f, 0.15f};
        for (int g = 0; g < 3; ++g) {
            auto* l = new DMeshLevel;
            l->Device = Device;
            l->Mesh = this;
            l->Part = p;
            // The limits grow with the mesh: an extent of 10 gives 20, 45 and 120.
            l->Distance = kDistance[g] * LargestExtent;
            // Spreads the kept triangles evenly: each adds its share, and one is kept whenever the
            // sum reaches 1. At 0.5 every second one stays; at 0.85 the first is dropped and the
            // next five are kept. The sum runs on from batch to batch, so small batches are
            // thinned at the same overall rate.
            float sum = 0;
            for (const DMeshBatch* src = p->Finest->First; src; src = src->Next) {
                // Lines and points are left out of the generated levels.
                if (src->PrimitiveType != GFXPT_TRIANGLELIST) continue;
                const int32_t start = base + int32_t(block.size());
                int32_t kept = 0;
                for (int32_t t = 0; t < src->PrimitiveCount; ++t) {
                    sum += kKeep[g];
                    if (sum >= 1.0f) {
                        const uint16_t* c = Indices + src->StartIndex + 3 * t;
                        block.insert(block.end(), c, c + 3);
                        ++kept;
                        sum -= 1.0f;
                    }
                }
                if (kept == 0) continue;
                // Copies material, vertex range and settings, but also the list links and texture
                // pointers. The links are set anew below, and each copied pointer gets its own
                // reference to match the Release on removal.
                auto* b = new DMeshBatch(*src);
                b->Level = l;
                b->Next = nullptr;
                b->Prev = l->Last;
                if (l->Last) l->Last->Next = b;
                else l->First = b;
                l->Last = b;
                b->StartIndex = start;
                b->PrimitiveCount = kept;
                if (b->Texture) b->Texture->AddRef();
                if (b->BumpMap) b->BumpMap->AddRef();
                if (b->Reflective) l->HasReflective = true;
                // RenderPart ends the opaque run at FirstTranslucent, so it must name a batch of
                // this level's list, not the source's. If the source's first translucent batch
                // kept no triangle, the next translucent one that did takes its place.
                if (!l->FirstTranslucent && src == p->Finest->FirstTranslucent) l->FirstTranslucent = b;
                if (!l->FirstTranslucent && p->Finest->FirstTranslucent) {
                    // The source's first translucent batch may have been dropped.
                    for (const DMeshBatch* q = p->Finest->FirstTranslucent; q; q = q->Next)
                        if (q == src) l->FirstTranslucent = b;
                }
            }
            // Put in front of the list, so the last one made, with the greatest distance and
            // fewest triangles, ends up as Coarsest and the distances fall along Next, as
            // ChooseLevel needs.
            l->Next = p->Coarsest;
            p->Coarsest->Prev = l;
            p->Coarsest = l;
        }
    }
    if (block.empty() && base == IndexCount) {
        // nothing kept: the buffers stay as they are
    }
    auto* all = new uint16_t[size_t(base) + block.size() + 1];
    std::memcpy(all, Indices, size_t(base) * 2);
    if (!block.empty()) std::memcpy(all + base, block.data(), block.size() * 2);
    delete[] Indices;
    Indices = all;
    IndexCount = base + int32_t(block.size());
    Memory += int32_t(block.size()) * 2;
    if (Device && Device->Device) {
        // The old device buffer has room for the old indices only, so a new one is created for the
        // longer array.
        if (IndexBuffer) IndexBuffer->Release();
        IndexBuffer = Device->CreateIndexBuffer(uint32_t(IndexCount), 0, 0);
        QASSERT_AT(IndexBuffer, "IndexBuf = DS->CreateIndexBuffer(NumIndices)", __FILE__, __LINE__);
        // With the device lost the buffer is left unfilled; the full index array is still kept in
        // Indices.
        if (!Device->DeviceLost) {
            void* buf = nullptr;
            if (Device->LockIndexBuffer(IndexBuffer, 0, 0, &buf, 0) >= 0 && buf) {
                std::memcpy(buf, Indices, size_t(IndexCount) * 2);
                IndexBuffer->Buffer->Unlock();
            }
        }
    }
    // Which vertices have another within the sharing tolerance, once for
    // all the levels.
    std::vector<uint8_t> nearOthers;
    if (Vertices && VertexCount > 0)
        nearOthers = MarkNearOthers(size_t(VertexCount), [&](size_t i) {
            return reinterpret_cast<const float*>(Vertices + i * size_t(VertexSize));
        });
    // Stops before the finest level, whose overlay is left as it was. Without vertices nearOthers
    // is empty and null is passed, which makes BuildOverlay search through its grid.
    for (DMeshPart* p = Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l && l != p->Finest; l = l->Next)
            BuildOverlay(l, nearOthers.empty() ? nullptr : nearOthers.data());
    ComputeBounds();
}
