#pragma once
// The selection world of the campaign universe: the universe's entities for
// the selecting built-ins (uSelect, uSelectNR, FindR, FindNR) wherever
// scripts run, in the story's rules, on the console and in the menus. It
// has no battle scene; a running battle installs its own world over it
// (tactics/scene/tscenehooks.cpp) and puts this one back at its end.
// Installed by the first universe made; it always speaks for the current
// universe (`Universe`), and with none the root is null.
// Main thread only.

class ScriptSelectionWorld;

ScriptSelectionWorld* UniverseSelectionWorld();
// Installs the universe's world unless another world is installed.
void InstallUniverseSelectionWorld();
