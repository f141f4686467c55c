// The interface's data from a game or mod folder, read through the virtual
// disk as the game reads it: the colour table "gui\defcolors.ini", the
// folder tree of container templates below "gui\containers\" (every
// ".cont" file in it and its sub-folders) and the intro's text blocks
// ("universe\texts\misc\intro1.txt"). Input errors leave through the hook
// instead of ending the run; anything else (a crash, a sanitizer report, a
// hang) is a fault.
//
// The first byte chooses the reader: 0 (and 3) the colour table, 1 the
// template folder, 2 an intro text block. For the folder, the rest is a
// list of files separated by zero bytes, each its path below the folder
// ('/' between folders; other bytes than letters, digits, '_' and '.' are
// dropped), a newline and its text. The files live in a folder made once
// for the process and emptied for each input.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "astron/intro/sintro.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/text/dscreen.h"
#include "scratchfolder.h"

namespace {

struct InputErrorSeen {};
void Throw(const char*, const char*) { throw InputErrorSeen{}; }

namespace fs = std::filesystem;

// A path below the template folder made of the input's bytes: at most four
// folders deep, each name at most 40 characters.
fs::path SafePath(std::string_view raw) {
    fs::path p;
    std::string name;
    int depth = 0;
    auto flush = [&] {
        if (!name.empty() && name != "." && name != ".." && depth < 5) p /= name, ++depth;
        name.clear();
    };
    for (char c : raw) {
        if (c == '/') flush();
        else if ((std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') && name.size() < 40)
            name += c;
    }
    flush();
    return p;
}

void Folder(GUISpace* space, const fs::path& root, std::string_view rest) {
    const fs::path folder = root / "gui" / "containers";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    int files = 0;
    while (!rest.empty() && files < 16) {
        const size_t end = std::min(rest.find('\0'), rest.size());
        std::string_view entry = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const size_t nl = std::min(entry.find('\n'), entry.size());
        const fs::path rel = SafePath(entry.substr(0, nl));
        if (rel.empty()) continue;
        const std::string_view text = nl < entry.size() ? entry.substr(nl + 1) : std::string_view();
        fs::create_directories((folder / rel).parent_path(), ec);
        if (fs::is_directory(folder / rel, ec)) continue;
        fuzzsupport::WriteScratchFile(folder / rel, text.data(), text.size());
        ++files;
    }
    CVDisk::ForgetListings();
    space->LoadContainerDir("gui\\containers\\", "");
    for (GUIContainer* c : space->containers) delete c;
    space->containers.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    static GUISpace* space = [] {
        LogEnable(false);
        SetInputErrorHook(Throw);
        const fs::path& root = fuzzsupport::ScratchFolder("guidata-fuzz");
        fs::create_directories(root / "universe" / "texts" / "misc");
        fs::create_directories(root / "gui");
        static CVDisk disk;
        disk.Init();
        disk.SetFolder(root.c_str());
        VDisk = &disk;
        return new GUISpace(nullptr, nullptr);
    }();
    const fs::path& root = fuzzsupport::ScratchRoot();
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] & 3) {
            case 1: Folder(space, root, rest); break;
            case 2: {
                fuzzsupport::WriteScratchFile(root / "universe" / "texts" / "misc" / "intro1.txt", rest.data(),
                                              rest.size());
                SIntro intro;  // owns its text screen
                intro.TextScreen = new DScreen();
                intro.TextScreen->Init(nullptr);
                intro.AddTextBlock(0, 100, 400, "intro1.txt");
                intro.AddTextBlock(1, 100, 100, "intro1.txt");
                for (int i = 0; i < 8; ++i) intro.TextScreen->Tick(0.75f);
                break;
            }
            default:
                fuzzsupport::WriteScratchFile(root / "gui" / "defcolors.ini", rest.data(), rest.size());
                space->LoadColors();
                break;
        }
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
