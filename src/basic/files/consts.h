#pragma once
// Named constants: the program-wide table behind "#NAME" in data and script
// files. Names are stored as identifiers (every character that is not a
// letter or digit becomes '_') and compare case-insensitively; values are
// floats. The game loads "universe\consts.ini" and then
// "universe\mod_consts.ini" at start-up; other subsystems add identifiers of
// their own while they load. A name defined twice ends the program.
// Main thread (the table is filled while loading, read by the tokenizer).

#include <cstddef>
#include <string_view>

// Stores the pair; a name already in the table ends the program with
// "Constant \"%s\" already defined".
bool AddConstant(const char* name, float value);
// Looks the name up as given (not made an identifier first).
bool FindConstant(const char* name, float* value);
bool FindConstant(std::string_view name, float* value);
// Reads a constants file through the virtual disk: pairs of a name and a
// number, optionally closed by "end". A missing file is an assertion failure.
void LoadConstantsFile(const char* path);
// Number of constants in the table.
size_t ConstantCount();
// Empties the table (tests, and a restart of the game's data).
void ClearConstants();
