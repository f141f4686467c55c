// The LightWave object reader: layers, tags and surfaces, the old LWOB
// format, and damaged files, which give a clear failure and no output.
#include <cmath>
#include <cstring>

#include "fixtures.h"
#include "meshconv/lwoobject.h"

namespace {

// Hand-made IFF bytes for files our writer does not make.
struct Iff {
    // Bodies are copied in whole by Chunk and Sub, and the size goes in ahead of the bytes, so a
    // body has to be complete before it is wrapped.
    std::vector<uint8_t> b;
    Iff& U1(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    // Numbers are stored big-endian: 0x0102 goes in as 01 02. U4 relies on the same order by
    // writing its upper half first.
    Iff& U2(uint16_t v) { return U1(uint8_t(v >> 8)).U1(uint8_t(v)); }
    Iff& U4(uint32_t v) { return U2(uint16_t(v >> 16)).U2(uint16_t(v)); }
    Iff& F4(float f) {
        // The bit pattern is copied, not the value converted, so 1.0f becomes 0x3F800000 and is
        // stored as 3F 80 00 00.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return U4(u);
    }
    Iff& S0(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        U1(0);
        // A string takes an even number of bytes with its NUL: "Hull" is 4 + 1 = 5 and gets one
        // more zero, "gun" is 3 + 1 = 4 and gets none.
        if ((s.size() + 1) & 1) U1(0);
        return *this;
    }
    // The 32-bit size counts the body alone. An odd body is followed by a zero byte that the size
    // leaves out, which keeps the next chunk on an even offset.
    Iff& Chunk(const char* id, const Iff& body) {
        // LwoId is given a five-character array, the type of a literal such as "FACE", but id has
        // already decayed to a pointer. The cast restores the array type, so id must be four
        // characters and a NUL.
        U4(LwoId(*reinterpret_cast<const char(*)[5]>(id)));
        U4(uint32_t(body.b.size()));
        b.insert(b.end(), body.b.begin(), body.b.end());
        if (body.b.size() & 1) U1(0);
        return *this;
    }
    // Laid out like Chunk but with a 16-bit size, the form used inside a SURF chunk. A body over
    // 65535 bytes would have its size cut to the low 16 bits.
    Iff& Sub(const char* id, const Iff& body) {
        U4(LwoId(*reinterpret_cast<const char(*)[5]>(id)));
        U2(uint16_t(body.b.size()));
        b.insert(b.end(), body.b.begin(), body.b.end());
        if (body.b.size() & 1) U1(0);
        return *this;
    }
    static std::vector<uint8_t> Form(const char* type, const Iff& chunks) {
        Iff inner;
        // The form type belongs to the FORM body, so the size includes its 4 bytes: a form without
        // chunks has size 4 and is 12 bytes long in total.
        inner.U4(LwoId(*reinterpret_cast<const char(*)[5]>(type)));
        inner.b.insert(inner.b.end(), chunks.b.begin(), chunks.b.end());
        Iff file;
        file.Chunk("FORM", inner);
        return file.b;
    }
};

// Body of a PNTS chunk: (0,0,0), (1,0,0) and (0,0,1), three floats each and 36 bytes in all. Valid
// point indices are therefore 0 to 2.
Iff ThreePoints() {
    Iff p;
    p.F4(0).F4(0).F4(0).F4(1).F4(0).F4(0).F4(0).F4(0).F4(1);
    return p;
}

// Body of a new-format POLS chunk: the polygon type, then a vertex count and the indices. The
// defaults fit ThreePoints; a test passes another index to name a point that is not there.
Iff OneTriangle(uint16_t a = 0, uint16_t b = 1, uint16_t c = 2) {
    Iff p;
    p.U4(LwoId("FACE")).U2(3).U2(a).U2(b).U2(c);
    return p;
}

// A null result means the bytes were refused; the reason then goes to why if the caller passed
// one. The caller owns the object.
std::unique_ptr<LwoObject> Read(const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    return ReadLwoObjectFromMemory(bytes.data(), bytes.size(), why);
}

}  // namespace

TEST(LwoReader, ObjectWithoutLayerChunkHasLayerZeroWithoutParent) {
    Iff chunks;
    // No LAYR comes before the points, so the reader has to make a layer itself to hold them.
    chunks.Chunk("PNTS", ThreePoints()).Chunk("POLS", OneTriangle());
    auto obj = Read(Iff::Form("LWO2", chunks));
    ASSERT_TRUE(obj);
    ASSERT_EQ(obj->layers.size(), 1u);
    EXPECT_EQ(obj->layers[0].number, 0);
    EXPECT_EQ(obj->layers[0].parent, -1);
    ASSERT_EQ(obj->layers[0].polygons.size(), 1u);
    EXPECT_EQ(obj->layers[0].polygons[0].surface, nullptr);  // no tags: no surface
}

TEST(LwoReader, LayerParentOnlyWhenTheChunkHoldsIt) {
    Iff l1, l2;
    // The layer body is number, flags, pivot and name, and here it ends with the name. The second
    // layer below adds two more bytes, the parent's number 0, so parent 0 and no parent (-1) must
    // be told apart by the chunk's length.
    l1.U2(0).U2(0).F4(0).F4(0).F4(0).S0("hull");
    l2.U2(1).U2(0).F4(0).F4(0).F4(0).S0("gun").U2(0);
    Iff chunks;
    chunks.Chunk("LAYR", l1).Chunk("PNTS", ThreePoints()).Chunk("LAYR", l2).Chunk("PNTS", ThreePoints());
    auto obj = Read(Iff::Form("LWO2", chunks));
    ASSERT_TRUE(obj);
    ASSERT_EQ(obj->layers.size(), 2u);
    EXPECT_EQ(obj->layers[0].name, "hull");
    EXPECT_EQ(obj->layers[0].parent, -1);
    EXPECT_EQ(obj->layers[1].parent, 0);
    // Points go to the layer opened last: three here, not six, although the file holds two PNTS
    // chunks.
    EXPECT_EQ(obj->layers[1].points.size(), 3u);
}

TEST(LwoReader, TagWithoutSurfaceGetsADefaultGreySurface) {
    Iff tags, ptag;
    tags.S0("Default").S0("Hull");
    // One pair of polygon and tag: polygon 0 gets tag 1. Using the second tag shows that the
    // number is followed and the first name is not simply taken. There is no SURF chunk, so the
    // surface has to come from the tag alone.
    ptag.U4(LwoId("SURF")).U2(0).U2(1);
    Iff chunks;
    chunks.Chunk("TAGS", tags).Chunk("PNTS", ThreePoints()).Chunk("POLS", OneTriangle()).Chunk("PTAG", ptag);
    auto obj = Read(Iff::Form("LWO2", chunks));
    ASSERT_TRUE(obj);
    const LwoSurface* s = obj->layers[0].polygons[0].surface;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Hull");
    EXPECT_NEAR(s->color.x, 0.78431f, 1e-5);
    EXPECT_NEAR(s->color.z, 0.78431f, 1e-5);
    EXPECT_EQ(s->sideFlags, 1);
    EXPECT_FLOAT_EQ(s->diffuse, 1.0f);
}

TEST(LwoReader, SmoothingJoinsNormalsWithinTheAngle) {
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), c = w.Point(0, 0, 1), d = w.Point(0, 1, 0);
    w.Polygon({a, b, c}, "S");  // normal -Y
    w.Polygon({a, d, b}, "S");  // normal -Z: 90 degrees away
    // The faces are 90 degrees apart, about 1.5708 radians, so 1.6 lets them join. Point a then
    // gets the normalised sum of (0,-1,0) and (0,0,-1), which is (0,-0.70711,-0.70711).
    w.Surface("S").smoothingAngle = 1.6f;
    auto bytes = w.Bytes();
    auto obj = Read(bytes);
    ASSERT_TRUE(obj);
    const LwoVec3& n = obj->layers[0].polygons[0].vertices[0].normal;  // point a, shared
    EXPECT_NEAR(n.y, -0.70711f, 1e-4);
    EXPECT_NEAR(n.z, -0.70711f, 1e-4);
    const LwoVec3& lone = obj->layers[0].polygons[0].vertices[2].normal;  // point c, not shared
    EXPECT_NEAR(lone.y, -1.0f, 1e-6);
    w.Surface("S").smoothingAngle = 1.5f;  // below 90 degrees: no smoothing
    bytes = w.Bytes();
    // This assignment destroys the first object, and the references n and lone point into it. They
    // must not be used from here on, so the next check goes through obj again.
    obj = Read(bytes);
    ASSERT_TRUE(obj);
    EXPECT_NEAR(obj->layers[0].polygons[0].vertices[0].normal.y, -1.0f, 1e-6);
}

// Faces are smoothed together exactly when their normals are at most the
// smoothing angle apart, also when the angle is a hair above or below it.
TEST(LwoReader, SmoothingFollowsTheAngleCloseToItToo) {
    // A small, a nearly right and a nearly flat-folded angle in radians, so that the comparison is
    // tried where the cosine changes slowly as well as where it changes fast.
    for (double fold : {0.5, 1.5, 3.0}) {
        LwoWriter w;
        int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), c = w.Point(0, 0, 1);
        // The normals enclose exactly fold: their dot product is -cos t = cos(fold). For fold 0.5,
        // t is about 2.6416 and the second normal about (0, -0.878, -0.479).
        const double t = 3.14159265358979 - fold;  // second normal (0, cos t, -sin t), first -Y
        int d = w.Point(0, float(std::sin(t)), float(std::cos(t)));
        w.Polygon({a, b, c}, "S");
        w.Polygon({a, d, b}, "S");
        auto bytes = w.Bytes();
        auto obj = Read(bytes);
        ASSERT_TRUE(obj);
        const LwoVec3 &n0 = obj->layers[0].polygons[0].normal, &n1 = obj->layers[0].polygons[1].normal;
        // Measured from the normals as read, because rounding the points to floats moves the angle
        // slightly away from fold and the offsets tried below go down to 0.0003. It has to be
        // computed before the loop, which replaces obj and so frees n0 and n1.
        const double between = std::acos(double(n0.x) * n1.x + double(n0.y) * n1.y + double(n0.z) * n1.z);
        for (double off : {-0.05, -0.0003, 0.0003, 0.05}) {
            w.Surface("S").smoothingAngle = float(between + off);
            bytes = w.Bytes();
            obj = Read(bytes);
            ASSERT_TRUE(obj);
            const LwoPolygon& p = obj->layers[0].polygons[0];
            const LwoVec3& shared = p.vertices[0].normal;  // point a, on both faces
            // Joining turns the normal far more than 0.001: at the smallest fold, 0.5, the mean
            // lies 0.25 radians from each face, which moves z by about 0.247. Rounding alone stays
            // below the limit.
            bool smoothed =
                std::fabs(shared.y - p.normal.y) > 1e-3f || std::fabs(shared.z - p.normal.z) > 1e-3f;
            EXPECT_EQ(smoothed, off > 0) << "fold " << fold << ", angle " << off << " from it";
            // Compared exactly, since a corner with a single face has nothing to be averaged with
            // and must keep the face normal bit for bit.
            EXPECT_EQ(p.vertices[2].normal.y, p.normal.y);  // point c: on one face only
        }
    }
}

TEST(LwoReader, OldFormatSurfacesFlagsTexturesAndSequences) {
    Iff srfs, surf, pols, surf2;
    srfs.S0("Hull").S0("Glow");
    // Old-format polygons have no type id: a vertex count, the indices, then a signed surface
    // number that counts from 1. Here 1 means "Hull", the first name in SRFS.
    pols.U2(3).U2(0).U2(1).U2(2).U2(1);
    // After a negative surface number comes a count of detail polygons, here 0. The reader has to
    // consume it, or the next polygon would start two bytes off. The surface is the number without
    // its sign.
    pols.U2(3).U2(0).U2(2).U2(1).U2(0xFFFF).U2(0);  // surface -1: detail polygons follow
    surf.S0("Hull");
    // Colour bytes are divided by 255, so 255 gives 1.0 and 51 gives 0.2; the fourth byte is not
    // part of the colour.
    surf.Sub("COLR", Iff().U1(255).U1(0).U1(51).U1(0));
    // These two bits are the source of both sideFlags 3 and the smoothing angle of 1.56207, about
    // 89.5 degrees, checked below; no other sub-chunk here sets them.
    surf.Sub("FLAG", Iff().U2(4 | 256));
    // Old-format levels are fractions of 256, so 128 is 0.5.
    surf.Sub("DIFF", Iff().U2(128));
    surf.Sub("GLOS", Iff().U2(64));
    // CTEX opens a texture, and the TIMG, TFLG and TSIZ after it belong to that texture until the
    // next CTEX. The order of these calls therefore matters.
    surf.Sub("CTEX", Iff().S0("Planar Image Map"));
    surf.Sub("TIMG", Iff().S0("images/hull.iff"));
    surf.Sub("TFLG", Iff().U2(2));
    surf.Sub("TSIZ", Iff().F4(2).F4(3).F4(4));
    surf.Sub("CTEX", Iff().S0("Cylindrical Image Map"));
    // The "(sequence)" ending marks an image sequence; it is taken off the name and becomes the
    // clip type instead.
    surf.Sub("TIMG", Iff().S0("images/anim (sequence)"));
    surf2.S0("Glow");
    Iff chunks;
    chunks.Chunk("PNTS", ThreePoints())
        .Chunk("SRFS", srfs)
        .Chunk("POLS", pols)
        .Chunk("SURF", surf)
        .Chunk("SURF", surf2);
    auto obj = Read(Iff::Form("LWOB", chunks));
    ASSERT_TRUE(obj);
    ASSERT_EQ(obj->layers[0].polygons.size(), 2u);
    const LwoSurface* s = obj->layers[0].polygons[0].surface;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Hull");
    EXPECT_EQ(obj->layers[0].polygons[1].surface->name, "Hull");  // detail polygons read as ordinary
    EXPECT_EQ(s->sideFlags, 3);
    EXPECT_FLOAT_EQ(s->smoothingAngle, 1.56207f);
    EXPECT_FLOAT_EQ(s->color.x, 1.0f);
    EXPECT_FLOAT_EQ(s->color.z, 0.2f);
    EXPECT_FLOAT_EQ(s->diffuse, 0.5f);
    // Glossiness is logarithmic: ln 64 is about 4.1589, and divided by 20.7944 that gives about
    // 0.2.
    EXPECT_NEAR(s->glossiness, std::log(64.0) / 20.7944, 1e-6);
    ASSERT_EQ(s->colorTextures.size(), 2u);
    EXPECT_EQ(s->colorTextures[0].projection, kProjPlanar);
    EXPECT_EQ(s->colorTextures[0].axis, 1);
    EXPECT_FLOAT_EQ(s->colorTextures[0].size.z, 4.0f);
    EXPECT_EQ(s->colorTextures[1].projection, kProjCylindrical);
    ASSERT_EQ(obj->clips.size(), 2u);
    EXPECT_EQ(obj->clips[0].type, kClipStill);
    EXPECT_EQ(obj->clips[0].fileName, "images/hull.iff");
    EXPECT_EQ(obj->clips[1].type, kClipSequence);
    EXPECT_EQ(obj->clips[1].fileName, "images/anim");
    // Clip numbers count from 1, so 2 means clips[1], the sequence.
    EXPECT_EQ(s->colorTextures[1].clip, 2);
}

TEST(LwoReader, OldFormatSequenceImageMakesNoTexturedPart) {
    Iff srfs, surf, pols;
    srfs.S0("Hull");
    pols.U2(3).U2(0).U2(1).U2(2).U2(1);
    surf.S0("Hull");
    surf.Sub("CTEX", Iff().S0("Planar Image Map"));
    surf.Sub("TIMG", Iff().S0("anim (sequence)"));
    Iff chunks;
    chunks.Chunk("PNTS", ThreePoints()).Chunk("SRFS", srfs).Chunk("POLS", pols).Chunk("SURF", surf);
    quarn::test::TempDir dir;
    auto bytes = Iff::Form("LWOB", chunks);
    std::string in = dir.Write("old.lwo", std::string(bytes.begin(), bytes.end())).string();
    std::string out = dir.File("old.msh").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    ASSERT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 0) << error;
    msh::File f;
    ASSERT_TRUE(msh::Parse(quarn::test::TempDir::Read(out), f));
    // The triangle is still written, as a plain part with an empty texture name; a sequence costs
    // the surface its texture but not its geometry.
    ASSERT_EQ(f.bodies[0].levels[0].parts.size(), 1u);
    EXPECT_EQ(f.bodies[0].levels[0].parts[0].texture, "");
}

// Damaged objects: each gives no object, a reason, and through LWO_Convert
// the message naming the file and no output file.
TEST(LwoReader, DamagedObjectsAreRefusedWithoutOutput) {
    Iff tags, ptag;
    tags.S0("Hull");
    // A valid object, so that the cut and patched copies below fail through their one change
    // alone.
    auto good = [] {
        LwoWriter w;
        meshtest::AddTriangle(w, "Hull");
        return w.Bytes();
    }();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Complete in length and with a known form type; the wrong first id is the sole fault.
    cases.push_back({"not an IFF form", {'F', 'O', 'R', 'X', 0, 0, 0, 4, 'L', 'W', 'O', '2'}});
    cases.push_back({"other form type", Iff::Form("ILBM", Iff())});
    // 11 stops one byte short of the 12-byte form header, 20 falls just behind the first chunk's
    // id and size, and the last cut loses a single byte.
    for (size_t cut : {size_t(11), size_t(20), good.size() / 2, good.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    {
        auto b = good;
        // Byte 4 is the top byte of the big-endian size, so the form now claims at least
        // 0x7F000000 bytes.
        b[4] = 0x7F;  // FORM size far beyond the file
        cases.push_back({"FORM size beyond the file", b});
    }
    {
        Iff chunks;
        // Written by hand because Chunk would store the true size. The data starts at offset 20,
        // and 20 + 0xFFFFFFF0 wraps to 4 in 32 bits, so a bounds check that adds in 32 bits would
        // accept it.
        chunks.U4(LwoId("PNTS")).U4(0xFFFFFFF0u).F4(0);
        cases.push_back({"chunk size beyond the FORM", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, p;
        p.F4(0).F4(0);
        chunks.Chunk("PNTS", p);
        cases.push_back({"points not a multiple of 12 bytes", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, pols;
        // Announces 900 indices and supplies one.
        pols.U4(LwoId("FACE")).U2(900).U2(0);
        chunks.Chunk("PNTS", ThreePoints()).Chunk("POLS", pols);
        cases.push_back({"vertex count beyond the chunk", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks;
        chunks.Chunk("PNTS", ThreePoints()).Chunk("POLS", OneTriangle(0, 1, 7));
        cases.push_back({"polygon naming a missing point", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, pt;
        // The tag number 0 is valid, so the polygon number 5 is the one fault; the next case turns
        // this round with a valid polygon and tag 3.
        pt.U4(LwoId("SURF")).U2(5).U2(0);
        chunks.Chunk("TAGS", tags)
            .Chunk("PNTS", ThreePoints())
            .Chunk("POLS", OneTriangle())
            .Chunk("PTAG", pt);
        cases.push_back({"tag naming a missing polygon", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, pt;
        pt.U4(LwoId("SURF")).U2(0).U2(3);
        chunks.Chunk("TAGS", tags)
            .Chunk("PNTS", ThreePoints())
            .Chunk("POLS", OneTriangle())
            .Chunk("PTAG", pt);
        cases.push_back({"surface tag out of range", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, vm;
        vm.U4(LwoId("TXUV")).U2(2).S0("uv").U2(9).F4(0).F4(0);
        chunks.Chunk("PNTS", ThreePoints()).Chunk("VMAP", vm);
        cases.push_back({"vertex map naming a missing point", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, vm;
        // At this dimension one entry would need 65535 * 4 = 262,140 bytes of values, and 4 are
        // there.
        vm.U4(LwoId("TXUV")).U2(0xFFFF).S0("uv").U2(0).F4(0);
        chunks.Chunk("PNTS", ThreePoints()).Chunk("VMAP", vm);
        cases.push_back({"vertex map dimension beyond the chunk", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, s;
        // Four bytes are an even length, so Chunk adds no padding zero that could pass for the
        // missing NUL.
        s.U1('H').U1('u').U1('l').U1('l');  // name without its NUL
        chunks.Chunk("SURF", s);
        cases.push_back({"string without end", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, s;
        s.S0("Hull").S0("");
        s.U4(LwoId("COLR")).U2(200).F4(1);
        chunks.Chunk("SURF", s);
        cases.push_back({"sub-chunk beyond its surface", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, s, blok;
        // BLOK itself has its true size; the header inside claims 50 bytes where 2 follow.
        blok.U4(LwoId("IMAP")).U2(50).S0("x");
        s.S0("Hull").S0("").Sub("BLOK", blok);
        chunks.Chunk("SURF", s);
        cases.push_back({"block header beyond its block", Iff::Form("LWO2", chunks)});
    }
    {
        Iff chunks, pols;
        pols.U2(3).U2(0).U2(1).U2(2).U2(0);  // surface number 0: no surface 0 in the old format
        chunks.Chunk("PNTS", ThreePoints()).Chunk("SRFS", tags).Chunk("POLS", pols);
        cases.push_back({"old format surface number 0", Iff::Form("LWOB", chunks)});
    }

    quarn::test::TempDir dir;
    for (const Case& c : cases) {
        std::string why;
        // Each case goes through the reader first, which gives the detailed reason, and then
        // through the converter, whose message is the same for all of them.
        EXPECT_FALSE(Read(c.bytes, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        std::string in = dir.Write("obj/bad.lwo", std::string(c.bytes.begin(), c.bytes.end())).string();
        std::string out = dir.File("out/bad.msh").string();
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        EXPECT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 1) << c.name;
        EXPECT_STREQ(error, "\"bad.lwo\": cannot open object file") << c.name;
        EXPECT_EQ(meshtest::FilesIn(dir.Path() / "out"), 0u) << c.name;
    }
}

TEST(LwoReader, MissingSourceCreatesNoOutput) {
    quarn::test::TempDir dir;
    std::string out = dir.File("out/none.msh").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(LWO_Convert(out.c_str(), (dir.Path() / "nothing.lwo").c_str(), 0, error), 1);
    EXPECT_STREQ(error, "\"nothing.lwo\": cannot open object file");
    // The extension picks the kind of source: a .lws path is opened as a scene, and its message
    // does not name the file.
    EXPECT_EQ(LWO_Convert(out.c_str(), (dir.Path() / "nothing.lws").c_str(), 0, error), 1);
    EXPECT_STREQ(error, "cannot open scene file");
    EXPECT_EQ(meshtest::FilesIn(dir.Path() / "out"), 0u);
}

TEST(LwoReader, AFailedConversionKeepsTheOlderOutputFile) {
    quarn::test::TempDir dir;
    std::string out = dir.Write("out/ship.msh", "older").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    // The first id is right, but the next four bytes, " gar", read as a size of 0x20676172, far
    // beyond these 12 bytes.
    std::string in = dir.Write("obj/ship.lwo", "FORM garbage").string();
    EXPECT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 1);
    EXPECT_EQ(quarn::test::TempDir::Read(out), "older");
    // Exactly one file: the older output is still there and no partial or temporary one lies
    // beside it.
    EXPECT_EQ(meshtest::FilesIn(dir.Path() / "out"), 1u);
}

TEST(LwoReader, FoldersAndNamesAreFoundInAnyLetterCaseAndWithBackslashes) {
    quarn::test::TempDir dir;
    LwoWriter w;
    meshtest::AddTriangle(w, "Hull");
    ASSERT_TRUE(w.Save(dir.File("Objects/Ship.LWO").string()));
    // Folder, name and extension all differ in case from what was saved, and backslashes are mixed
    // into the path. On a case-sensitive file system a plain open would not find it.
    std::string in = dir.Path().string() + "\\objects\\ship.lwo";
    std::string out = dir.File("ship.msh").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 0) << error;
    msh::File f;
    EXPECT_TRUE(msh::Parse(quarn::test::TempDir::Read(out), f));
}

TEST(LwoReader, AnOutputThatCannotBeCreatedIsReported) {
    quarn::test::TempDir dir;
    LwoWriter w;
    meshtest::AddTriangle(w, "Hull");
    std::string in = dir.File("ship.lwo").string();
    // The source is valid, so the missing output folder is what makes the conversion fail.
    ASSERT_TRUE(w.Save(in));
    std::string out = (dir.Path() / "no_such_folder" / "ship.msh").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    EXPECT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 1);
    EXPECT_STREQ(error, "cannot create output file");
}
