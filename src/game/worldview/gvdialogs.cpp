// The world view's side of the captains' dialogs.
#include "game/worldview/gvdialogs.h"

#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "script/dialogs/cdialogs.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Looks the world view and its scene up anew at each call and keeps no pointer, so the one static
// instance may outlive both. Without a world view or battle each battle question falls back to a
// neutral answer: no battle, not paused, time factor 1.
class WorldViewDialogs : public cDialogWorld {
public:
    bool BattleExists() override { return WorldView() && WorldView()->tScene; }
    bool BattlePaused() override { return BattleExists() && WorldView()->tScene->Paused(); }
    float BattleTimeFactor() override {
        TScene* t = BattleExists() ? WorldView()->tScene->Real() : nullptr;
        return t ? t->TimeFactor : 1.0f;
    }
    bool BattleRunning() override {
        TScene* t = BattleExists() ? WorldView()->tScene->Real() : nullptr;
        // Where the scene exists but Real() gives null, the battle counts as running.
        return t ? t->TBattle::Running : BattleExists();
    }
    // The game's pause (Esc), which also pauses every sound.
    bool GamePaused() override { return Game && Game->RenderSuspended; }
    // On false both outputs are left untouched. That covers an index outside the table, an empty
    // table slot, and a captain whose parent is null, the Universe or the story's depot.
    bool CaptainParent(int32_t npc, std::string* name, bool* clearVoice) override {
        if (npc < 0 || npc >= kCaptainCount || !CaptainTable[npc]) return false;
        UEntity* parent = CaptainTable[npc]->parent;
        if (!parent || parent == Universe || (Universe && parent == Universe->Story.Depot)) return false;
        *name = parent->Name;
        // The cast is made only after typeId matches. A parent that is no ship, or a ship without
        // captain, still gives a name, with clearVoice false.
        auto* ship = parent->typeId == kUShip ? static_cast<UShip*>(parent) : nullptr;
        *clearVoice = ship && ship->Captain && ship->Captain->ID == 32;
        return true;
    }
    DSoundSet* SoundSet() override { return EfxBase ? EfxBase->SoundSet : nullptr; }
};

WorldViewDialogs g_world;

// Gives the hook one plain function of the UShip overload, and RemoveWorldViewDialogs an address
// to recognise its own hook by.
void ForgetShip(UShip* ship) { ForgetSpeakerDialogs(ship); }

// The definitions as the captains' precache reads them.
std::vector<NpcDialogSpeaker> DialogSpeakers() {
    // Built anew at each call, so the list follows whatever DialogDefs holds at that moment.
    std::vector<NpcDialogSpeaker> out;
    out.reserve(DialogDefs.size());
    for (const cDialogDef* d : DialogDefs) out.push_back({d->Name, d->Npc});
    return out;
}

}  // namespace

cDialogWorld* WorldViewDialogWorld() { return &g_world; }

void InstallWorldViewDialogs() {
    // A second call keeps the existing manager and merely sets the hooks again.
    if (!DialogManager) {
        DialogManager = new cDialogManager;
        DialogManager->SetWorld(&g_world);
    }
    // The hooks are read, changed in one field and written back whole, so the fields others have
    // set survive.
    TScreenHooks hooks = GetTScreenHooks();
    hooks.ForgetShipDialogs = ForgetShip;
    SetTScreenHooks(hooks);
    SetNpcDialogSpeakerSource(DialogSpeakers);
}

void RemoveWorldViewDialogs() {
    SetNpcDialogSpeakerSource(nullptr);
    TScreenHooks hooks = GetTScreenHooks();
    // A hook that someone else has installed since then stays in place.
    if (hooks.ForgetShipDialogs == ForgetShip) {
        hooks.ForgetShipDialogs = nullptr;
        SetTScreenHooks(hooks);
    }
    delete DialogManager;  // clears the global
}

void TickWorldViewDialogs(float dt) {
    if (DialogManager) DialogManager->Tick(dt);
}

void EndBattleDialogs() {
    if (DialogManager) DialogManager->DeleteAllPending();
}

void ForgetSpeakerDialogs(UShip* ship) {
    // Dialogs are matched by the speaker's name, not by pointer, so the ship must still carry its
    // name when this is called.
    if (DialogManager && ship) DialogManager->RemoveBySpeaker(ship->Name.c_str());
}

void ForgetSpeakerDialogs(TShip* ship) {
    if (ship) ForgetSpeakerDialogs(ship->uShip);
}

void PrecacheMissionSpeakers(int mission) {
    // The test for a positive mission also keeps a negative number from wrapping to a huge one in
    // the cast.
    if (TheGame && TheGame->npcManager && mission > 0)
        TheGame->npcManager->PrecacheMissionNPCs(static_cast<unsigned>(mission));
}

void ResetWorldViewDialogs() {
    if (DialogManager) DialogManager->Reset();
}

bool SaveWorldViewDialogs(CVFile* file, const std::string& indent) {
    if (DialogManager) return DialogManager->SaveState(file, indent);
    cDialogManager empty;  // a world view without manager saves an empty block
    return empty.SaveState(file, indent);
}

void LoadWorldViewDialogs(CVReader* reader) {
    // A save may be loaded before any manager exists; installing first guarantees the pointer used
    // below.
    if (!DialogManager) InstallWorldViewDialogs();
    DialogManager->LoadState(reader);
}
