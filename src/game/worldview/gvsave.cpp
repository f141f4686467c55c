// The world view's block of a saved game (GVSPACE) and the reader of
// object references every save-block reader shares.
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "game/ginterface.h"
#include "game/neighbours.h"
#include "game/worldview/gvdialogs.h"
#include "game/worldview/gvspace.h"
#include "script/vars.h"
#include "universe/uentity.h"
#include "universe/ukeywords.h"
#include "universe/umission.h"
#include "universe/usave.h"
#include "universe/uuniverse.h"

// Writes the world view's state into a saved game and rebuilds the view from it. SaveSection
// writes the music, the state number and what that state needs; LoadSection applies each statement
// as it is read, so State has to come before the statements that depend on it. PrepareLoad clears
// the old scenes first. Objects are stored as ids, with 0 for none, and are looked up only if
// their top four bits are 0xF. Bad input goes to InputError, and the code after such a call relies
// on it not returning.
UEntity* ReadVarsRef(CVReader* r, bool zeroAllowed) {
    char tok[TOKEN_BUFFER_SIZE];
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_INTEGER) r->InputError("Not an integer");
    const uint32_t id = uint32_t(std::strtoll(tok, nullptr, 10));
    if (id == 0) {
        if (!zeroAllowed) r->InputError("No object");
        return nullptr;
    }
    Vars* v = (id >> 28) == 0xF ? Vars::FromBits(id) : nullptr;
    if (!v) r->InputError("Object not found");
    UEntity* e = v->GetUniverseObject();
    if (!e) r->InputError("Not a universe object");
    return e;
}

// A permitted 0 comes back as null without a kind check, so callers that pass zeroAllowed must
// test the result.
UEntity* ReadVarsRefOfKind(CVReader* r, int kind, bool zeroAllowed) {
    UEntity* e = ReadVarsRef(r, zeroAllowed);
    if (e && !e->IsKindOf(kind)) r->InputError("Not the expected object type");
    return e;
}

namespace {

uint32_t IdOf(UEntity* e) { return e ? uint32_t(e->GetID()) : 0u; }

// What a battle can be built at: a system, a hub or something in one, or a
// location inside a system.
bool CanHoldBattle(UEntity* e) {
    // The object must not be null. A location that belongs to neither a hub nor a system is
    // refused.
    if (e->typeId == kUSystem || e->typeId == kUQuarn || e->FindAncestorByType(kUQuarn)) return true;
    return e->IsKindOf(kULocation) && e->FindAncestorByType(kUSystem);
}


}  // namespace

// Only states 1, 9, 14 and 1000 can be read back, so saving in another one, such as 40 during a
// briefing, reports an assertion. Writing goes on after a failed line, and one failure makes the
// result false.
bool GVSpace::SaveSection(CVFile* f, const std::string& indent) {
    const int state = worldState;
    if (state != 1 && state != 9 && state != 14 && state != 1000) ReportAssertion("false", __FILE__, __LINE__);
    if (state == 14 && !ActMission) ReportAssertion("Universe->ActMission", __FILE__, __LINE__);
    const std::string in = indent + "\t";
    bool ok = WriteUniverseText(f, "\n%s%s\n", indent.c_str(), "GVSPACE");
    ok &= WriteUniverseText(f, "%sMusic %u\n", in.c_str(), unsigned(RequestedMusic()));
    ok &= WriteUniverseText(f, "%sState %u\n", in.c_str(), unsigned(state));
    if (state == 14) {
        ok &= WriteUniverseText(f, "%sBattleType %u\n", in.c_str(), unsigned(battleType));
        // The order matters: the reader enters the battle at the first Scene object when it meets
        // TSCENE, so the list has to stand before that block.
        for (UEntity* e : uScene) ok &= WriteUniverseText(f, "%sScene 0x%08X\n", in.c_str(), IdOf(e));
        if (tScene) ok &= tScene->WriteState(f, in);
    } else if (state == 9 || state == 1000) {
        ok &= WriteUniverseText(f, "%suSystem 0x%08X\n", in.c_str(), IdOf(uSystem));
    }
    ok &= SaveWorldViewDialogs(f, in);
    ok &= WriteUniverseText(f, "%sEND\n", indent.c_str());
    return ok;
}

// Deleted scenes and modes are set to null because LoadSection builds only those that are null.
void GVSpace::PrepareLoad() {
    LeaveScreen();
    ResetWorldViewDialogs();
    uScene.clear();
    delete systemMode;
    systemMode = nullptr;
    delete galaxyMode;
    galaxyMode = nullptr;
    delete galaxy;
    galaxy = nullptr;
}

void GVSpace::LoadSection(CVReader* r) {
    if (!galaxy) galaxy = MakeGalaxyScene();
    if (!galaxyMode) galaxyMode = MakeGalaxyMode();
    if (!systemMode) systemMode = MakeSystemMode();
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (KeyIs(tok, "END")) return;
        if (KeyIs(tok, "Music")) {
            PlayMusic(r->ReadInteger());
        } else if (KeyIs(tok, "State")) {
            const int32_t n = r->ReadInteger();
            if (n != 1 && n != 9 && n != 14 && n != 1000) r->InputError("Invalid state");
            worldState = n;
            // State 1000 is a view in state 9 with ResumeAfterLoad set. Turning it into 9 here
            // lets the uSystem line that follows be read by the branch for state 9.
            if (n == 1000) {
                if (Universe) Universe->ResumeAfterLoad = true;
                worldState = 9;
            } else if (n == 1) {
                ResetToGalaxy();
            }
        } else if (KeyIs(tok, "DIALOGS")) {
            // Tested ahead of the branches by state, so the dialogs are accepted in each of them.
            LoadWorldViewDialogs(r);
        } else if (worldState == 1) {
            r->InputError("Invalid keyword");
        } else if (worldState == 9) {
            if (!KeyIs(tok, "uSystem")) r->InputError("Invalid keyword");
            UEntity* system = ReadVarsRef(r, true);
            // The writer puts 0 when there was no current system; the galaxy is then shown
            // instead.
            if (!system) {
                ResetToGalaxy();
            } else {
                if (!system->IsKindOf(kUSystem)) r->InputError("Not the expected object type");
                EnterLocation(system);
            }
        } else if (worldState == 14) {
            if (KeyIs(tok, "BattleType")) {
                battleType = r->ReadInteger();
            } else if (KeyIs(tok, "Scene")) {
                uScene.push_back(ReadVarsRef(r, false));
            } else if (KeyIs(tok, "TSCENE")) {
                // Broken saves are data errors: the input-error box names the
                // file and the line.
                if (!ActMission) r->InputError("Universe->ActMission");
                // The mission number is set before the location is entered, so it is already in
                // place while the battle is being built.
                missionNumber = ActMission->ID;
                if (uScene.empty()) r->InputError("uScene.Count");
                if (!CanHoldBattle(uScene.front())) r->InputError("Not the expected object type");
                EnterLocation(uScene.front());
                // If entering built no battle scene, the saved block still has to be consumed up
                // to its END. Otherwise that END would close GVSPACE too early.
                if (tScene)
                    tScene->ReadState(r);
                else
                    StepOverSavedBlock(r);
                SetScreen(battleScreen, false);
            } else {
                r->InputError("Invalid keyword");
            }
        } else {
            r->InputError("Invalid state");
        }
    }
}
