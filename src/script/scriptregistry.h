#pragma once
// Reusable script files: tactics (race AI behaviours), commands (one battle
// ship's order behaviour) and the two subroutine libraries that `call` and
// `ucall` raise events on. Tactic and command files become templates that
// owners instance; each subroutine folder becomes one rule set. Files come
// through a ScriptFileSource: the virtual disk in the game, a plain folder
// (FolderScriptSource) in tools and tests.
// Main thread only; built once at start-up, freed at shutdown.

#include <memory>
#include <string>
#include <vector>

#include "script/ruleset.h"
#include "script/scriptio.h"

struct ScriptFileEntry {
    std::string fullName;  // used to open it and in messages
    std::string bareName;  // file name without folder
};

class ScriptFileSource {
public:
    virtual ~ScriptFileSource() = default;
    // Files of a folder ("universe\tactics\commands\") with the extension
    // (".command"), in a stable order; empty when the folder is missing.
    virtual std::vector<ScriptFileEntry> Enumerate(const char* folder, const char* extension) = 0;
    // A reader over a whole file, or null when it cannot be opened.
    virtual std::unique_ptr<ScriptReader> Open(const std::string& fullName) = 0;
};

// Files below a root folder. Backslashes become separators; each name is
// resolved without regard to case; names with ".." or absolute paths are
// refused. Files are read whole (at most 64 MiB) into a ScriptTextReader.
class FolderScriptSource : public ScriptFileSource {
public:
    explicit FolderScriptSource(std::string root);
    std::vector<ScriptFileEntry> Enumerate(const char* folder, const char* extension) override;
    std::unique_ptr<ScriptReader> Open(const std::string& fullName) override;

private:
    std::string Resolve(const std::string& relative, bool wantFolder);
    std::string root_;
};

extern std::vector<cRuleSet*> TacticTemplates;
extern std::vector<cRuleSet*> CommandTemplates;
extern cRuleSet* UserSubroutines;
extern cRuleSet* Subroutines;

bool LoadRuleSetFile(cRuleSet* set, ScriptFileSource& source, const std::string& fullName);
void LoadScriptFolder(std::vector<cRuleSet*>& list, ScriptFileSource& source, const char* folder,
                      const char* extension);
bool LoadScriptRegistry(ScriptFileSource& source);
void FreeScriptRegistry();
cRuleSet* FindTemplate(const std::vector<cRuleSet*>& list, const char* name);

// The bodies of `call` and `ucall`: raise a subroutine by name with an
// argument tree filled by the second parameter.
float CallSubroutine(cRuleSet* library, ExpElement* E, Vars* pool);
