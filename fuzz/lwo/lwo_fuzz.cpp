// Fuzz target: the LightWave object reader, and the mesh building and
// writing of every object it accepts.
#include <cstddef>
#include <cstdint>

#include "meshconv/convutil.h"
#include "meshconv/lwoobject.h"
#include "meshconv/meshbuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string why;
    if (!ReadLwoObjectFromMemory(data, size, &why)) return 0;
    LwoConverter converter;
    converter.decals = true;
    converter.loader = [data, size](const std::string&, std::string* reason) {
        return ReadLwoObjectFromMemory(data, size, reason);
    };
    if (converter.ReadSource("fuzz.lwo")) {
        ByteWriter out;
        converter.MeshFileBytes(out);
    }
    return 0;
}
