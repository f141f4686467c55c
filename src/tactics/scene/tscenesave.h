#pragma once
// The battle scene's block of a saved game ("TSCENE"): everything the scene
// holds that TScene::Init does not rebuild. TScene::WriteState and
// TScene::ReadState (tscenesave.cpp) write and read it; the blocks of the
// ships, gates, groups, traffic, long-range fleets, race AIs and shots are
// their owners' and are only placed here. Besides the scene's fields the
// block carries the scene's timers, the camera shake and the random
// sequence's place, so that a loaded battle draws and steps on exactly as
// the saved one would have.
//
// The camera rig and its follow motions, the unit distances and the ship
// letters are stored as byte images of a fixed little-endian layout (the
// rig's fields in order, 32-bit aligned, a flag one byte, padding zero),
// encoded and decoded field by field: no memory image and no pointer is
// written, so a save reads back on any build.
#include <cstdint>
#include <string>

class CameraRig;
class CVReader;
class TScene;

// Sizes of the byte images.
constexpr uint32_t kCameraImageSize = 1736;
constexpr uint32_t kDistanceImageSize = 4500;
constexpr uint32_t kShipLettersImageSize = 3380;
constexpr uint32_t kLongRangeImageSize = 780;
constexpr uint32_t kRepairImageSize = 260;

void EncodeCameraRig(const CameraRig& rig, uint8_t out[kCameraImageSize]);
void DecodeCameraRig(const uint8_t in[kCameraImageSize], CameraRig* rig);
void EncodeDistances(const TScene& scene, uint8_t out[kDistanceImageSize]);
void DecodeDistances(const uint8_t in[kDistanceImageSize], TScene* scene);

// Reads " { XX XX .. }" of exactly count bytes; another length, or a token
// that is not one or two hex digits, is an input error.
void ReadExactHexBytes(CVReader* reader, uint8_t* buffer, uint32_t count);

// The battle clock as saved: the fewest digits (at least six significant
// ones) that read back as exactly the same double.
std::string SceneTimeText(double time);
