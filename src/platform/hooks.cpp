#include "platform/hooks.h"

#include <cstring>
#include <map>

namespace {

constexpr uint32_t kGameSide = kHookGame | kHookDedicated;

std::map<std::string, HookInstalledProbe>& Probes() {
    static auto* probes = new std::map<std::string, HookInstalledProbe>;
    return *probes;
}

uint32_t gProgram = 0;

}  // namespace

const std::vector<ListedHook>& HookList() {
    static const std::vector<ListedHook> list = {
        // Where a headless box writes its text.
        {"BoxLog", kGameSide | kHookViewer | kHookQuarn | kHookModLaunch},
        // One frame of the loading animation after each texture, mesh, NPC,
        // wormhole and movie load; the start of a loading sequence.
        {"WaitScreen", kGameSide | kHookViewer},
        {"WaitScreenStart", kGameSide},
        {"TScreenHooks.WaitFrame", kGameSide},
        {"UStoryShell.WaitFrame", kGameSide},
        // The battle screen, the camera and the world view around ships.
        {"TScreenHooks.ForgetShip", kGameSide},
        {"TScreenHooks.RefreshSelection", kGameSide},
        {"TScreenHooks.DeviceRemoved", kGameSide},
        {"TScreenHooks.DeviceInstalled", kGameSide},
        {"TScreenHooks.ForgetShipDialogs", kGameSide},
        {"TScene.WorldViewPaused", kGameSide},
        {"TScene.BattleScreenShown", kGameSide},
        {"AITargetSwap", kGameSide},
        {"ShipTeamMayCommand", kGameSide},
        // The NPC manager of portraits and of precacheNPC.
        {"GUINpc.NpcSource", kGameSide},
        // The text layers: an inscription's pen (ships' names on their hulls,
        // the viewer's sample) and a movie's subtitle lines.
        {"InscriptionTextMaker", kGameSide | kHookViewer},
        {"SubtitleOverlayMaker", kGameSide},
        // A script's "push" of a tool window's button (the mission editor's).
        {"PlatformWindow.PushToolButton", kGameSide},
        // The battle screen's Ctrl+Shift+R: the mission editor's "Running
        // Mission" window.
        {"MissionEditor.OpenRunningWindow", kHookGame},
    };
    return list;
}

const char* HookProgramName(uint32_t program) {
    switch (program) {
        case kHookGame: return "game";
        case kHookDedicated: return "dedicated";
        case kHookViewer: return "viewer";
        case kHookQvnLoc: return "QvnLoc";
        case kHookQuarn: return "quarn";
        case kHookModLaunch: return "modlaunch";
        default: return nullptr;
    }
}

void RegisterHookProbe(const char* name, HookInstalledProbe installed) {
    if (name && installed) Probes()[name] = installed;
}

void SetHookProgram(uint32_t program) { gProgram = program; }
uint32_t CurrentHookProgram() { return gProgram; }

std::vector<std::string> HookReport(uint32_t program) {
    std::vector<std::string> lines;
    const char* word = HookProgramName(program);
    int listed = 0, installed = 0;
    for (const ListedHook& h : HookList()) {
        if (!(h.Programs & program)) continue;
        ++listed;
        const auto it = Probes().find(h.Name);
        const bool on = it != Probes().end() && it->second();
        installed += on;
        lines.push_back(std::string(on ? "hook installed: " : "hook missing: ") + h.Name);
    }
    for (const auto& [name, probe] : Probes()) {
        bool known = false;
        for (const ListedHook& h : HookList()) known = known || name == h.Name;
        if (!known) lines.push_back("hook not listed: " + name);
    }
    lines.insert(lines.begin(), std::string("hooks of ") + (word ? word : "an unnamed program") + ": " +
                                    std::to_string(installed) + " of " + std::to_string(listed) + " installed");
    return lines;
}
