// Ship warning queues and the scene's warning voice queue.
#include "tactics/warnings/twarnings.h"

#include <cstdio>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/files/options.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uwarning.h"

namespace {

bool HasIcon(const WarningEntry* e) { return e->Record->Icon != nullptr; }

// Entries of warnings that ran out wait here to be taken again: a hull
// warning that a damaged ship raises anew every few seconds costs a running
// battle no allocation. Main thread only, like the queues. Queues that
// outlive the spares at the program's end free their entries at once.
bool gSparesGone = false;
struct SpareEntries {
    std::vector<WarningEntry*> entries;
    ~SpareEntries() {
        for (WarningEntry* e : entries) delete e;
        gSparesGone = true;
    }
};
SpareEntries& Spares() {
    static SpareEntries spares;
    return spares;
}
// The warnings of the program that name a subject: while there are none,
// an object that goes needs no search of every ship's queue.
int64_t gEntriesWithSubject = 0;
void SetSubject(WarningEntry* e, Vars* subject) {
    gEntriesWithSubject += int64_t(subject != nullptr) - int64_t(e->Subject != nullptr);
    e->Subject = subject;
}
WarningEntry* TakeEntry() {
    if (gSparesGone) return new WarningEntry();
    std::vector<WarningEntry*>& s = Spares().entries;
    if (s.empty()) return new WarningEntry();
    WarningEntry* e = s.back();
    s.pop_back();
    *e = WarningEntry();
    return e;
}
void GiveEntry(WarningEntry* e) {
    SetSubject(e, nullptr);
    constexpr size_t kMaxSpares = 4096;
    if (gSparesGone) {
        delete e;
        return;
    }
    std::vector<WarningEntry*>& s = Spares().entries;
    if (s.size() < kMaxSpares)
        s.push_back(e);
    else
        delete e;
}

}  // namespace

TWarnings::TWarnings(TShip* ship)
    : TWarnings(ship, ship && ship->Battle ? &ship->Battle->WarningVoices : nullptr) {}

TWarnings::TWarnings(TShip* ship, VoiceQueue* voices)
    : Scene(ship ? ship->Battle : nullptr), Ship(ship), Voices(voices) {}

TWarnings::~TWarnings() { Clear(); }

WarningEntry* TWarnings::Find(int id) const {
    for (WarningEntry* e : Entries)
        if (e->Record->ID == id) return e;
    return nullptr;
}

void TWarnings::Raise(int id, Vars* subject) {
    if (Ship && Ship->State.Condition == 2) return;  // exploding
    const WarningRecord* record = FindWarning(id);
    if (!record) return;
    WarningEntry* e = Find(id);
    if (e && e->IntervalLeft >= 0) return;  // active, or still blocked
    if (!e) {
        e = TakeEntry();
        e->Record = record;
        Entries.Append(e);
    }
    SetSubject(e, subject);
    Refresh(e);
}

void TWarnings::Refresh(WarningEntry* e) {
    const WarningRecord* r = e->Record;
    bool expired = e->TimeLeft <= 0;
    // A warning that shows anew goes to the end of the display order.
    if (expired && HasIcon(e) && Entries.Tail->Item != e) {
        Entries.Remove(e);
        Entries.Append(e);
    }
    e->TimeLeft = r->Duration;
    e->IntervalLeft = r->Interval;
    for (int i = 0; i < 4; ++i) e->Colour[i] = r->Color[i];
    e->Age = 0;
    if (!expired) return;
    if (r->HasVoices()) {
        if (Voices) Voices->Add(e);
        e->Voiced = 0;
    }
    e->Shown = 1;
    DecideGroup(r->Group);
}

void TWarnings::Expire(WarningEntry* e) {
    SetSubject(e, nullptr);
    e->TimeLeft = 0;
    e->Age = -2;
    if (HasIcon(e)) e->Fade = 2;
    e->Voiced = 1;
    DecideGroup(e->Record->Group);
}

void TWarnings::Delete(WarningEntry* e) {
    Entries.Remove(e);
    if (Voices) Voices->Remove(e);
    DecideGroup(e->Record->Group);
    GiveEntry(e);
}

void TWarnings::Cancel(int id) {
    if (WarningEntry* e = Find(id)) Expire(e);
}

void TWarnings::Remove(int id) {
    if (WarningEntry* e = Find(id)) Delete(e);
}

bool TWarnings::AnySubjects() { return gEntriesWithSubject > 0; }

void TWarnings::RemoveFor(Vars* subject) {
    for (PooledListNode* n = Entries.Head; n;) {
        auto* e = static_cast<WarningEntry*>(n->Item);
        n = n->Next;
        if (e->Subject == subject) Delete(e);
    }
}

void TWarnings::Clear() {
    while (Entries.Head) {
        auto* e = static_cast<WarningEntry*>(Entries.RemoveNode(Entries.Head));
        if (Voices) Voices->Remove(e);
        GiveEntry(e);
    }
}

void TWarnings::Tick(float dt) {
    for (PooledListNode* n = Entries.Head; n;) {
        auto* e = static_cast<WarningEntry*>(n->Item);
        n = n->Next;  // e may be deleted below; deleting never touches other entries
        e->Visible = e->Shown && HasIcon(e);
        if (e->Visible) e->Age += dt;
        if (e->TimeLeft > 0) {
            // The paused-game warning runs out even while time stands still.
            e->TimeLeft -= dt == 0 && e->Record->ID == kWarningPausedVoice ? 0.1f : dt;
            if (e->TimeLeft <= 0) Expire(e);
            continue;
        }
        e->IntervalLeft -= dt;
        e->Fade -= dt;
        if (e->Fade <= 0) e->Visible = 0;
        if (e->Visible) e->Alpha = e->Fade * 0.5f;
        if (!e->Visible && e->IntervalLeft <= 0) Delete(e);
    }
}

// Within a non-zero group, the entry of highest priority is the only one
// that may speak, and the one of highest priority among the active entries
// with an icon is the only one shown (ties: the earlier entry).
void TWarnings::DecideGroup(int32_t group) {
    if (!group) return;
    WarningEntry* top = nullptr;
    WarningEntry* display = nullptr;
    for (WarningEntry* e : Entries) {
        if (e->Record->Group != group) continue;
        if (!top || e->Record->Priority > top->Record->Priority) top = e;
        if (HasIcon(e) && e->TimeLeft > 0 && (!display || e->Record->Priority > display->Record->Priority))
            display = e;
    }
    if (!top) return;
    for (WarningEntry* e : Entries) {
        if (e->Record->Group != group) continue;
        if (display) e->Shown = e == display;
        if (e != top) e->Voiced = 1;
    }
}

// ---------------------------------------------------------------- voices

void VoiceQueue::Add(WarningEntry* entry) {
    for (WarningEntry* e : Entries)
        if (e->Record->ID == entry->Record->ID) return;
    Entries.Append(entry);
}

void VoiceQueue::Remove(WarningEntry* entry) { Entries.Remove(entry); }

void VoiceQueue::Play() {
    Play(EfxBase ? EfxBase->SoundSet : nullptr, Options::Block.Sound.WarningsEnabled != 0, SpeechLanguageIndex);
}

void VoiceQueue::Play(DSoundSet* set, bool warningsEnabled, unsigned speechLanguage) {
    if (!Entries.Count || !set) return;
    if (set->Radio[0].Voice) return;  // a dialog speaks
    if (set->Radio[1].Voice && set->Radio[1].Voice->IsPlaying()) return;
    WarningEntry* next = nullptr;
    for (WarningEntry* e : Entries)
        if (!e->Voiced && (!next || e->Record->Priority > next->Record->Priority)) next = e;
    if (!next) return;
    const WarningRecord* r = next->Record;
    if ((warningsEnabled || r->ID == kWarningPausedVoice) && r->VoiceCount > 0) {
        // Which of the recorded voices speaks is only heard: the visual sequence.
        int pick = VisualRand15() * r->VoiceCount / 32768;
        char language[16];
        std::snprintf(language, sizeof language, "%02u", speechLanguage);
        const std::string file = std::string("dialogs\\") + language + "\\" + r->Voices[pick] + ".wav";
        set->PlayVoice(1.0f, 1, file.c_str(), 2);
    }
    next->Voiced = 1;
}
