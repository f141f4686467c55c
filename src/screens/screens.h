#pragma once
// The screens above the game shell. The shell declares what it needs of
// them (the briefing movie player among others) and the program hands them
// over once at start-up through RegisterScreens. Main thread only.

void RegisterScreens();
