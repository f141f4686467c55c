// Fuzz target of the mesh file reader: parses bytes from memory (no device).
// A parsed file must hold only references the reader checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/mesh/dmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MshFileData f;
    std::string why;
    if (!MshParse(data, size, &f, &why)) return 0;
    // What the parser promised: every batch range lies in the arrays.
    for (const MshPart& p : f.Parts)
        for (const MshLevel& l : p.Levels)
            for (const MshBatch& b : l.Batches) {
                if (int64_t(b.FirstVertex) + b.VertexCount > f.VertexCount) std::abort();
                if (b.PrimitiveKind != 0) {
                    const int64_t end = int64_t(b.StartIndex) + (b.PrimitiveKind == 1 ? 2 : 3) * int64_t(b.PrimitiveCount);
                    if (end > int64_t(f.Indices.size())) std::abort();
                }
            }
    if (f.Animations.size() > MESH_MAX_ANIMATIONS) std::abort();
    return 0;
}
