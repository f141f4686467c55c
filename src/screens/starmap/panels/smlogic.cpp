/*
 * Supplies the panels' rules as plain functions: kind filters, text keys, escaping and the diary's
 * records and order. InfoKeys lists keys from specific to general and FirstRealText walks them
 * through a lookup passed by the caller. BuildDiaryRecords turns the story's entries into records
 * that point back to them, so marking a record read also marks its entry.
 */
#include "screens/starmap/panels/smlogic.h"

#include <cstdio>
#include <strings.h>

#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace smpanels {

bool IsTacticalKind(int k) { return k == 1 || k == 3 || k == 11 || k == 12 || k == 13 || k == 14 || k == 15; }

bool IsAstroKind(int k) { return k == 1 || k == 2 || k == 5 || k == 6 || k == 7 || k == 8 || k == 9 || k == 10 || k == 11; }

std::vector<std::string> InfoKeys(int episode, int mission, const char* name, int bodyType, char bodyClass) {
    const char* n = name ? name : "";
    char key[160];
    std::vector<std::string> keys;
    // The numbers are not padded: episode 1, mission 2 and the name Abc give "inf012-Abc". Keys
    // longer than 159 characters are cut by snprintf.
    std::snprintf(key, sizeof key, "inf0%i%i-%s", episode, mission, n);
    keys.emplace_back(key);
    std::snprintf(key, sizeof key, "inf-%s", n);
    keys.emplace_back(key);
    if (bodyType >= 0 && bodyType != 1) {
        std::snprintf(key, sizeof key, "inf-%s-%c", bodyType == 3 ? "mncls" : "plcls", bodyClass ? bodyClass : '?');
        keys.emplace_back(key);
    }
    return keys;
}

std::string FirstRealText(const std::vector<std::string>& keys, const char* (*lookup)(const char*)) {
    for (const std::string& k : keys) {
        const char* t = lookup(k.c_str());
        // An empty text, or one that equals its key in any letter case, counts as missing and the
        // next key is tried.
        if (t && t[0] && strcasecmp(t, k.c_str()) != 0) return t;
    }
    return keys.empty() ? std::string() : keys.back();
}

std::string EscapeRichText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string EscapeColorCodes(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '{') out += '{';
        out += c;
    }
    return out;
}

// The story's entry decides when there is one; LocalRead counts only for a record without a
// source.
bool DiaryRecord::Read() const { return Source ? Source->Read : LocalRead; }

void DiaryRecord::MarkRead() {
    if (Source) Source->Read = true;
    LocalRead = true;
}

std::vector<DiaryRecord> BuildDiaryRecords() {
    std::vector<DiaryRecord> out;
    if (!Universe) return out;
    std::vector<DiaryEntry>& diary = Universe->Story.Diary;
    for (size_t i = 0; i < diary.size(); ++i) {
        DiaryEntry& e = diary[i];
        DiaryRecord r;
        // Points into the story's diary vector, so records must be rebuilt after entries are added
        // or removed.
        r.Source = &e;
        r.Index = int32_t(i);
        r.Enabled = e.Enabled;
        r.EventDate = r.DisplayDate = e.From;
        // An undated entry ends the timeline as it ends the entry order.
        if (!r.HasDisplayDate()) r.EventDate = -kNoDate;
        r.LocationName = e.Location;
        r.Title = r.Text = e.Name;
        if (const DiaryTexts* t = Story().TextsOf(e)) {
            if (t->HasTitle) r.Title = t->Title;
            r.Text = t->Name;
            // The dash text is the entry's name itself when it is missing.
            if (t->Dash != e.Name) r.Subtitle = t->Dash;
        }
        out.push_back(std::move(r));
    }
    return out;
}

bool IsNewEntry(const DiaryRecord& r, double newAfter) {
    return !r.Read() && r.HasDisplayDate() && r.DisplayDate > newAfter;
}

bool IsListedEntry(const DiaryRecord& r, double today) {
    return r.Enabled && !(r.HasDisplayDate() && r.DisplayDate > today);
}

// In order 0 an unread entry dated after newAfter precedes a read one even if the read one is
// later: with newAfter 5, a new entry of day 10 comes before a read one of day 20. The index
// settles ties, so two records compare equal only if they share it.
int CompareDiary(const DiaryRecord& a, const DiaryRecord& b, int order, double newAfter) {
    auto later = [](double x, double y) { return x > y ? -1 : x < y ? 1 : 0; };
    int c = 0;
    if (order == 0) {
        const bool na = IsNewEntry(a, newAfter), nb = IsNewEntry(b, newAfter);
        if (na != nb) return na ? -1 : 1;
        if (a.HasDisplayDate() != b.HasDisplayDate()) return a.HasDisplayDate() ? -1 : 1;
        c = later(a.DisplayDate, b.DisplayDate);
    } else {
        c = later(a.EventDate, b.EventDate);
    }
    if (c) return c;
    return a.Index < b.Index ? -1 : a.Index > b.Index ? 1 : 0;
}

}  // namespace smpanels
