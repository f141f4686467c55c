/*
 * Hands out the shell's two shared hook tables, each created with empty entries on first call, and
 * logs the names of services not built yet.
 */
#include "game/neighbours.h"

#include <set>
#include <string>

#include "basic/core/error.h"

GShellNeighbours& ShellNeighbours() {
    static GShellNeighbours neighbours;
    return neighbours;
}

void LogNotBuiltYet(const char* what) { LogPrint("%s: not built yet", what); }

void LogNotBuiltYetOnce(const char* what) {
    static std::set<std::string> reported;
    // The insertion succeeds only for a new name.
    if (reported.insert(what).second) LogNotBuiltYet(what);
}

GDialogPump& DialogPump() {
    static GDialogPump pump;
    return pump;
}
