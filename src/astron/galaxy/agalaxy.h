#pragma once
// Room galaxy: the scenes between the star systems.
//
// agalaxy.h (this file)  AGalaxy, the spiral galaxy of the galaxy screens
//                        with one invisible marker (AGlxSys) per star
//                        system, projected every frame for icons and
//                        picking; an orbiting camera, flights to a system
//                        and back, and the final zoom into the system.
// amist.h                AMist, the nebula around a system seen from
//                        outside (outer) and flown through (inner).
// viewmaths.h            the projection and transition value these views
//                        (and the travel tunnel) share.
//
// The world view creates, steps (Update) and draws (Render) them and reads
// their transition value `Fade` and their busy flags. Main thread only.

#include <cstdint>

#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"

class AGalactic;
class AGalaxy;
class DEfxBase;
class DSpace;
class USystem;

enum : int32_t { ENT_GLXSYS = 50 };

// A star system's marker: no update and no drawing of its own; its
// pre-render projects its world position (the system's position plus 40000
// on z) into Screen (pixel x, pixel y, depth) and makes it renderable only
// when the point lies inside the view on all three axes.
class AGlxSys : public SEntity {
public:
    ~AGlxSys() override;
    bool Init(AGalaxy* galaxy, USystem* system);
    void Update(float) override {}
    void PreRender() override;
    // Takes the system's position again (after the star-map editor moved it).
    void UpdatePosition();
    Vector3 Position() const;

    AGalaxy* Galaxy = nullptr;
    AGlxSys* Next = nullptr;
    USystem* System = nullptr;
    float Roll = 0;
    float Screen[3] = {};
};

class AGalaxy : public SScene {
public:
    static constexpr float kFov = 1.9198622f;  // 110 degrees
    static constexpr float kMaxPitch = 0.17453294f;
    static constexpr float kMaxYaw = 0.34906587f;
    // The default eye's z, kept between galaxy views (orbiting changes it).
    static float DefaultEyeZ;

    ~AGalaxy() override;
    // A failed step is the assertion "false" of "_astron/agalaxy".
    // The device defaults to the effects database's.
    bool Init(DEfxBase* efxBase, DSpace* device = nullptr);
    // Rebuilds the markers from the universe's star systems; false at the
    // first marker that cannot be made (the ones made so far stay).
    bool CreateSystems();
    void DeleteSystems();
    void OrbitView(float deltaPitch, float deltaYaw, float deltaDistance);
    // The marker of the system, made current; null (no current marker) when
    // none.
    AGlxSys* FindSystem(USystem* system);
    void FocusSystem(bool instant, USystem* system);
    void ResetView();
    void ExpandView();
    void Update(float dt) override;
    void Render() override;

    // The camera's flight (eye, target or roll) is running.
    bool CameraMoving() const;
    // The final zoom (the view motion) is running.
    bool ExpandRunning() const { return ViewMotion.Moving; }
    // The marker list in creation order.
    AGlxSys* FirstSystem() const { return First; }
    int SystemCount() const { return Count; }

    AGlxSys* First = nullptr;
    AGlxSys* Last = nullptr;
    int32_t Count = 0;
    AGlxSys* Current = nullptr;
    AGlxSys* Focused = nullptr;
    // The transition value (0 at rest, 0.02 at the end of a flight, up to
    // 1 at the end of the final zoom); the world view reads it as the
    // zoom frame size.
    float Fade = 0;
    CamMotion EyeMotion, TargetMotion, RollMotion;
    // x: screen zoom, y: field of view in radians.
    CamMotion ViewMotion;
    AGalactic* Galaxy = nullptr;

private:
    friend class AGlxSys;
    void Unlink(AGlxSys* marker);
};
