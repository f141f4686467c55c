#pragma once
// A test font whose every glyph advances 8 pixels (cell height 10, line
// height 8), so that a text of n characters measures 8n and the layouts of
// rows and choice boxes come out in round numbers.

#include <cstdint>
#include <memory>
#include <string>

#include "newgui/fontfixture.h"
#include "newgui/guifont.h"

namespace rowfix {

class UniformFont {
public:
    UniformFont() : pages_(fontfix::MakePages(1, 10, 1, 2)) {
        for (int c = 0; c < 256; ++c) fontfix::PutRec(pages_, 0, c, {9, c / 256.0f, 0, (c + 1) / 256.0f, 1});
        font_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(pages_.data()), pages_.size(),
                                          1.0f);
    }
    guiFont* Get() const { return font_.get(); }

private:
    std::string pages_;
    std::unique_ptr<guiFont> font_;
};

}  // namespace rowfix
