/*
 * Works out the fleet screen's orders, counts, pulse and picture names from plain values and
 * device types, without drawing. The functions share only constant tables; the sole changing state
 * is the phase and value each Pulse holds. A device picture is found in steps: the civilisation
 * test picks the class table or the category path, and the category path is checked for separators
 * before it is built.
 */
#include "screens/fleet/fleetlogic.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "universe/utypes.h"

namespace fleet {

namespace {

bool HasRorediver(const std::string& name) {
    static const char kWord[] = "rorediver";
    const size_t n = sizeof kWord - 1;
    // Adding on the left keeps the unsigned arithmetic from wrapping: a name under nine characters
    // gives no pass at all.
    for (size_t i = 0; i + n <= name.size(); ++i)
        if (strncasecmp(name.c_str() + i, kWord, n) == 0) return true;
    return false;
}

std::string Upper(std::string s) {
    // The cast matters for bytes above 127: toupper is undefined for negative values other than
    // EOF.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

struct ClassPicture {
    int Flag;
    const char* Name;
};
// Walked in this order: the first class flag the device type carries
// names its picture.
const ClassPicture kClassPictures[] = {
    {110, "light_laser"},      {111, "heavy_laser"},         {112, "siege_laser"},      {113, "flak"},
    {114, "plasma_gun"},       {115, "energy_shell"},        {116, "energy_bomb"},      {117, "torpedo"},
    {118, "heavy_plasma"},     {119, "rocket"},              {120, "energy_skeeter"},   {121, "ion_whip"},
    {122, "shield"},           {123, "fort_shield"},         {124, "weapon_generator"}, {125, "other_generator"},
    {126, "energy_cell"},      {127, "ecm"},                 {128, "eccm"},             {129, "cloaking_device"},
    {130, "science_scanner"},  {131, "main_engine"},         {132, "secondary_engine"}, {133, "tactical_engine"},
    {134, "stealth_engine"},   {135, "interplanetary_engine"}, {136, "discharger"},     {137, "blinder"},
    {138, "sensor"},           {140, "Old_fighter"},         {145, "New_fighter"},      {141, "New_gunboat"},
    {142, "New_bomber"},       {143, "New_commando"},        {144, "Old_commando"},     {38, "weap_mecha"},
};

}  // namespace

// Row order decides ties in DeviceCategory, and Name becomes part of the "ByCiv" picture names, so
// a renamed row needs renamed pictures.
const DeviceCategoryRow DeviceCategories[kDeviceCategories] = {
    {"normal_weapon", {31, 0, 0}, "normal_weapon"},
    {"heavy_weapon", {32, 0, 0}, "heavy_weapon"},
    {"siege_weapon", {33, 0, 0}, "siege_weapon"},
    {"special_weapon", {34, 39, 0}, "special_weapons"},
    {"normal_shield", {41, 42, 0}, "normal_shield"},
    {"fort_shield", {43, 0, 0}, "fort_shield"},
    {"weapon_generator", {70, 0, 0}, "weapon_generator"},
    {"other_generator", {63, 64, 65}, "other_generator"},
    {"energy_cell", {66, 0, 0}, "energy_cell"},
    {"turn_support", {61, 67, 0}, "turn_support"},
    {"science_scanner", {35, 0, 0}, "science_scanner"},
    {"main_engine", {51, 52, 0}, "main_engine"},
    {"secondary_engine", {53, 0, 0}, "secondary_engine"},
    {"special_engine", {54, 55, 56}, "special_engine"},
    {"IP_engine", {81, 0, 0}, "IP_engine"},
};

int CompareShipNames(const std::string& a, const std::string& b) {
    if (HasRorediver(a)) return -1;
    if (HasRorediver(b)) return 1;
    const int c = std::strcmp(Upper(a).c_str(), Upper(b).c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

FleetKey KeyAction(int32_t code) {
    switch (code) {
        case 8: return FleetKey::Back;
        case 67: return FleetKey::ConfigPage;
        case 73: return FleetKey::InfoPage;
        default: return FleetKey::None;
    }
}

int RatingBoxes(float value) {
    if (!(value > 0)) return 0;  // negative values and NaN fill none
    // Tested before the cast, since converting a float too large for int is undefined. 5.9 gives
    // 5.
    if (value >= 6) return 6;
    return int(value);
}

void Pulse::Advance(float dt) {
    // |cos| repeats every π, so taking π off causes no jump. Phase 3.0 with dt 0.1 becomes 3.4,
    // then about 0.26, and Value about 0.97.
    Phase += dt * 4;
    while (Phase > float(M_PI)) Phase -= float(M_PI);
    Value = std::fabs(std::cos(Phase)) * 0.8f + 0.2f;
}

uint32_t Pulse::Alpha() const {
    const float a = Value * 255.0f;
    return a <= 0 ? 0u : a >= 255 ? 255u : uint32_t(a);
}

int MedalRows(int count) {
    if (count <= 0) return 0;
    if (count > kMedalPlaces) count = kMedalPlaces;
    // Rounds up: 4 medals give (4 + 2) / 3 = 2 rows, and 16 give 6.
    return (count + kMedalsPerRow - 1) / kMedalsPerRow;
}

// The earliest row wins: sets 32 and 41 together give row 1. A result of 0 means either the first
// row or no match.
int DeviceCategory(const UDeviceType* type) {
    if (!type) return 0;
    for (int i = 0; i < kDeviceCategories; ++i)
        for (int s : DeviceCategories[i].Sets)
            if (s > 0 && s < kDeviceSetFlags && type->Sets[s]) return i;
    return 0;
}

bool IsHumanCivilization(int index, const char* name) {
    if (index == -1) return true;
    if (!name) return false;
    for (const char* h : {"civ_Player", "civ_Human", "civ_Human_old"})
        if (strcasecmp(name, h) == 0) return true;
    return false;
}

std::string DevicePictureName(const UDeviceType* type, const char* civName) {
    if (!type) return "";
    const int civ = type->Civilization;
    if (IsHumanCivilization(civ, civName)) {
        // A device with flags 113 and 127 gets "flak". With no flag set, control falls through to
        // the category name below.
        for (const ClassPicture& c : kClassPictures)
            if (c.Flag < kDeviceSetFlags && type->Sets[c.Flag]) return c.Name;
    }
    if (civ == -1) return "";
    const std::string civPart = civName ? civName : "";
    // A null civilisation name has become empty by now and is refused here too.
    if (!SafePathPiece(civPart)) return "";
    return std::string("ByCiv\\") + civPart + "_" + DeviceCategories[DeviceCategory(type)].Name;
}

bool SafePathPiece(const std::string& name) {
    if (name.empty() || name.size() >= 64) return false;
    if (name.find("..") != std::string::npos) return false;
    return name.find_first_of("\\/:") == std::string::npos;
}

std::string EscapeColourCodes(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        out += c;
        // Only the opening brace is doubled: "{a}" becomes "{{a}".
        if (c == '{') out += '{';
    }
    return out;
}

}  // namespace fleet
