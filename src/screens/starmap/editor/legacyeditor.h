#pragma once
// The system editor bound into the legacy system mode (GISystem): the
// mode's selection is the selected object, the scene's highlighted body is
// the edited body, and the read-out goes to the game's text overlay at
// (0, 60) from the display's origin.

// Registers the link the legacy mode makes when it starts.
void RegisterLegacySystemEditor();
