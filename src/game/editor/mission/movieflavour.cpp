// The movie flavour's entry points (the movie editor is not built yet).
#include "game/editor/mission/movieflavour.h"

#include "game/neighbours.h"

namespace {
void NotBuilt() { LogNotBuiltYetOnce("movie editor"); }
}  // namespace

namespace MovieFlavour {

bool Active() { return false; }

bool Load(const char*, int*) {
    NotBuilt();
    return false;
}

void Drop() {}

void AddCameraObjects(GIMissionEditor*) { NotBuilt(); }

void Command(GIMissionEditor*, uint32_t) { NotBuilt(); }

void Step(GIMissionEditor*, float) { NotBuilt(); }

bool Save(GIMissionEditor*) {
    NotBuilt();
    return false;
}

}  // namespace MovieFlavour
