// How scripts talk to the player: captains' dialogs queued one after the
// other in the conversation window, titles (the date, the place and a
// text over the view) and tutorial hints in the active screen's hint
// window. The queue belongs to the dialog manager, titles to the title
// mode, hints to the screens; none of these bodies needs a battle.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/ginterface.h"
#include "game/worldview/gvspace.h"
#include "newgui/guiscreen.h"
#include "screens/frame/gsbase.h"
#include "script/dialogs/cdialogs.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/texts.h"
#include "script/vars.h"
#include "universe/uuniverse.h"

namespace {

// A dialog definition by the name of argument i. A name that is no safe
// file name (its speech file would leave the dialogs folder) is not found
// either.
cDialogDef* EvalDialog(ExpElement* E, Vars* pool, int i) {
    const std::string name = EvalText(E, pool, i);
    cDialogDef* def = IsSafeDataName(name.c_str(), kDialogNameSize) ? cDialogManager::FindDialog(name.c_str()) : nullptr;
    if (!def) Reject(E, pool, i, "Dialog not found");
    return def;
}

cDialogManager* Manager() {
    if (!DialogManager) LogPrint("dialogs: no dialog manager");
    return DialogManager;
}

// dialog (name, speaker, urgent) and (name, speaker, ignored, urgent): the
// named dialog and the dialogs linked after it.
float DialogChain(ExpElement* E, Vars* pool, int urgentIndex) {
    cDialogDef* def = EvalDialog(E, pool, 0);
    if (!def) return 0;
    Vars* speaker = EvalObject(E, pool, 1);
    if (urgentIndex == 3) (*E)[2]->Evaluate(pool, true);
    const bool urgent = EvalFlag(E, pool, urgentIndex);
    if (cDialogManager* m = Manager()) m->AddPending(def, speaker, urgent);
    LogPrint("dialog \"%s\" queued%s", def->Name, urgent ? " (urgent)" : "");
    return 1;
}
float dialog3(ExpElement* E, Vars* pool) { return DialogChain(E, pool, 2); }
float dialog4(ExpElement* E, Vars* pool) { return DialogChain(E, pool, 3); }

// The expire event of the longer forms: argument 3 as written; the number
// 0 is the definition's own event, any other expression none.
void SetExpireEvent(ExpElement* E, cDialogEntry* entry, const cDialogDef* def) {
    ExpElement* p = (*E)[3];
    if (p && p->type == EXPELEMENT_CONSTANT && p->number == 0) {
        std::memcpy(entry->ExpireEvent, def->ExpireEvent, sizeof entry->ExpireEvent);
        return;
    }
    std::snprintf(entry->ExpireEvent, sizeof entry->ExpireEvent, "%s", WrittenName(E, 3).c_str());
}

// The five- to eight-argument forms: only the named dialog, built from the
// arguments. speakerIndex and chooseIndex are -1 where the form has none.
float DialogOne(ExpElement* E, Vars* pool, int speakerIndex, int chooseIndex, int urgentIndex) {
    cDialogDef* def = EvalDialog(E, pool, 1);
    if (!def) return 0;
    std::unique_ptr<cDialogEntry> entry = cDialogEntry::FromDefinition(def, false, nullptr);
    entry->Npc = EvalWhole(E, pool, 0, -1);
    entry->Distort = (*E)[2]->Evaluate(pool, true);
    SetExpireEvent(E, entry.get(), def);
    if (chooseIndex >= 0 && !(def->ChooseTime > 0)) entry->Time = (*E)[chooseIndex]->Evaluate(pool, true);
    if (speakerIndex >= 0) {
        Vars* speaker = EvalObject(E, pool, speakerIndex);
        if (!speaker) return 0;
        const char* name = speaker->GetName();
        std::snprintf(entry->LocationIdName, sizeof entry->LocationIdName, "%s", name ? name : "");
        (*E)[speakerIndex + 1]->Evaluate(pool, true);
    }
    entry->Priority = EvalFlag(E, pool, urgentIndex);
    LogPrint("dialog \"%s\" queued%s", def->Name, entry->Priority ? " (urgent)" : "");
    if (cDialogManager* m = Manager()) m->Enqueue(std::move(entry));
    return 1;
}
float dialog5(ExpElement* E, Vars* pool) { return DialogOne(E, pool, -1, -1, 4); }
float dialog6(ExpElement* E, Vars* pool) { return DialogOne(E, pool, -1, 4, 5); }
float dialog7(ExpElement* E, Vars* pool) { return DialogOne(E, pool, 4, -1, 6); }
float dialog8(ExpElement* E, Vars* pool) { return DialogOne(E, pool, 4, 6, 7); }

float hidedialog(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    if (cDialogManager* m = Manager()) m->RemovePending(name.c_str());
    return 1;
}

float deletePendingDialogs(ExpElement* E, Vars* pool) {
    if (cDialogManager* m = Manager()) m->DeleteAllPending();
    (*E)[0]->Evaluate(pool, true);
    return 1;
}

float tutorial(ExpElement* E, Vars* pool) {
    const std::string control = EvalText(E, pool, 3);
    const int32_t position = EvalWhole(E, pool, 2);
    const std::string textId = EvalText(E, pool, 1);
    const std::string titleId = EvalText(E, pool, 0);
    const std::string second = WrittenName(E, 5);
    const std::string first = WrittenName(E, 4);
    GSBase::ShowTutorialHint(first.c_str(), second.c_str(), titleId.c_str(), textId.c_str(), position, control.c_str());
    LogPrint("tutorial hint \"%s\"", textId.c_str());
    return 1;
}

float notutorial(ExpElement*, Vars*) {
    auto* screen = dynamic_cast<GSBase*>(guiScreen::ActiveScreen);
    if (screen && screen->TutorialWnd() && ScreenWindows().HideTutorial) ScreenWindows().HideTutorial(screen->TutorialWnd());
    return 1;
}

// ---------------------------------------------------------------- titles

GITitle* TitleMode() {
    for (GInterface* m : GInterface::All())
        if (auto* t = dynamic_cast<GITitle*>(m)) return t;
    LogPrint("title: no title mode");
    return nullptr;
}

void ShowTitle(bool date, bool place, const char* text, bool keep) {
    if (GITitle* t = TitleMode()) t->ShowTitle(date, place, text, keep);
    LogPrint("title \"%s\"%s", text ? text : "", keep ? " (kept)" : "");
}

// title (date, ignored, place [, text id]) and titlenotime.
float TitleLines(ExpElement* E, Vars* pool, bool withText, bool keep) {
    const bool date = EvalFlag(E, pool, 0);
    (*E)[1]->Evaluate(pool, true);
    const bool place = EvalFlag(E, pool, 2);
    std::string text;
    if (withText) text = GetText(EvalText(E, pool, 3).c_str());
    ShowTitle(date, place, withText ? text.c_str() : nullptr, keep);
    return 1;
}
float title3(ExpElement* E, Vars* pool) { return TitleLines(E, pool, false, false); }
float title4(ExpElement* E, Vars* pool) { return TitleLines(E, pool, true, false); }
float titlenotime(ExpElement* E, Vars* pool) { return TitleLines(E, pool, true, true); }

// title (date text, text id): the given date for the moment, then the
// calendar's own again.
float titleDate(ExpElement* E, Vars* pool) {
    double days = 0;
    if (!ParseScriptDate(EvalText(E, pool, 0), &days)) return Reject(E, pool, 0, "Invalid date");
    const std::string text = GetText(EvalText(E, pool, 1).c_str());
    if (!Universe) {
        ShowTitle(false, true, text.c_str(), false);
        return 1;
    }
    const double now = Universe->Cal.globalTime;
    Universe->Cal.globalTime = days;
    ShowTitle(true, true, text.c_str(), false);
    Universe->Cal.globalTime = now;
    return 1;
}

float notitle(ExpElement*, Vars*) {
    if (GITitle* t = TitleMode()) {
        if (t->FadeTime != 0 && !t->Fading) t->Close();
        else if (t->Active) t->DeactivateMode();
    }
    return 1;
}

const BuiltinBinding kDialogBindings[] = {
    {"dialog", 3, dialog3},
    {"dialog", 4, dialog4},
    {"dialog", 5, dialog5},
    {"dialog", 7, dialog7},
    {"dialog", 6, dialog6},
    {"dialog", 8, dialog8},
    {"hidedialog", 1, hidedialog},
    {"deletePendingDialogs", 1, deletePendingDialogs},
    {"tutorial", 6, tutorial},
    {"notutorial", 0, notutorial},
    {"title", 3, title3},
    {"title", 4, title4},
    {"title", 2, titleDate},
    {"titlenotime", 4, titlenotime},
    {"notitle", 0, notitle},
};

}  // namespace

bool RegisterDialogBuiltins() { return BindBuiltins(kDialogBindings); }
