#pragma once
// A small writer of ".tex" files for the tests (header, chains of levels,
// extra data, with hooks to damage any field) and a fixture with a loose
// virtual disk in a temporary folder, a device and the log in a file.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/render/texformats.h"
#include "basic/files/vdisk.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "tempdir.h"

namespace textest {

struct Level {
    uint16_t rows = 0, rowBytes = 0;
    std::vector<uint8_t> data;  // rows x rowBytes
};

struct Chain {
    int format = 4;
    std::vector<Level> levels;
};

// Level i of a w x h image in format f with the layout the converter
// writes; every byte of level i is fill + i (or a pattern when asked).
inline Chain MakeChain(int f, uint32_t w, uint32_t h, int levels, uint8_t fill) {
    Chain c;
    c.format = f;
    const uint32_t aw = TexAllocSide(w), ah = TexAllocSide(h);
    for (int i = 0; i < levels; ++i) {
        uint32_t rows = 0, rowBytes = 0;
        TexLevelGeometry(f, aw, ah, i, &rows, &rowBytes);
        Level l;
        l.rows = uint16_t(rows);
        l.rowBytes = uint16_t(rowBytes);
        l.data.assign(size_t(rows) * rowBytes, uint8_t(fill + i));
        c.levels.push_back(std::move(l));
    }
    return c;
}

inline void PutU16(std::string& s, size_t at, uint32_t v) {
    s[at] = char(v & 255);
    s[at + 1] = char((v >> 8) & 255);
}
inline void PutU32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 255);
}
inline uint32_t GetU32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
}
// Offset in the header of the chain slot of format f.
inline size_t SlotAt(int f) { return 15 + 5 * size_t(f); }

// The file: header, the chains back to back in the order given, then the
// extra data.
inline std::string BuildTex(uint16_t w, uint16_t h, const std::vector<Chain>& chains,
                            const std::string& extra = std::string()) {
    std::string s(TEX_HEADER_SIZE, '\0');
    for (uint32_t i = 0; i < TEX_SIGNATURE_SIZE; ++i) s[i] = char(TexSignature[i]);
    PutU16(s, 11, w);
    PutU16(s, 13, h);
    for (const Chain& c : chains) {
        PutU32(s, SlotAt(c.format), uint32_t(s.size()));
        s[SlotAt(c.format) + 4] = char(c.levels.size());
        for (const Level& l : c.levels) {
            std::string rec(4, '\0');
            PutU16(rec, 0, l.rows);
            PutU16(rec, 2, l.rowBytes);
            s += rec;
            s.append(reinterpret_cast<const char*>(l.data.data()), l.data.size());
        }
    }
    if (!extra.empty()) {
        PutU32(s, 95, uint32_t(s.size()));
        PutU32(s, 99, uint32_t(extra.size()));
        s += extra;
    }
    return s;
}

// Count of log lines that contain the text.
inline int CountLines(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A loose disk on a temporary folder (files under "textures\"), the log in
// that folder, and a device: null, or over a headless GL context.
class TexFixture : public ::testing::Test {
protected:
    void SetUpDisk() {
        disk_ = std::make_unique<CVDisk>();
        disk_->Init();
        disk_->SetFolder(dir_.Path().c_str());
        VDisk = disk_.get();
        logPath_ = (dir_.Path() / "test.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
    }
    bool MakeSpace(bool gl, const GfxCaps& caps = GfxCaps(), int texQuality = 2) {
        SetUpDisk();
        DSpaceSettings settings;
        settings.TexQuality = texQuality;
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(gl, kW, kH, ctx_, host, caps)) return false;
        ds_ = std::make_unique<DSpace>();
        if (!ds_->Init(host, 0, kW, kH, DM_WINDOW, false, settings)) return false;
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\;textures\\meshes\\");
        return true;
    }
    void TearDown() override {
        if (ds_) ForgetTextureNameMap(ds_.get());
        ds_.reset();
        ctx_.reset();
        VDisk = nullptr;
        disk_.reset();
        LogSetPath("");
        CVDisk::ForgetListings();
    }
    // Writes textures\<name>.tex.
    void Put(const std::string& name, const std::string& bytes) {
        dir_.Write("textures/" + name + ".tex", bytes);
        CVDisk::ForgetListings();
    }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }

    static constexpr int kW = 64, kH = 64;
    quarn::test::TempDir dir_;
    std::unique_ptr<CVDisk> disk_;
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::string logPath_;
};

}  // namespace textest
