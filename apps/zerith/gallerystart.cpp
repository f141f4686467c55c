#include "gallerystart.h"

#include "basic/core/error.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/screenfactory.h"
#include "newgui/gallery/guigallery.h"
#include "script/texts.h"

namespace {

// Owns the gallery screen: the game deletes its view before the device, so
// the screen's buffers and texture references go while the device lives.
class GalleryView : public GView {
public:
    GalleryView() : screen_(MakeWidgetGallery(ScreenMessageSource(), GetText("gui_widgets_probe"))) {
        if (screen_) LogPrint("widget gallery: shown");
    }
    ~GalleryView() override { delete screen_; }
    bool Shown() const { return screen_ != nullptr; }

private:
    guiScreen* screen_;
};

bool StartWidgetGallery(GGame* game) {
    auto* view = new GalleryView;
    game->View = view;
    return view->Shown();
}

}  // namespace

void RegisterWidgetGalleryStart() { GGame::RegisterStartForm("gallery", StartWidgetGallery); }
