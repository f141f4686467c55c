// WARNING records of the universe data: the block reader and the table.
#include "universe/uwarning.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "platform/paths.h"
#include "script/texts.h"
#include "universe/ukeywords.h"
#include "universe/uuniverse.h"

namespace {

// The copy comes from malloc because the record releases its texts and voices with free. The size
// counts the closing zero, so "abc" takes 4 bytes. The result is null when memory runs out.
char* CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out) std::memcpy(out, text, n);
    return out;
}

// Only the first letter of the colour word counts, in either case: "Green", "g" and "GX" all store
// 0, 1, 0, 1. The letter C goes on to read the components from the data.
void ReadColor(WarningRecord* w, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    static constexpr float kGreen[4] = {0, 1, 0, 1}, kRed[4] = {1, 0, 0, 1}, kYellow[4] = {1, 1, 0, 1};
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which its
    // behaviour is undefined.
    switch (std::toupper(static_cast<unsigned char>(tok[0]))) {
    case 'C': r->ReadRGB(w->Color); return;  // alpha 1
    case 'G': std::memcpy(w->Color, kGreen, sizeof kGreen); return;
    case 'R': std::memcpy(w->Color, kRed, sizeof kRed); return;
    case 'Y': std::memcpy(w->Color, kYellow, sizeof kYellow); return;
    default: r->InputError("Invalid color letter");
    }
}

// The name becomes a named constant with the warning's number (while the
// universe loads its data), and gives the two localised texts.
void ReadName(WarningRecord* w, CVReader* r) {
    char name[TOKEN_BUFFER_SIZE];
    r->ReadString(name);
    if (Universe && Universe->LoadingData) {
        // A name already taken would end the program as a broken invariant;
        // it is a fault of the data file, so it is reported as one.
        if (FindConstant(MakeIdentifier(name), nullptr)) r->InputError("Constant \"%s\" already defined", name);
        AddConstant(name, static_cast<float>(w->ID));
    }
    // A second Name in the same block replaces the texts of the first, so the old copies are freed
    // here; freeing null does nothing.
    std::free(w->NameText);
    std::free(w->DescriptionText);
    w->NameText = CopyText(GetText(name));
    std::string description = std::string(">") + name;
    w->DescriptionText = CopyText(GetText(description.c_str()));
}

void ReadIcon(WarningRecord* w, CVReader* r) {
    char name[TOKEN_BUFFER_SIZE];
    r->ReadString(name);
    // The name is checked before it is joined to the icon folder below.
    if (!IsPlainName(name)) r->InputError("Invalid icon name \"%s\"", name);
    if (w->Icon) w->Icon->Release();
    // The pointer is cleared before the early return and the load, so that Reset cannot release
    // the old texture a second time.
    w->Icon = nullptr;
    // Without a graphics device (tools, fuzzing) no texture is loaded.
    if (!DS) return;
    std::string path = std::string("icons\\warnings\\") + name;
    w->Icon = DTexture::GetTexture(DS, path.c_str());
    if (!w->Icon) r->InputError("Texture not found");
}

// Appends file names up to the closing semicolon. The count is not reset first, so a second Voice
// line in a block adds to the first.
void ReadVoices(WarningRecord* w, CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_SYMBOL && tok[0] == ';') return;
        if (k != TOKEN_STRING) r->InputError("%s", "");
        // The check comes before the store and keeps the index within 0..4; a sixth name is an
        // input error.
        if (w->VoiceCount >= kWarningVoices) r->InputError("Too many voices");
        if (!IsPlainName(tok)) r->InputError("Invalid voice name \"%s\"", tok);
        w->Voices[w->VoiceCount++] = CopyText(tok);
    }
}

}  // namespace

WarningRecord::~WarningRecord() { Reset(); }

// Every pointer is set to null once released, so a repeated call, or the destructor after a call,
// frees nothing twice.
void WarningRecord::Reset() {
    if (Icon) Icon->Release();
    for (char*& v : Voices) {
        std::free(v);
        v = nullptr;
    }
    std::free(NameText);
    std::free(DescriptionText);
    ID = Group = Priority = VoiceCount = 0;
    Duration = Interval = 0;
    Icon = nullptr;
    std::memset(Color, 0, sizeof Color);
    Blink = 0;
    NameText = DescriptionText = nullptr;
}

// Duration gets its default of 5 seconds before the loop, so that a Duration line can override it.
// Other fields keep their values unless a line sets them.
void ReadWarning(WarningRecord* w, CVReader* r) {
    w->Duration = 5;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        static constexpr KeywordTable kWords(
            {"WARNING", "Group", "Priority", "Name", "Duration", "Interval", "Icon", "Color", "Blink", "Voice"});
        // The case labels are looked up in the same table at compile time, so the words may be
        // reordered without touching the cases. Each continue goes on with the token loop.
        switch (kWords.Find(tok)) {
        case kWords["WARNING"]: return;  // the block's closing word
        case kWords["Group"]: w->Group = r->ReadInteger(); continue;
        case kWords["Priority"]: w->Priority = r->ReadInteger(); continue;
        case kWords["Name"]: ReadName(w, r); continue;
        case kWords["Duration"]: w->Duration = r->ReadSingle(); continue;
        case kWords["Interval"]: w->Interval = r->ReadSingle(); continue;
        case kWords["Icon"]: ReadIcon(w, r); continue;
        case kWords["Color"]: ReadColor(w, r); continue;
        case kWords["Blink"]: w->Blink = 1; continue;
        case kWords["Voice"]: ReadVoices(w, r); continue;
        default: r->InputError("Invalid keyword");
        }
    }
}

WarningRecord* WarningTable() { return Universe ? Universe->Warnings : nullptr; }

// The range is tested before the table is indexed: 199 is the last usable number, and 200 gives
// null without touching memory past the end.
const WarningRecord* FindWarning(int32_t id) {
    WarningRecord* table = WarningTable();
    if (!table || id < 1 || id >= kWarningCount || !table[id].Defined()) return nullptr;
    return &table[id];
}
