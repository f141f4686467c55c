#pragma once
// The hooks that a lower layer calls and a program fills: the one list of
// them, which program reaches the step behind each, and a report of which
// are installed in the running program.
//
// A hook is a function pointer (or a pointer to a manager) that a step
// calls when it is set and skips when it is null; a program that reaches
// the step without installing the hook silently loses the step. So every
// such hook is listed in HookList() (hooks.cpp) with the programs whose
// steps call it, and the module that owns the hook's variable tells how to
// see that it is set (HOOK_PROBE beside the variable). A program names
// itself with SetHookProgram at its start; HookReport then lists every
// listed hook of that program as installed or missing, and any probed hook
// missing from the list. The whole-program tests read the same list and
// fail on a hook of the program that its report does not show installed.
//
// Adding a hook: declare its variable, add HOOK_PROBE(name, expression)
// in the same source file, add the name with its programs to HookList,
// and install it in each of those programs.

#include <cstdint>
#include <string>
#include <vector>

// The shipped programs, as bits of a listed hook's program set.
enum HookProgram : uint32_t {
    kHookGame = 1u << 0,        // zerith: the game
    kHookDedicated = 1u << 1,   // zerith dedicated: the dedicated host
    kHookViewer = 1u << 2,      // viewer
    kHookQvnLoc = 1u << 3,      // QvnLoc
    kHookQuarn = 1u << 4,       // quarn: the game launcher
    kHookModLaunch = 1u << 5,   // modlaunch: the modification launcher
};

struct ListedHook {
    const char* Name;
    uint32_t Programs;  // HookProgram bits of the programs whose steps call it
};

// The list, in a fixed order.
const std::vector<ListedHook>& HookList();
// The program's word in reports and tests ("game", "dedicated", ...); null
// for a value that is not exactly one program bit.
const char* HookProgramName(uint32_t program);

// How a module shows that its hook is set. Registered before main by
// HOOK_PROBE; a later probe of the same name replaces the earlier.
using HookInstalledProbe = bool (*)();
void RegisterHookProbe(const char* name, HookInstalledProbe installed);
struct HookProbeRegistration {
    HookProbeRegistration(const char* name, HookInstalledProbe installed) { RegisterHookProbe(name, installed); }
};
#define HOOK_PROBE_JOIN2(a, b) a##b
#define HOOK_PROBE_JOIN(a, b) HOOK_PROBE_JOIN2(a, b)
// In the source file that defines the hook's variable: `expr` is true
// while it is installed.
#define HOOK_PROBE(name, expr) \
    static const HookProbeRegistration HOOK_PROBE_JOIN(hookProbe_, __COUNTER__)(name, [] { return bool(expr); })

// The running program (0 until set).
void SetHookProgram(uint32_t program);
uint32_t CurrentHookProgram();

// The report of `program`: first "hooks of <program>: N of M installed",
// then one line per listed hook of the program, "hook installed: NAME" or
// "hook missing: NAME" (missing too when no probe of that name is linked
// into the program), then "hook not listed: NAME" for every probe whose
// name the list lacks.
std::vector<std::string> HookReport(uint32_t program);
