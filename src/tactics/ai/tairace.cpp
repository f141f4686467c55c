#include "tactics/ai/tairace.h"

#include "tactics/ship/tbattle.h"
#include "tactics/scene/tscene.h"
#include "universe/uuniverse.h"

bool TAIRace::Init(TScene* scene, int race, RaceAIRecord* record) {
    Scene = scene;
    Race = race;
    Record = record;
    for (int i = 0; i < kRaces; ++i) {
        if (i == race)
            Relations[i] = 0;
        else if (NetInSession())
            Relations[i] = kHostile;
        else
            Relations[i] = Universe ? Universe->Relations[race][i] : kNeutral;
    }
    return true;
}

bool TAIRace::SetRelation(int race, int value) {
    if (race < 0 || race >= kRaces) return false;
    Relations[race] = value;
    return true;
}

void TAIRace::TPTurn() { NotBuiltYet("TAIRace::TPTurn"); }
void TAIRace::COTurn() { NotBuiltYet("TAIRace::COTurn"); }
// No units exist until the unit AI is built: nothing holds a target.
void TAIRace::ForgetTarget(Vars*) {}
