#pragma once
// Room tactical: what the battle screen shows on its HUD. For now the
// countdown box GSTacCountdown, the small "mm:ss" clock in the lower right
// corner that a mission script starts with a duration and an event name;
// when the time is up the box slides out and the event is raised on the
// mission's rules. In a multiplayer battle it shows the game clock instead.
// One box for the whole run (GSTacCountdown::Instance), made when the GUI
// fonts load and freed at GUI shutdown; the battle screen updates and draws
// it while it shows or slides in. Its time runs on the battle clock, so a
// paused battle pauses it and a saved battle carries its remaining time.
// Main thread only.

#include <string>

class guiShadePanel;
class guiVertexBuffer;

struct GCountdownRect {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class GSTacCountdown {
public:
    // Makes the one box when there is none yet: rectangles from the device
    // size (shown: W-100, H-170, W+1, H-140; hidden just right of it), its
    // frame and text geometry when the GUI renderer runs.
    static void Create();
    // Frees the box and its geometry.
    static void Free();
    // The display grew or shrank by (dx, dy): the box keeps its place at
    // the right edge, above the bottom.
    void ShiftBy(float dx, float dy);
    // The one box, or null.
    static GSTacCountdown* Instance();
    // The box, made first when missing (a script may start the countdown in
    // a program without drawing).
    static GSTacCountdown* Get();

    // Starts counting `seconds` (NaN and negative count as 0) on the battle
    // clock; `event` is raised when the time is up.
    void Start(double seconds, const char* event);
    // Hides the box at once and forgets its time and event.
    void Stop();
    // Shows the multiplayer game's clock: the box slides in (entering a
    // multiplayer battle). Logs the first clock text it shows.
    void StartMultiplayerClock();
    void Update(float dt);
    void Render();

    // Whether the screen should update and draw it.
    bool Visible() const { return Slide > 0 || SlidingIn; }
    // While it counts (the battle save keeps it): remaining time and event.
    bool Running(double* remaining, std::string* event) const;

    // The battle clock in seconds (the running battle scene's; tests set
    // their own). The multiplayer clock: its value in seconds, whether the
    // game's start counters suppress throbbing, and its text; null when no
    // multiplayer game provides one.
    static double (*BattleClock)();
    static bool (*MultiplayerClock)(double* seconds, bool* suppressed, std::string* text);

    GCountdownRect Current, Shown, Hidden;
    bool MultiplayerMode = false;
    bool SlidingIn = false, SlidingOut = false;
    double Remaining = 0, StartTime = 0, Duration = 0;
    float Slide = 0;
    float FullIntensity = 1.0f, LowIntensity = 0.3f;
    float Phase = 0;
    std::string Text;
    std::string Event;
    // The clock text since StartMultiplayerClock was logged.
    bool ClockAnnounced = true;
    // Alpha factor of the last geometry build (tests read the throbbing).
    float Intensity = 0;
    guiShadePanel* Frame = nullptr;
    guiVertexBuffer* TextBuffer = nullptr;

private:
    void BuildGeometry();
};

// Installs the box into the shell (made with the fonts, freed at shutdown,
// updated and drawn in battle) and the battle save's countdown entry.
void RegisterTacticalCountdown();
