// A frame of 2,000 small textured batches with state changes between them
// (world matrix, texture, blending, texture factor), drawn through the
// device and, as the reference, with plain GL calls on the same context
// (one hand-written program, the same buffers and textures). The ratio of
// the two is the cost of the device layer and its generated programs.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "gl/glcontext.h"
#include "platform/gfx/gfxdevice.h"
#include "support/ratios.h"

namespace {

// Times one workload on two paths, so that the difference is the device layer's own cost. Each
// benchmark opens its own GL context, builds its buffer, four textures and fixed state once, draws
// one untimed frame, then runs its `frame` lambda once per iteration. The quad and Place are
// shared, while the choice of texture, blending and factor is written out in both loops. A change
// to one loop must be made in the other, or the ratio no longer compares equal work.
constexpr int kBatches = 2000;
constexpr int kSize = 256;

// 24 bytes: position at 0, colour at 12, texture coordinates at 16. kFvf and the literal offsets
// in the plain GL path describe this same layout, so the three change together.
struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT);

const Vertex kQuad[4] = {{-0.02f, -0.02f, 0.5f, 0xFFFFFFFFu, 0, 1},
                         {-0.02f, 0.02f, 0.5f, 0xFFFFFFFFu, 0, 0},
                         {0.02f, -0.02f, 0.5f, 0xFFFFFFFFu, 1, 1},
                         {0.02f, 0.02f, 0.5f, 0xFFFFFFFFu, 1, 0}};

// The translation sits in row 3 and each coordinate stays from -0.9 up to 0.9, so a quad reaching
// 0.02 from its centre is never clipped. For i = 100, x = 1.37 - 0.9 = 0.47 and y = (2.91 - 1.8) -
// 0.9 = 0.21.
GfxMatrix Place(int i) {
    GfxMatrix m = GfxMatrix::Identity();
    m.m[3][0] = std::fmod(i * 0.0137f, 1.8f) - 0.9f;
    m.m[3][1] = std::fmod(i * 0.0291f, 1.8f) - 0.9f;
    return m;
}

void BM_DeviceFrame(benchmark::State& state) {
    quarn::test::GlContext ctx(kSize, kSize);
    if (!ctx.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxHost host;
    host.framebuffer = ctx.Framebuffer();
    std::unique_ptr<GfxDevice> dev(GfxDevice::CreateGL(host, kSize, kSize, nullptr));
    GfxBuffer* vb = nullptr;
    dev->CreateVertexBuffer(sizeof kQuad, 0, kFvf, GFXPOOL_MANAGED, &vb);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, kQuad, sizeof kQuad);
    vb->Unlock();
    GfxTexture* tex[4];
    for (int t = 0; t < 4; ++t) {
        dev->CreateTexture(8, 8, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &tex[t]);
        GfxLockedRect lr;
        tex[t]->LockRect(0, 0, &lr, 0);
        // Each texture gets its own six of the 24 colour bits: t = 0 gives 0xFF00003F, t = 1 gives
        // 0xFF000FC0. The 64 texels are written as one run, which needs rows exactly 32 bytes
        // apart.
        for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(lr.pBits)[i] = 0xFF000000u | (0x3F << (t * 6));
        tex[t]->UnlockRect(0, 0);
    }
    dev->SetRenderState(GFXRS_LIGHTING, 0);
    dev->SetRenderState(GFXRS_ZENABLE, 0);
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    dev->SetFVF(kFvf);
    dev->SetStreamSource(vb, 0, sizeof(Vertex));
    dev->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    dev->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    dev->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    dev->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    auto frame = [&] {
        dev->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        for (int i = 0; i < kBatches; ++i) {
            dev->SetTransform(GFXTS_WORLD, Place(i));
            dev->SetTexture(0, tex[i & 3]);
            // Blending flips every four batches while the texture changes on each one, so eight
            // batches in a row cover all pairs of texture and blend state.
            dev->SetRenderState(GFXRS_ALPHABLENDENABLE, (i >> 2) & 1);
            // The product wraps as unsigned and is then shifted, giving scattered 24-bit colours
            // that differ from batch to batch: i = 1 gives 0x9E3779B1 >> 8 = 0x9E3779, so the
            // factor is 0xFF9E3779.
            dev->SetRenderState(GFXRS_TEXTUREFACTOR, 0xFF000000u | uint32_t(i * 2654435761u >> 8));
            dev->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
        }
        // Waits for the GL to complete the frame; without it an iteration would time little more
        // than queueing the commands.
        glFinish();
    };
    frame();  // the context's first frame: the device's programs are generated and compiled
    for (auto _ : state) frame();
    state.counters["batches/s"] = benchmark::Counter(double(kBatches), benchmark::Counter::kIsIterationInvariantRate);
    dev->SetTexture(0, nullptr);
    for (GfxTexture* t : tex) t->Release();
    vb->Release();
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

const char* kVs = R"(#version 330 core
layout(location=0) in vec3 aPos; layout(location=2) in vec4 aColor; layout(location=7) in vec2 aTex;
uniform mat4 uWorld; out vec4 vC; out vec2 vT;
void main() { gl_Position = uWorld * vec4(aPos, 1.0); vC = aColor; vT = aTex; })";
// The vertex colour arrives but is not used. Batch 1 has texel 0xFF000FC0 and factor 0x9E3779, so
// its blue is 192 * 121 / 255, about 91. Alpha comes from the texture and is 1, so blending costs
// time without changing the picture.
const char* kFs = R"(#version 330 core
in vec4 vC; in vec2 vT; out vec4 o; uniform sampler2D s0; uniform vec4 uFactor;
void main() { vec4 t = texture(s0, vT); o = vec4(t.rgb * uFactor.rgb, t.a); })";

GLuint Compile(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

void BM_PlainGlFrame(benchmark::State& state) {
    quarn::test::GlContext ctx(kSize, kSize);
    if (!ctx.Ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GLuint prog = glCreateProgram();
    GLuint vs = Compile(GL_VERTEX_SHADER, kVs), fs = Compile(GL_FRAGMENT_SHADER, kFs);
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    glUseProgram(prog);
    GLint uWorld = glGetUniformLocation(prog, "uWorld"), uFactor = glGetUniformLocation(prog, "uFactor");
    GLuint vao, vbo, tex[4];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    glEnableVertexAttribArray(2);
    // GL_BGRA as the size needs normalized unsigned bytes. It puts the little-endian bytes of
    // 0xAARRGGBB, stored as B, G, R, A, back into r, g, b, a for the shader.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(12));
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(16));
    glGenTextures(4, tex);
    for (int t = 0; t < 4; ++t) {
        uint32_t texels[64];
        for (uint32_t& x : texels) x = 0xFF000000u | (0x3F << (t * 6));
        glBindTexture(GL_TEXTURE_2D, tex[t]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
        // The default minifying filter expects mipmaps; with just level 0 uploaded the texture
        // would be incomplete and would not sample its texels.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kSize, kSize);
    auto frame = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < kBatches; ++i) {
            GfxMatrix w = Place(i);
            // No transpose: GL reads the sixteen floats column by column, so row 3 of GfxMatrix
            // becomes the fourth column, where the shader's matrix * vector product expects the
            // translation.
            glUniformMatrix4fv(uWorld, 1, GL_FALSE, &w.m[0][0]);
            glBindTexture(GL_TEXTURE_2D, tex[i & 3]);
            if ((i >> 2) & 1)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
            uint32_t f = uint32_t(i * 2654435761u >> 8);
            glUniform4f(uFactor, ((f >> 16) & 255) / 255.0f, ((f >> 8) & 255) / 255.0f, (f & 255) / 255.0f, 1.0f);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    };
    frame();  // the context's first frame, as the device's
    for (auto _ : state) frame();
    state.counters["batches/s"] = benchmark::Counter(double(kBatches), benchmark::Counter::kIsIterationInvariantRate);
    glDeleteTextures(4, tex);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
}
BENCHMARK(BM_PlainGlFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // UseRealTime adds "/real_time" to a benchmark's name, so the names given here must carry it
    // to match.
    return bench_support::RunWithRatios(argc, argv, "A frame of 2,000 textured batches (lower is faster)",
                                        {{"through the device / plain GL calls", "BM_DeviceFrame/real_time",
                                          "BM_PlainGlFrame/real_time", bench_support::kRealTime, ""}});
}
