/*
 * Gives the user a lasting random identity code, kept as one line of hex digits in "mpidentity". A
 * stored code is reused if it passes IsCode; otherwise a new one is made and written. If writing
 * fails the new code is still returned, but it does not last to the next call.
 */
#include "net/identity.h"

#include <sys/random.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "basic/core/error.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"

namespace {

bool IsCode(const std::string& s) {
    if (s.size() != kIdentityCodeLength) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string MakeCode() {
    unsigned char bytes[kIdentityCodeLength / 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    std::string code;
    char hex[3];
    for (unsigned char b : bytes) {
        // The padding matters: byte 10 gives "0a", while a single "a" would make the code too
        // short for IsCode.
        std::snprintf(hex, sizeof hex, "%02x", b);
        code += hex;
    }
    return code;
}

}  // namespace

std::string GetIdentityCode(const std::string& folderIn) {
    std::string folder = folderIn.empty() ? GetUserDataFolder() : folderIn;
    std::string path = JoinPath(folder, "mpidentity");
    {
        // A missing file reads as empty text, which IsCode refuses, so it needs no case of its
        // own.
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (IsCode(text)) return text;
    }
    std::string code = MakeCode();
    std::string error;
    MakeFolders(folder.c_str());
    std::string line = code + "\n";
    if (!WriteFileAtomically(path, line.data(), line.size(), 0600, &error))
        LogPrint("identity code could not be kept in \"%s\": %s", path.c_str(), error.c_str());
    return code;
}
