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
// without regard to case, every other byte as it is. The tokenizer looks a
// name up for every "#NAME" it reads, so the table is hashed.
inline unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned>(u - 'A') < 26u ? static_cast<unsigned char>(u | 0x20) : u;
}

struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const {
        uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a over the folded bytes
        for (char c : s) h = (h ^ Fold(c)) * 0x100000001B3ull;
        return static_cast<size_t>(h);
    }
};

struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (Fold(a[i]) != Fold(b[i])) return false;
        return true;
    }
};

using ConstantTable = std::unordered_map<std::string, float, NoCaseHash, NoCaseEqual>;

// Created on first use, so that globals of any module may add constants
// while they are constructed.
ConstantTable& Table() {
    static ConstantTable table;
    return table;
}

}  // namespace

bool AddConstant(const char* name, float value) {
    std::string id = MakeIdentifier(name ? name : "");
    // try_emplace leaves the key untouched when the name is taken.
    if (!Table().try_emplace(std::move(id), value).second)
        FatalErrorF("Constant \"%s\" already defined", id.c_str());
    return true;
}

bool FindConstant(const char* name, float* value) { return FindConstant(std::string_view(name ? name : ""), value); }

bool FindConstant(std::string_view name, float* value) {
    auto& table = Table();
    auto it = table.find(name);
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
