// qpack: packs every file below a folder into an archive that the game's
// virtual disk mounts (e.g. quarn_00.dat, quarn_00.dap, mods/M/M.dat).
//
//   qpack [--plain .ext]... FOLDER ARCHIVE
//
// --plain stores the files with that extension unscrambled (they are
// streamed as they are stored, e.g. music). Exit code 0 on success, 1 on a
// usage error, 2 when packing failed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/files/vdiskwriter.h"

int main(int argc, char** argv) {
    std::vector<std::string> plain;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0 && i + 1 < argc) {
            plain.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            args.clear();
            break;
        } else {
            args.push_back(argv[i]);
        }
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qpack [--plain .ext]... FOLDER ARCHIVE\n");
        return 1;
    }
    std::string error;
    size_t count = 0;
    if (!PackFolder(args[0], args[1], plain, &error, &count)) {
        std::fprintf(stderr, "qpack: %s\n", error.c_str());
        return 2;
    }
    std::printf("qpack: %zu files packed into %s\n", count, args[1]);
    return 0;
}
