// Mesh files from outside (mods ship their own): what the loader does with
// a file the reader accepted. The mesh is built on the null graphics device
// (its buffers live in memory), then asked what the game asks of a
// loaded mesh: bounds, detail levels, surface points, nodes and shadow
// volumes. A crash, a sanitizer report or a hang is a fault of the loader.
//
// The first byte chooses the device's detail bias (bits 0-1: the finest
// levels dropped), a transform (bit 2: scaled and moved) and stencil
// shadows (bit 3). The rest is the ".msh" file. Texture names are blanked:
// a missing texture ends the game with its box by design, and textures have
// readers (and a target) of their own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static DSpace* ds = [] {
        LogEnable(false);
        DSpaceHost host;
        host.Null = true;  // buffers in memory, nothing drawn
        auto* d = new DSpace();
        if (!d->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings())) std::abort();
        d->BumpMaps = false;  // the illumination texture is a texture too
        return d;
    }();
    const uint8_t choice = data[0];
    MshFileData f;
    std::string why;
    if (!MshParse(data + 1, size - 1, &f, &why)) return 0;
    for (MshPart& p : f.Parts)
        for (MshLevel& l : p.Levels)
            for (MshBatch& b : l.Batches) b.Texture[0] = 0;
    ds->MeshLodBias = choice & 3;
    ds->StencilShadows = (choice & 8) != 0;
    Matrix4 m = IdentityMatrix();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 2.5f;
    m.m[3][0] = 10.0f;
    auto* mesh = new DMesh;
    mesh->Device = ds;
    if (mesh->Build(f, (choice & 4) ? &m : nullptr)) {
        mesh->ComputeBounds();
        mesh->MarkAnimations();
        (void)mesh->TransformedExtent(m);
        (void)mesh->RandomSurfacePoint();
        mesh->BuildDirectionalSamples();
        (void)mesh->RandomSurfacePointFacing(Vector3{5, 5, 5});
        for (DMeshPart* p = mesh->Parts; p; p = p->Next) {
            for (float d : {0.0f, 50.0f, 1e6f}) (void)mesh->ChooseLevel(p, d, 1.0f, -1);
            if (ds->StencilShadows) mesh->BuildShadowVolume(p, 100.0f);
        }
        (void)mesh->FindNode("blink1");
        for (int i = -1; i <= mesh->VertexCount; ++i) (void)mesh->VertexPosition(i);
    }
    mesh->Destroy();
    return 0;
}
