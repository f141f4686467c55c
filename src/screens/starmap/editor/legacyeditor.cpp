/*
 * Joins SystemEditor to GISystem with one object that faces both ways. The mode's calls arrive
 * through SystemMapEditorLink and go on to editor_; the editor's questions come back through
 * SystemEditorHost and are answered from mode_'s selection, scene, groups and rows. The mode
 * pointer is borrowed, and each link that is made carries its own editor state.
 */
#include "screens/starmap/editor/legacyeditor.h"

#include "game/game.h"
#include "game/interface/gisystem.h"
#include "screens/starmap/editor/systemeditor.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"

namespace {

class LegacySystemEditor : public SystemMapEditorLink, public SystemEditorHost {
public:
    explicit LegacySystemEditor(GISystem* mode) : mode_(mode), editor_(this) {}

    // ---- SystemMapEditorLink ----
    bool OnKey(int32_t code, bool editor) override { return editor_.OnKey(code, editor); }
    bool CompleteMove(ULocation* location) override { return editor_.CompleteMove(location); }
    void Tick(float dt) override {
        editor_.Tick(dt);
        if (TheGame && TheGame->Screen) editor_.PrintStatus(TheGame->Screen, TheGame->DS, 0, 60, 14);
    }
    void Forget(UEntity* entity) override { editor_.Forget(entity); }

    // ---- SystemEditorHost ----
    ULocation* EditorSelection() override { return mode_->selected; }
    UCelestial* EditorBody() override {
        ULocation* l = mode_->Scene()->Highlighted();
        return l && l->typeId == kUCelestial ? static_cast<UCelestial*>(l) : nullptr;
    }
    void EditorSelect(ULocation* location, bool focus) override {
        mode_->SelectAndHighlight(location);
        if (focus) mode_->FocusOn(location);
    }
    void EditorObjectsChanged() override { mode_->RefreshLocationControls(); }
    void EditorDropping() override {
        // The groups stay and only lose their object, because the editor calls this before it
        // deletes entities that the mode may still point at.
        for (sysmap::Group& g : mode_->groups) g.object = nullptr, g.visible = false;
        mode_->ownRows.clear();
        mode_->otherRows.clear();
    }

private:
    GISystem* mode_;
    SystemEditor editor_;
};

SystemMapEditorLink* MakeLegacyEditor(GISystem* mode) { return new LegacySystemEditor(mode); }

}  // namespace

void RegisterLegacySystemEditor() { SetSystemMapEditorMaker(MakeLegacyEditor); }
