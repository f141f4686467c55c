// Value built-ins: texts, vectors, rotations, transforms and colours, their
// edge cases, their argument errors and the bounds of number formatting.
#include "script/valuefuncs.h"

#include <cmath>
#include <cstring>

#include "basic/render/dutils.h"
#include "basic/files/vdisk.h"
#include "support/tempdir.h"
#include "valuesfixture.h"

using namespace valuestest;

namespace {

// What a result is: a text, the components of a vector, colour or
// transform, the heading/pitch/bank of a rotation, or a plain number.
struct Result {
    std::string kind;
    // Empty for a text; otherwise one entry for a number, three for a vector or rotation, four for
    // a colour and sixteen for a transform.
    std::vector<float> c;
    std::string text;
};

// Turns the float a script returns back into something comparable. The float is looked up as an
// object id; if it names no value object, it is taken as a plain number.
Result Read(float v) {
    Vars* o = Vars::FromID(v);
    VObject* vo = o ? o->AsValueObject() : nullptr;
    if (!vo) return {"number", {v}, ""};
    switch (vo->kind) {
        case kVString:
            return {"string", {}, static_cast<VString*>(vo)->Text()};
        case kVVector: {
            auto* x = static_cast<VVector*>(vo);
            return {"vector", {x->x, x->y, x->z}, ""};
        }
        case kVRotation: {
            auto* r = static_cast<VRotation*>(vo);
            return {"rotation", {r->Heading(), r->Pitch(), r->Bank()}, ""};
        }
        case kVColor: {
            auto* c = static_cast<VColor*>(vo);
            return {"color", {c->r, c->g, c->b, c->a}, ""};
        }
        // Any kind not handled above is read as a transform, so a new kind of value needs its own
        // case before this one.
        default: {
            auto* m = static_cast<VXForm*>(vo);
            // Copies the 4 by 4 matrix row by row as 16 floats, the order in which the table
            // writes its expected elements.
            std::vector<float> all(&m->m[0][0], &m->m[0][0] + 16);
            return {"xform", all, ""};
        }
    }
}

class ValueFuncsTest : public ValuesTest {
protected:
    // Writes a colour ramp to a temporary folder and loads it through a disk on that folder, so
    // cplanck results can be predicted from the entry number.
    void SetUp() override {
        ValuesTest::SetUp();
        // A black-body ramp whose entry i is (i, 1, 2).
        std::string bytes;
        for (uint32_t i = 0; i < PLANCK_ENTRIES; ++i) {
            float rgb[3] = {static_cast<float>(i), 1.0f, 2.0f};
            // Each entry is 12 raw bytes. The length is passed explicitly because the floats
            // contain zero bytes, which would end a C string.
            bytes.append(reinterpret_cast<const char*>(rgb), sizeof rgb);
        }
        dir.Write("universe/engine/planck.col", bytes);
        disk.Init();
        disk.SetFolder(dir.Path().c_str());
        // LoadColorRamp takes no disk argument, so the global pointer has to be set before the
        // call.
        VDisk = &disk;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without its ramp.
        ASSERT_TRUE(LoadColorRamp());
    }
    void TearDown() override {
        FreeColorRamp();
        // The global is cleared before the disk member it points to is destroyed, and the listings
        // are dropped because they are shared beyond this one disk.
        VDisk = nullptr;
        CVDisk::ForgetListings();
        ValuesTest::TearDown();
    }
    // Declared before the disk, the folder is destroyed after it.
    quarn::test::TempDir dir;
    CVDisk disk;
};

// Each expression is evaluated and compared by kind, text and components. cplanck counts in
// thousandths and truncates: 1.4999 gives entry 1499, while 1.5 and negative values give black.
// With a scalar, cmul leaves alpha alone; cadd sets alpha to 1, where cadda adds it, 4 + 4 = 8.
TEST_F(ValueFuncsTest, TableOfResults) {
    struct Case {
        // In the w' = 0 case the transposed translation puts -1 into the w column, so the point
        // (0, 0, 1) gets w' = 1 * -1 + 1 = 0. The product of zero scales has no inverse, and xfinv
        // answers with the identity.
        const char* expr;
        const char* kind;
        // Rotations are in degrees as heading, pitch, bank. A heading of 90 points along -x, so
        // the vector (1, 0, 0) gives -90. Bank turns about the direction itself, which is why
        // r2vec(rot(0, 30, 45)) depends on the 30 alone.
        std::vector<float> c;
        // The sign counts towards snumpad's width, so -7 in 3 places is "-07"; a negative width
        // pads with blanks on the right, and 42.9 is cut to 42. ssub treats a start before the
        // text as 0 and one beyond it as an empty result.
        const char* text;
    } cases[] = {
        // texts: formatting with padding and signs
        {"snum(3.14159, 2)", "string", {}, "3.14"},
        {"snum(-2.5, 0)", "string", {}, "-2"},
        {"snumpad(7, 3)", "string", {}, "007"},
        {"snumpad(-7, 3)", "string", {}, "-07"},
        {"snumpad(42.9, 1)", "string", {}, "42"},
        {"snumpad(5, -3)", "string", {}, "5  "},
        {"ssub(\"abcdef\", 2, 3)", "string", {}, "cde"},
        {"ssub(\"abc\", 5, 2)", "string", {}, ""},
        {"ssub(\"abc\", -1, 2)", "string", {}, "ab"},
        {"scat(\"ab\", \"cd\")", "string", {}, "abcd"},
        {"slen(\"hello\")", "number", {5}, ""},
        {"scmp(\"a\", \"b\")", "number", {-1}, ""},
        {"scmp(\"b\", \"a\")", "number", {1}, ""},
        {"scmp(\"\xE9\", \"z\")", "number", {1}, ""},  // bytes compare unsigned
        {"sicmp(\"ABC\", \"abc\")", "number", {0}, ""},
        {"getText(\"NoSuchId\")", "string", {}, "NoSuchId"},
        // vectors
        {"vnorm(vnull())", "vector", {0, 0, 0}, ""},
        {"vnorm(vec(3, 0, 4))", "vector", {0.6f, 0, 0.8f}, ""},
        {"vlen(vec(3, 4, 12))", "number", {13}, ""},
        {"vsqlen(vec(1, 2, 3))", "number", {14}, ""},
        {"vmul(2, vec(1, -2, 3))", "vector", {2, -4, 6}, ""},
        {"vcross(vec(1, 0, 0), vec(0, 1, 0))", "vector", {0, 0, 1}, ""},
        {"vdot(vec(1, 2, 3), vec(4, 5, 6))", "number", {32}, ""},
        {"vlerp(vec(0, 0, 0), vec(10, 20, 30), 0.5)", "vector", {5, 10, 15}, ""},
        {"vequ(vec(1, 2, 3), vec(1.00005, 2, 3))", "number", {1}, ""},
        {"vequ(vec(1, 2, 3), vec(1.001, 2, 3))", "number", {0}, ""},
        {"vec(vec(7, 8, 9), 0, 0)", "vector", {7, 8, 9}, ""},
        // w' = 0 gives the zero vector
        {"vxform(vec(0, 0, 1), xftrp(xftran(0, 0, -1)))", "vector", {0, 0, 0}, ""},
        // rotations from vectors and back
        {"v2rot(vec(1, 0, 0))", "rotation", {-90, 0, 0}, ""},
        {"v2rot(vec(0, 1, 0))", "rotation", {0, 90, 0}, ""},
        {"v2rot(vec(0, 0, 5))", "rotation", {0, 0, 0}, ""},
        {"r2vec(rot(90, 0, 0))", "vector", {-1, 0, 0}, ""},
        {"r2vec(rot(0, 30, 45))", "vector", {0, 0.5f, 0.8660254f}, ""},
        {"r2vec(v2rot(vec(2, 2, 1)))", "vector", {2 / 3.0f, 2 / 3.0f, 1 / 3.0f}, ""},
        {"requ(rot(10, 20, 30), rot(rot(10, 20, 30), 0, 0))", "number", {1}, ""},
        // rotation matrices applied to axes
        {"vxform(vec(0, 1, 0), xfrotx(90))", "vector", {0, 0, -1}, ""},
        {"vxform(vec(1, 0, 0), xfroty(90))", "vector", {0, 0, 1}, ""},
        {"vxform(vec(1, 0, 0), xfrotz(90))", "vector", {0, -1, 0}, ""},
        {"vxform(vec(0, 0, 1), xfrot(90, 0, 0))", "vector", {-1, 0, 0}, ""},
        {"vxform(vec(0, 0, 1), xfrot(0, 30, 0))", "vector", {0, 0.5f, 0.8660254f}, ""},
        {"vxform(vec(0, 1, 0), xfrot(0, 0, 90))", "vector", {-1, 0, 0}, ""},
        {"vxform(vec(1, 2, 3), xftran(10, 20, 30))", "vector", {11, 22, 33}, ""},
        {"vxform(vec(1, 2, 3), xfscale(2, 3, 4))", "vector", {2, 6, 12}, ""},
        {"vxform(vxform(vec(1, 2, 3), xftran(5, 0, 0)), xfinv(xftran(5, 0, 0)))", "vector", {1, 2, 3}, ""},
        {"xfinv(xfmul(xfscale(0, 0, 0), xftrp(xfscale(0, 0, 0))))",
         "xform",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         ""},
        // colours; the ramp's entry i is (i, 1, 2)
        {"cplanck(1.5)", "color", {0, 0, 0, 1}, ""},
        {"cplanck(1.4999)", "color", {1499, 1, 2, 1}, ""},
        {"cplanck(0.0005)", "color", {0, 1, 2, 1}, ""},
        {"cplanck(0.25)", "color", {250, 1, 2, 1}, ""},
        {"cplanck(-0.1)", "color", {0, 0, 0, 1}, ""},
        {"cmul(2, col(0.5, 0.5, 0.5, 0.5))", "color", {1, 1, 1, 0.5f}, ""},
        {"cmul(col(0.5, 2, 1, 0.5), col(0.5, 0.5, 3, 0.5))", "color", {0.25f, 1, 3, 0.25f}, ""},
        {"cbrig(col(1, 1, 1, 0.3))", "number", {1}, ""},
        {"cinv(col(0.25, 0.5, 1, 0.3))", "color", {0.75f, 0.5f, 0, 0.3f}, ""},
        {"cadd(col(1, 2, 3, 4), col(1, 1, 1, 4))", "color", {2, 3, 4, 1}, ""},
        {"cadda(col(1, 2, 3, 4), col(1, 1, 1, 4))", "color", {2, 3, 4, 8}, ""},
        {"clerp(col(0, 0, 0, 0), col(1, 2, 3, 4), 0.5)", "color", {0.5f, 1, 1.5f, 2}, ""},
        {"col(col(1, 2, 3, 0.5), 0, 0)", "color", {1, 2, 3, 0.5f}, ""},
        {"col(0.25)", "color", {0.25f, 0.25f, 0.25f, 1}, ""},
        {"cheat(0)", "color", {0, 0, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        Result r = Read(Eval(c.expr));
        EXPECT_EQ(r.kind, c.kind);
        // The components of another kind mean nothing here, so the case ends but the rest of the
        // table still runs.
        if (r.kind != c.kind) continue;
        EXPECT_EQ(r.text, c.text);
        // Equal sizes are required before the loop indexes both vectors; a mismatch ends the whole
        // test.
        ASSERT_EQ(r.c.size(), c.c.size());
        for (size_t i = 0; i < c.c.size(); ++i) EXPECT_NEAR(r.c[i], c.c[i], 2e-5f) << "component " << i;
    }
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
}

TEST_F(ValueFuncsTest, ObjectIdentityAndCopies) {
    pool->SetVar("c", Eval("col(0.1, 0.2, 0.3)"));
    // cequ compares references, not components: a colour equals itself, but two colours built from
    // the same numbers differ.
    EXPECT_EQ(Eval("cequ(c, c)"), 1.0f);
    EXPECT_EQ(Eval("cequ(col(1, 2, 3), col(1, 2, 3))"), 0.0f);
    // One parameter: a grey made from the reference's float, not a copy.
    Result grey = Read(Eval("col(c)"));
    float ref = pool->GetVarOrZero("c");
    // Guards the index below, since a result of another kind might have no components.
    ASSERT_EQ(grey.kind, "color");
    EXPECT_EQ(grey.c[0], ref);
    // xfmul of one transform is a new copy.
    pool->SetVar("t", Eval("xftran(1, 2, 3)"));
    float copy = Eval("xfmul(t)");
    // The ids must differ while all 16 elements agree, so the result is a separate object with the
    // same contents.
    EXPECT_NE(copy, pool->GetVarOrZero("t"));
    EXPECT_EQ(Read(copy).c, Read(pool->GetVarOrZero("t")).c);
    // A product applies its factors in order.
    pool->SetVar("a", Eval("xfmul(xfrotz(30), xftran(1, 2, 3))"));
    // Translation and uneven scaling do not commute with these rotations, so a product taken in
    // the wrong order would land on another point.
    pool->SetVar("b", Eval("xfmul(xfscale(2, 1, 1), xfroty(45))"));
    Result both = Read(Eval("vxform(vec(1, 1, 1), xfmul(a, b))"));
    Result stepwise = Read(Eval("vxform(vxform(vec(1, 1, 1), a), b)"));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(both.c[i], stepwise.c[i], 1e-5f);
    // A random direction has length 1; one perpendicular to v is so too.
    EXPECT_NEAR(Eval("vlen(vrandomdir())"), 1.0f, 1e-5f);
    EXPECT_NEAR(Eval("vdot(vrandomorth(vec(1, 2, 3)), vec(1, 2, 3))"), 0.0f, 1e-5f);
    // The zero vector has no direction to be perpendicular to, yet the result still has length 1.
    EXPECT_NEAR(Eval("vlen(vrandomorth(vnull()))"), 1.0f, 1e-5f);
    // A product without factors is the number 0, not an identity transform.
    EXPECT_EQ(Eval("xfmul()"), 0.0f);
}

// An argument of the wrong kind makes the call return 0 and report the position of the parameter.
// cmul has its own message because its first parameter may also be a number.
TEST_F(ValueFuncsTest, ArgumentsOfTheWrongKind) {
    struct Case {
        const char* expr;
        const char* error;
    } cases[] = {
        {"vlen(5)", "Parameter 1: Not a vector"},
        {"vadd(vec(1, 2, 3), rot(0, 0, 0))", "Parameter 2: Not a vector"},
        {"r2vec(vec(1, 2, 3))", "Parameter 1: Not a rotation"},
        {"xfmul(xfident(), 3)", "Parameter 2: Not a transformation"},
        {"cinv(vec(1, 2, 3))", "Parameter 1: Not a color"},
        {"cmul(vec(1, 2, 3), col(1, 1, 1))", "Parameter 1: Color or scalar expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        host.errors.clear();
        EXPECT_EQ(Eval(c.expr), 0.0f);
        EXPECT_TRUE(ErrorSaid(c.error)) << (host.errors.empty() ? "no box" : host.errors.back());
    }
    // A failed call builds nothing.
    size_t before = VObjects::Count();
    Eval("vnorm(7)");
    EXPECT_EQ(VObjects::Count(), before);
    // Silent while the parameter-check counter is above 0.
    host.errors.clear();
    // Only the report is suppressed; the bad call still returns 0. The counter has to be brought
    // back down by paramCheckOn, or later errors would go unreported.
    Eval("paramCheckOff()");
    EXPECT_EQ(Eval("vlen(5)"), 0.0f);
    Eval("paramCheckOn()");
    EXPECT_TRUE(host.errors.empty());
}

// Checks text lengths at and beyond the limits. Text that is too long is cut to the maximum and
// reported, while text that just fits is not: "1." with 105 decimals is 107 characters and passes,
// and one more decimal is an error.
TEST_F(ValueFuncsTest, NumberTextsStayWithinTheirBuffers) {
    struct Case {
        const char* expr;
        // The value -3.4e38 with 5 decimals takes a sign, 39 digits, a point and 5 decimals, 46 in
        // all. The lowest 32-bit integer, -2147483648, has 11 characters, more than the requested
        // width of 2, which is a minimum and does not cut.
        size_t length;
        bool error;
    } cases[] = {
        {"snum(pow(10, 38) * 3.4, 200)", kSnumMax, true},
        {"snum(pow(10, 38) * -3.4, 5)", 46, false},
        {"snum(1, 105)", kSnumMax, false},
        {"snum(1, 106)", kSnumMax, true},
        {"snum(1, -1)", 8, false},  // a negative count prints six digits
        {"snumpad(1, 1000000)", kSnumpadMax, true},
        {"snumpad(1, -5000)", kSnumpadMax, true},
        {"snumpad(1, 103)", kSnumpadMax, false},
        {"snumpad(pow(10, 30), 2)", 11, false},  // beyond the 32-bit range: the lowest integer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        // Cleared for each case because the last check looks only at whether any error is present.
        host.errors.clear();
        Result r = Read(Eval(c.expr));
        ASSERT_EQ(r.kind, "string");
        EXPECT_EQ(r.text.size(), c.length) << r.text;
        EXPECT_EQ(!host.errors.empty(), c.error);
    }
}

}  // namespace
