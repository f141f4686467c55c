// Script value objects, their collector and their save block.
#include "script/values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/maths/angles.h"
#include "script/function.h"

namespace {
// A piece stays below the keyword reader's token length (1,003 bytes).
constexpr size_t kPieceMax = 1000;

// Text for the save file: the fewest digits, six or more, that read back as the same float. NaN
// goes out as 0 and an infinity as the largest script number with its sign, so the reader meets an
// ordinary number.
std::string G(float v) { return SaveFloatText(static_cast<double>(v)); }
// Text for display, six significant digits at most, so it can lose precision: 1234567 shows as
// 1.23457E+06. Saves must use G instead.
std::string DG(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%G", static_cast<double>(v));
    return buf;
}

// The callers carry on as if the symbol had been read, so they rely on InputError not returning.
void ExpectSymbol(ScriptReader& r, char symbol) {
    std::string t;
    int k = r.NextToken(t, false);
    if (k == kTokEnd) r.InputError("Unexpected end of file");
    if (k != kTokSymbol || t[0] != symbol) r.InputError("Not the expected symbol");
}

// "<a, b, c...>" with n numbers.
void ReadBracketed(ScriptReader& r, float* out, int n) {
    // The numbers land in out one by one, so an error part way leaves the earlier ones already
    // written.
    ExpectSymbol(r, '<');
    for (int i = 0; i < n; ++i) {
        if (i) ExpectSymbol(r, ',');
        out[i] = static_cast<float>(r.ReadFloat());
    }
    ExpectSymbol(r, '>');
}

bool Is(const char* a, const char* b) { return ScriptStricmp(a, b) == 0; }
}  // namespace

// Starting at 0 makes the first tick collect at once; Collect then sets the full period.
float CollectCountdown = 0;

// ---------------------------------------------------------------- quoting

void WriteQuotedText(ScriptWriter& w, const std::string& text) {
    // An empty text still needs one token, because ReadQuotedText starts by reading a string; the
    // loop below would write nothing.
    if (text.empty()) {
        w.WriteBytes("\"\"", 2);
        return;
    }
    size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        if (!first) w.WriteBytes(", ", 2);
        first = false;
        // The first character of a piece picks its quote. The text a"b becomes three pieces: "a",
        // '"', "b". Single quotes inside a text need no piece of their own, as they stand between
        // double quotes.
        char quote = text[i] == '"' ? '\'' : '"';
        // The character at i always fits the quote just chosen, so every piece takes at least one
        // character and the loop ends. A text of 2,500 letters gives pieces of 1,000, 1,000 and
        // 500.
        size_t j = i;
        // A run of double quotes goes between single quotes, anything else
        // between double quotes.
        while (j < text.size() && j - i < kPieceMax && ((text[j] == '"') == (quote == '\''))) ++j;
        w.WriteBytes(&quote, 1);
        w.WriteBytes(text.data() + i, j - i);
        w.WriteBytes(&quote, 1);
        i = j;
    }
}

void ReadQuotedText(ScriptReader& r, std::string& out) {
    r.ReadString(out, false);
    for (;;) {
        std::string t;
        int k = r.NextToken(t, false);
        if (k == kTokSymbol && t == ",") {
            std::string piece;
            r.ReadString(piece, false);
            out += piece;
            continue;
        }
        // The token that ended the text belongs to the caller, for example the value after a
        // quoted variable name, so it is given back. A save line must not put its own comma right
        // after such a text, since it would be read as a further piece.
        if (k != kTokEnd) r.PushBack();
        return;
    }
}

// ---------------------------------------------------------------- VObject

VObject::VObject(int32_t k) : kind(k) { VObjects::Register(this); }

VObject::~VObject() { VObjects::Unregister(this); }

// Replaces Vars::Save, so no timers or selections are written for value objects. VObjects::Load
// consumes the leading kind to pick the class; Load below reads the id and the payload.
void VObject::Save(ScriptWriter& w, const std::string& indent) {
    w.Printf("%s%d 0x%08X ", indent.c_str(), kind, GetID());
    SavePayload(w);
    w.WriteBytes("\r\n", 2);
}

bool VObject::Load(ScriptReader& r) {
    // Binds the saved id, so variables, which are saved as raw bits, find the same object again.
    // SetID also raises the id counter, which keeps objects made later from taking this id.
    SetID(static_cast<uint32_t>(r.ReadInteger(false)));
    LoadPayload(r);
    return true;
}

// ---------------------------------------------------------------- VString

VString::VString(const char* text) : VObject(kVString), text_(text ? text : "") {}

VString::VString(const char* a, const char* b) : VObject(kVString) {
    text_ = a ? a : "";
    text_ += b ? b : "";
}

// Cuts the range to the text. With "hello", start 3 and count 10 give min(10, 5 - 3) = 2
// characters, "lo"; start 7 gives a negative length and an empty text. A negative start becomes 0
// without shortening the count, so -2 and 3 give "hel".
VString::VString(const char* text, int start, int count) : VObject(kVString) {
    const char* t = text ? text : "";
    long long len = static_cast<long long>(std::strlen(t));
    long long s = start < 0 ? 0 : start;
    long long n = std::min<long long>(count, len - s);
    if (n > 0) text_.assign(t + s, static_cast<size_t>(n));
}

// A variable named after the type reads as 1, which lets a script test what kind of object it
// holds. On any other name value stays untouched.
bool VString::GetVar(const char* name, float& value) {
    if (Is(name, "string")) {
        value = 1;
        return true;
    }
    return false;
}

std::string VString::Describe() { return "\"" + text_ + "\""; }

void VString::SavePayload(ScriptWriter& w) {
    w.WriteBytes(" ", 1);
    WriteQuotedText(w, text_);
}

void VString::LoadPayload(ScriptReader& r) { ReadQuotedText(r, text_); }

// ---------------------------------------------------------------- VVector

VVector::VVector(float x_, float y_, float z_) : VObject(kVVector), x(x_), y(y_), z(z_) {}

// Changes the object in place, so every variable holding this reference sees the new value.
// Unknown names are ignored.
void VVector::SetVar(const char* name, float value) {
    if (Is(name, "x"))
        x = value;
    else if (Is(name, "y"))
        y = value;
    else if (Is(name, "z"))
        z = value;
}

bool VVector::GetVar(const char* name, float& value) {
    if (Is(name, "vector"))
        value = 1;
    else if (Is(name, "x"))
        value = x;
    else if (Is(name, "y"))
        value = y;
    else if (Is(name, "z"))
        value = z;
    else
        return false;
    return true;
}

std::string VVector::Describe() { return "(" + DG(x) + ", " + DG(y) + ", " + DG(z) + ")"; }

void VVector::SavePayload(ScriptWriter& w) {
    // The strings made by G live until the whole Printf call is done, so their c_str pointers stay
    // valid.
    w.Printf(" <%s, %s, %s>", G(x).c_str(), G(y).c_str(), G(z).c_str());
}

void VVector::LoadPayload(ScriptReader& r) {
    // A local array keeps the fields unchanged until all three numbers and the closing bracket
    // have been read.
    float v[3];
    ReadBracketed(r, v, 3);
    x = v[0], y = v[1], z = v[2];
}

// ---------------------------------------------------------------- VRotation

VRotation::VRotation(float a, float b, float c) : VObject(kVRotation), alpha(a), beta(b), gamma(c) {}

// "+ 0.0f" turns a negated zero into 0, so that zero angles print as "0".
float VRotation::Heading() const { return -beta * 180.0f / kPi + 0.0f; }
float VRotation::Pitch() const { return alpha * 180.0f / kPi + 0.0f; }
float VRotation::Bank() const { return -gamma * 180.0f / kPi + 0.0f; }

// The inverse of Heading, Pitch and Bank: heading 90 is stored as beta = -pi/2 and reads back as
// 90. The signs here, in the getters and in LoadPayload must change together.
void VRotation::SetVar(const char* name, float value) {
    if (Is(name, "heading"))
        beta = -(value * kDegree);
    else if (Is(name, "pitch"))
        alpha = value * kDegree;
    else if (Is(name, "bank"))
        gamma = -(value * kDegree);
}

bool VRotation::GetVar(const char* name, float& value) {
    if (Is(name, "rotation"))
        value = 1;
    else if (Is(name, "heading"))
        value = Heading();
    else if (Is(name, "pitch"))
        value = Pitch();
    else if (Is(name, "bank"))
        value = Bank();
    else
        return false;
    return true;
}

std::string VRotation::Describe() {
    // The degree sign is byte 0xB0 of the game's code page.
    const std::string deg = "\xB0";
    return "[" + DG(Heading()) + deg + ", " + DG(Pitch()) + deg + ", " + DG(Bank()) + deg + "]";
}

// Written in degrees as scripts see them, not in the stored radians, so rounding in the conversion
// may shift the last digits over a save and reload.
void VRotation::SavePayload(ScriptWriter& w) {
    w.Printf(" <%s, %s, %s>", G(Heading()).c_str(), G(Pitch()).c_str(), G(Bank()).c_str());
}

void VRotation::LoadPayload(ScriptReader& r) {
    float v[3];
    ReadBracketed(r, v, 3);
    // The saved order is heading, pitch, bank while alpha holds the pitch, hence index 1 here and
    // 0 for beta.
    alpha = v[1] * kDegree;
    beta = -(v[0] * kDegree);
    gamma = -(v[2] * kDegree);
}

// ---------------------------------------------------------------- VXForm

VXForm::VXForm() : VObject(kVXForm) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

// As a parameter src is only a pointer to rows; the size must come from m to copy all sixteen
// floats.
VXForm::VXForm(const float src[4][4]) : VObject(kVXForm) { std::memcpy(m, src, sizeof m); }

std::string VXForm::Describe() {
    std::string s = "(";
    for (int i = 0; i < 4; ++i) {
        if (i) s += ", ";
        s += "(" + DG(m[i][0]) + ", " + DG(m[i][1]) + ", " + DG(m[i][2]) + ", " + DG(m[i][3]) + ")";
    }
    return s + ")";
}

// Four bracketed rows inside an outer pair; the identity starts "<<1, 0, 0, 0>, <0, 1, 0, 0>".
void VXForm::SavePayload(ScriptWriter& w) {
    w.Printf(" <");
    for (int i = 0; i < 4; ++i)
        w.Printf("%s<%s, %s, %s, %s>", i ? ", " : "", G(m[i][0]).c_str(), G(m[i][1]).c_str(),
                 G(m[i][2]).c_str(), G(m[i][3]).c_str());
    w.Printf(">");
}

void VXForm::LoadPayload(ScriptReader& r) {
    ExpectSymbol(r, '<');
    for (int i = 0; i < 4; ++i) {
        if (i) ExpectSymbol(r, ',');
        ReadBracketed(r, m[i], 4);
    }
    ExpectSymbol(r, '>');
}

// ---------------------------------------------------------------- VColor

VColor::VColor(float r_, float g_, float b_, float a_) : VObject(kVColor), r(r_), g(g_), b(b_), a(a_) {}

void VColor::SetVar(const char* name, float value) {
    if (Is(name, "r"))
        r = value;
    else if (Is(name, "g"))
        g = value;
    else if (Is(name, "b"))
        b = value;
    else if (Is(name, "a"))
        a = value;
}

bool VColor::GetVar(const char* name, float& value) {
    if (Is(name, "color"))
        value = 1;
    else if (Is(name, "r"))
        value = r;
    else if (Is(name, "g"))
        value = g;
    else if (Is(name, "b"))
        value = b;
    else if (Is(name, "a"))
        value = a;
    else
        return false;
    return true;
}

std::string VColor::Describe() { return "<" + DG(r) + ", " + DG(g) + ", " + DG(b) + ", " + DG(a) + ">"; }

void VColor::SavePayload(ScriptWriter& w) {
    w.Printf(" <%s, %s, %s, %s>", G(r).c_str(), G(g).c_str(), G(b).c_str(), G(a).c_str());
}

// The reader is called rd because a parameter named r would hide the field r.
void VColor::LoadPayload(ScriptReader& rd) {
    float v[4];
    ReadBracketed(rd, v, 4);
    r = v[0], g = v[1], b = v[2], a = v[3];
}

// ---------------------------------------------------------------- VObjects

VObject* VObjects::head_ = nullptr;
VObject* VObjects::tail_ = nullptr;
size_t VObjects::count_ = 0;
// Number 0 never names a running collection, because a new object starts with markedIn 0 and must
// count as unmarked.
uint32_t VObjects::collection_ = 0;

// Appending at the tail keeps creation order, which Save writes and Load rebuilds. head_ and tail_
// are either both null or both set.
void VObjects::Register(VObject* o) {
    o->prev_ = tail_;
    o->next_ = nullptr;
    if (tail_)
        tail_->next_ = o;
    else
        head_ = o;
    tail_ = o;
    o->listed_ = true;
    ++count_;
}

void VObjects::Unregister(VObject* o) {
    // After ReleaseAll an object is no longer listed, and its destructor must leave the list
    // alone.
    if (!o->listed_) return;
    if (o->prev_)
        o->prev_->next_ = o->next_;
    else
        head_ = o->next_;
    if (o->next_)
        o->next_->prev_ = o->prev_;
    else
        tail_ = o->prev_;
    o->prev_ = o->next_ = nullptr;
    o->listed_ = false;
    --count_;
}

// Only variables of a VarTree keep an object alive, and the fields of a marked object are not
// searched. A value object held just by a C++ pointer or a temporary float is deleted here, so
// callers must not keep one across this call.
void VObjects::Collect() {
    if (head_) {
        // Each collection has its own number, so no pass clears the marks;
        // when the numbers wrap round every mark is cleared once.
        if (++collection_ == 0) {
            for (VObject* o = head_; o; o = o->next_) o->markedIn = 0;
            collection_ = 1;
        }
        const uint32_t now = collection_;
        for (VarTree* tree : VarTreeRegistry())
            for (const auto& var : tree->Variables()) {
                // Variables hold plain numbers and references alike; bits below the id base, such
                // as those of 0, cannot be a reference and skip the lookup. A number whose bits
                // happen to equal a live id merely keeps that object longer.
                uint32_t bits = FloatToBits(var.second);
                if (bits < kVarsIdBase) continue;
                if (Vars* v = Vars::FromBits(bits))
                    if (VObject* o = v->AsValueObject()) o->markedIn = now;
            }
        // Swept from the tail: the object registry drops entries searching
        // from its end, where the youngest objects stand.
        for (VObject* o = tail_; o;) {
            // Taken before the delete, which destroys the links of o.
            VObject* prev = o->prev_;
            if (o->markedIn != now) delete o;
            o = prev;
        }
    }
    // Set for an empty list too, and after a collection started by Save, so the next timed one is
    // a full period away.
    CollectCountdown = kCollectPeriod;
}

void VObjects::Save(ScriptWriter& w, const std::string& indent) {
    Collect();
    w.Printf("\n%s%s\n", indent.c_str(), "VOBJECTS");
    std::string inner = indent + "\t";
    for (VObject* o = head_; o; o = o->next_) o->Save(w, inner);
    w.Printf("%sEND\n", indent.c_str());
}

void VObjects::Load(ScriptReader& r) {
    // Clears the live objects first, because binding a saved id that another object still holds is
    // a fatal error.
    DeleteAll();
    // The flag may already be set by a surrounding load, so its former value is put back on
    // leaving, also before each InputError call here.
    bool wasLoading = LoadingSaveGame;
    LoadingSaveGame = true;
    for (;;) {
        std::string t;
        int k = r.NextToken(t, false);
        if (k != kTokInteger) {
            if (k == kTokIdentifier && Is(t.c_str(), "END")) break;
            LoadingSaveGame = wasLoading;
            if (k == kTokEnd) r.InputError("Unexpected end of file");
            r.InputError("Invalid keyword");
        }
        long kind = std::strtol(t.c_str(), nullptr, 10);
        VObject* o = nullptr;
        switch (kind) {
            case kVString:
                o = new VString();
                break;
            case kVVector:
                o = new VVector();
                break;
            case kVRotation:
                o = new VRotation();
                break;
            case kVXForm:
                o = new VXForm();
                break;
            case kVColor:
                o = new VColor(0, 0, 0, 1);
                break;
            default:
                LoadingSaveGame = wasLoading;
                r.InputError("Invalid VObject type");
        }
        // The constructor has already listed the object, so a reading error inside Load does not
        // lose it; DeleteAll can still free it.
        o->Load(r);
    }
    LoadingSaveGame = wasLoading;
}

// Each destructor unlinks its object and so moves head_ on, which is what ends the loop.
// References left in variables then resolve to null, as the ids leave the map.
void VObjects::DeleteAll() {
    while (head_) delete head_;
}

void VObjects::ReleaseAll() {
    for (VObject* o = head_; o;) {
        VObject* next = o->next_;
        // Clearing the flag turns a later Unregister into a no-op, so destructors that run after
        // this do not touch the emptied list.
        o->listed_ = false;
        o->prev_ = o->next_ = nullptr;
        o = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

// With ticks of 0.5 a collection comes every 120 ticks. Time overshot past zero is dropped, not
// carried over.
void TickValueCollector(float dt) {
    CollectCountdown -= dt;
    if (CollectCountdown <= 0) VObjects::Collect();
}

// Returns null for a plain number, a reference to a deleted object or another kind, so a caller
// may cast a non-null result to the class of that kind.
VObject* ValueObjectOf(float value, int32_t kind) {
    Vars* v = Vars::FromID(value);
    if (!v) return nullptr;
    VObject* o = v->AsValueObject();
    return o && o->kind == kind ? o : nullptr;
}

// ---------------------------------------------------------------- engine hook

namespace {
// Hands value objects to the engine as plain arrays and strings. Each reader accepts a null
// object, checks the kind before its cast, and leaves the output untouched when it returns false.
class ValueProvider : public ScriptValueObjects {
public:
    // Nobody owns the new object: unless its reference reaches a script variable, the next
    // collection deletes it.
    Vars* NewString(const char* text) override { return new VString(text); }
    bool StringText(Vars* object, std::string& text) override {
        VObject* o = object ? object->AsValueObject() : nullptr;
        if (!o || o->kind != kVString) return false;
        text = static_cast<VString*>(o)->Text();
        return true;
    }
    bool VectorOf(Vars* object, float out[3]) override {
        VObject* o = object ? object->AsValueObject() : nullptr;
        if (!o || o->kind != kVVector) return false;
        auto* v = static_cast<VVector*>(o);
        out[0] = v->x, out[1] = v->y, out[2] = v->z;
        return true;
    }
    bool RotationOf(Vars* object, float out[3]) override {
        VObject* o = object ? object->AsValueObject() : nullptr;
        if (!o || o->kind != kVRotation) return false;
        auto* v = static_cast<VRotation*>(o);
        // These are the stored radians in field order, not the degrees scripts see: heading 90
        // arrives as about -1.5708 in out[1].
        out[0] = v->alpha, out[1] = v->beta, out[2] = v->gamma;
        return true;
    }
    bool ColourOf(Vars* object, float out[4]) override {
        VObject* o = object ? object->AsValueObject() : nullptr;
        if (!o || o->kind != kVColor) return false;
        auto* c = static_cast<VColor*>(o);
        out[0] = c->r, out[1] = c->g, out[2] = c->b, out[3] = c->a;
        return true;
    }
};
}  // namespace

void InstallScriptValueObjects() {
    // Static, because the engine is given a pointer that must outlive this call.
    static ValueProvider provider;
    SetScriptValueObjects(&provider);
}
