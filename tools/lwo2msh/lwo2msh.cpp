// lwo2msh: converts LightWave objects and scenes into mesh files and images
// into texture files by calling the converter library's exported functions.
//
//   lwo2msh mesh [--flags N] SOURCE.lwo|SOURCE.lws OUT.msh
//   lwo2msh texture [--kind 0-3] [--mips] [--alpha IMAGE] [--invert-alpha]
//                   [--normal 0-2] [--height PERCENT] IMAGE OUT.tex
//   lwo2msh comps SCENE.lws
//
// Exit code 0 on success, 1 when the conversion fails (the library's message
// goes to stderr), 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "meshconv/meshconv.h"

namespace {

// Returns the exit code, so that callers can end with "return Usage()".
int Usage() {
    std::fprintf(stderr,
                 "usage: lwo2msh mesh [--flags N] SOURCE OUT.msh\n"
                 "       lwo2msh texture [--kind 0-3] [--mips] [--alpha IMAGE] [--invert-alpha]\n"
                 "                       [--normal 0-2] [--height PERCENT] IMAGE OUT.tex\n"
                 "       lwo2msh comps SCENE.lws\n");
    return 2;
}

// Base 0 takes decimal, hexadecimal ("0x7") and octal ("010" is 8). The whole text must be a
// number: "7x" leaves end at the "x" and fails. A value too large for long is clamped by strtol
// and then fails the range check. On failure `out` keeps its value, which lets callers preset
// their defaults.
bool ParseInt(const char* text, long low, long high, int& out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!*text || *end || v < low || v > high) return false;
    out = int(v);
    return true;
}

int Mesh(const std::vector<std::string>& args) {
    int flags = 0;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--flags") {
            // The bound is tested before args[i] is read, so an option without its value ends in
            // Usage.
            if (++i >= args.size() || !ParseInt(args[i].c_str(), 0, 7, flags)) return Usage();
        } else {
            files.push_back(args[i]);
        }
    }
    // Whatever is not a known option was taken as a file name; exactly two must remain, source
    // first.
    if (files.size() != 2) return Usage();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    // The library takes the output before the source, the reverse of the command line, and returns
    // 0 on success.
    if (LWO_Convert(files[1].c_str(), files[0].c_str(), uint32_t(flags), error) != 0) {
        std::fprintf(stderr, "lwo2msh: %s: %s\n", files[0].c_str(), error);
        return 1;
    }
    return 0;
}

int Texture(const std::vector<std::string>& args) {
    // A normal of -1 means the option was not given, as ParseInt lets only 0 to 2 through.
    int kind = 0, normal = -1, height = 100;
    bool mips = false, invert = false;
    std::string alpha;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--kind") {
            if (++i >= args.size() || !ParseInt(args[i].c_str(), 0, 3, kind)) return Usage();
        } else if (a == "--normal") {
            if (++i >= args.size() || !ParseInt(args[i].c_str(), 0, 2, normal)) return Usage();
        } else if (a == "--height") {
            if (++i >= args.size() || !ParseInt(args[i].c_str(), 0, 100000, height)) return Usage();
        } else if (a == "--alpha") {
            if (++i >= args.size()) return Usage();
            alpha = args[i];
        } else if (a == "--mips") {
            mips = true;
        } else if (a == "--invert-alpha") {
            invert = true;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return Usage();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    // The single `normal` becomes a switch and a mode: "--normal 2" passes true and 2, no option
    // passes false and 0.
    if (TEX_Convert(files[1].c_str(), files[0].c_str(), alpha.c_str(), kind, mips, normal >= 0,
                    normal < 0 ? 0 : normal, height, invert, error) != 0) {
        std::fprintf(stderr, "lwo2msh: %s: %s\n", files[0].c_str(), error);
        return 1;
    }
    return 0;
}

int Comps(const std::vector<std::string>& args) {
    if (args.size() != 1) return Usage();
    // Static storage keeps the name table off the stack.
    static char folder[MESHCONV_PATH_SIZE];
    static char names[MESHCONV_MAX_COMPONENTS][MESHCONV_COMPONENT_NAME_SIZE];
    int count = 0;
    // Unlike the two converters, this call returns nonzero on success.
    if (!LWO_LWSComps(args[0].c_str(), folder, names, &count)) {
        std::fprintf(stderr, "lwo2msh: %s: cannot list the scene's objects\n", args[0].c_str());
        return 1;
    }
    // The folder is the first line and the names follow one per line, so a scene without objects
    // prints a single line.
    std::printf("%s\n", folder);
    for (int i = 0; i < count; ++i) std::printf("%s\n", names[i]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string command = argv[1];
    // With argc == 2 the list is empty, and each command answers that with Usage.
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "mesh") return Mesh(args);
    if (command == "texture") return Texture(args);
    if (command == "comps") return Comps(args);
    return Usage();
}
