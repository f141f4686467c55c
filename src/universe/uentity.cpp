// The entity tree: node links, walks, the section-keyword factory and the
// common keywords every entity reads and writes.
#include "universe/uentity.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scriptfiles.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

int EntitySaveMode = 0;
bool EntityMissionEditorOpen = false;

// ---------------------------------------------------------------- texts

const char* UniverseFindText(const char* key) {
    const std::string* t = gTexts.Find(key);
    return t ? t->c_str() : nullptr;
}

std::string UniverseText(const char* key) {
    const char* t = UniverseFindText(key);
    return t ? std::string(t) : std::string(key);
}

void ReadBoundedString(CVReader* reader, char* out, size_t capacity) {
    char buf[TOKEN_BUFFER_SIZE];
    reader->ReadString(buf);
    if (std::strlen(buf) > capacity) reader->InputError("Text too long (at most %zu characters)", capacity);
    std::memcpy(out, buf, std::strlen(buf) + 1);
}

int32_t ReadIntIn(CVReader* reader, int32_t low, int32_t high, const char* message) {
    int32_t v = reader->ReadInteger();
    if (v < low || v > high) reader->InputError("%s", message);
    return v;
}

// ---------------------------------------------------------------- entity

UEntity::UEntity() { children = new UChildList; }

UEntity::~UEntity() {
    SetParent(nullptr, index);
    DeleteChildren();
    delete children;
    children = nullptr;
}

void UEntity::DeleteChildren() {
    if (!children) return;
    // The children leave the list together before any is deleted: the
    // notices of the deleted (EntityRemoved) then never walk the subtrees
    // that are going with them. The newest go first, the reverse of the
    // order they were read in, which is the cheap end of the script objects'
    // registry.
    UEntity* c = children->last;
    children->first = children->last = nullptr;
    children->count = 0;
    for (UEntity* e = c; e; e = e->prev) e->parent = nullptr;
    while (c) {
        UEntity* p = c->prev;
        c->prev = c->next = nullptr;
        delete c;
        c = p;
    }
}

bool UEntity::Init() {
    typeId = kUEntity;
    removeFlag = false;
    fromSystem = Universe && Universe->ReadingSystemFiles;
    return true;
}

bool UEntity::SetParent(UEntity* newParent, int newIndex) {
    if (parent) {
        UChildList* l = parent->children;
        if (prev) prev->next = next; else l->first = next;
        if (next) next->prev = prev; else l->last = prev;
        --l->count;
        prev = next = nullptr;
    }
    parent = newParent;
    if (!newParent) return true;
    UChildList* l = newParent->children;
    prev = l->last;
    next = nullptr;
    if (l->last) l->last->next = this; else l->first = this;
    l->last = this;
    ++l->count;
    index = newIndex;
    return true;
}

void UEntity::EntityRemoved(UEntity* removed) {
    for (UEntity* c = children->first; c; c = c->next) c->EntityRemoved(removed);
}

bool UEntity::PrepareTree() {
    if (!Prepare()) return false;
    for (UEntity* c = children->first; c; c = c->next)
        if (!c->PrepareTree()) return false;
    return true;
}

void UEntity::UpdateTree() {
    Update();
    if (removeFlag) {
        delete this;
        return;
    }
    for (UEntity* c = children->first; c;) {
        UEntity* n = c->next;
        c->UpdateTree();
        c = n;
    }
}

UEntity* UEntity::FindFirst(const Test& test, bool includeSelf) {
    if (includeSelf && test(this)) return this;
    for (UEntity* c = children->first; c; c = c->next)
        if (UEntity* f = c->FindFirst(test, true)) return f;
    return nullptr;
}

void UEntity::CollectIf(const Test& test, std::vector<UEntity*>& list, bool includeSelf) {
    if (includeSelf && test(this)) list.push_back(this);
    for (UEntity* c = children->first; c; c = c->next) c->CollectIf(test, list, true);
}

void UEntity::CollectChildrenIf(const Test& test, std::vector<UEntity*>& list) {
    for (UEntity* c = children->first; c; c = c->next)
        if (test(c)) list.push_back(c);
}

UEntity* UEntity::FindByName(const char* name) {
    if (!name || !name[0]) return nullptr;
    auto same = [name](UEntity* e) { return strcasecmp(e->Name.c_str(), name) == 0; };
    for (UEntity* c = children->first; c; c = c->next)
        if (UEntity* f = c->FindFirst(same, true)) return f;
    return nullptr;
}

void UEntity::CollectByType(int type, std::vector<UEntity*>& list) {
    CollectIf([type](UEntity* e) { return e->typeId == type; }, list, false);
}

void UEntity::CollectByKind(int kind, std::vector<UEntity*>& list) {
    CollectIf([kind](UEntity* e) { return e->IsKindOf(kind); }, list, false);
}

UEntity* UEntity::FindAncestorByType(int type) {
    for (UEntity* p = parent; p; p = p->parent)
        if (p->typeId == type) return p;
    return nullptr;
}

UEntity* UEntity::FindAncestorByKind(int kind) {
    for (UEntity* p = parent; p; p = p->parent)
        if (p->IsKindOf(kind)) return p;
    return nullptr;
}

bool UEntity::ValidateTree() {
    if (!Validate()) return false;
    for (UEntity* c = children->first; c; c = c->next)
        if (!c->ValidateTree()) return false;
    return true;
}

// The condition runs with each descendant as the current object of "S".
static bool ConditionHolds(UEntity* e, ExpElement* condition, Vars* pool) {
    e->PushPool('S');
    float v = condition->Evaluate(pool, true);
    e->PopPool('S');
    return v == 1.0f;
}

int UEntity::CollectWhere(std::vector<UEntity*>& list, ExpElement* condition, Vars* pool) {
    std::vector<UEntity*> all;
    CollectIf([](UEntity*) { return true; }, all, false);
    for (UEntity* e : all)
        if (ConditionHolds(e, condition, pool)) list.push_back(e);
    return static_cast<int>(list.size());
}

int UEntity::SelectWhere(Selection& selection, ExpElement* condition, Vars* pool) {
    std::vector<UEntity*> all;
    CollectIf([](UEntity*) { return true; }, all, false);
    for (UEntity* e : all) {
        if (!ConditionHolds(e, condition, pool)) continue;
        if (selection.count >= Selection::kMaxEntries) {
            ScriptErrorText("Selection size too small!");
            continue;
        }
        selection.entries[selection.count].value = IdToFloat(e->GetID());
        selection.entries[selection.count].weight = 1.0f;
        ++selection.count;
    }
    return selection.count;
}

// ---------------------------------------------------------------- script properties

void UEntity::SetVar(const char* name, float value) {
    if (KeyIs(name, "name")) {
        std::string text;
        ScriptValueObjects* values = GetScriptValueObjects();
        Vars* obj = Vars::FromID(value);
        if (values && obj && values->StringText(obj, text)) SetName(text.c_str());
        return;
    }
    Vars::SetVar(name, value);
}

bool UEntity::GetVar(const char* name, float& value) {
    if (KeyIs(name, "utype")) {
        value = static_cast<float>(typeId);
        return false;
    }
    if (KeyIs(name, "parent")) {
        value = parent ? IdToFloat(parent->GetID()) : 0.0f;
        return false;
    }
    if (KeyIs(name, "name")) {
        ScriptValueObjects* values = GetScriptValueObjects();
        Vars* s = values ? values->NewString(Name.c_str()) : nullptr;
        value = s ? IdToFloat(s->GetID()) : 0.0f;
        return false;
    }
    return Vars::GetVar(name, value);
}

void URaceEntity::SetVar(const char* name, float value) {
    if (KeyIs(name, "race")) {
        SetRace(static_cast<int>(value));
        return;
    }
    UEntity::SetVar(name, value);
}

bool URaceEntity::GetVar(const char* name, float& value) {
    if (KeyIs(name, "race")) {
        value = static_cast<float>(GetRace());
        return false;
    }
    if (KeyIs(name, "civilization")) {
        value = (race && race->Civilization) ? static_cast<float>(race->Civilization->ID) : -1.0f;
        return false;
    }
    return UEntity::GetVar(name, value);
}

int URaceEntity::GetRace() { return race ? race->ID : -1; }

void URaceEntity::SetRace(int id) {
    // Ids outside the table leave the entity without race instead of
    // pointing outside the race table.
    race = (Universe && id >= 0 && id < kRaceCount) ? &Universe->Races[id] : nullptr;
}

// ---------------------------------------------------------------- keywords

bool UEntity::ReadKeyword(CVReader* r, const char* kw) {
    char buf[TOKEN_BUFFER_SIZE];
    switch (KeywordCode(kw)) {
    UKEYWORD(kw, "Vars") {
        CVReaderScript rs(r, false);
        Load(rs);
        return true;
    }
    UKEYWORD(kw, "Name") {
        char name[kNameMax + 1];
        ReadBoundedString(r, name, kNameMax);
        SetName(name);
        return true;
    }
    UKEYWORD(kw, "Parent") {
        r->ReadString(buf);
        UEntity* p = Universe ? Universe->FindByName(buf) : nullptr;
        if (!p) r->InputError("Object not found");
        // The entity itself or one of its own children would close a loop
        // that every walk of the tree would run round for ever.
        for (UEntity* a = p; a; a = a->parent)
            if (a == this) r->InputError("Invalid parent");
        SetParent(p, 0);
        return true;
    }
    UKEYWORD(kw, "Index") {
        index = r->ReadInteger();
        return true;
    }
    UKEYWORD(kw, "FromSystem") {
        fromSystem = true;
        return true;
    }
    UKEYWORD(kw, "FromMission") {
        fromMission = true;
        return true;
    }
    UKEYWORD(kw, "FromStory") {
        fromStory = true;
        return true;
    }
    UKEYWORD(kw, "TechCat") {
        int id = ReadIntIn(r, 1, 199, "Invalid tech category");
        techCategory = &Universe->TechCategories[id];
        techPoints = r->ReadInteger();
        return true;
    }
    UKEYWORD(kw, "TechPointsScanned") {
        techPointsScanned = r->ReadInteger();
        return true;
    }
    UKEYWORD(kw, "Secret") {
        int id = ReadIntIn(r, 1, 199, "Invalid theory ID");
        if (!Universe->Theories[id].ID) r->InputError("Invalid theory ID");
        secret = &Universe->Theories[id];
        return true;
    }
    }
    return false;
}

bool UEntity::Write(CVFile* f, const std::string& in) {
    bool ok = true;
    if (!(EntitySaveMode & 1) && GetID()) {
        CVFileScriptWriter w(*f);
        SaveBlock(w, in, "VARS");
        ok = w.Ok();
    }
    const char* s = in.c_str();
    if (!Name.empty()) ok &= f->WriteFormatted("%sName \"%s\"\n", s, Name.c_str());
    if (index) ok &= f->WriteFormatted("%sIndex %u\n", s, static_cast<unsigned>(index));
    if (fromSystem && !(EntitySaveMode & 2)) ok &= f->WriteFormatted("%sFromSystem\n", s);
    if (fromMission && !EntityMissionEditorOpen) ok &= f->WriteFormatted("%sFromMission\n", s);
    if (fromStory) ok &= f->WriteFormatted("%sFromStory\n", s);
    if (techCategory) {
        ok &= f->WriteFormatted("%sTechCat %u %u\n", s, static_cast<unsigned>(techCategory->ID),
                                static_cast<unsigned>(techPoints));
        ok &= f->WriteFormatted("%sTechPointsScanned %u\n", s, static_cast<unsigned>(techPointsScanned));
    }
    if (secret) ok &= f->WriteFormatted("%sSecret %u\n", s, static_cast<unsigned>(secret->ID));
    return ok;
}

bool UEntity::WriteTree(CVFile* f, const std::string& indent, bool withHeader, bool withSiblings) {
    if (!IsKindOf(kUQuarnGate)) {
        bool skip = ((EntitySaveMode & 2) && !fromSystem) || ((EntitySaveMode & 4) && IsKindOf(kUDevice));
        if (!skip) {
            std::string in = indent;
            if (withHeader) {
                std::string head = TypeName();
                for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (!f->WriteFormatted("\n%s%s\n", in.c_str(), head.c_str())) return false;
                in += '\t';
            }
            if (!Write(f, in)) return false;
            if (children->first && !children->first->WriteTree(f, in, true, true)) return false;
            if (withHeader && !f->WriteFormatted("%sEND\n", indent.c_str())) return false;
        }
    }
    if (withSiblings && next) return next->WriteTree(f, indent, true, true);
    return true;
}

bool UEntity::SaveEntityFile(const char* path) {
    CVFile f;
    if (!f.OpenOut(path, nullptr, false, false)) return false;
    bool ok = WriteTree(&f, "", false, false);
    ok &= f.Close();
    return ok && !f.Failed();
}

// ---------------------------------------------------------------- factory

namespace {
std::map<std::string, UEntityFactory, ScriptNameLess>& Factories() {
    static std::map<std::string, UEntityFactory, ScriptNameLess> map;
    return map;
}
}  // namespace

void RegisterEntityClass(const char* keyword, UEntityFactory factory) { Factories()[keyword] = factory; }

UEntity* Entity_Load(CVReader* reader, const char* keyword) {
    RegisterUniverseEntityClasses();
    auto it = Factories().find(keyword);
    if (it == Factories().end()) return nullptr;
    return ReadEntityBody(it->second(), reader);
}

bool NextBlockKeyword(CVReader* r, char* tok, const char* closer, bool endOfFileIsError) {
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) {
        if (endOfFileIsError) r->InputError("Unexpected end of file");
        return false;
    }
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    return !KeyIs(tok, closer);
}

bool IsLastToken(const CVReader* r) {
    if (r->ActiveInclude()) return false;
    const uint8_t* b = r->Data();
    uint32_t p = r->Tell();
    const uint32_t n = r->Size();
    if (!b) return p >= n;
    while (p < n) {
        const uint8_t c = b[p];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++p;
        } else if (c == '/' && p + 1 < n && b[p + 1] == '/') {
            while (p < n && b[p] != '\r' && b[p] != '\n') ++p;
        } else if (c == '/' && p + 1 < n && b[p + 1] == '*') {
            p += 2;
            while (p < n && !(b[p] == '*' && p + 1 < n && b[p + 1] == '/')) ++p;
            p = p < n ? p + 2 : n;
        } else {
            return false;
        }
    }
    return true;
}

UEntity* ReadEntityBody(UEntity* e, CVReader* r) {
    LogIndent();
    QASSERT_AT(e->Init(), "E->Init()", "uentity.cpp", 0);
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END")) {
        // The data's very last word is not processed: hand-written files
        // that end in a stray word load as they always have.
        if (IsLastToken(r)) break;
        if (e->ReadKeyword(r, tok)) continue;
        UEntity* nested = Entity_Load(r, tok);
        if (!nested) r->InputError("Invalid keyword");
        if (!nested->parent) nested->SetParent(e, nested->index);
    }
    LogUnindent();
    return e;
}

UEntity* LoadEntityFile(const char* path) {
    if (!VDisk) return nullptr;
    CVReader* f = VDisk->Open(path);
    if (!f) return nullptr;
    LogPrint("reading \"%s\"", path);
    const char* ext = std::strrchr(path, '.');
    UEntity* e = ext ? Entity_Load(f, ext + 1) : nullptr;
    QASSERT_AT(e, "E = Entity_Load(F, ext + 1)", "uentity.cpp", 0);
    delete f;
    return e;
}

// ---------------------------------------------------------------- number text

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One conversion of a format with its argument; `format` is one checked
// conversion of the printf family ("%-4s", "%08X", "%.3f" ...).
void AppendConversion(std::string& out, const char* format, char conv, int longs, bool sizeArg, va_list& ap) {
    char buf[512];
    buf[0] = 0;
    switch (conv) {
    case 'f': case 'F': case 'g': case 'G': case 'e': case 'E': {
        double d = va_arg(ap, double);
        if (std::isnan(d)) d = 0;
        if (std::isinf(d)) d = d > 0 ? FLT_MAX : -FLT_MAX;
        // Entity values are read into floats: the float's shortest text, and
        // whole numbers in the whole-number layout as they always were.
        const bool whole = std::strcmp(format, "%.0f") == 0;
        if (whole || std::strcmp(format, "%G") == 0) {
            const float value = static_cast<float>(d);
            if (whole && value == std::floor(value) && std::fabs(value) < 1e15f) {
                std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(value) + 0.0);
                out += buf;
            } else {
                out += SaveFloatText(value);
            }
            return;
        }
        std::snprintf(buf, sizeof buf, format, d);
        break;
    }
    case 'd': case 'i':
        if (sizeArg) std::snprintf(buf, sizeof buf, format, va_arg(ap, size_t));
        else if (longs >= 2) std::snprintf(buf, sizeof buf, format, va_arg(ap, long long));
        else if (longs == 1) std::snprintf(buf, sizeof buf, format, va_arg(ap, long));
        else std::snprintf(buf, sizeof buf, format, va_arg(ap, int));
        break;
    case 'u': case 'x': case 'X': case 'o':
        if (sizeArg) std::snprintf(buf, sizeof buf, format, va_arg(ap, size_t));
        else if (longs >= 2) std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned long long));
        else if (longs == 1) std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned long));
        else std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned));
        break;
    case 'c':
        std::snprintf(buf, sizeof buf, format, va_arg(ap, int));
        break;
    case 's': {
        const char* text = va_arg(ap, const char*);
        if (std::strcmp(format, "%s") == 0) {
            out += text ? text : "(null)";
            return;
        }
        std::snprintf(buf, sizeof buf, format, text ? text : "(null)");
        break;
    }
    case 'p':
        std::snprintf(buf, sizeof buf, format, va_arg(ap, void*));
        break;
    default:
        QASSERT_AT(false, "unsupported conversion in WriteEntityText", "uentity.cpp", 0);
    }
    out += buf;
}
#pragma GCC diagnostic pop

}  // namespace

bool WriteEntityText(CVFile* file, const char* format, ...) {
    std::string out;
    va_list ap;
    va_start(ap, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            continue;
        }
        while (*p && std::strchr("-+ #0", *p)) ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') ++p;
        int longs = 0;
        bool sizeArg = false;
        for (; *p == 'l' || *p == 'h' || *p == 'z'; ++p) {
            if (*p == 'l') ++longs;
            if (*p == 'z') sizeArg = true;
        }
        char conversion[32];
        const size_t length = static_cast<size_t>(p - start) + 1;
        QASSERT_AT(*p && length < sizeof conversion, "bad conversion in WriteEntityText", "uentity.cpp", 0);
        std::memcpy(conversion, start, length);
        conversion[length] = 0;
        AppendConversion(out, conversion, *p, longs, sizeArg, ap);
    }
    va_end(ap);
    // The file writer takes at most 1,023 characters a call.
    bool ok = true;
    for (size_t at = 0; at < out.size(); at += 400) ok &= file->WriteFormatted("%s", out.substr(at, 400).c_str());
    return ok;
}
