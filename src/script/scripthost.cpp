// Default (headless) script host and the script engine's random generator.
#include "script/scripthost.h"

#include <cctype>
#include <cstdio>

#include "basic/core/error.h"
#include "platform/random.h"

// Supplies the answers used when no other host is registered, and keeps the pointer through which
// callers reach the current host. SetScriptHost redirects that pointer, and GetScriptHost follows
// it on each call, so a change takes effect at the next lookup.
const char* ScriptHost::ProgramName() { return "zerith"; }

bool ScriptHost::NoBoxes() { return true; }

void ScriptHost::ConsoleLine(const char* text, uint32_t /*colour*/) { LogPrint("%s", text); }

ScriptBoxAnswer ScriptHost::ScriptErrorBox(const char* title, const char* text) {
    LogPrint("%s: %s", title, text);
    std::fprintf(stderr, "%s: %s\n", title, text);
    return ScriptBoxAnswer::Ignore;
}

void ScriptHost::MessageBox(const char* title, const char* text) {
    LogPrint("%s: %s", title, text);
    std::fprintf(stderr, "%s: %s\n", title, text);
}

void ScriptHost::DebugBreakLoop(const char* location, const char* statement) {
    // Null and empty texts both print nothing. Lines go through the virtual ConsoleLine, so a host
    // overriding only that still receives them.
    if (location && *location) ConsoleLine(location, kConsoleColourDefault);
    if (statement && *statement) ConsoleLine(statement, kConsoleColourDefault);
    ConsoleLine(kDebugStoppedLine, kConsoleColourDefault);
}

namespace {
ScriptHost g_defaultHost;
ScriptHost* g_host = &g_defaultHost;
}  // namespace

ScriptHost& GetScriptHost() { return *g_host; }

// Null falls back to the default host, so g_host can always be dereferenced.
void SetScriptHost(ScriptHost* host) { g_host = host ? host : &g_defaultHost; }

int ScriptRand() { return Rand15(); }

void ScriptSeedRand(uint32_t seed) { Rand15Seed(seed); }

std::string ScriptProgramNameUpper() {
    std::string s = GetScriptHost().ProgramName();
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
