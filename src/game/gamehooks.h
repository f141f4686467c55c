#pragma once
// The game object's side of the hooks that the layers below call (the one
// list of them: platform/hooks.h). GGame's constructor installs them, so
// the game and the dedicated host fill them before anything loads.
void InstallGameHooks();
// One frame of the game's wait screen when a loading sequence is under way
// (GGame::WaitShown); nothing otherwise.
void GameWaitFrame();
