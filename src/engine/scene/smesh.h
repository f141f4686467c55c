#pragma once
// Mesh entities: SMesh puts a DMesh into a scene. It holds one reference to
// the mesh and makes one SMeshItem entity per drawable node (nodes whose
// names hold "#" are markers and get none), so that every node has its own
// world matrix and can be animated; the items follow their mesh directly in
// the scene list, so they always see its world matrix of the same frame.
// SMesh plays the mesh's named animations in up to twenty slots (with
// speed fades), decides the level of detail per frame, and drives the mesh
// through the scene's passes: normal drawing, the shadow-map pass, the two
// stencil shadow-volume passes and the environment pass.
//
// Each item can carry damage decals (SDamageDecal): glowing scorch patches
// over the hull's overlay geometry that light up as the damage level rises
// or near a hit point; they need the texture "fx\damage".
//
// SMesh is the base of the bodies, crafts and ships and of the planets.
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class DMesh;
struct DMeshNode;
struct DMeshLevel;
class DTexture;
class DDynIndexBuffer;
class SMeshItem;
class SDamageDecal;
class SEnvMap;
class SShadowMap;

constexpr int SMESH_ANIM_SLOTS = 20;

struct SMeshAnimSlot {
    uint8_t Active = 0, Reverse = 0, Loop = 0;
    float Target = 0;
    float Speed = 0;
    float Rate = 0;
    float Time = 0;
};

class SMesh : public SBoxedEntity {
public:
    ~SMesh() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SScene* scene, DMesh* mesh, SEntity* parent, int32_t type);
    bool InitByName(SScene* scene, const char* meshName, SEntity* parent);
    bool SetMesh(DMesh* mesh, bool prepare);
    void SetCastsShadow(bool on);
    bool PlayAnim(const char* name, bool reverse, bool loop, float fadeTime);
    bool SetAnimRate(const char* name, float fadeTime);
    bool SetAnimTime(const char* name, float time);
    bool IsAnimFinished(const char* name) const;
    bool CreateDamageDecals(float scale, int32_t blendMode, uint32_t textureFactor, float uOffset, float vOffset);
    void DeleteDamageDecals();
    void SetDamageLevel(float level);
    void AddDamageAt(float amount, const Vector3& point);
    void UpdateDetail();
    // The item drawing the node, or null.
    SMeshItem* ItemOf(const DMeshNode* node) const;

    // ---- fields ----
    DMesh* Mesh = nullptr;
    SMeshItem* FirstItem = nullptr;
    SMeshItem* LastItem = nullptr;
    int32_t ItemCount = 0;
    float GlowScale = 0;
    int32_t ForcedLevel = 0;
    uint8_t CullBack = 0, DepthTest = 0, DepthWrite = 0, Lighting = 0, Lit = 0, Glow = 0;
    SEnvMap* EnvMap = nullptr;
    SShadowMap* ShadowMap = nullptr;
    SMeshAnimSlot Anims[SMESH_ANIM_SLOTS];
    uint8_t AnimAdvanced = 0;
    uint8_t SkipDetailOnce = 0;
    uint8_t Detail = 0;
    uint8_t FullDetail = 0;
    float DetailBlend = 0;

private:
    bool CreateItems();
    void DeleteItems();
};

class SMeshItem : public SEntity {
public:
    ~SMeshItem() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SMesh* owner, DMeshNode* node);

    SMesh* Owner = nullptr;
    SMeshItem* NextItem = nullptr;
    DMeshNode* Node = nullptr;
    SDamageDecal* FirstDecal = nullptr;
    SDamageDecal* LastDecal = nullptr;
    int32_t DecalCount = 0;
    // The detail level the last normal draw used (tests, decals).
    DMeshLevel* LastLevel = nullptr;
};

struct SDecalElement {
    float u = 0, v = 0;
    float Intensity = 0;
    int32_t Slot = -1;
    uint8_t Lit = 0;
};

class SDamageDecal {
public:
    ~SDamageDecal();
    bool Init(SMeshItem* item, DMeshLevel* level, float scale, float uOffset, float vOffset);
    void Reset();
    void Rebuild();
    void Draw();

    DSpace* DS = nullptr;
    int32_t Frozen = 0;
    SMeshItem* Item = nullptr;
    DMeshLevel* Level = nullptr;
    SDamageDecal* Next = nullptr;
    DTexture* Texture = nullptr;
    int32_t BlendMode = 0;
    uint32_t TextureFactor = 0;
    SDecalElement* Elements = nullptr;
    uint8_t* TriangleDone = nullptr;
    int32_t LitCount = 0;
    DDynVertexBuffer* Vertices = nullptr;
    DDynIndexBuffer* Indices = nullptr;
    float DamageLevel = 0;
    // Vertices and indices in the buffers (the holders' capacity grows in steps).
    int32_t VertexUsed = 0, IndexUsed = 0;
};
