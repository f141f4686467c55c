/*
 * Draws a planet from two spheres and a glow disc that Init makes. Update turns Radius and
 * Orientation into the local matrix and drops the cached inverse, so a change to either shows only
 * after the next Update. Render asks Plan for the route, draws the surface in one shader pass or
 * in highlight and colour passes, and blends the glow over it last. The passes share the device
 * state and the main lights, and the night and glow passes put back the light colours they change.
 */
#include "vplanet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/planetpasses.h"
#include "basic/maths/angles.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"

namespace {


GfxTexture* TextureOf(DTexture* t) { return t ? t->Texture : nullptr; }

// Nulls the caller's pointer as well, so an empty slot or a second call does nothing.
void Drop(DTexture*& t) {
    if (t) t->Release();
    t = nullptr;
}

// The shader path keeps the vertex declaration its program set.
void DrawSphere(DSpace* ds, DMesh* sphere, bool fixedFunction = true) {
    if (fixedFunction) ds->SetFVF(sphere->VertexFormat);
    ds->SetStreamSource(sphere->VertexBuffer, uint32_t(sphere->VertexSize));
    ds->SetIndices(sphere->IndexBuffer);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(sphere->VertexCount), 0,
                             uint32_t(sphere->IndexCount / 3));
}

// An exact comparison that includes alpha: (0, 0, 0, 0) does not count as black and leaves the
// effect on.
bool IsBlack(const float c[4]) { return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 1; }

// ARGB of a colour with each channel held to 0..1 and rounded.
uint32_t Argb(const float c[4]) {
    // The clamp keeps a channel above 1 from spilling into its neighbour's bits. For example (0.5,
    // 0, 1, 1) gives 0xFF8000FF, as 127.5 rounds up to 128.
    auto b = [](float x) { return uint32_t(std::lround(std::clamp(x, 0.0f, 1.0f) * 255.0f)); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}


}  // namespace

VPlanet::~VPlanet() {
    Drop(SpecularTexture), Drop(ColourMap), Drop(BumpMap), Drop(NightMap);
    if (GlowV) GlowV->Release();
    if (GlowI) GlowI->Release();
    if (SpecularSphere) SpecularSphere->Release();
}

bool VPlanet::Init(SScene* scene, const std::string& name,
                   const std::function<DTexture*(const std::string&)>& texture) {
    DSpace* ds = scene ? scene->DS : nullptr;
    if (!ds) return false;
    // The surface sphere carries tangents for the bump programs; the
    // second sphere's texture coordinates are its positions, which the
    // highlight's texture matrix turns into the specular spot.
    DMesh* surface = Mesh_SphereSect(ds, 0, 2 * kPi, 48, kPi / 2, -kPi / 2, 24, 0, 1, 0, 1, MESHFVF_BUMP);
    SpecularSphere = Mesh_SphereSect(ds, 0, 2 * kPi, 48, kPi / 2, -kPi / 2, 24, 0, 0, 0, 0, MESHFVF_TEX3);
    if (!surface || !SpecularSphere || !SMesh::Init(scene, surface, nullptr, ENT_VIEWER_PLANET)) {
        if (surface) surface->Release();
        return false;
    }
    // Gives back the reference from creation; from here on the sphere is reached through the
    // base's Mesh.
    surface->Release();
    // The planet draws its sphere in its own passes.
    if (FirstItem) FirstItem->Visible = 0;
    Lighting = Lit = 1;
    SpecularTexture = DTexture::GetTexture(ds, "fx\\specular");
    // The result is not needed here: RenderGlow skips the disc when either buffer is null.
    BuildGlowDisc(ds, &GlowV, &GlowI);
    ColourMap = texture(name);
    if (ds->BumpMaps) BumpMap = texture(name + "__bump");
    NightMap = texture(name + "__night");
    // Only the colour map decides. Without a bump or night map the planet still draws, and Plan
    // leaves out what depends on them.
    return ColourMap != nullptr;
}

void VPlanet::Update(float dt) {
    Local = MultiplyMatrix(UniformScalingMatrix(Radius), Orientation);
    Dirty = 1;
    // The cached inverse belongs to the old World. SpecularTextureMatrix computes it again on its
    // first call after this, and a second light in the same frame reuses it.
    inverseReady_ = false;
    SMesh::Update(dt);
}

PlanetDrawPlan VPlanet::Plan() const {
    PlanetDrawInput in;
    in.colourMap = ColourMap != nullptr;
    in.bumpMap = BumpMap != nullptr;
    in.nightMap = NightMap != nullptr;
    in.secondLight = DS && DS->MainLight[1] != nullptr;
    in.specularOn = !IsBlack(SpecularColour);
    in.atmosphereOn = !IsBlack(AtmosphereColour);
    return PlanPlanetDraw(in);
}

Matrix4 VPlanet::SpecularTextureMatrix(const Vector3& direction) {
    if (!inverseReady_) {
        inverseWorld_ = InverseMatrix(World);
        inverseReady_ = true;
    }
    return HighlightTextureMatrix(inverseWorld_, Scene->CamPos, direction);
}

void VPlanet::Render() {
    LastPlan = Plan();
    GfxDevice* d = DS ? DS->Device : nullptr;
    if (!LastPlan.draws || !d || !Mesh || !Mesh->VertexBuffer || !Mesh->IndexBuffer) return;
    DS->PickMainLights();
    const bool second = DS->MainLight[1] != nullptr;
    DS->SetWorldTransform(World);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    if (DS->ZBuffer) DS->SetDepthMode(true, true);
    if (LastPlan.shaderPath) {
        RenderShader(second);
    } else {
        if (LastPlan.highlightPasses > 0 && SpecularTexture && SpecularSphere && SpecularSphere->VertexBuffer)
            RenderHighlight(second);
        RenderColour(!IsBlack(SpecularColour));
    }
    if (DS->ZBuffer) DS->SetDepthMode(false, false);
    // Culling is off for the glow, so the disc shows whichever way its triangles wind.
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    RenderGlow();
}

void VPlanet::RenderShader(bool second) {
    GfxDevice* d = DS->Device;
    GfxMaterial surface{};
    surface.Diffuse = {Colour[0], Colour[1], Colour[2], Colour[3]};
    d->SetTexture(0, TextureOf(ColourMap));
    d->SetTexture(1, TextureOf(BumpMap));
    DS->SetShaderMatrices();
    // With two lights the material's specular stays zero, and the night map and highlight texture
    // are not bound either.
    if (!second)
        surface.Specular = {SpecularColour[0], SpecularColour[1], SpecularColour[2], SpecularColour[3]};
    DS->SetShaderMaterial(surface);
    if (second) {
        DS->SetVertexShaderByIndex(11);
        DS->SetPixelShaderByIndex(10);
    } else {
        // Night lights and the highlight come in the same pass: the
        // shadow-side factor (c45) brings the night map in where the light
        // does not reach.
        d->SetTexture(2, TextureOf(NightMap));
        d->SetTexture(3, TextureOf(SpecularTexture));
        DS->SetVertexShaderByIndex(10);
        DS->SetPixelShaderByIndex(9);
        // The last component is the switch for the night map: it is 0 when there is none, as stage
        // 2 is then bound to null.
        const float c45[4] = {8, 8, 8, NightMap ? 1.0f : 0.0f};
        d->SetVertexShaderConstantF(45, c45, 1);
        // Transposed, each register holds one column of the texture matrix, so a dot product with
        // it yields one coordinate. Only u and v are needed, hence the two registers c21 and c22.
        const Matrix4 t =
            TransposeMatrix(SpecularTextureMatrix(VectorScale(LightDirection(DS->MainLight[0]), -1)));
        d->SetVertexShaderConstantF(21, &t.m[0][0], 2);
    }
    DrawSphere(DS, Mesh, false);
    DS->SetPixelShaderByIndex(-1);
    DS->SetFVF(Mesh->VertexFormat);  // drops the program and its declaration
    // Both branches clear stages 1 to 3, although 2 and 3 are bound only with a single light.
    // Stage 0 keeps the colour map.
    for (int stage = 1; stage <= 3; ++stage) {
        d->SetTexture(uint32_t(stage), nullptr);
        DS->DisableTextureStage(stage);
    }
}

void VPlanet::RenderHighlight(bool second) {
    GfxDevice* d = DS->Device;
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetTexture(0, TextureOf(SpecularTexture));
    // Without this flag the device would ignore the matrix set for each light below and look the
    // spot up with the raw sphere positions.
    d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT2);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    DS->SetBlendMode(0);
    for (int i = 0; i < (second ? 2 : 1); ++i) {
        const DLight* light = DS->MainLight[i];
        const Matrix4 t = SpecularTextureMatrix(VectorScale(LightDirection(light), -1));
        d->SetTransform(GfxTransformState(GFXTS_TEXTURE0), *reinterpret_cast<const GfxMatrix*>(&t));
        const GfxColorValue& ls = light->Light.Specular;
        // The spot's tint is the planet's specular colour times the light's: (0.9, 0.9, 1, 1)
        // under a light of (0.5, 0.5, 0.5, 1) gives (0.45, 0.45, 0.5, 1), packed as 0xFF737380.
        const float f[4] = {SpecularColour[0] * ls.r, SpecularColour[1] * ls.g, SpecularColour[2] * ls.b,
                            SpecularColour[3] * ls.a};
        DS->SetTextureFactor(Argb(f));
        if (i == 1) DS->SetBlendMode(3);
        DrawSphere(DS, SpecularSphere);
    }
    // RenderColour uses stage 0 next with the surface's own coordinates, which a texture transform
    // left on would distort.
    d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);
    DS->SetTextureFactor(0xFFFFFFFFu);
    // The colour passes that follow run in this depth mode; when no highlight is drawn they keep
    // the one Render set.
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
}

void VPlanet::RenderColour(bool specular) {
    GfxDevice* d = DS->Device;
    GfxMaterial surface{};
    surface.Diffuse = {Colour[0], Colour[1], Colour[2], Colour[3]};
    d->SetMaterial(surface);
    d->SetTexture(0, TextureOf(ColourMap));
    d->SetRenderState(GFXRS_LIGHTING, 1);
    // World contains the scale by Radius, which changes the length of the normals and with it the
    // brightness unless they are normalised again.
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 1);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    // Alpha comes from the map alone, since it marks where the highlight shows through; the
    // material's alpha has no part in it.
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
    if (specular) {
        // The highlight shows through the transparent parts of the colour
        // map (oceans), then the surface is laid over it.
        DS->SetBlendMode(14);
        DrawSphere(DS, Mesh);
        DS->SetBlendMode(1);
        DrawSphere(DS, Mesh);
    } else {
        DS->SetBlendMode(0);
        DrawSphere(DS, Mesh);
    }
    if (NightMap) {
        // White lights on a surface of diffuse 8 saturate wherever light
        // falls, so (1 - diffuse) x night map is the night map on the dark
        // side only.
        GfxColorValue kept[2] = {};
        for (int i = 0; i < 2; ++i)
            if (DLight* l = DS->MainLight[i]) {
                kept[i] = l->Light.Diffuse;
                l->Light.Diffuse = {1, 1, 1, 1};
                l->Apply();
            }
        GfxMaterial night{};
        // The factor 8 keeps the transition narrow: where a light's cosine is 0.05 the diffuse is
        // 0.4 and 0.6 of the night map remains, and from 0.125 on nothing does. Alpha must be 0,
        // because the operation below adds the first argument's alpha to every channel.
        night.Diffuse = {8, 8, 8, 0};
        d->SetMaterial(night);
        d->SetTexture(0, TextureOf(NightMap));
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATEINVCOLOR_ADDALPHA);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TEXTURE);
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        DS->SetBlendMode(3);
        DrawSphere(DS, Mesh);
        for (int i = 0; i < 2; ++i)
            if (DLight* l = DS->MainLight[i]) {
                l->Light.Diffuse = kept[i];
                l->Apply();
            }
    }
    DS->SetBlendMode(0);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 0);
    d->SetRenderState(GFXRS_LIGHTING, 0);
}

void VPlanet::RenderGlow() {
    GfxDevice* d = DS->Device;
    if (IsBlack(AtmosphereColour) || !GlowV || !GlowI || !d) return;
    // The lights take the atmosphere's colour for the disc.
    GfxColorValue kept[2] = {};
    for (int i = 0; i < 2; ++i)
        if (DLight* l = DS->MainLight[i]) {
            kept[i] = l->Light.Diffuse;
            // Tints the light only for this draw: a red of 0.8 with an atmosphere red of 0.1
            // becomes 0.08. The loop at the end restores the saved colours, so no return may come
            // in between.
            l->Light.Diffuse = {kept[i].r * AtmosphereColour[0], kept[i].g * AtmosphereColour[1],
                                kept[i].b * AtmosphereColour[2], kept[i].a * AtmosphereColour[3]};
            l->Apply();
        }
    const Vector3 at = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
    // q is the camera's distance from the centre in radii. The floor of 1.2 keeps both q - 1.1 and
    // the square root below above zero when the camera is close to the surface or inside it.
    const float r = Radius, q = std::max(VectorLength(VectorSub(Scene->CamPos, at)) / r, 1.2f);
    // The disc sits 1.1 radii from the centre towards the camera, facing
    // it, and its ring of radius 1 covers the outline seen from there.
    Vector3 target = Scene->CamPos;
    // A camera at the planet's centre gives no direction to look along, so the target is moved one
    // unit along z.
    if (std::fabs(target.x - at.x) < 1e-4f && std::fabs(target.y - at.y) < 1e-4f &&
        std::fabs(target.z - at.z) < 1e-4f)
        target.z += 1;
    // The outline's cone has a tangent of 1 / sqrt(q * q - 1), and the disc is (q - 1.1) radii
    // from the camera. With Radius 10 and the camera 20 units from the centre, q is 2 and the
    // disc's scale about 5.2.
    const float k = r * (q - 1.1f) / std::sqrt(q * q - 1);
    const Matrix4 look =
        MultiplyMatrix(LookAtMatrix(at, target, MakeVector(0, 1, 0), 0), TranslationMatrix(0, 0, -1.1f * r));
    // look maps the point 1.1 radii towards the camera to the origin, so its inverse carries the
    // disc from the origin out to that point. The device keeps this world transform afterwards;
    // Render sets its own each time.
    DS->SetWorldTransform(MultiplyMatrix(UniformScalingMatrix(k), InverseMatrix(look)));
    GfxMaterial m{};
    m.Diffuse = {0, 0, 0, 1};
    d->SetMaterial(m);
    d->SetRenderState(GFXRS_LIGHTING, 1);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 1);
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
    DS->SetFVF(0x1D2);
    d->SetTexture(0, nullptr);
    // With stage 0 disabled the disc's colour is the lit vertex colour alone.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    // The sum is source + picture x (1 - source), which cannot pass 1: a glow of 0.4 over 0.5
    // gives 0.7, and black parts of the disc leave the picture as it was.
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCCOLOR);
    // The stride of 40 bytes has to agree with the vertices BuildGlowDisc writes and with the
    // vertex format set above.
    DS->SetStreamSource(GlowV, 40);
    DS->SetIndices(GlowI);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kGlowDiscVertices, 0, kGlowDiscTriangles);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    if (DS->ZBuffer) DS->SetDepthMode(false, false);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 0);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    for (int i = 0; i < 2; ++i)
        if (DLight* l = DS->MainLight[i]) {
            l->Light.Diffuse = kept[i];
            l->Apply();
        }
}
