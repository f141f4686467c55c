#pragma once
// Draws the error display of a mesh (meshcheck.h) over it: the faulty
// triangles and edges in their colours with one alpha for all, blended over
// what is drawn, without lighting or texture, in the given world transform.
// The vertices go into device buffers once, when the mesh is loaded; each
// frame only sets the alpha (the texture factor) and draws.
#include <vector>

#include "basic/maths/commonmath.h"
#include "meshcheck.h"

class DSpace;
class IDirect3DVertexBuffer;

class ErrorDisplayBuffers {
public:
    ErrorDisplayBuffers() = default;
    ~ErrorDisplayBuffers();
    ErrorDisplayBuffers(const ErrorDisplayBuffers&) = delete;
    ErrorDisplayBuffers& operator=(const ErrorDisplayBuffers&) = delete;

    // Replaces the buffers with the faults of `errors` (nothing to draw
    // when there are none or no device).
    void Build(DSpace* ds, const std::vector<PartErrors>& errors);
    void Release();
    void Draw(const Matrix4& world, float alpha);
    int Triangles() const { return triangles_; }

private:
    DSpace* ds_ = nullptr;
    IDirect3DVertexBuffer* triangleBuffer_ = nullptr;
    IDirect3DVertexBuffer* edgeBuffer_ = nullptr;
    int triangles_ = 0, edges_ = 0;
};
