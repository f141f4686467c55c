#pragma once
// On-the-fly conversion of sources for the viewer. A SourceLoader turns a
// LightWave object or scene into "temp/<name>.msh" and each texture the
// mesh names into "temp/<texture>.tex", converting only when a source is
// newer than its converted file (a scene counts each object it loads). The
// converter is meshconv's; it writes to a temporary file and renames it, so
// a half-written file is never newer than its source.
//
// Textures are made from "<name>.tga" in the source's "../textures/"
// folder (planets: the image's own folder), else in the art folder of the
// mod or "../art/ingame/12_textures/meshes/"; "__bump", "__bumh" and
// "__bumc" names are normal maps made from one "__bump" image with the
// "__spec" image as alpha (normal format 0, 1, 2), other names take a
// "__lum" image as alpha, "__night" names take none. Texture names with
// ".." or an absolute path are refused; names with folders get their
// sub-folder under "temp/".
//
// The folders are relative to the current folder (the game folder).
// Failures are logged in red and give -1; main thread only.
#include <cstdint>
#include <string>
#include <vector>

// The path with its backslashes turned into slashes.
std::string ForwardSlashes(std::string p);

// The last-write time of a file in nanoseconds, 0 when it is missing.
int64_t FileTime(const std::string& path);

class SourceLoader {
public:
    SourceLoader();

    // -1 error (logged), 0 up to date, 1 converted (with checkOnly: a
    // conversion is needed). *out gets "temp/" + the source's base name.
    int PrepareMesh(const std::string& source, std::string* out, bool checkOnly);
    // As PrepareMesh for a texture the mesh or planet names; *out gets
    // "temp/" + name.
    int PrepareTexture(const std::string& name, std::string* out);

    // Whether a texture name is one of the normal-map variants.
    static bool IsBumpName(const std::string& name);
    // Normal format of a bump name: 1 for a final lower-case "h", 2 for
    // "c", else 0.
    static int NormalFormat(const std::string& name);

    std::string prefix = "temp/";
    std::string sourceFolder;  // with a trailing '/'
    std::string sourcePath;
    bool planetMode = false;
    // "" or the mounted mod's folder (with a trailing '/').
    std::string modFolder;
    // The names this loader has converted or found up to date, in order.
    std::vector<std::string> textures;
    // Mesh conversions run (counts "converting mesh" lines).
    int meshConversions = 0;
    int textureConversions = 0;
};
