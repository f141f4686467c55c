// The mission-file rewrite of the mission editor.
#include "game/editor/mission/missionfile.h"

#include <cstdio>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "universe/uentity.h"
#include "universe/umission.h"

namespace {

// Reads a whole host file; false when it cannot be opened.
bool ReadHostFile(const std::string& path, std::string* bytes) {
    CVFile in;
    if (!in.OpenIn(path.c_str(), nullptr, false, false, false)) return false;
    bytes->assign(in.Size(), '\0');
    // A short read counts as failure, so callers never work on a partly filled buffer. An empty
    // file succeeds with an empty string.
    const uint32_t got = bytes->empty() ? 0 : in.Read(bytes->data(), in.Size());
    in.Close();
    return got == bytes->size();
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
    CVFile out;
    if (!out.OpenOut(path.c_str(), nullptr, false, false)) return false;
    bool ok = bytes.empty() || out.Write(bytes.data(), uint32_t(bytes.size()));
    // Close comes first in the test so that it runs even after a failed write, and its own failure
    // is reported as well.
    return out.Close() && ok;
}

// An entity inside a mission entity (a fleet's ships) is written with the
// block of that entity, never on its own.
bool InsideMissionEntity(const UEntity* e) {
    // The walk starts at the parent, so a mission entity at the top does not exclude itself.
    for (const UEntity* p = e->parent; p; p = p->parent)
        if (p->fromMission) return true;
    return false;
}

// The generated blocks after the kept prefix.
bool WriteGenerated(CVFile* f, UMission* m, const std::vector<UEntity*>& roots) {
    // Sections are written in a fixed order, and results are gathered with &=, which does not
    // short-circuit: a failure is remembered while the remaining blocks are still attempted.
    bool ok = WriteUniverseText(f, "\n");
    for (int id = 1; id <= kMissionFleetEntries; ++id)
        if (m->GetFleetEntry(id)->Defined) ok &= m->WriteFleetEntry(f, id);
    bool anyUniverse = false, anyStatic = false, anyDynamic = false;
    std::vector<UEntity*> own;
    for (UEntity* e : roots)
        if (e && !InsideMissionEntity(e)) own.push_back(e);
    for (UEntity* e : own) {
        // Each entity falls in exactly one group: not from the mission goes to POSITIONS, from it
        // and dynamic to DYNAMIC, the rest to ENTITIES. The flags keep an absent group from
        // leaving a bare heading.
        if (!e->fromMission) anyUniverse = true;
        else if (e->fromDynamic) anyDynamic = true;
        else anyStatic = true;
    }
    if (anyUniverse) {
        ok &= WriteUniverseText(f, "\n\nPOSITIONS");
        for (UEntity* e : own)
            if (!e->fromMission && !e->Name.empty()) ok &= m->WritePositionLine(f, e);
        ok &= WriteUniverseText(f, "\nEND");
    }
    // The entity blocks carry neither script variables nor devices.
    EntitySaveMode = 5;
    if (anyStatic) {
        ok &= WriteUniverseText(f, "\n\nENTITIES\n");
        for (UEntity* e : own)
            if (e->fromMission && !e->fromDynamic) ok &= e->WriteTree(f, "\t", true, false);
        ok &= WriteUniverseText(f, "\nEND");
    }
    if (anyDynamic) {
        ok &= WriteUniverseText(f, "\n\nDYNAMIC\n");
        for (UEntity* e : own)
            if (e->fromMission && e->fromDynamic) ok &= e->WriteTree(f, "\t", true, false);
        ok &= WriteUniverseText(f, "\nEND\n");
    }
    // The save mode is shared state, so it must go back to 0 for other writers; no return may be
    // added between the two assignments.
    EntitySaveMode = 0;
    return ok && !f->Failed();
}

}  // namespace

std::string MissionHostPath(const UMission* mission) {
    if (!mission || mission->FileName.empty() || !VDisk) return {};
    // The mod's loose file wins; the base folder, or the current one if that is unset, is tried
    // only when the mod has none.
    if (CVDisk* mod = VDisk->ModDisk()) {
        std::string p = CVDisk::ResolveLoosePath(mod->GetFolder(), mission->FileName.c_str());
        if (!p.empty()) return p;
    }
    const std::string& folder = VDisk->GetFolder();
    return CVDisk::ResolveLoosePath(folder.empty() ? CVDisk::GetCurrentFolder() : folder,
                                    mission->FileName.c_str());
}

// Keeps the first EntryPos bytes of the mission file and replaces everything after them with
// generated text. The result is built in a temporary file, so an error while generating leaves the
// mission file as it was.
bool WriteMissionFile(UMission* m, const std::vector<UEntity*>& roots, std::string* error) {
    auto fail = [&](const char* what, const std::string& path) {
        if (error) *error = std::string(what) + " \"" + path + "\"";
        return false;
    };
    if (!m) return fail("No mission to save:", "");
    const std::string path = MissionHostPath(m);
    if (path.empty()) return fail("Cannot find the mission file", m->FileName);
    std::string old;
    if (!ReadHostFile(path, &old)) return fail("Cannot read the mission file", path);
    // An EntryPos equal to the size is allowed and keeps the whole file; a larger one would make
    // the prefix write below read past the buffer.
    if (m->EntryPos > old.size()) return fail("The mission file has changed on disk:", path);
    const std::string temp = path + "__";
    {
        CVFile out;
        if (!out.OpenOut(temp.c_str(), nullptr, false, false)) return fail("Cannot write", temp);
        bool ok = m->EntryPos == 0 || out.Write(old.data(), m->EntryPos);
        ok &= WriteGenerated(&out, m, roots);
        // Closing is tested first so the file is no longer open when it is removed.
        if (!out.Close() || !ok) {
            std::remove(temp.c_str());
            return fail("Cannot write", temp);
        }
    }
    std::string fresh;
    // The mission file is opened for writing only once the temporary one has been read back in
    // full.
    const bool copied = ReadHostFile(temp, &fresh) && WriteHostFile(path, fresh);
    std::remove(temp.c_str());
    if (!copied) return fail("Cannot copy the new text over", path);
    return true;
}
