// Fuzz target: the LightWave scene reader with item resolution, building
// and writing; object names with "ship" in them load a fixed ship object.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzobjects.h"
#include "meshconv/convutil.h"
#include "meshconv/meshbuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> ship = fuzzobjects::Ship().Bytes();
    LwoConverter converter;
    converter.decals = (size & 1) != 0;
    converter.loader = [](const std::string& path, std::string* why) -> std::unique_ptr<LwoObject> {
        if (!ContainsNoCase(path, "ship")) return nullptr;
        return ReadLwoObjectFromMemory(ship.data(), ship.size(), why);
    };
    std::string text(reinterpret_cast<const char*>(data), size);
    if (converter.ReadSceneText(text, "obj/")) {
        ByteWriter out;
        converter.MeshFileBytes(out);
    }
    return 0;
}
