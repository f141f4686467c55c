#pragma once
// The mission editor's rewrite of a mission file. The file keeps its bytes
// up to the mission's generated part (the first fleet entry, or the keyword
// that ends the definition), then a line feed and, generated from the live
// universe: the fleet entries in use, a POSITIONS block for the listed
// universe objects that the mission did not bring (ships and hub gates have
// a line), an ENTITIES block for the mission's static entities and a DYNAMIC
// block for its dynamic ones. The new text goes to "<file>__" first and is
// then copied over the file; when anything cannot be read, written or
// copied the old file stays as it was and the error is returned.
// Main thread only.

#include <string>
#include <vector>

class UEntity;
class UMission;

// The file of the mission on the host (the mod's copy first), or "" when it
// is no loose file (an archive entry cannot be rewritten).
std::string MissionHostPath(const UMission* mission);

// Writes the mission file from the entities of the editor's root objects,
// in list order, followed by the mission entities the editor could not list
// (null entries are fleet entries and cameras; entities inside a mission
// entity are written within its block). False with
// `error` set when the file was left unchanged.
bool WriteMissionFile(UMission* mission, const std::vector<UEntity*>& roots, std::string* error);
