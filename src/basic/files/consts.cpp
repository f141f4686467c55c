#include "basic/files/consts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

namespace {

// Names compare as strcasecmp compares them in the C locale: ASCII letters
// without regard to case, every other byte as it is. The table holds each
// name folded (its capital letters made small), so that a look-up folds the
// name once and then hashes and compares plain bytes: the tokenizer looks a
// name up for every "#NAME" it reads.
inline char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<char>(static_cast<unsigned>(u - 'A') < 26u ? u | 0x20 : u);
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = Fold(c);
    return folded;
}

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using ConstantTable = std::unordered_map<std::string, float, NameHash, std::equal_to<>>;

// Created on first use, so that globals of any module may add constants
// while they are constructed.
ConstantTable& Table() {
    static ConstantTable table;
    return table;
}

}  // namespace

bool AddConstant(const char* name, float value) {
    std::string id = MakeIdentifier(name ? name : "");
    if (!Table().try_emplace(Folded(id), value).second)
        FatalErrorF("Constant \"%s\" already defined", id.c_str());
    return true;
}

bool FindConstant(const char* name, float* value) { return FindConstant(std::string_view(name ? name : ""), value); }

bool FindConstant(std::string_view name, float* value) {
    auto& table = Table();
    // Names are short: folded on the stack.
    char buffer[64];
    std::string longName;
    std::string_view key;
    if (name.size() <= sizeof buffer) {
        for (size_t i = 0; i < name.size(); ++i) buffer[i] = Fold(name[i]);
        key = std::string_view(buffer, name.size());
    } else {
        longName = Folded(name);
        key = longName;
    }
    auto it = table.find(key);
    if (it == table.end()) return false;
    if (value) *value = it->second;
    return true;
}

void LoadConstantsFile(const char* path) {
    CVReader* F = VDisk ? VDisk->Open(path, nullptr, true, false, nullptr, false, 0, false) : nullptr;
    QASSERT_AT(F, "F", "_basic/common", 659);
    F->ReadConstants();
    delete F;
}

size_t ConstantCount() { return Table().size(); }
void ClearConstants() { Table().clear(); }
