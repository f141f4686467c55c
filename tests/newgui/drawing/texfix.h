#pragma once
// Textures of chosen image and surface sizes entered in the device's
// texture cache under game names, so that widgets find them as they would
// find the demo folder's; forgotten and destroyed with the fixture.

#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"

namespace texfix {

class Textures {
public:
    explicit Textures(DSpace* ds) : ds_(ds) {}
    ~Textures() { Clear(); }
    Textures(const Textures&) = delete;
    Textures& operator=(const Textures&) = delete;

    // A texture named `name` whose picture is w x h on a surface of sw x sh
    // (0: the picture's size).
    DTexture* Add(const char* name, int w, int h, int sw = 0, int sh = 0) {
        DTexture* t = DTexture::CreateBlank(ds_, sw ? sw : w, sh ? sh : h, 4, GFXPOOL_MANAGED, 0, false);
        if (!t) return nullptr;
        t->Width = w;
        t->Height = h;
        t->AllocWidth = sw ? sw : w;
        t->AllocHeight = sh ? sh : h;
        TextureNameMap(ds_).Insert(name, t);
        made_.push_back({name, t});
        return t;
    }
    void Clear() {
        for (auto& m : made_) {
            TextureNameMap(ds_).Erase(m.first.c_str());
            m.second->Destroy();
        }
        made_.clear();
        // Names looked up and missed are remembered as failed loads.
        ForgetTextureNameMap(ds_);
    }

private:
    DSpace* ds_;
    std::vector<std::pair<std::string, DTexture*>> made_;
};

}  // namespace texfix
