#pragma once
// The ship's blocks of a saved battle: the TSHIP variables block (the
// ship's and its devices' script variables) and the TSHIP state block with
// its GUIDE, CLOSING, STATE and ERGSYS sub-blocks, written and read by
// TShip::WriteVarsBlock, TShip::WriteState and TShip::ReadState
// (tshipsave.cpp). The steering field and the three motion channels are
// saved as byte images of a fixed little-endian layout of our own, encoded
// and decoded field by field, so a save reads back on any build. The state
// block also carries what the steps keep between them (the local matrix,
// the entity's velocity, the last period step's energy, shield and repair
// values, the hold around a gate jump), so that a loaded battle goes on as
// the saved one would have; older saves without those lines still read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CVFile;
class CVReader;
class CamMotion;
class DriftField;
class TShip;
struct ClosingOrder;
struct ShipGuide;

// Sizes of the byte images.
constexpr uint32_t kSteeringImageSize = 3644;
constexpr uint32_t kMotionImageSize = 316;

void EncodeSteering(const DriftField& field, uint8_t out[kSteeringImageSize]);
void DecodeSteering(const uint8_t in[kSteeringImageSize], DriftField* field);
void EncodeMotion(const CamMotion& motion, uint8_t out[kMotionImageSize]);
void DecodeMotion(const uint8_t in[kMotionImageSize], CamMotion* motion);

// The sub-blocks at the indent (TAB characters); the readers take the body
// after the block's keyword up to "END".
void WriteGuideBlock(const ShipGuide& guide, CVFile* file, const std::string& indent);
void ReadGuideBlock(ShipGuide* guide, CVReader* reader);
void WriteClosingBlock(const ClosingOrder& order, CVFile* file, const std::string& indent);
// A territory centre that names no object yet is an input error, unless
// `unresolved` takes it for the caller to look up later.
void ReadClosingBlock(ClosingOrder* order, CVReader* reader,
                      std::vector<std::pair<ClosingOrder*, uint32_t>>* unresolved = nullptr);
// STATE carries the ship's TShipState, its closing orders, RBehavCount and
// its maneuver; ERGSYS the energy system's saved part.
void WriteShipStateBlock(const TShip& ship, CVFile* file, const std::string& indent);
void ReadShipStateBlock(TShip* ship, CVReader* reader);
void WriteErgSysBlock(const TShip& ship, CVFile* file, const std::string& indent);
void ReadErgSysBlock(TShip* ship, CVReader* reader);
