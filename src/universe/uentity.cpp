// The entity tree: node links, walks, the section-keyword factory and the
// common keywords every entity reads and writes.
#include "universe/uentity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <string>

#include "basic/core/error.h"
#include "basic/core/nesting.h"
#include "basic/files/vdisk.h"
#include "basic/files/textformat.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scriptfiles.h"
#include "script/texts.h"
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
    // The key stands in for a missing text, quietly: drawn, it is logged.
    const char* t = ProbeText(key);
    return t ? std::string(t) : std::string();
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
    static constexpr KeywordTable kWords({"Vars", "Name", "Parent", "Index", "FromSystem", "FromMission",
                                          "FromStory", "TechCat", "TechPointsScanned", "Secret"});
    switch (kWords.Find(kw)) {
    case kWords["Vars"]: {
        CVReaderScript rs(r, false);
        Load(rs);
        return true;
    }
    case kWords["Name"]: {
        char name[kNameMax + 1];
        ReadBoundedString(r, name, kNameMax);
        SetName(name);
        return true;
    }
    case kWords["Parent"]: {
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
    case kWords["Index"]: {
        index = r->ReadInteger();
        return true;
    }
    case kWords["FromSystem"]: {
        fromSystem = true;
        return true;
    }
    case kWords["FromMission"]: {
        fromMission = true;
        return true;
    }
    case kWords["FromStory"]: {
        fromStory = true;
        return true;
    }
    case kWords["TechCat"]: {
        int id = ReadIntIn(r, 1, 199, "Invalid tech category");
        techCategory = &Universe->TechCategories[id];
        techPoints = r->ReadInteger();
        return true;
    }
    case kWords["TechPointsScanned"]: {
        techPointsScanned = r->ReadInteger();
        return true;
    }
    case kWords["Secret"]: {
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
    if (!Name.empty()) ok &= WriteUniverseText(f, "%sName \"%s\"\n", s, Name.c_str());
    if (index) ok &= WriteUniverseText(f, "%sIndex %u\n", s, static_cast<unsigned>(index));
    if (fromSystem && !(EntitySaveMode & 2)) ok &= WriteUniverseText(f, "%sFromSystem\n", s);
    if (fromMission && !EntityMissionEditorOpen) ok &= WriteUniverseText(f, "%sFromMission\n", s);
    if (fromStory) ok &= WriteUniverseText(f, "%sFromStory\n", s);
    if (techCategory) {
        ok &= WriteUniverseText(f, "%sTechCat %u %u\n", s, static_cast<unsigned>(techCategory->ID),
                                static_cast<unsigned>(techPoints));
        ok &= WriteUniverseText(f, "%sTechPointsScanned %u\n", s, static_cast<unsigned>(techPointsScanned));
    }
    if (secret) ok &= WriteUniverseText(f, "%sSecret %u\n", s, static_cast<unsigned>(secret->ID));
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
                if (!WriteUniverseText(f, "\n%s%s\n", in.c_str(), head.c_str())) return false;
                in += '\t';
            }
            if (!Write(f, in)) return false;
            if (children->first && !children->first->WriteTree(f, in, true, true)) return false;
            if (withHeader && !WriteUniverseText(f, "%sEND\n", indent.c_str())) return false;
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
// Section keywords by their keyword code (several keywords may share one).
struct Factory {
    std::string keyword;
    UEntityFactory make;
};
std::unordered_multimap<uint64_t, Factory>& Factories() {
    static std::unordered_multimap<uint64_t, Factory> map;
    return map;
}
}  // namespace

void RegisterEntityClass(const char* keyword, UEntityFactory factory) {
    auto range = Factories().equal_range(KeywordCode(keyword));
    for (auto it = range.first; it != range.second; ++it)
        if (KeyIs(it->second.keyword.c_str(), keyword)) {
            it->second.make = factory;
            return;
        }
    Factories().emplace(KeywordCode(keyword), Factory{keyword, factory});
}

UnownedEntity::~UnownedEntity() {
    if (e_ && !e_->parent) delete e_;
}

UEntity* Entity_Load(CVReader* reader, const char* keyword) {
    RegisterUniverseEntityClasses();
    auto range = Factories().equal_range(KeywordCode(keyword));
    for (auto it = range.first; it != range.second; ++it)
        if (KeyIs(keyword, it->second.keyword.c_str())) {
            UEntity* e = it->second.make();
            UnownedEntity made(e);
            ReadEntityBody(e, reader);
            return made.Release();
        }
    return nullptr;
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

namespace {
// Entity blocks being read on this thread, one inside the other.
thread_local int entityBlocksOpen = 0;
}  // namespace

UEntity* ReadEntityBody(UEntity* e, CVReader* r) {
    if (entityBlocksOpen >= kMaxEntityNesting) r->InputError("Entities nested too deeply");
    const NestingLevel open(entityBlocksOpen);
    LogIndent();
    QASSERT_AT(e->Init(), "E->Init()", "uentity.cpp", 0);
    char tok[TOKEN_BUFFER_SIZE];
    while (NextBlockKeyword(r, tok, "END")) {
        // The data's very last word is not processed: hand-written files
        // that end in a stray word load as they always have.
        if (r->OnlyBlanksFollow()) break;
        if (e->ReadKeyword(r, tok)) continue;
        UEntity* nested = Entity_Load(r, tok);
        if (!nested) r->InputError("Invalid keyword");
        UnownedEntity placed(nested);
        if (!nested->parent) nested->SetParent(e, nested->index);
        placed.Release();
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

// A float's shortest digits that read back as it ("1.5e+07" of to_chars,
// scientific): the significant digits, their count and the decimal
// exponent of the first.
struct ShortestDigits {
    char digits[12];
    int count = 0;
    int exponent = 0;
};

bool ShortestOf(float value, ShortestDigits* out) {
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    const char* p = text;
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.') {
            if (out->count == static_cast<int>(sizeof out->digits)) return false;
            out->digits[out->count++] = *p;
        }
    if (p == r.ptr || out->count == 0) return false;
    const char* e = p + 1 + (p[1] == '+');
    return std::from_chars(e, r.ptr, out->exponent).ptr == r.ptr;
}

// "%G" of a value whose digits (rounded to six at most) are given: fixed
// for exponents -4 to 5, else with an exponent of two digits at least;
// trailing zeros left out.
size_t GeneralLayout(bool negative, const ShortestDigits& s, char* out) {
    char* o = out;
    if (negative) *o++ = '-';
    int count = s.count;
    while (count > 1 && s.digits[count - 1] == '0') --count;
    const int x = s.exponent;
    if (x < -4 || x >= 6) {
        *o++ = s.digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; ++i) *o++ = s.digits[i];
        }
        *o++ = 'E';
        *o++ = x < 0 ? '-' : '+';
        const int a = x < 0 ? -x : x;
        if (a >= 100) *o++ = static_cast<char>('0' + a / 100);
        *o++ = static_cast<char>('0' + a / 10 % 10);
        *o++ = static_cast<char>('0' + a % 10);
    } else if (x >= 0) {
        for (int i = 0; i <= x; ++i) *o++ = i < count ? s.digits[i] : '0';
        if (count > x + 1) {
            *o++ = '.';
            for (int i = x + 1; i < count; ++i) *o++ = s.digits[i];
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > x; --i) *o++ = '0';
        for (int i = 0; i < count; ++i) *o++ = s.digits[i];
    }
    return static_cast<size_t>(o - out);
}

}  // namespace

std::string_view EntityFloatText(float value, char (&buf)[48]) {
    const double d = value;
    // Whole numbers below a million: "%G" writes their digits alone.
    if (value == std::floor(value) && std::fabs(value) < 1e6f && !(value == 0 && std::signbit(value))) {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long>(value));
        return {buf, static_cast<size_t>(r.ptr - buf)};
    }
    // "%.*G" with the fewest digits from six up that read back as the same
    // float; nine always do. No text of fewer digits than the shortest that
    // reads back can, so the search starts there. When those are six or
    // fewer, for a normal float, they are "%.6G"'s own digits: two decimals
    // of six digits lie farther apart than the span of numbers that read
    // back as the float, so the one that does is the nearest.
    int first = 6;
    ShortestDigits shortest;
    if (std::isfinite(value) && ShortestOf(value, &shortest)) {
        if (shortest.count <= 6 && std::fabs(value) >= FLT_MIN)
            return {buf, GeneralLayout(std::signbit(value), shortest, buf)};
        if (shortest.count > first) first = shortest.count;
    }
    // "%.*G" as to_chars with a precision writes it, exponent letter apart.
    for (int digits = first; digits <= 9; ++digits) {
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
        if (r.ec != std::errc()) break;
        float back = 0;
        const auto b = std::from_chars(buf, r.ptr, back);
        if (b.ec != std::errc() || b.ptr != r.ptr || back != value) continue;
        for (char* c = buf; c != r.ptr; ++c)
            if (*c == 'e') *c = 'E';
        return {buf, static_cast<size_t>(r.ptr - buf)};
    }
    const std::string text = SaveFloatText(value);
    const size_t n = std::min(text.size(), sizeof buf);
    std::memcpy(buf, text.data(), n);
    return {buf, n};
}

namespace {

// The float conversions of entity and save blocks: entity values are read
// into floats, so "%G" and "%.0f" give the float's shortest text (whole
// numbers in the whole-number layout as they always were); infinities and
// NaN become numbers the reader takes, for every float conversion.
bool SaveFloatConversion(std::string& out, const char* format, double& d) {
    if (std::isnan(d)) d = 0;
    if (std::isinf(d)) d = d > 0 ? FLT_MAX : -FLT_MAX;
    const bool whole = std::strcmp(format, "%.0f") == 0;
    if (!whole && std::strcmp(format, "%G") != 0) return false;
    const float value = static_cast<float>(d);
    char text[48];
    if (whole && value == std::floor(value) && std::fabs(value) < 1e15f) {
        const auto r = std::to_chars(text, text + sizeof text, static_cast<long long>(value));
        out.append(text, r.ptr);
    } else {
        out += EntityFloatText(value, text);
    }
    return true;
}

// The text of a format with its arguments, written with each line feed as
// CR LF, in the few pieces the formatter gathers.
bool WriteFormattedText(CVFile* file, bool saveFloats, const char* format, va_list& ap) {
    const TextPieceWriter to{[](void* f, const char* text, size_t count) {
                                 return count <= UINT32_MAX &&
                                        static_cast<CVFile*>(f)->Write(text, static_cast<uint32_t>(count));
                             },
                             file};
    return WriteFormattedLines(to, format, ap, saveFloats ? SaveFloatConversion : nullptr);
}

}  // namespace

bool WriteEntityText(CVFile* file, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = WriteFormattedText(file, true, format, ap);
    va_end(ap);
    return ok;
}

bool WriteUniverseText(CVFile* file, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const bool ok = WriteFormattedText(file, false, format, ap);
    va_end(ap);
    return ok;
}
