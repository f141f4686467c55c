/*
 * Builds small meshes for the engine to load and reads back what it draws. A mesh comes either
 * from MshWriter, whose W structs Bytes() serialises into a string for PutMesh, or from an
 * LwoWriter that ConvertObject or ConvertScene turns into a file in the same folder. MakeSpace has
 * to succeed before a test loads or draws, since it sets up the disk, the log and the device
 * behind ds_. TearDown takes these apart in reverse order, because the global VDisk only borrows
 * the fixture's disk.
 */
#pragma once
// Fixtures of the mesh tests: a loose virtual disk in a temporary folder
// (meshes under "meshes\", textures under "textures\"), the log in a file,
// a device (null or over a headless GL context), LightWave objects and
// scenes converted into ".msh" files by the converter library, and a small
// writer of ".msh" files whose every field a test can damage.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/render/texfixture.h"
#include "basic/files/vdisk.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "meshconv/lwowriter.h"
#include "meshconv/meshbuild.h"
#include "meshconv/meshconv.h"
#include "tempdir.h"

namespace meshtest {

// A cube of side 1 around c as six quads, faces outward.
inline void AddCube(LwoWriter& w, const std::string& surface, LwoVec3 c = {}, float side = 1.0f) {
    // The bits of a corner's number pick its side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
    // (binary 101) lies at +x, -y, +z.
    int p[8];
    const float h = side / 2;
    for (int i = 0; i < 8; ++i)
        p[i] = w.Point(c.x + ((i & 1) ? h : -h), c.y + ((i & 2) ? h : -h), c.z + ((i & 4) ? h : -h));
    // Each row holds the four corners that share one bit value: 0, 2, 3, 1 all have bit 2 clear
    // and form the -z face. Their order makes the cross product of the first two edges point out
    // of the cube, so reordering a row can turn its face inward.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

// A right triangle in the plane y = 0 with legs of length 1; by the corner order AddCube uses it
// faces -y.
inline void AddTriangle(LwoWriter& w, const std::string& surface, float x = 0) {
    int a = w.Point(x, 0, 0), b = w.Point(x + 1, 0, 0), c = w.Point(x, 0, 1);
    w.Polygon({a, b, c}, surface);
}

// A 4 x 4 A8R8G8B8 texture of one colour (0xAARRGGBB).
inline std::string SolidTex(uint32_t argb) {
    textest::Chain c = textest::MakeChain(4, 4, 4, 1, 0);
    // The lowest byte of the colour goes first, so 0xFFFF0000 is stored as 00 00 FF FF: blue,
    // green, red, alpha.
    for (size_t i = 0; i + 3 < c.levels[0].data.size(); i += 4) {
        c.levels[0].data[i] = uint8_t(argb);
        c.levels[0].data[i + 1] = uint8_t(argb >> 8);
        c.levels[0].data[i + 2] = uint8_t(argb >> 16);
        c.levels[0].data[i + 3] = uint8_t(argb >> 24);
    }
    return textest::BuildTex(4, 4, {c});
}

// ---- a writer of .msh files ------------------------------------------------------

struct WBatch {
    float diffuse[4] = {1, 1, 1, 1}, ambient[4] = {1, 1, 1, 1}, specular[4] = {0, 0, 0, 0},
          emissive[4] = {0, 0, 0, 0};
    float reflection = 0;
    std::string texture;
    uint8_t addrU = 2, addrV = 2, engine = 0, blend = 0, kind = 2;
    // The defaults draw the one triangle that MshWriter holds by default: vertices 0 to 2, from
    // index 0.
    uint32_t firstVertex = 0, vertexCount = 3, startIndex = 0, primitives = 1;
};
struct WLevel {
    float distance = 0;
    std::vector<WBatch> batches{WBatch()};
    // Both counts reach the file as given, but overlay data follows only for 1 to 999 vertices.
    uint32_t overlayVertices = 0, overlayIndices = 0;
    std::vector<uint16_t> overlayIndexValues;
};
struct WMarker {
    std::string name = "blink1";
    // The count is written unchanged, while at most 100 points follow it.
    uint32_t points = 1;
};
struct WPart {
    uint16_t id = 1;
    std::vector<WLevel> levels{WLevel()};
    // The shadow data is written only when there are triangles and neither of the other two counts
    // exceeds 30000.
    uint16_t shadowVertices = 0, shadowEdges = 0, shadowTriangles = 0;
    std::vector<uint16_t> edgeValues;  // pairs; default (0, 1)...
    std::vector<WMarker> markers;
};
// The value comes before the time: WKey{4, 2} is the value 4 at time 2.
struct WKey {
    float value = 0, time = 0;
    uint8_t shape = 3;
    float params[7] = {0, 0, 0, 0, 0, 0, 0};
};
// Without keys a channel holds its constant. Slots 0 to 2 move the node along x, y and z, slot 3
// is its heading and slots 6 to 8 scale it.
struct WChannel {
    uint8_t slot = 0;
    float constant = 0;
    std::vector<WKey> keys;
    uint8_t pre = 1, post = 1;
};
struct WNode {
    uint32_t id = 0x10000000, parent = 0;
    std::string name = "node";
    uint16_t part = 1;
    float pivot[3] = {0, 0, 0}, rest[3] = {0, 0, 0};
    std::vector<WChannel> channels;
};
struct MshWriter {
    // Bytes() copies 12 bytes from here whatever the text, so a replacement must be at least that
    // long.
    const char* magic = "MESH1999J\r\n\x1a";
    uint32_t fps = 0;
    // Not derived from the arrays below: a test that adds vertices or indices must raise these
    // too, or leave them to make the header disagree with the data.
    uint32_t vertexCount = 3, indexCount = 3;
    std::vector<float> positions{0, 0, 0, 1, 0, 0, 0, 1, 0};  // 3 per vertex, the rest of the vertex zero
    std::vector<uint16_t> indices{0, 1, 2};
    std::vector<WPart> parts{WPart()};
    std::vector<WNode> nodes{WNode()};
    // Name, then start and end in seconds.
    std::vector<std::pair<std::string, std::pair<float, float>>> anims;
    // 0xFFFFFFFF means the real number of ranges; another value is written in its place, cut to
    // its low 8 bits.
    uint32_t animCountOverride = 0xFFFFFFFFu;

    std::string s;
    void U8(uint32_t v) { s.push_back(char(v)); }
    // Low byte first: 0x1234 becomes 34 12. The commas here and in Bytes() are operators, which
    // run left to right, so the fields land in the order written.
    void U16(uint32_t v) { U8(v & 255), U8((v >> 8) & 255); }
    void U32(uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
    void F(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // A field of exactly n bytes whose last is zero: longer text is cut to n - 1 characters,
    // shorter text is padded with zeros.
    void Text(const std::string& t, size_t n) {
        std::string f = t.substr(0, n - 1);
        f.resize(n, '\0');
        s += f;
    }
    // Starts from an empty buffer, so a test can change a field and call it again on the same
    // writer.
    std::string Bytes() {
        s.clear();
        s.append(magic, 12);
        U32(fps), U32(vertexCount), U32(indexCount), U16(uint32_t(parts.size())), U16(uint32_t(nodes.size()));
        U8(animCountOverride != 0xFFFFFFFFu ? animCountOverride : uint32_t(anims.size()));
        // The vertices written follow the positions array, not vertexCount. Each takes 14 floats,
        // 56 bytes: position, normal, uv and six zeros.
        const size_t nv = positions.size() / 3;
        for (size_t v = 0; v < nv; ++v) {
            F(positions[3 * v]), F(positions[3 * v + 1]), F(positions[3 * v + 2]);
            F(0), F(0), F(-1);  // normal
            F(positions[3 * v]), F(positions[3 * v + 1]);  // uv
            for (int k = 0; k < 6; ++k) F(0);
        }
        for (uint16_t i : indices) U16(i);
        for (const WPart& p : parts) {
            U16(p.id), U16(uint32_t(p.levels.size())), U16(p.shadowVertices), U16(p.shadowEdges),
                U16(p.shadowTriangles), U16(uint32_t(p.markers.size()));
            for (const WLevel& l : p.levels) {
                F(l.distance), U16(uint32_t(l.batches.size())), U32(l.overlayVertices), U32(l.overlayIndices);
                for (const WBatch& b : l.batches) {
                    for (float f : b.diffuse) F(f);
                    for (float f : b.ambient) F(f);
                    for (float f : b.specular) F(f);
                    for (float f : b.emissive) F(f);
                    F(20), F(b.reflection);
                    Text(b.texture, 260);
                    U8(b.addrU), U8(b.addrV), U8(b.engine), U8(b.blend), U8(b.kind);
                    U32(b.firstVertex), U32(b.vertexCount), U32(b.startIndex), U32(b.primitives);
                }
                // A huge count can thus stand in the header without the writer producing data to
                // match.
                if (l.overlayVertices && l.overlayVertices < 1000) {
                    for (uint32_t i = 0; i < l.overlayVertices * 7; ++i) F(0);
                    for (uint32_t i = 0; i < l.overlayIndices; ++i)
                        U16(i < l.overlayIndexValues.size() ? l.overlayIndexValues[i] : 0);
                }
            }
            if (p.shadowTriangles && p.shadowVertices <= 30000 && p.shadowEdges <= 30000) {
                for (uint32_t i = 0; i < p.shadowVertices * 3u; ++i) F(0);
                for (uint32_t i = 0; i < p.shadowEdges * 2u; ++i)
                    U16(i < p.edgeValues.size() ? p.edgeValues[i] : 0);
                // The three numbers stay below the edge count: 0, 1, 2 with three edges or more,
                // 0, 1, 0 with two.
                for (uint32_t i = 0; i < p.shadowTriangles; ++i) {
                    U16(0), U16(p.shadowEdges > 1 ? 1 : 0), U16(p.shadowEdges > 2 ? 2 : 0), U8(0), F(0), F(0), F(1);
                }
            }
            for (const WMarker& m : p.markers) {
                Text(m.name, 101);
                for (int i = 0; i < 12; ++i) F(float(i));
                U32(7), U32(0), U32(9), U32(m.points);
                for (uint32_t i = 0; i < m.points && i < 100; ++i) F(1), F(2), F(3);
            }
        }
        for (const WNode& n : nodes) {
            U32(n.id), U32(n.parent);
            Text(n.name, 51);
            U16(n.part);
            for (float f : n.pivot) F(f);
            for (float f : n.rest) F(f);
            for (int i = 0; i < 80; ++i) U8(0);
            // Counted from the start of the node: 8 + 51 + 2 + 24 + 80 = 165. Only one byte holds
            // the count, so 256 channels would read as 0.
            U8(uint32_t(n.channels.size()));  // offset 165
            for (const WChannel& c : n.channels) {
                U8(c.slot), F(c.constant), U16(uint32_t(c.keys.size())), U8(c.pre), U8(c.post);
                for (const WKey& k : c.keys) {
                    F(k.value), F(k.time), U8(k.shape);
                    for (float p : k.params) F(p);
                }
            }
        }
        for (const auto& a : anims) {
            Text(a.first, 21);
            F(a.second.first), F(a.second.second);
        }
        return s;
    }
};

// ---- the fixture -------------------------------------------------------------------------

class MeshFixture : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;

    // Disk, log and device; gl = a headless GL device (false when no GL).
    bool MakeSpace(bool gl, const GfxCaps& caps = GfxCaps(), int meshQuality = 2) {
        disk_ = std::make_unique<CVDisk>();
        disk_->Init();
        disk_->SetFolder(dir_.Path().c_str());
        VDisk = disk_.get();
        logPath_ = (dir_.Path() / "test.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
        DSpaceSettings settings;
        settings.MeshQuality = meshQuality;
        DSpaceHost host;
        // A failure here leaves ds_ empty, which TearDown allows for.
        if (!quarn::test::MakeSpaceHost(gl, kW, kH, ctx_, host, caps)) return false;
        ds_ = std::make_unique<DSpace>();
        if (!ds_->Init(host, 0, kW, kH, DM_WINDOW, false, settings)) return false;
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\");
        std::snprintf(ds_->MeshPath, sizeof ds_->MeshPath, "meshes\\");
        PutTex("fx/illum_map", SolidTex(0xFFFFFFFFu));
        return true;
    }
    // Runs after a skipped or failed test as well, hence the check of ds_. The loop ends only
    // because CacheDestroy takes the first mesh off the list.
    void TearDown() override {
        ReleaseShadowBuffers();
        if (ds_) {
            while (ds_->Meshes.First) ds_->Meshes.First->CacheDestroy();
            ForgetTextureNameMap(ds_.get());
        }
        ds_.reset();
        ctx_.reset();
        VDisk = nullptr;
        disk_.reset();
        LogSetPath("");
        CVDisk::ForgetListings();
    }
    // The name has no extension and may hold a folder. Listings are forgotten after each write so
    // that one cached earlier cannot hide the new file.
    void PutTex(const std::string& name, const std::string& bytes) {
        dir_.Write("textures/" + name + ".tex", bytes);
        CVDisk::ForgetListings();
    }
    void PutMesh(const std::string& name, const std::string& bytes) {
        dir_.Write("meshes/" + name + ".msh", bytes);
        CVDisk::ForgetListings();
    }
    // Converts the object into meshes/<name>.msh.
    void ConvertObject(const LwoWriter& w, const std::string& name, uint32_t flags = 0) {
        // A failed ASSERT leaves only this helper, not the test that called it.
        const std::string in = dir_.File("src/" + name + ".lwo").string();
        ASSERT_TRUE(w.Save(in));
        const std::string out = dir_.File("meshes/" + name + ".msh").string();
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        ASSERT_EQ(LWO_Convert(out.c_str(), in.c_str(), flags, error), 0) << error;
        CVDisk::ForgetListings();
    }
    // Converts a scene (under src/scenes, its objects under src/obj) into
    // meshes/<name>.msh.
    void ConvertScene(const std::string& text, const std::string& name, uint32_t flags = 0) {
        const std::string in = dir_.Write("src/scenes/" + name + ".lws", text).string();
        const std::string out = dir_.File("meshes/" + name + ".msh").string();
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        ASSERT_EQ(LWO_Convert(out.c_str(), in.c_str(), flags, error), 0) << error;
        CVDisk::ForgetListings();
    }
    // Takes the file name with its extension. Call it before ConvertScene for each object the
    // scene names.
    void SaveObject(const LwoWriter& w, const std::string& file) { ASSERT_TRUE(w.Save(dir_.File("src/obj/" + file).string())); }
    std::string MeshBytes(const std::string& name) const {
        return quarn::test::TempDir::Read(dir_.Path() / "meshes" / (name + ".msh"));
    }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }

    // Pixels of the device's scene target, 0xAARRGGBB, top row first.
    std::vector<uint32_t> Pixels() {
        // Stays empty when the offscreen surface cannot be created.
        std::vector<uint32_t> out;
        GfxSurface* rb = nullptr;
        if (ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb) < 0) return out;
        EXPECT_GE(ds_->Device->GetRenderTargetData(ds_->BackBuffer, rb), 0);
        GfxLockedRect lr;
        rb->LockRect(&lr, 0);
        const auto* p = static_cast<const uint32_t*>(lr.pBits);
        // Copies 64 * 64 pixels in one run, which relies on rows of exactly 256 bytes.
        out.assign(p, p + kW * kH);
        rb->UnlockRect();
        rb->Release();
        return out;
    }
    // Reads back the whole frame for one pixel; to check several points, call Pixels() once and
    // index it.
    uint32_t Pixel(int x, int y) { return Pixels()[size_t(y * kW + x)]; }
    // Screen pixel of a world point under the current transforms.
    void ScreenOf(const Vector3& p, int* x, int* y) {
        Vector3 s;
        ds_->ProjectPoint(p, &s, nullptr, nullptr);
        *x = int(s.x);
        *y = int(s.y);
    }
    // Camera at the origin looking along +z, 60 degrees, depth 0.5 to 100.
    void LookAlongZ() {
        // This also resets the world transform, so a test places its mesh after the call.
        ds_->SetWorldTransform(IdentityMatrix());
        ds_->SetViewTransform(IdentityMatrix());
        // 0.5236 is half of 60 degrees in radians, which makes s about 1.732.
        const float zn = 0.5f, zf = 100.0f, s = 1.0f / std::tan(0.5236f);
        Matrix4 p;
        // Depth after the divide by z runs from 0 at z = 0.5 to 1 at z = 100.
        p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1, p.m[3][2] = -zn * zf / (zf - zn);
        ds_->SetProjectionTransform(p);
    }

    // Members are destroyed in reverse order, so the folder outlives the disk, and the context
    // outlives the device.
    quarn::test::TempDir dir_;
    std::unique_ptr<CVDisk> disk_;
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::string logPath_;
};

}  // namespace meshtest
