// Watch windows: entries, their evaluation, the pool chooser, refreshing and
// watch files.
#include "script/console/watch.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/gview.h"
#include "script/console/qtwidgets.h"
#include "script/console/watchdialog.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/values.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

// Turns the text typed into a watch row into a parsed expression or a machine index, evaluates it
// in the chosen pool and sends the result to the window. SetEntryText stores the text, then
// Refresh evaluates the entries and hands the dialog just the values that changed. An entry's
// index in `entries` is also its row in the dialog, so both have to change together. The
// constructor enters a window in WatchWindows and the destructor takes it out; RefreshAll goes
// through that list and deletes windows whose pool is gone. Without a dialog the entries still
// work.
std::vector<cWatch*> WatchWindows;

namespace {

WatchFileChooser g_chooser = WatchQtFileChooser;

// The top four bits must all be set before the id is looked up: 0xF0000005 is tried, while 5 or
// the initial 0 is refused at once.
bool PoolIdLive(uint32_t id) { return (id & 0xF0000000u) == 0xF0000000u && Vars::FromBits(id) != nullptr; }

const char* SaveFolder() { return TheGame ? TheGame->SaveDir : ""; }

// The time spent in a file dialog does not reach the game's next frame.
void RestartFrameTiming() {
    if (TheGame) TheGame->RestartTiming = true;
}

// A file dialog of the game: while it is open the developer windows leave
// the game's cursor alone and the game window does not take the focus back.
std::string ChooseFile(cWatch* window, bool save, const std::string& suggested) {
    // The earlier value is put back, not false, so a call made while the flag is already set
    // leaves it set.
    const bool was = SystemDialogActive;
    SystemDialogActive = true;
    std::string path = g_chooser(window, save, suggested);
    SystemDialogActive = was;
    return path;
}

}  // namespace

void SetWatchFileChooser(WatchFileChooser chooser) { g_chooser = chooser ? chooser : WatchQtFileChooser; }

// ---------------------------------------------------------------- entries

void WatchEntry::FreeTree() {
    if (tree) tree->Destroy();
    tree = nullptr;
}

// Builds the text first and compares it with `shown` afterwards, so for an unchanged value Refresh
// leaves the dialog alone. Failures are texts as well and reach the row the same way.
bool WatchEntry::Evaluate(Vars* pool) {
    std::string text;
    if (!pool) {
        text = "***** no pool";
    } else if (kind == 1) {
        cRuleSet* rules = pool->GetRuleSet();
        if (rules && machine < int32_t(rules->machines.size())) {
            cRuleSetMachine* m = rules->machines[size_t(machine < 0 ? 0 : machine)];
            text = m->shortName + ": " + (m->current ? m->current->name : std::string("N/A"));
        } else {
            // Reached without a rule set or with an index too high: with three machines "$2" still
            // names the last one and "$3" ends here.
            text = "***** invalid machine";
        }
    } else if (!tree) {
        text = "***** error in expression";
    } else {
        // No echo, no debug messages, no argument reports, no debugger stop.
        const int32_t counter = DebugCounter;
        const bool trace = TraceFlag;
        const int32_t check = PoolTable.paramCheck;
        DebugCounter = 1000;
        PoolTable.paramCheck = 1000;
        TraceFlag = false;
        const float value = tree->Evaluate(pool, false);
        text = FormatScriptValue(value);
        DebugCounter = counter;
        TraceFlag = trace;
        PoolTable.paramCheck = check;
    }
    // Cut before comparing: a 150-character value left whole would differ from the 103 characters
    // stored last time and count as a change on every refresh.
    if (text.size() > kWatchMaxShown) text.resize(kWatchMaxShown);
    if (text == shown) return false;
    shown = text;
    return true;
}

// ---------------------------------------------------------------- window

cWatch::cWatch() {
    WatchWindows.push_back(this);
    if (EnsureQtWidgets()) dialog = new WatchDialog(this);
    AddPool(PoolTable.slots[kPoolSlotUserSubs], false);
    AddPool(PoolTable.slots[kPoolSlotSubs], false);
    TScene* battle = gvSpace ? gvSpace->Battle() : nullptr;
    // Chosen at the start when there is no battle; in a battle the next pool is chosen instead.
    AddPool(PoolTable.slots[kPoolSlotU], battle == nullptr);
    if (battle) {
        AddPool(PoolTable.slots[kPoolSlotM], true);
        for (int race = 0; race < TScene::kRaces; ++race) {
            TAIRace* ai = battle->AIRaces[race];
            if (ai && ai->Tactics && ai->Tactics->pool) AddPool(ai->Tactics->pool, false);
        }
        for (TShip* s = battle->Ships.First; s; s = s->Next)
            if (s->uShip && (s->uShip->Behaviour == 0 || s->uShip->Behaviour == 2)) AddPool(s, false);
    }
    // The id is still 0 when the pool to choose was null. SetPool(0) then writes the "no pool"
    // title, and the next RefreshAll closes the window, since 0 is not a live id.
    if (!watchedPool) SetPool(0);
}

// Taking the window out of WatchWindows is what lets the loop in CloseAllWatchWindows end. The
// dialog goes before the entries, because its callbacks work on them.
cWatch::~cWatch() {
    for (auto it = WatchWindows.begin(); it != WatchWindows.end(); ++it)
        if (*it == this) {
            WatchWindows.erase(it);
            break;
        }
    delete dialog;
    dialog = nullptr;
    for (WatchEntry* e : entries) {
        e->FreeTree();
        delete e;
    }
    entries.clear();
    spare.FreeTree();
}

// Lists the pool and then, depth first, the machines below it: a machine leads to those in its
// states' rule sets, another pool to those in its own rule set. A null pool is skipped, so callers
// can pass an empty slot.
void cWatch::AddPool(Vars* pool, bool choose) {
    if (!pool) return;
    poolTexts_.push_back(pool->Describe());
    poolIds_.push_back(pool->GetID());
    if (dialog) dialog->AddPoolItem(poolTexts_.back(), poolIds_.back());
    if (choose) {
        chosen_ = int(poolIds_.size()) - 1;
        if (dialog) dialog->ChoosePoolItem(chosen_);
        SetPool(pool->GetID());
    }
    cRuleSet* rules = nullptr;
    if (cRuleSetMachine* m = pool->AsMachine()) {
        for (cRuleSetState* state : m->states)
            if (state->rules)
                for (cRuleSetMachine* inner : state->rules->machines) AddPool(inner, false);
        return;
    }
    rules = pool->GetRuleSet();
    if (rules)
        for (cRuleSetMachine* inner : rules->machines) AddPool(inner, false);
}

// An id that is not in the list is watched all the same, and chosen_ then keeps its old value.
void cWatch::SetPool(uint32_t id) {
    watchedPool = id;
    for (size_t i = 0; i < poolIds_.size(); ++i)
        if (poolIds_[i] == id) {
            chosen_ = int(i);
            if (dialog && dialog->ChosenPoolItem() != chosen_) dialog->ChoosePoolItem(chosen_);
            break;
        }
    if (dialog) dialog->SetTitle(Title());
    Refresh();
}

std::string cWatch::Title() const {
    Vars* pool = PoolIdLive(watchedPool) ? Vars::FromBits(watchedPool) : nullptr;
    return std::string("Watch - ") + (pool ? pool->Describe() : std::string("***** no pool"));
}

// The dialog's row is appended before SetEntryText runs, because that writes the label and the
// value by row number.
int32_t cWatch::AddEntry() {
    entries.push_back(new WatchEntry());
    entries.back()->label = "0";
    if (dialog) dialog->AppendRow("0");
    const int32_t row = int32_t(entries.size()) - 1;
    SetEntryText(row, "0");
    return row;
}

void cWatch::DeleteEntry(int32_t row) {
    if (row < 0 || row >= int32_t(entries.size())) return;
    WatchEntry* e = entries[size_t(row)];
    e->FreeTree();
    delete e;
    entries.erase(entries.begin() + row);
    if (dialog) dialog->DeleteRow(row);
}

// A row out of range goes to `spare`, which is parsed but which Refresh does not evaluate. Only
// kind 0 holds a tree, so it is freed here even when the new text is "$2" and the kind changes to
// 1.
void cWatch::SetEntryText(int32_t row, const std::string& text) {
    const bool listed = row >= 0 && row < int32_t(entries.size());
    WatchEntry& e = listed ? *entries[size_t(row)] : spare;
    if (e.kind == 0) e.FreeTree();
    if (!text.empty() && text[0] == '$') {
        e.kind = 1;
        e.machine = std::atoi(text.c_str() + 1);
    } else {
        e.kind = 0;
        ExpElement* tree = nullptr;
        // A failed parse may leave part of a tree behind. It is destroyed, and the null tree makes
        // Evaluate show the error text.
        if (!ExprParse(text.c_str(), tree, nullptr, nullptr, 1) && tree) {
            tree->Destroy();
            tree = nullptr;
        }
        e.tree = tree;
    }
    e.label = text;
    if (listed && dialog) dialog->SetRowLabel(row, text);
    Refresh();
}

void cWatch::Refresh() {
    Vars* pool = PoolIdLive(watchedPool) ? Vars::FromBits(watchedPool) : nullptr;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->Evaluate(pool) && dialog) dialog->SetRowValue(int(i), entries[i]->shown);
}

void cWatch::RefreshAll() {
    const uint32_t before = PoolTable.maxId;
    const bool any = !WatchWindows.empty();
    // A copy, because deleting a window erases it from WatchWindows during the loop.
    const std::vector<cWatch*> windows = WatchWindows;
    for (cWatch* w : windows) {
        if (PoolIdLive(w->watchedPool))
            w->Refresh();
        else
            delete w;
    }
    if (any && PoolTable.maxId != before) {
        // The temporary objects of the evaluations give their id numbers
        // back, but only when none of them outlived the collection: a kept
        // object's number handed out again would clash with it.
        VObjects::Collect();
        // With `before` at 500 and maxId at 503, the ids numbered 501 to 503 are looked up. If all
        // are gone maxId returns to 500; if 502 is still there it stays at 503.
        bool kept = false;
        for (uint32_t n = before + 1; n <= PoolTable.maxId && !kept; ++n)
            kept = Vars::FromBits(kVarsIdBase | n) != nullptr;
        if (!kept) PoolTable.maxId = before;
    }
    WatchRefreshTimer = 0.5f;
}

// ---------------------------------------------------------------- list

int cWatch::RowCount() const { return int(entries.size()); }

std::string cWatch::RowLabel(int row) const {
    return row >= 0 && row < RowCount() ? entries[size_t(row)]->label : std::string();
}

std::string cWatch::RowValue(int row) const {
    if (row < 0 || row >= RowCount()) return std::string();
    return dialog ? dialog->RowValue(row) : entries[size_t(row)]->shown;
}

std::vector<std::string> cWatch::PoolTexts() const { return poolTexts_; }
std::vector<uint32_t> cWatch::PoolIds() const { return poolIds_; }
int cWatch::ChosenPool() const { return chosen_; }

int cWatch::SelectedRow() const { return dialog ? dialog->SelectedRow() : -1; }

void cWatch::SelectRow(int row) {
    if (dialog) dialog->SelectRow(row);
}

void cWatch::EditRow(int row) {
    if (dialog) dialog->EditRow(row);
}

// ---------------------------------------------------------------- files

bool cWatch::Load() {
    const std::string path = ChooseFile(this, false, SaveFolder());
    RestartFrameTiming();
    return !path.empty() && LoadFile(path);
}

bool cWatch::Save() {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // On 7 March at 14:05:09 this gives "0307_140509". It is joined directly to the folder, so any
    // separator has to come from SaveDir.
    std::strftime(stamp, sizeof stamp, "%m%d_%H%M%S", &local);
    const std::string path = ChooseFile(this, true, std::string(SaveFolder()) + stamp);
    RestartFrameTiming();
    return !path.empty() && SaveFile(path);
}

bool cWatch::LoadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // The old entries are deleted only after the file has opened, so a failed open leaves the list
    // as it was.
    if (!f) return false;
    while (!entries.empty()) DeleteEntry(int32_t(entries.size()) - 1);
    // fgets takes at most 199 characters at a time, so a line of 450 becomes three rows of 199,
    // 199 and 52.
    char piece[kWatchLineBuffer];
    while (std::fgets(piece, sizeof piece, f)) {
        std::string text = piece;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Besides blank lines this drops the lone line ending left over when a 199-character label
        // filled the piece before it.
        if (text.empty()) continue;
        SetEntryText(AddEntry(), text);
    }
    std::fclose(f);
    return true;
}

bool cWatch::SaveFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (const WatchEntry* e : entries) {
        // Cut to 199 characters, so that LoadFile reads the label back as one row.
        const std::string label = e->label.substr(0, kWatchLineBuffer - 1);
        ok = std::fprintf(f, "%s\r\n", label.c_str()) >= 0 && ok;
    }
    // Buffered text may reach the disk only on closing, so the result of fclose counts too. It
    // stands before `&& ok` so that the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) LogPrint("watch file \"%s\" could not be written", path.c_str());
    return ok;
}

void CloseAllWatchWindows() {
    while (!WatchWindows.empty()) delete WatchWindows.back();
}
