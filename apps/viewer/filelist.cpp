/*
 * Reads one folder into a sorted list of the file names the viewer can open and picks the current
 * entry. Scan filters each name through Viewable, sorts, cuts the list to its limit and only then
 * looks for the current file, so the index always refers to the final list. The case-insensitive
 * helpers serve both the sort and the searches.
 */
#include "filelist.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "viewerlog.h"

namespace fs = std::filesystem;

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast is needed because tolower is undefined for negative values, which plain char
        // can give for bytes above 127.
        const int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With an equal beginning the shorter name comes first, so "ship" sorts before "Ship2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a, b) == 0; }

bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

bool BrowserFileList::Viewable(const std::string& name) {
    bool kind = false;
    for (const char* ext : {".tex", ".msh", ".lws", ".lwo", ".tga"}) kind = kind || EndsWithNoCase(name, ext);
    if (!kind) return false;
    // Companion images are inputs of a conversion, named in exact case.
    for (const char* companion : {"__bump.tga", "__lum.tga", "__spec.tga", "__night.tga"})
        if (name.find(companion) != std::string::npos) return false;
    return true;
}

void BrowserFileList::Scan(const std::string& folder, const std::string& current) {
    names_.clear();
    dropped = 0;
    std::error_code ec;
    std::vector<std::string> found;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        if (Viewable(name)) found.push_back(name);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const int c = CompareNoCase(a, b);
        // Names that differ only in case fall back to an exact comparison, which keeps their order
        // the same whatever order the folder is read in.
        return c != 0 ? c < 0 : a < b;
    });
    // Cut after sorting, so the names kept are the first in order.
    if (found.size() > kBrowserMaxFiles) {
        dropped = found.size() - kBrowserMaxFiles;
        found.resize(kBrowserMaxFiles);
        ViewerLogPrint(kLogPlain, 0, "the folder holds %zu more viewable files than the %zu listed", dropped,
                       kBrowserMaxFiles);
    }
    names_ = std::move(found);
    // Entry 0 stands unless the loop finds the wanted name, which may have been cut.
    index = names_.empty() ? -1 : 0;
    for (size_t i = 0; i < names_.size(); ++i)
        if (EqualNoCase(names_[i], current)) {
            index = int(i);
            break;
        }
}
