// Writes the seeds of fuzz_savefile: each file named on the command line
// (an unpacked save's text), as the game writes a save file (scrambled and
// packed, with the save signature), into the folder given first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "game/saves/savefiles.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seed folder> <unpacked save>...\n", argv[0]);
        return 2;
    }
    LogEnable(false);
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::string out = (std::filesystem::path(argv[1]) / std::filesystem::path(argv[i]).filename()).string();
        CVFile f;
        if (!in || !f.OpenOut(out.c_str(), kSaveSignature, true, true) || !f.Write(text.data(), uint32_t(text.size())) ||
            !f.Close()) {
            std::fprintf(stderr, "%s: not written\n", out.c_str());
            return 1;
        }
    }
    return 0;
}
