// Tactic and command templates, the two subroutine libraries, and the plain
// folder source of script files.
#include "script/scriptregistry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "basic/core/error.h"
#include "script/expr.h"
#include "script/function.h"

// Loads script files into rule sets and raises subroutine events on two of them.
// LoadScriptRegistry enumerates each folder through a ScriptFileSource, opens the files as readers
// and has the rule sets parse them. A template file becomes one set in a list, while the files of
// a library folder all go into one set attached to a variable pool in PoolTable.
// FolderScriptSource serves the files from disk, matching each path part without regard to case.
// CallSubroutine needs a loaded library to have any effect beyond evaluating its arguments, and
// FreeScriptRegistry deletes the sets before their pools.
std::vector<cRuleSet*> TacticTemplates;
std::vector<cRuleSet*> CommandTemplates;
cRuleSet* UserSubroutines = nullptr;
cRuleSet* Subroutines = nullptr;

namespace fs = std::filesystem;

namespace {
// 64 * 2^20 = 67108864 bytes, checked before the buffer for a file is allocated.
constexpr uintmax_t kMaxScriptFileBytes = 64u << 20;

// Splits at both kinds of slash and drops empty parts, so "universe\\tactics\\" gives "universe"
// and "tactics". `bad` is set for a leading slash, a colon as second character, or a part that is
// "." or "..".
std::vector<std::string> SplitPath(const std::string& path, bool& bad) {
    std::vector<std::string> parts;
    std::string cur;
    bad = false;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) bad = true;
    if (path.size() > 1 && path[1] == ':') bad = true;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    for (const std::string& p : parts)
        if (p == ".." || p == ".") bad = true;
    return parts;
}

bool EndsWithNoCase(const std::string& s, const char* ext) {
    size_t n = std::strlen(ext);
    // The length test comes first, so the pointer cannot land before the start of the name.
    return s.size() >= n && ScriptStricmp(s.c_str() + s.size() - n, ext) == 0;
}
}  // namespace

FolderScriptSource::FolderScriptSource(std::string root) : root_(std::move(root)) {}

namespace {
// Depth-first over every spelling that matches without regard to case, the
// exact spelling first, so that folders differing only in case all count.
bool ResolveFrom(const fs::path& cur, const std::vector<std::string>& parts, size_t i, bool wantFolder,
                 std::string& out, int& budget) {
    std::error_code ec;
    // The budget is shared by the whole search, not counted per branch, which bounds the work when
    // many spellings match.
    if (--budget < 0) return false;
    if (i == parts.size()) {
        // A match of the wrong kind fails only this branch, and the caller goes on to the next
        // spelling.
        if (fs::is_directory(cur, ec) != wantFolder) return false;
        out = cur.string();
        return true;
    }
    std::vector<fs::path> candidates;
    fs::path exact = cur / parts[i];
    if (fs::exists(exact, ec)) candidates.push_back(exact);
    // If `cur` is not a readable folder, the error code form gives an empty range instead of
    // throwing.
    for (const auto& entry : fs::directory_iterator(cur, ec)) {
        // The exact spelling is already in the list and is left out here so that it is not
        // searched twice.
        if (entry.path() != exact && ScriptStricmp(entry.path().filename().string().c_str(), parts[i].c_str()) == 0)
            candidates.push_back(entry.path());
    }
    // Going on after a failed candidate matters when both "Data" and "data" exist and only the
    // second holds the rest of the path.
    for (const fs::path& c : candidates)
        if (ResolveFrom(c, parts, i + 1, wantFolder, out, budget)) return true;
    return false;
}
}  // namespace

// An empty result means refused or not found. `out` is written only when the whole path matches.
std::string FolderScriptSource::Resolve(const std::string& relative, bool wantFolder) {
    bool bad = false;
    std::vector<std::string> parts = SplitPath(relative, bad);
    if (bad) return {};
    std::string out;
    int budget = 256;
    if (!ResolveFrom(root_, parts, 0, wantFolder, out, budget)) return {};
    return out;
}

std::vector<ScriptFileEntry> FolderScriptSource::Enumerate(const char* folder, const char* extension) {
    std::vector<ScriptFileEntry> out;
    std::string dir = Resolve(folder, true);
    if (dir.empty()) return out;
    std::error_code ec;
    // Full names keep the caller's folder spelling, not the one found on disk, so Open resolves
    // them again.
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string name = entry.path().filename().string();
        // A null or empty extension lets every regular file through.
        if (extension && *extension && !EndsWithNoCase(name, extension)) continue;
        out.push_back({prefix + name, name});
    }
    // Directory iteration has no defined order. Sorting makes the load order, and so the order of
    // the templates, repeatable.
    std::sort(out.begin(), out.end(), [](const ScriptFileEntry& a, const ScriptFileEntry& b) {
        return ScriptStricmp(a.bareName.c_str(), b.bareName.c_str()) < 0;
    });
    return out;
}

std::unique_ptr<ScriptReader> FolderScriptSource::Open(const std::string& fullName) {
    std::string path = Resolve(fullName, false);
    if (path.empty()) {
        LogPrint("***** file not found: \"%s\"", fullName.c_str());
        return nullptr;
    }
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxScriptFileBytes) {
        LogPrint("***** file too large or unreadable: \"%s\"", fullName.c_str());
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string data(static_cast<size_t>(size), '\0');
    in.read(data.data(), static_cast<std::streamsize>(size));
    // Cuts the buffer to what was really read, in case the file became shorter after its size was
    // taken.
    data.resize(static_cast<size_t>(in.gcount()));
    return std::make_unique<ScriptTextReader>(std::move(data), fullName);
}

// ---------------------------------------------------------------- registry

cRuleSet* FindTemplate(const std::vector<cRuleSet*>& list, const char* name) {
    // The first match in list order is returned, and it still belongs to the list.
    for (cRuleSet* s : list)
        if (ScriptStricmp(s->name.c_str(), name) == 0) return s;
    return nullptr;
}

// False covers both a file that does not open and a failed Load. The reader lives only for this
// call, so the set must not keep a reference to it.
bool LoadRuleSetFile(cRuleSet* set, ScriptFileSource& source, const std::string& fullName) {
    std::unique_ptr<ScriptReader> reader = source.Open(fullName);
    if (!reader) return false;
    return set->Load(*reader);
}

void LoadScriptFolder(std::vector<cRuleSet*>& list, ScriptFileSource& source, const char* folder,
                      const char* extension) {
    for (const ScriptFileEntry& f : source.Enumerate(folder, extension)) {
        cRuleSet* set = new cRuleSet();
        // The load is itself the asserted expression, so the macro has to evaluate it in every
        // build or the sets would stay empty.
        QASSERT_AT(LoadRuleSetFile(set, source, f.fullName), "N->LoadFile(D->FullName)", "cRule.cpp",
                   static_cast<unsigned>(__LINE__));
        // A name given in the file wins. Otherwise the file name up to its last dot is used:
        // "scout.v2.tactic" becomes "scout.v2".
        if (!set->hasName) {
            std::string bare = f.bareName;
            size_t dot = bare.rfind('.');
            if (dot != std::string::npos) bare.resize(dot);
            set->name = bare;
            set->hasName = true;
        }
        // The search covers what earlier folders put in the same list, so a file in "mod_commands"
        // cannot replace a command of the same name; it is reported as a duplicate.
        if (FindTemplate(list, set->name.c_str()))
            FatalErrorF("Duplicated script name %s in file %s", set->name.c_str(), f.fullName.c_str());
        list.push_back(set);
    }
}

namespace {
// The pool belongs to PoolTable and the set is only attached to it. After a failed load the set is
// deleted and `out` is null, but the pool stays in its slot until it is replaced or freed.
bool LoadLibrary(ScriptFileSource& source, int slot, const char* name, const char* folder, cRuleSet*& out) {
    VarTree* pool = new VarTree();
    delete PoolTable.slots[slot];
    PoolTable.slots[slot] = pool;
    cRuleSet* set = new cRuleSet();
    set->name = name;
    set->hasName = true;
    set->Attach(pool);
    out = set;
    for (const ScriptFileEntry& f : source.Enumerate(folder, ".ini")) {
        if (!LoadRuleSetFile(set, source, f.fullName)) {
            cRuleSet::Delete(set);
            out = nullptr;
            return false;
        }
    }
    return true;
}
}  // namespace

bool LoadScriptRegistry(ScriptFileSource& source) {
    LoadScriptFolder(TacticTemplates, source, "universe\\tactics\\aitactics\\", ".tactic");
    LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\aicommands\\", ".command");
    LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\mod_aicommands\\", ".command");
    LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\commands\\", ".command");
    LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\mod_commands\\", ".command");
    // A missing folder enumerates as empty and leaves an empty library, which counts as success.
    // Only a file that fails to load stops the start-up here, and the templates already loaded
    // stay in their lists.
    if (!LoadLibrary(source, kPoolSlotUserSubs, "usubroutines", "universe\\strategy\\subroutines\\", UserSubroutines))
        return false;
    if (!LoadLibrary(source, kPoolSlotSubs, "subroutines", "universe\\tactics\\subroutines\\", Subroutines))
        return false;
    return true;
}

void FreeScriptRegistry() {
    DeleteRuleSetList(TacticTemplates);
    DeleteRuleSetList(CommandTemplates);
    // The library sets go before the pools they are attached to.
    cRuleSet::Delete(UserSubroutines);
    cRuleSet::Delete(Subroutines);
    // With null libraries a later CallSubroutine returns 0.
    UserSubroutines = Subroutines = nullptr;
    for (int slot : {kPoolSlotUserSubs, kPoolSlotSubs}) {
        delete PoolTable.slots[slot];
        PoolTable.slots[slot] = nullptr;
    }
}

// E must have at least two parameters: the subroutine name and the expression that fills the
// arguments.
float CallSubroutine(cRuleSet* library, ExpElement* E, Vars* pool) {
    ExpElement* p = (*E)[0];
    std::string name = p->type == EXPELEMENT_STRING ? p->text : p->EvalString(pool);
    // A variable that evaluates to an empty text gives its own name instead, so a subroutine can
    // be named without quotes.
    if (name.empty() && p->type == EXPELEMENT_VARIABLE) name = p->text;
    VarTree tree;
    // The local tree is the 'E' pool only while the second parameter is evaluated. The pop has to
    // match this push and come before the tree goes out of scope.
    tree.PushPool('E');
    (*E)[1]->Evaluate(pool, true);
    tree.PopPool('E');
    // Tested after the evaluation, so side effects of the arguments happen even without a library.
    if (!library) return 0;
    // The name is data: it is raised as it is, never used as a format.
    return cRuleSet::FireEvent(library, &tree, name.c_str());
}
