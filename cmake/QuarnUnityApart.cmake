# Files compiled on their own in the unity build (QUARN_UNITY, see
# quarn_unity() in QuarnModules.cmake); so far only test files. Each
# defines a file-local name (in an unnamed namespace, or a static function)
# that another file of its target defines too, or has a file-scope
# `using namespace` or overload that makes another file's call ambiguous;
# in one batch the two would not compile. Add a file here when the unity
# build reports such a clash; a file removed or renamed drops out harmlessly.
set(QUARN_UNITY_APART
  tests/apps/zerith/effects_test.cpp
  tests/apps/zerith/fleet_test.cpp
  tests/apps/zerith/mainmenu_test.cpp
  tests/apps/zerith/manualpanel_test.cpp
  tests/apps/zerith/movie_test.cpp
  tests/apps/zerith/mpbattle_test.cpp
  tests/apps/zerith/mphost_test.cpp
  tests/apps/zerith/mpplayer_test.cpp
  tests/apps/zerith/nathost_test.cpp
  tests/apps/zerith/options_test.cpp
  tests/apps/zerith/smpanels_test.cpp
  tests/apps/zerith/starmap_test.cpp
  tests/apps/zerith/tactical_test.cpp
  tests/apps/zerith/tour_test.cpp
  tests/apps/zerith/zerith_test.cpp
  tests/astron/cosmic_test.cpp
  tests/basic/mesh/shapes_test.cpp
  tests/basic/sound/soundfile_test.cpp
  tests/basic/sound/stream_test.cpp
  tests/basic/sound/waveio_test.cpp
  tests/data/soundset_test.cpp
  tests/data/tokenize_test.cpp
  tests/game/editor/brief/dialog_test.cpp
  tests/game/editor/mission/sceneedit_test.cpp
  tests/net/dedicated/qtwindow_test.cpp
  tests/net/session/server_guard_test.cpp
  tests/screens/fleet/fleetlogic_test.cpp
  tests/tactics/orders/shiporders_test.cpp
  tests/tactics/scene/ships_test.cpp
  tests/tactics/sensors/scanner_test.cpp
  tests/tactics/ship/whole_battle_test.cpp
  tests/tactics/shipmotion/longrange_test.cpp
  tests/tactics/shipmotion/motion_test.cpp
  tests/tactics/shipmotion/surroundings_test.cpp
  tests/universe/ships_test.cpp
)
