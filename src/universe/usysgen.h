#pragma once
// The planetary system generator and the star-map editor's texture lists.
//
// The generator fills a sun (with planets, asteroids and comets) or a
// planet (with moons) with randomly placed and shaped bodies from the
// templates of "universe\systems\__sysgen.ini", read again on every run:
//
//     PLANETS 0            // template 0 for suns
//         Class A 3        // three bodies of class A
//         Class D 2
//         SystemScale 1.5  // orbit distances
//         PlanetScale 1    // body radii
//         Deviancy 10      // percent: eccentricity and inclination spread
//         MOONS            // the moon template of the planets it makes
//             Class C 2
//         END
//     END
//     MOONS 0              // template 0 for other bodies
//         Class E 4
//     END
//
// The editor steps through the planet textures of a class, ring textures,
// star fields, background images and hubs with the Next... operations over
// lists built once from the virtual disk. Random values come from the
// project's 15-bit generator, so a seed gives the same system every time.
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "universe/usystem.h"

class UQuarn;

// A generator template: counts of bodies per class "A".."J", scales and
// deviancy, and the template for the moons of the planets it makes.
struct SysGenEntry : SysGenRecord {
    SysGenEntry() = default;
    SysGenEntry(const SysGenEntry& other);
    SysGenEntry& operator=(const SysGenEntry& other);
    std::unique_ptr<SysGenEntry> Moons;
};

constexpr int kSysGenSlots = 100;
// Templates used on suns and on other bodies, filled by LoadSysGen.
extern std::unique_ptr<SysGenEntry> PlanetTemplates[kSysGenSlots];
extern std::unique_ptr<SysGenEntry> MoonTemplates[kSysGenSlots];
// A template file may nest "MOONS" blocks this deep; more is an input error.
constexpr int kSysGenMaxNesting = 4;
// The count of one class in a template is 0..kSysGenMaxCount.
constexpr int kSysGenMaxCount = 100;

// Radius range (km) and density range (relative to the Earth) of a class.
struct PlanetClassInfo {
    float MinRadius, MaxRadius, MinDensity, MaxDensity;
};
// The class of a letter "A".."J" (upper case), or null.
const PlanetClassInfo* PlanetClassOf(char letter);

// Lists built by BuildTextureLists, in enumeration order.
extern std::vector<std::string> PlanetClassLists[10];
extern std::vector<std::string> RingTextures, StarfieldTextures, BgImageTextures;
// Every hub of the universe; a hub that is deleted leaves it
// (ForgetQuarnHub, called by the hub's destructor).
extern std::vector<UQuarn*> QuarnHubs;
void ForgetQuarnHub(UQuarn* hub);

void BuildTextureLists();
// Frees the lists and the generator templates.
void FreeTextureLists();

// An empty list gives an empty text (or null hub) from every operation.
std::string NextPlanetTexture(char letter, const char* current, bool backwards);
std::string NextRingTexture(const char* current);
std::string NextStarfieldTexture(const char* current, bool backwards);
std::string NextBgImageTexture(const char* current, bool backwards);
UQuarn* NextQuarnHub(UQuarn* hub);
// Keeps a ring clear of its body; true when a radius changed.
bool FitRingRadii(UCelestial* body);

// Reads the template file; false when it is missing or its top level is
// broken (an unknown section or an index outside 0..99, logged with file
// and line). Errors inside a template block are input errors.
bool LoadSysGen();
void FreeSysGen();
// Fills the body from template `index` (PLANETS for a sun, MOONS else).
bool RunSystemGenerator(UCelestial* body, int index);
// Deletes the body's children and makes new ones from the template.
bool CreateBodies(const SysGenEntry& tmpl, UCelestial* body);
// A new body of class letter ("U": a sun) under the parent, placed on an
// orbit, prepared and named; null on failure. The template gives the
// scales and deviancy (none: scales 1, deviancy 0).
UCelestial* CreateBody(UEntity* parent, char letter, const SysGenRecord* tmpl = nullptr);
// Type, size, mass, mesh, colours and rotation of a new body of a class.
bool SetupBody(UCelestial* body, char letter, const SysGenRecord* tmpl);
// The editor's reset of a body's generator record: counts 0, scales 1.
void ResetGeneratorRecord(UCelestial* body);
