// Entry operations of selections and the selection world.
#include "script/selection.h"

#include "script/expr.h"

namespace {
// Null until set. The pointer is only stored, so the caller keeps ownership.
ScriptSelectionWorld* g_world = nullptr;
}

void SetScriptSelectionWorld(ScriptSelectionWorld* world) { g_world = world; }
ScriptSelectionWorld* GetScriptSelectionWorld() { return g_world; }

bool SelectionAppend(Selection& s, float value, float weight) {
    // A negative count is treated as an empty selection.
    if (s.count < 0) s.count = 0;
    if (s.count >= Selection::kMaxEntries) {
        ScriptTrace("Selection size too small!");
        return false;
    }
    s.entries[s.count].value = value;
    s.entries[s.count].weight = weight;
    ++s.count;
    return true;
}

void SelectionRemoveAt(Selection& s, int i) {
    if (i < 0 || i >= s.count) return;
    // The last entry fills the gap, so order is not kept: removing index 1 from A, B, C, D leaves
    // A, D, C.
    s.entries[i] = s.entries[s.count - 1];
    --s.count;
}

void SelectionRemoveValue(Selection& s, float v) {
    for (int i = 0; i < s.count;) {
        // The comparison is exact, with no tolerance.
        if (s.entries[i].value == v)
            SelectionRemoveAt(s, i);  // test the same index again
        else
            ++i;
    }
}
