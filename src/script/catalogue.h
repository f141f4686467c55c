#pragma once
// The catalogue of built-in functions: all 548 descriptors in their one
// registration order (core, briefing movie, lists, multiplayer, settings,
// story, tactical, values). The order is the order of name lookup and of
// overload resolution.
//
// The core, list and value families have their bodies in this module. The
// other families belong to the game's built-in library; their descriptors
// stand in the registry with name and signature from the start, and the
// library binds each body (BindBuiltin) when it starts. A call of a
// descriptor whose body is not bound yet raises the script error
// "<name>: not built yet" and yields 0: the fallback of the script tests,
// as zerith's main binds the library's bodies (RegisterBuiltins,
// RegisterSceneBuiltins) before any script runs.
// Main thread only; RegisterCatalogue runs once at start-up before any
// script is parsed.

#include <cstdint>
#include <string>
#include <vector>

#include "script/function.h"

enum class BuiltinFamily : int {
    Core,
    BriefingMovie,
    Lists,
    Multiplayer,
    Settings,
    Story,
    Tactical,
    Values,
};
constexpr int kBuiltinFamilyCount = 8;
const char* BuiltinFamilyName(BuiltinFamily family);

struct CatalogueEntry {
    std::string name;
    std::string signature;  // letters N S A V W; "" none; "..." any; "pairs"
    BuiltinFamily family;
};

constexpr int kCatalogueCount = 548;
// The catalogue in registration order.
const std::vector<CatalogueEntry>& BuiltinCatalogue();

// The signature record of a catalogue signature text.
cSignature ParseCatalogueSignature(const std::string& text);

// Fills the registry with the whole catalogue (the core built-ins first)
// and installs the script value objects. Idempotent. The registry must hold
// nothing but the core built-ins before the first call.
void RegisterCatalogue();

// Binds the body of a descriptor of the library families, found by name
// (without regard to case) and signature count (-1 any, -2 pairs). False
// when there is no such descriptor or it belongs to this module's families.
bool BindBuiltin(const char* name, int32_t count, BuiltinBody body);

// Descriptors whose bodies are not bound yet: "family: name (signature)".
std::vector<std::string> UnboundBuiltins();
int UnboundBuiltinCount(BuiltinFamily family);
