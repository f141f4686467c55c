#pragma once
// The scene's script built-in: binds `transmission` (a beam between two
// battle ships for a number of seconds) into the built-in registry. Call
// once after the catalogue is registered; false when the catalogue has no
// such entry. The battle's hooks into the universe and the script engine
// are installed by TScene::Init and cleared by its destructor
// (InstallBattleHooks, ClearBattleHooks in tscene.h).
bool RegisterSceneBuiltins();
