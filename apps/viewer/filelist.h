#pragma once
// The browser's list of viewable files in one folder: textures (".tex"),
// meshes (".msh"), LightWave objects and scenes (".lwo", ".lws") and planet
// images (".tga"), sorted by name without regard to case. The companion
// images that conversions take beside a texture ("__bump", "__lum",
// "__spec", "__night") are never listed. At most kBrowserMaxFiles files are
// kept; a folder with more lists the first ones in name order and says so
// in the log.
#include <string>
#include <vector>

constexpr size_t kBrowserMaxFiles = 5000;

class BrowserFileList {
public:
    // Reads the folder (path with or without a trailing '/'); the current
    // index is the entry named `current` (case-insensitive), else 0, or -1
    // when nothing is listed. An unreadable folder lists nothing.
    void Scan(const std::string& folder, const std::string& current);

    // Whether a file name is listed (extension and companion rules).
    static bool Viewable(const std::string& name);

    const std::vector<std::string>& Names() const { return names_; }
    int Count() const { return int(names_.size()); }
    int index = -1;
    // Files left out because the list was full (0 normally).
    size_t dropped = 0;

private:
    std::vector<std::string> names_;
};

// Case-insensitive comparison of ASCII names (the browser's sort order).
int CompareNoCase(const std::string& a, const std::string& b);
bool EqualNoCase(const std::string& a, const std::string& b);
bool EndsWithNoCase(const std::string& text, const std::string& suffix);
