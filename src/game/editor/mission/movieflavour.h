#pragma once
// The mission editor's movie flavour: every place where the editor acts on
// an edited engine movie (the world view's edited movie, the movie buttons
// 1143, 1128, 1100, 1127 and 1126/1125, the per-frame movie step, the
// camera objects, saving the movie) goes through these functions. The movie
// editor itself is not built yet: each entry point says so once in the log
// and does nothing, and no movie is ever edited.
// Main thread only.

#include <cstdint>

class GIMissionEditor;

namespace MovieFlavour {
// True while the world view has an edited movie (never, for now).
bool Active();
// "editmovie": loads the movie file to edit; false when there is none.
bool Load(const char* file, int* mission);
// The world view leaves the editor's battle: the edited movie goes.
void Drop();
// The camera objects of the movie's camera tracks.
void AddCameraObjects(GIMissionEditor* editor);
// A movie control of the editor window (or Space / Ctrl+C).
void Command(GIMissionEditor* editor, uint32_t id);
// The movie's transport and camera override per frame.
void Step(GIMissionEditor* editor, float dt);
// Saves the edited movie; false when it was not saved.
bool Save(GIMissionEditor* editor);
}  // namespace MovieFlavour
