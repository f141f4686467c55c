#pragma once
// AMist: a star system's surroundings as a coloured nebula while the camera
// travels between the galaxy view and the star-system view. The outer view
// approaches the system's mist from outside (AMistic), the inner view flies
// through its star cloud (AStars, 5 x the system's "NumStars"). Both take
// the system's "Background" palette. Main thread only.

#include <cstdint>

#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"

class ACosmic;
class DEfxBase;
class DSpace;
class USystem;

class AMist : public SScene {
public:
    ~AMist() override;
    // A failed step is the assertion "false" of "_astron/amist".
    // The device defaults to the effects database's.
    bool Init(DEfxBase* efxBase, USystem* system, bool inner, DSpace* device = nullptr);
    // The eye moves to (0, 0, 40000) (outer) or (0, 0, 80000) (inner) in
    // 2.5 s, or at once.
    void ResetView(bool instant);
    // The eye moves to the origin in 1 s; the zoom is 1 at once.
    void EnterView();
    // The zoom moves to 50 in 0.3 s.
    void ExpandView();
    void Update(float dt) override;
    void Render() override;

    bool CameraMoving() const { return EyeMotion.Moving; }
    bool ExpandRunning() const { return ZoomMotion.Moving; }

    USystem* System = nullptr;
    uint8_t Inner = 0;
    // The transition value, as the galaxy view's.
    float Fade = 0;
    Matrix4 BaseProjection;
    CamMotion EyeMotion;
    CamMotion ZoomMotion;  // x: screen zoom
    ACosmic* Backdrop = nullptr;
};
