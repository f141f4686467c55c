// Dialog definitions, the dialog queue and its save block.
#include "script/dialogs/cdialogs.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "script/ruleset.h"
#include "script/vars.h"

// Dialog definitions are parsed from data into a global table with a name index, and the manager
// turns them into queue entries that are shown one at a time. AddPending builds entries and
// Enqueue places them; Tick starts the first one through Activate when nothing is showing and the
// cooldown has run out. EndActiveDialog moves a finished entry into a history and fires its event
// last, since the rules behind it may call the manager again. Entries only point at definitions,
// so the manager must be reset before the table is cleared. SaveState and LoadState carry the
// queue and histories across a save by definition name.
std::vector<cDialogDef*> DialogDefs;
// May be null, so code that runs without a manager has to test it. The manager's destructor clears
// it.
cDialogManager* DialogManager = nullptr;

namespace {

// Orders names without regard to case, so "Intro" and "INTRO" count as the same ID both for lookup
// and for the duplicate check.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
// Name -> index into DialogDefs.
std::map<std::string, size_t, CaseLess> g_dialogIds;

// The definitions live for the whole program and go with it.
struct DefinitionsAtExit {
    // Statics in one source file are destroyed in reverse order. Being declared after the table
    // and the index, this object runs first at exit, while both still exist; moved above them it
    // would clear dead containers.
    ~DefinitionsAtExit() { ClearDialogDefinitions(); }
} g_definitionsAtExit;

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// One word: a quoted string or the next run of non-blank characters.
void ReadWord(CVReader* r, char* out, size_t size, const char* what) {
    // The word is read into a full token buffer and then copied, so an overlong one is reported as
    // an input error instead of being cut.
    char tok[TOKEN_BUFFER_SIZE];
    const TokenKind k = r->NextToken(tok, true);
    if (k == TOKEN_END) r->InputError("Unexpected end of file");
    if (!cDialogEntry::SetField(out, size, tok)) r->InputError("%s longer than %zu characters", what, size - 1);
}

void ReadQuoted(CVReader* r, char* out, size_t size, const char* what) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadString(tok);
    if (!cDialogEntry::SetField(out, size, tok)) r->InputError("%s longer than %zu characters", what, size - 1);
}

std::string ReadLocalizedText(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    r->ReadLocalized(tok);
    return tok;
}

// Reads a keyword; "end" (any case) or the end of the data give false.
bool NextKeyword(CVReader* r, char* tok) {
    // In definition data a missing "end" at the end of the data is accepted. The save block
    // readers below are stricter inside their lists and entries.
    const TokenKind k = r->NextToken(tok);
    if (k == TOKEN_END) return false;
    if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
    return !Same(tok, "end");
}

// The answers of an "options" list up to "end" or the end of the data.
void ReadOptions(CVReader* r, cDialogDef* def) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) return;
        if (k == TOKEN_IDENTIFIER && Same(tok, "end")) return;
        // The token was read just to look for the closing "end". It is put back so that the
        // localized reader sees the answer's text from its beginning.
        r->UnreadToken();
        cDialogOption o;
        o.Text = ReadLocalizedText(r);
        char event[TOKEN_BUFFER_SIZE];
        // The event is kept as a string, but is held to the same length as the fixed event fields.
        ReadWord(r, event, kDialogEventSize, "Event name");
        o.Event = event;
        def->Options.push_back(std::move(o));
    }
}

// The voice channel dialogs speak in.
constexpr int kDialogVoiceChannel = 0;

// Tells Tick whether speech is still under way. A voice that is about to start counts as playing,
// otherwise a dialog could be ended before its first sound.
bool VoicePlaying(DSoundSet* set) {
    if (!set) return false;
    const RadioChannel& r = set->Radio[kDialogVoiceChannel];
    if (!r.Voice) return false;
    // A radio voice waits for the set's next update to start (only while
    // effects are on).
    return r.Voice->IsPlaying() || (r.Starting && set->EffectsOn);
}

}  // namespace

// ---------------------------------------------------------------- definitions

void ClearDialogDefinitions() {
    // Entries point at their definitions.
    if (DialogManager) DialogManager->Reset();
    // The table owns the definitions. They can be deleted now because the reset above has dropped
    // the entries that pointed at them.
    for (cDialogDef* d : DialogDefs) delete d;
    DialogDefs.clear();
    g_dialogIds.clear();
}

void cDialogManager::LoadDefinitions(CVReader* r) {
    // One block gives one definition. It stays in this local pointer until the whole block has
    // been read, so a block given up halfway leaves neither the table nor the index changed.
    auto def = std::make_unique<cDialogDef>();
    // The block a "link" joins to: the last definition before this block.
    cDialogDef* previous = DialogDefs.empty() ? nullptr : DialogDefs.back();
    bool named = false, linked = false;
    char tok[TOKEN_BUFFER_SIZE];
    while (NextKeyword(r, tok)) {
        if (Same(tok, "link")) {
            if (!previous) r->InputError("No previous dialog to link");
            // Just noted here and carried out at the end, so that the previous definition never
            // points at one that was not completed.
            linked = true;
        } else if (Same(tok, "options")) {
            ReadOptions(r, def.get());
        } else if (Same(tok, "distort")) {
            def->Distort = r->ReadSingle();
        } else if (Same(tok, "NPC")) {
            def->Npc = r->ReadInteger();
        } else if (Same(tok, "Text")) {
            def->Text = ReadLocalizedText(r);
        } else if (Same(tok, "Name")) {
            if (named) r->InputError("Dialog named twice");
            char name[TOKEN_BUFFER_SIZE];
            ReadWord(r, name, kDialogNameSize, "Dialog ID");
            // The index ignores case, so a name differing only in case is refused too. ReadWord
            // has already limited the length for the copy below.
            if (g_dialogIds.count(name)) r->InputError("Duplicate dialog ID");
            std::memcpy(def->Name, name, std::strlen(name) + 1);
            named = true;
        } else if (Same(tok, "Choosetime")) {
            def->ChooseTime = r->ReadSingle();
        } else if (Same(tok, "Layout")) {
            def->Layout = r->ReadInteger();
        } else if (Same(tok, "ExpireEvent")) {
            ReadWord(r, def->ExpireEvent, kDialogEventSize, "Event name");
        } else if (Same(tok, "NoPlrCtrl")) {
            def->NoPlayerControl = true;
        } else if (Same(tok, "Custom")) {
            // accepted, no effect
        } else {
            r->InputError("Invalid keyword");
        }
    }
    // A definition nobody can name would leave a hole in the table.
    if (!named) r->InputError("Dialog without Name");
    // The link runs from the previous definition to this one, so a chain follows the order of the
    // data and cannot form a circle. Using previous here relies on the input error for a missing
    // one not returning.
    if (linked) previous->Link = def.get();
    // The size before the push is the index the new definition is about to get: with three in the
    // table it is stored under 3.
    g_dialogIds[def->Name] = DialogDefs.size();
    DialogDefs.push_back(def.release());
}

void ReadDialogBlock(CVReader* reader, int) { cDialogManager::LoadDefinitions(reader); }

cDialogDef* cDialogManager::FindDialog(const char* name) {
    if (!name) return nullptr;
    // Looks up without regard to case. Both a null and an unknown name give null.
    auto it = g_dialogIds.find(name);
    return it == g_dialogIds.end() || it->second >= DialogDefs.size() ? nullptr : DialogDefs[it->second];
}

// ---------------------------------------------------------------- entries

bool cDialogEntry::SetField(char* field, size_t size, const char* text) {
    // Copies the text whole or not at all: one that does not fit leaves an empty field and gives
    // false. With a size of 8, seven characters fit and eight do not, as the terminator needs a
    // place. Null text is stored as empty.
    const size_t n = text ? std::strlen(text) : 0;
    if (n >= size) {
        field[0] = 0;
        return false;
    }
    std::memcpy(field, text ? text : "", n + 1);
    return true;
}

// The settings are copied because an entry changes its own later: distortion, remaining time and
// expire event. The definition stays as loaded and can be shown again.
std::unique_ptr<cDialogEntry> cDialogEntry::FromDefinition(cDialogDef* def, bool priority, Vars* speaker) {
    auto e = std::make_unique<cDialogEntry>();
    e->Def = def;
    e->NoPlayerControl = def->NoPlayerControl;
    e->Distort = def->Distort;
    e->Npc = def->Npc;
    e->Layout = def->Layout;
    std::memcpy(e->ExpireEvent, def->ExpireEvent, sizeof e->ExpireEvent);
    // Zero means that no time is given. Activate and Tick then let the voice decide, or work out a
    // reading time.
    e->Time = def->ChooseTime;
    e->Priority = priority;
    if (speaker) {
        const char* key = speaker->GetKeyName();
        // A longer name is cut to the field.
        if (key) std::snprintf(e->LocationIdName, sizeof e->LocationIdName, "%s", key);
    }
    return e;
}

// ---------------------------------------------------------------- world and screen defaults
// The script tests' fallbacks: zerith's world view gives the manager its
// world (InstallWorldViewDialogs) and its screens their conversation
// windows (RegisterConverseWindows, screens/frame/gdialogwnd.cpp).

unsigned cDialogWorld::SpeechLanguage() { return SpeechLanguageIndex; }

void cDialogScreen::ShowDialog(cDialogEntry* entry) {
    // Copes with a null entry and with one lacking a definition, so the message can be printed in
    // either case.
    LogPrint("conversation window (dialog \"%s\"): not built yet", entry && entry->Def ? entry->Def->Name : "");
}
void cDialogScreen::HideDialog() {}  // nothing was shown
void cDialogScreen::StartFace(int32_t npc, float, bool) { LogPrint("talking head (captain %d): not built yet", npc); }
bool cDialogScreen::SaveTutorialBlock(CVFile*, const std::string&) {
    LogPrint("tutorial hints (TUTORIAL block): not built yet");
    // True, so that a screen without tutorial hints does not make the whole save count as failed.
    return true;
}
void cDialogScreen::LoadTutorialBlock(CVReader* r) {
    LogPrint("tutorial hints (TUTORIAL block): not built yet");
    char tok[TOKEN_BUFFER_SIZE];
    // Skips the block by counting levels. The opening TUTORIAL has already been read by LoadState,
    // so depth starts at 0: a nested TUTORIAL raises it to 1, its END brings it back to 0, and the
    // next END finishes.
    for (int depth = 0;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        // Numbers and quoted texts are passed over, so a text reading "END" does not close the
        // block unless the reader reports it as an identifier.
        if (k != TOKEN_IDENTIFIER) continue;
        if (Same(tok, "END")) {
            if (depth-- == 0) return;
        } else if (Same(tok, "TUTORIAL")) {
            ++depth;
        }
    }
}

// ---------------------------------------------------------------- manager

cDialogScreen* GameDialogScreen = nullptr;

cDialogManager::cDialogManager() {
    // Without a game screen set beforehand, screen_ keeps its initial value. GameDialogScreen must
    // therefore be assigned before the manager is created.
    if (GameDialogScreen) screen_ = GameDialogScreen;
}

cDialogManager::~cDialogManager() {
    // Clears the global pointer only if it points here, so destroying a second manager does not
    // cut off the current one.
    if (DialogManager == this) DialogManager = nullptr;
}

void cDialogManager::Reset() {
    // Takes the dialog off the screen without going through EndActiveDialog: no expire event fires
    // and nothing goes into a history, as everything is being dropped.
    if (Active) {
        if (DSoundSet* set = world_->SoundSet()) set->StopVoice(kDialogVoiceChannel, true);
        screen_->HideDialog();
    }
    Active.reset();
    Pending.clear();
    TacticalHistory.clear();
    StrategicHistory.clear();
    Cooldown = 0;
}

void cDialogManager::AddPending(cDialogDef* def, Vars* speaker, bool priority) {
    if (!def) return;
    std::vector<cDialogDef*> chain;
    // Linked definitions are queued together. The links are followed from the given dialog
    // onwards, so asking for the middle of a chain leaves out what comes before it.
    for (cDialogDef* d = def; d; d = d->Link) chain.push_back(d);
    // Priority entries are pushed to the front one by one, which turns their order round. For a
    // chain A, B, C they are therefore added as C, B, A, and the queue begins with A, B, C.
    if (priority) {
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            Enqueue(cDialogEntry::FromDefinition(*it, true, speaker));
    } else {
        for (cDialogDef* d : chain) Enqueue(cDialogEntry::FromDefinition(d, false, speaker));
    }
}

void cDialogManager::Enqueue(std::unique_ptr<cDialogEntry> e) {
    if (!e || !e->Def) return;
    if (e->Npc >= 0) {
        std::string parent;
        bool clearVoice = false;
        // A captain's place is used only if no speaker was given. When clearVoice comes back set,
        // distortion becomes -1, and Activate then plays the voice in its other mode.
        if (world_->CaptainParent(e->Npc, &parent, &clearVoice)) {
            if (!e->LocationIdName[0])
                std::snprintf(e->LocationIdName, sizeof e->LocationIdName, "%s", parent.c_str());
            if (clearVoice) e->Distort = -1;
        }
    }
    e->Queued = true;
    if (e->Priority)
        Pending.push_front(std::move(e));
    else
        Pending.push_back(std::move(e));
}

void cDialogManager::Activate(size_t index) {
    if (index >= Pending.size()) return;
    // The entry is taken out of the queue before the active dialog ends. The event fired by that
    // ending may change Pending, and the index could then mean another entry.
    std::unique_ptr<cDialogEntry> e = std::move(Pending[index]);
    Pending.erase(Pending.begin() + static_cast<std::ptrdiff_t>(index));
    EndActiveDialog();
    if (Active) {
        // The ended dialog's event showed another one: this one waits.
        Pending.push_front(std::move(e));
        return;
    }
    Active = std::move(e);
    cDialogEntry* a = Active.get();
    // Voice and duration are set up once per entry; Started marks that this has been done.
    if (!a->Started) {
        // Distortion from 0 up to 0.2 is raised to 0.2, so 0.05 becomes 0.2. Negative values mean
        // a voice without distortion and are left alone.
        if (a->Distort >= 0 && a->Distort < 0.2f) a->Distort = 0.2f;
        char speech[160];
        // Language 3 and the name intro give dialogs\03\intro.wav.
        std::snprintf(speech, sizeof speech, "dialogs\\%02u\\%s.wav", world_->SpeechLanguage(), a->Def->Name);
        a->Speaking = false;
        // Speech cannot follow changed battle time, so no voice is started while the game is
        // paused or the battle runs at a factor other than 1. The dialog then goes by time.
        const bool quiet = world_->GamePaused() || (world_->BattleExists() && world_->BattleTimeFactor() != 1.0f);
        if (!quiet)
            if (DSoundSet* set = world_->SoundSet())
                a->Speaking = set->PlayVoice(1.0f, kDialogVoiceChannel, speech, a->Distort < 0 ? 2 : 1);
        // With neither a voice nor a set time nothing would ever end the dialog. It gets the
        // length of the sound file, or failing that a reading time from the text plus two seconds.
        if (!a->Speaking && a->Time == 0) {
            CSoundFile file;
            const std::string path = std::string("sound\\") + speech;
            float seconds = 0;
            if (file.Open(path.c_str())) seconds = file.Duration();
            // An Ogg Vorbis file tells no length before decoding: the text's.
            a->Time = seconds > 0 ? seconds
                                  : static_cast<float>(a->Def->Text.size()) / kDialogCharsPerSecond + 2.0f;
        }
        a->Started = 1;
        // The last argument tells the face whether it has to do without a voice.
        screen_->StartFace(a->Npc, a->Distort, !a->Speaking);
    }
    screen_->ShowDialog(a);
}

void cDialogManager::Tick(float dt) {
    if (world_->BattleExists()) {
        // A paused battle stops everything here: the voice check, the countdown, the cooldown and
        // the start of the next dialog. In a running one the time is scaled, so 0.1 seconds at
        // factor 2 count as 0.2.
        if (world_->BattlePaused()) return;
        dt *= world_->BattleTimeFactor();
    }
    if (Active && Active->Speaking) {
        DSoundSet* set = world_->SoundSet();
        if (dt != 0 && !VoicePlaying(set)) {
            screen_->SetFaceTalking(false);
            // A dialog with no time of its own ends with its voice. One with time left stays until
            // the countdown below finishes it.
            if (Active->Time == 0) EndActiveDialog();
        } else if (set) {
            const RadioChannel& r = set->Radio[kDialogVoiceChannel];
            screen_->SetFaceTalking(r.Voice && !r.Voice->IsQuiet());
            set->NoiseLevel = screen_->FaceLevel() * 0.03f;
        }
    }
    // Active is tested again because the block above may have ended it. Time must be above zero
    // here, so a dialog without a limit is not counted down and ended at once.
    if (Active && Active->Time > 0) {
        Active->Time -= dt;
        if (Active->Time <= 0 && Active->Started) EndActiveDialog();
    }
    if (Cooldown > 0) Cooldown -= dt;
    // At most one dialog is started per tick, the first in the queue, and not until the pause
    // after the previous one is over.
    if (!Active && !Pending.empty() && Cooldown <= 0) Activate(0);
}

void cDialogManager::EndActiveDialog() {
    if (!Active) return;
    if (DSoundSet* set = world_->SoundSet()) set->StopVoice(kDialogVoiceChannel, true);
    Active->Speaking = false;
    screen_->HideDialog();
    // Copied because the entry moves into a history before the event is fired.
    const std::string expire = Active->ExpireEvent;
    const bool battle = world_->BattleExists();
    (battle ? TacticalHistory : StrategicHistory).push_back(std::move(Active));
    Active.reset();
    // Set before the event, so a dialog queued by the event's rules also waits for the pause.
    Cooldown = kDialogCooldown;
    // The event comes last: its rules may queue or end dialogs themselves.
    if (!expire.empty() && battle && ActiveMissionRules && world_->BattleRunning())
        cRuleSet::FireEvent(ActiveMissionRules, nullptr, expire.c_str());
}

void cDialogManager::ChooseOption(int index) {
    if (!Active || Active->Def->Options.empty()) return;
    const auto& options = Active->Def->Options;
    // An index out of range goes to the nearest answer: with three options, -1 gives 0 and 7 gives
    // 2. The list was found not empty above, so the subtraction is sound.
    const size_t i = index < 0 ? 0 : std::min(static_cast<size_t>(index), options.size() - 1);
    const std::string event = options[i].Event;
    cDialogEntry* chosen = Active.get();
    // An answered dialog has not expired. Emptying the name keeps EndActiveDialog from firing the
    // expire event besides the answer's own, and means no rules run before the pointer is used
    // again below.
    chosen->ExpireEvent[0] = 0;
    EndActiveDialog();
    chosen->Queued = false;  // now in a history, still owned
    if (world_->BattleExists() && ActiveMissionRules && !event.empty() && world_->BattleRunning() &&
        !world_->MultiplayerClient())
        cRuleSet::FireEvent(ActiveMissionRules, nullptr, event.c_str());
}

void cDialogManager::RemovePending(const char* name) {
    if (!name) return;
    // After an erase the next entry moves into place i, so the index advances only when nothing
    // was removed. Otherwise the second of two neighbouring matches would be missed.
    for (size_t i = 0; i < Pending.size();) {
        if (Same(Pending[i]->Def->Name, name))
            Pending.erase(Pending.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    if (!Pending.empty()) Activate(0);
}

void cDialogManager::DeleteAllPending() {
    // Comes first, so that entries queued by the expire event are cleared along with the rest.
    EndActiveDialog();
    Pending.clear();
}

void cDialogManager::RemoveBySpeaker(const char* objectName) {
    // Entries without a speaker have an empty location name, so an empty argument would match and
    // remove all of them.
    if (!objectName || !objectName[0]) return;
    for (size_t i = 0; i < Pending.size();) {
        if (Same(Pending[i]->LocationIdName, objectName))
            Pending.erase(Pending.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Done after the queue is cleaned, so dialogs that the expire event adds are not removed by
    // this call.
    if (Active && Same(Active->LocationIdName, objectName)) EndActiveDialog();
}

// ---------------------------------------------------------------- save block

namespace {

// A quoted text the reader gives back: in single quotes when it holds a
// double quote (names from single-quoted data); one holding both kinds
// loses its double quotes to single ones rather than make the save
// unreadable.
std::string Quoted(const char* text) {
    std::string t = text;
    // A plain name becomes "name" and one holding a double quote becomes 'na"me', each readable
    // without escape signs. Only a text with both kinds is altered.
    if (t.find('"') == std::string::npos) return '"' + t + '"';
    if (t.find('\'') == std::string::npos) return '\'' + t + '\'';
    for (char& c : t)
        if (c == '"') c = '\'';
    return '"' + t + '"';
}

// Writes what a restored entry needs to be shown again. Whether it had started or was speaking is
// not saved, so a loaded dialog begins afresh. Flags, expire event and time are left out when
// unset, and the reader then keeps the entry's initial values.
bool WriteEntry(CVFile* f, const char* tag, const cDialogEntry& e, const std::string& indent) {
    const std::string in = indent + "\t";
    const char* i = in.c_str();
    bool ok = f->WriteFormatted("\n%s%s\n", indent.c_str(), tag);
    // The definition is saved by name, because pointers and table positions do not last from one
    // run to the next.
    ok &= f->WriteFormatted("%sDData %s\n", i, Quoted(e.Def->Name).c_str());
    if (e.NoPlayerControl) ok &= f->WriteFormatted("%sbNoPlayerControl\n", i);
    if (e.Pause) ok &= f->WriteFormatted("%sbPause\n", i);
    ok &= f->WriteFormatted("%sdistort %G\n", i, double(e.Distort));
    ok &= f->WriteFormatted("%snpc %d\n", i, e.Npc);
    ok &= f->WriteFormatted("%sLayout %d\n", i, e.Layout);
    if (e.ExpireEvent[0]) ok &= f->WriteFormatted("%sexpire_event %s\n", i, Quoted(e.ExpireEvent).c_str());
    ok &= f->WriteFormatted("%slocation_idname %s\n", i, Quoted(e.LocationIdName).c_str());
    if (e.Priority) ok &= f->WriteFormatted("%sPriority\n", i);
    if (e.Time > 0) ok &= f->WriteFormatted("%stime %G\n", i, double(e.Time));
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok;
}

bool WriteList(CVFile* f, const char* tag, const std::deque<std::unique_ptr<cDialogEntry>>& list,
               const std::string& indent) {
    bool ok = f->WriteFormatted("\n%s%s\n", indent.c_str(), tag);
    // Writing goes on after a failure and the results are gathered in ok, so the caller learns of
    // it from one value.
    for (const auto& e : list) ok &= WriteEntry(f, "DIALOG", *e, indent + "\t");
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok;
}

}  // namespace

bool cDialogManager::SaveState(CVFile* f, const std::string& indent) {
    const std::string in = indent + "\t";
    bool ok = f->WriteFormatted("\n%s%s\n", indent.c_str(), "DIALOGS");
    ok &= WriteList(f, "TACTHISTORY", TacticalHistory, in);
    ok &= WriteList(f, "STRATHISTORY", StrategicHistory, in);
    ok &= WriteList(f, "PENDING", Pending, in);
    // The dialog on screen gets a tag of its own and comes after the pending ones. LoadState
    // counts on that order.
    if (Active) ok &= WriteEntry(f, "ACTUAL", *Active, in);
    ok &= screen_->SaveTutorialBlock(f, in);
    ok &= f->WriteFormatted("%sEND\n", indent.c_str());
    return ok;
}

// Reads the body of an entry whose tag the caller has already consumed, up to END. The keywords
// may come in any order. Bad input is reported through the reader, so the return value is true
// whenever it is reached.
bool cDialogManager::ReadEntry(CVReader* r, cDialogEntry* e) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (Same(tok, "END")) break;
        if (Same(tok, "DData")) {
            char name[TOKEN_BUFFER_SIZE];
            r->ReadString(name);
            // The definitions must be loaded before the save, since the name is resolved at once.
            // A dialog that no longer exists is an input error.
            e->Def = FindDialog(name);
            if (!e->Def) r->InputError("Invalid dialog ID");
        } else if (Same(tok, "bNoPlayerControl")) {
            e->NoPlayerControl = true;
        } else if (Same(tok, "bPause")) {
            e->Pause = true;
        } else if (Same(tok, "distort")) {
            e->Distort = r->ReadSingle();
        } else if (Same(tok, "npc")) {
            e->Npc = r->ReadInteger();
        } else if (Same(tok, "Layout")) {
            e->Layout = r->ReadInteger();
        } else if (Same(tok, "expire_event")) {
            ReadQuoted(r, e->ExpireEvent, sizeof e->ExpireEvent, "Event name");
        } else if (Same(tok, "location_idname")) {
            ReadQuoted(r, e->LocationIdName, sizeof e->LocationIdName, "Location ID name");
        } else if (Same(tok, "Priority")) {
            e->Priority = true;
        } else if (Same(tok, "time")) {
            e->Time = r->ReadSingle();
        } else {
            r->InputError("Invalid keyword");
        }
    }
    // An entry must say what it shows.
    if (!e->Def) r->InputError("Invalid dialog ID");
    return true;
}

void cDialogManager::LoadState(CVReader* r) {
    // Run before reading, so the dialog on screen is closed and its voice stopped before saved
    // entries come in.
    EndActiveDialog();
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        // The end of the data may stand for the final END at this level. Inside a list or an entry
        // it is an error.
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        if (Same(tok, "END")) return;
        std::deque<std::unique_ptr<cDialogEntry>>* list = Same(tok, "TACTHISTORY")    ? &TacticalHistory
                                                          : Same(tok, "STRATHISTORY") ? &StrategicHistory
                                                          : Same(tok, "PENDING")      ? &Pending
                                                                                      : nullptr;
        if (list) {
            for (;;) {
                k = r->NextToken(tok);
                if (k == TOKEN_END) r->InputError("Unexpected end of file");
                if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
                if (Same(tok, "END")) break;
                if (!Same(tok, "DIALOG")) r->InputError("Invalid keyword");
                auto e = std::make_unique<cDialogEntry>();
                ReadEntry(r, e.get());
                // Lists were written from front to back, so appending keeps their order.
                list->push_back(std::move(e));
            }
        } else if (Same(tok, "ACTUAL")) {
            auto e = std::make_unique<cDialogEntry>();
            ReadEntry(r, e.get());
            // The dialog that was on screen goes to the head of the queue instead of straight into
            // Active. The next Tick that is free to start a dialog then shows it the normal way,
            // with voice and face, ahead of the pending ones read before it.
            Pending.push_front(std::move(e));
        } else if (Same(tok, "TUTORIAL")) {
            // The screen must consume the block up to and including its END, or the loop would
            // take what is left for the end of the whole save block.
            screen_->LoadTutorialBlock(r);
        } else {
            r->InputError("Invalid keyword");
        }
    }
}
