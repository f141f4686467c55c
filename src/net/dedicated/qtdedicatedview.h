#pragma once
// The dedicated server's dialog window, drawn with Qt 6 Widgets: a modeless
// 406 x 222 dialog-unit window with the caption "Quarn Dedicated
// Multiplayer Server" and its twelve controls, each with its control id as
// object name ("12101" game list, "1090" relaunch box, "1163" relaunch
// period, "1088" Launch, "1089" Abort, "1092" player list, "1091" Kick,
// "1095" Ban, "1093" Shutdown, "1094" state line; the two group boxes
// "Games" and "Players"). Kept free of Qt's headers in this header.
// Main thread only; the game's frame pumps the window's events.

#include <memory>

class DedicatedServerDialog;
class DedicatedView;

// Opens the dialog (a Qt window when Qt can run here, else a view that
// only logs) and hands the shell its entries: the game list refresh, the
// relaunch countdown and launch, and the close. True on success.
bool OpenDedicatedServerDialog();
void CloseDedicatedServerDialog();

// The Qt view (null when Qt cannot run) for the dialog's callbacks.
std::unique_ptr<DedicatedView> MakeQtDedicatedView(DedicatedServerDialog** dialog);

// Registers OpenDedicatedServerDialog with the game shell.
void RegisterDedicatedServerDialog();
