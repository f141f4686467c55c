// Ship warnings raised by tactic scripts (raise, end, remove on the ship
// whose script runs; the host tells its clients with a state record) and
// the tactical family's developer built-ins: debug and write print their
// arguments on the developer console, break stops in the script debugger.
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scripthost.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"

namespace {

// The longest line debug and write print; longer text is cut.
constexpr size_t kDebugTextRoom = 19999;

enum : uint16_t { kWarningRaised = 1380, kWarningEnded = 1381, kWarningRemoved = 1382 };

// The acting ship's warnings list and a warning id of 1 to 199; a failure
// has been reported. An id the table lacks is accepted: the list does
// nothing with it, and the clients' lists neither.
bool WarningTarget(ExpElement* E, Vars* pool, TShip** ship, int32_t* id) {
    if (!CurrentShip(E, pool, ship)) return false;
    if (!(*ship)->Warnings) return Reject(E, pool, -1, "Ship cannot signal warnings");
    if (!EvalWholeInRange(E, pool, 0, 1, 199, id)) return Reject(E, pool, 0, "Invalid warning ID");
    return true;
}

// Raises, ends or removes the warning on the acting ship, then tells the
// clients with the record of the same name.
float ChangeWarning(ExpElement* E, Vars* pool, uint16_t what) {
    TShip* ship = nullptr;
    int32_t id = 0;
    if (!WarningTarget(E, pool, &ship, &id)) return 0;
    TWarnings* list = ship->Warnings;
    if (what == kWarningRaised)
        list->Raise(id);
    else if (what == kWarningEnded)
        list->Cancel(id);
    else
        list->Remove(id);
    TRecord r(what);
    r.U16(UnitNumber(ship)).U32(uint32_t(id));
    AppendHostState(r.Data(), r.Size());
    return 1;
}

float tSetWarning(ExpElement* E, Vars* pool) { return ChangeWarning(E, pool, kWarningRaised); }
float tClearWarning(ExpElement* E, Vars* pool) { return ChangeWarning(E, pool, kWarningEnded); }
float tDeleteWarning(ExpElement* E, Vars* pool) { return ChangeWarning(E, pool, kWarningRemoved); }

// One argument's text: a string literal as written, an object's
// description, any other value as a number.
std::string ArgumentText(ExpElement* arg, Vars* pool) {
    if (arg->type == EXPELEMENT_STRING) return arg->text;
    const float v = arg->Evaluate(pool, true);
    if (Vars* object = Vars::FromID(v)) return object->Describe();
    char number[64];
    std::snprintf(number, sizeof number, "%G", double(v));
    return number;
}

float debug(ExpElement* E, Vars* pool) {
    std::string text;
    const int n = E->ParamCount();
    for (int i = 0; i < n && text.size() < kDebugTextRoom; ++i) {
        if (i > 0) text += "  ";
        text += ArgumentText((*E)[i], pool);
    }
    if (text.size() > kDebugTextRoom) text.resize(kDebugTextRoom);
    // Printed as data: a "%" in the text stays as it is.
    ScriptPrintText(text.c_str());
    return 1;
}

// The developer's stop of a script: a failed assertion that ends the
// program, with the box's report naming the script library it stands in.
float Break(ExpElement*, Vars*) {
    ReportAssertion("false", "cFuncsTact", 0);
    return 0;
}

const BuiltinBinding kWarningBuiltins[] = {
    {"tSetWarning", 1, tSetWarning},
    {"tClearWarning", 1, tClearWarning},
    {"tDeleteWarning", 1, tDeleteWarning},
    {"debug", -1, debug},
    {"write", -1, debug},
    {"break", 0, Break},
};

}  // namespace

bool RegisterAIWarningBuiltins() { return BindBuiltins(kWarningBuiltins); }
