#pragma once
// The game's built-in library: the bodies of the script built-ins that
// drive the game (story and universe, settings; later the briefing movie,
// multiplayer and tactical families). The script engine's catalogue holds
// every descriptor with its name and signature; this module binds the
// bodies at start-up. convert.h holds what all families share; one source
// file a family (story.cpp, universe.cpp, settings.cpp, scene.cpp,
// mission.cpp, query.cpp and the ones named below).
// Main thread only.

// The registration of each family: binds its bodies (BindBuiltin); false
// when a body found no descriptor.
bool RegisterStoryBuiltins();
bool RegisterUniverseBuiltins();
bool RegisterSettingsBuiltins();
bool RegisterMultiplayerBuiltins();
// The briefing movie's family (movie.cpp): views, layers, objects, cameras,
// lights, captions and music.
bool RegisterMovieBuiltins();
// The battle's families: scene objects and appearance (scene.cpp), areas
// and mission state (mission.cpp), object queries and game control
// (query.cpp).
bool RegisterSceneObjectBuiltins();
bool RegisterMissionBuiltins();
bool RegisterQueryBuiltins();
// The AI's families: unit orders (aiorders.cpp), event requests and
// estimates (aievents.cpp), relations and outer territories
// (airelations.cpp), devices (aidevices.cpp), squadron values
// (aisquadrons.cpp), warnings and script output (aiwarnings.cpp), race
// tactics and script orders (aitactics.cpp).
bool RegisterAIOrderBuiltins();
bool RegisterAIEventBuiltins();
bool RegisterAIRelationBuiltins();
bool RegisterAIDeviceBuiltins();
bool RegisterAISquadronBuiltins();
bool RegisterAIWarningBuiltins();
bool RegisterAITacticsBuiltins();
// Mission staging: ship selection and life (shiplife.cpp), recon state
// (recon.cpp), placement, docking and manoeuvre settings (placement.cpp),
// formations, jumps, combat queries and battle objects (formations.cpp).
bool RegisterShipLifeBuiltins();
bool RegisterReconBuiltins();
bool RegisterPlacementBuiltins();
bool RegisterFormationBuiltins();
// Directing the battle: settings, fades and screens (scenesettings.cpp),
// the battle camera (scenecamera.cpp), dialogs, titles and tutorial hints
// (dialogs.cpp), weapons, devices, gates and effects (weapons.cpp).
bool RegisterSceneSettingsBuiltins();
bool RegisterSceneCameraBuiltins();
bool RegisterDialogBuiltins();
bool RegisterWeaponBuiltins();

// Binds every family's bodies into the catalogue. Run at start-up after
// RegisterCatalogue (binding again is harmless). False when a body found
// no descriptor (a name or count the catalogue does not have).
inline bool RegisterBuiltins() {
    bool ok = RegisterStoryBuiltins();
    ok = RegisterUniverseBuiltins() && ok;
    ok = RegisterSettingsBuiltins() && ok;
    ok = RegisterMultiplayerBuiltins() && ok;
    ok = RegisterSceneObjectBuiltins() && ok;
    ok = RegisterMissionBuiltins() && ok;
    ok = RegisterQueryBuiltins() && ok;
    ok = RegisterMovieBuiltins() && ok;
    ok = RegisterAIOrderBuiltins() && ok;
    ok = RegisterAIEventBuiltins() && ok;
    ok = RegisterAIRelationBuiltins() && ok;
    ok = RegisterAIDeviceBuiltins() && ok;
    ok = RegisterAISquadronBuiltins() && ok;
    ok = RegisterAIWarningBuiltins() && ok;
    ok = RegisterAITacticsBuiltins() && ok;
    ok = RegisterShipLifeBuiltins() && ok;
    ok = RegisterReconBuiltins() && ok;
    ok = RegisterPlacementBuiltins() && ok;
    ok = RegisterFormationBuiltins() && ok;
    ok = RegisterSceneSettingsBuiltins() && ok;
    ok = RegisterSceneCameraBuiltins() && ok;
    ok = RegisterDialogBuiltins() && ok;
    ok = RegisterWeaponBuiltins() && ok;
    return ok;
}
