#include "basic/files/consts.h"

#include <strings.h>

#include <map>
#include <mutex>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

namespace {

struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Created on first use, so that globals of any module may add constants
// while they are constructed.
std::map<std::string, float, NoCaseLess>& Table() {
    static std::map<std::string, float, NoCaseLess> table;
    return table;
}

}  // namespace

bool AddConstant(const char* name, float value) {
    std::string id = MakeIdentifier(name ? name : "");
    auto& table = Table();
    if (table.count(id)) FatalErrorF("Constant \"%s\" already defined", id.c_str());
    table.emplace(std::move(id), value);
    return true;
}

bool FindConstant(const char* name, float* value) {
    auto& table = Table();
    auto it = table.find(name ? name : "");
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
