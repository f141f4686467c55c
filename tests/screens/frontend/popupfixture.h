#pragma once
// Fixture of the popup tests: the front-end fixture plus the popup frame,
// OK/Cancel and plain-button pictures and the client options' troughs made
// in the texture cache with chosen sizes and colours, a face source of
// chosen count (faces 0 .. n-1 exist), option files in a temporary folder
// and the options block put back afterwards. The option rows, scroll bars
// and sliders draw the demo game's pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/files/options.h"
#include "frontfixture.h"
#include "screens/frontend/gmpclientoptions.h"
#include "screens/frontend/gmppopup.h"
#include "support/tempdir.h"

namespace popuptest {

using namespace fronttest;

constexpr int kPiece = 16;
constexpr int kButtonW = 100, kButtonH = 30;
constexpr uint32_t kNormal = 0xFF203040u, kHover = 0xFF40C040u;

// The faces the popup sees: textures of the fixture, set per test.
inline std::vector<DTexture*>& Faces() {
    static std::vector<DTexture*> faces;
    return faces;
}

class PopupTest : public FrontTest {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* p : {"FrameTL", "FrameT", "FrameTR", "FrameL", "FrameR", "FrameBL", "FrameB", "FrameBR"})
            frametest::Paint(tex_->Add((std::string("GUI\\MP\\Popup\\") + p).c_str(), kPiece, kPiece), 0xFF808080u);
        for (const char* b : {"BtnOK", "BtnCancel"}) {
            frametest::Paint(tex_->Add((std::string("GUI\\MP\\Popup\\") + b).c_str(), kButtonW, kButtonH, 128, 32),
                             kNormal);
            frametest::Paint(tex_->Add((std::string("GUI\\MP\\Popup\\") + b + "Hov").c_str(), kButtonW, kButtonH, 128,
                                       32),
                             kHover);
        }
        frametest::Paint(tex_->Add("Gui\\MP\\Popup\\SimpleBtn", 80, 20, 128, 32), kNormal);
        frametest::Paint(tex_->Add("Gui\\MP\\Popup\\SimpleBtnHov", 80, 20, 128, 32), kHover);
        for (const char* p : {"VolumeL", "VolumeM", "VolumeR", "CharsL", "CharsM", "CharsR"})
            frametest::Paint(tex_->Add((std::string("GUI\\MP\\Popup\\ClientOptions\\") + p).c_str(), 16, 16),
                             0xFF101010u);
        savedBlock_ = Options::Block;
        Options::ResetToDefaults();
        Options::SetFolders(dir_.Path().c_str(), (dir_.Path() / "user").c_str());
        savedFaces_ = ClientOptionsFaces();
        ClientOptionsFaces() = [](int face) -> DTexture* {
            return face >= 0 && face < int(Faces().size()) ? Faces()[size_t(face)] : nullptr;
        };
        SetFaceCount(12);
        savedHooks_ = ClientOptionsHooks();
        RegisterClientOptions();
    }
    void TearDown() override {
        front_.reset();
        ClientOptionsHooks() = savedHooks_;
        Faces().clear();
        ClientOptionsFaces() = savedFaces_;
        Options::SetFolders(nullptr, nullptr);
        Options::Block = savedBlock_;
        FrontTest::TearDown();
    }
    // Faces 0 .. n - 1 exist from now on (for popups made afterwards).
    void SetFaceCount(int n) {
        while (int(Faces().size()) < n) {
            const std::string name = "Faces\\test" + std::to_string(Faces().size());
            DTexture* t = tex_->Add(name.c_str(), 32, 32);
            frametest::Paint(t, 0xFF000000u | (0x10u * uint32_t(Faces().size() + 1)));
            Faces().push_back(t);
        }
        Faces().resize(size_t(n));
    }
    void Frame() { gui_.Frame(0); }
    // A left click at the centre of an absolute rectangle.
    void ClickAt(const guiRect& r) {
        Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
        Frame();
    }

    quarn::test::TempDir dir_;
    OptionsBlock savedBlock_;
    FaceLookup savedFaces_ = nullptr;
    GMPClientOptionsHooks savedHooks_;
};

}  // namespace popuptest
