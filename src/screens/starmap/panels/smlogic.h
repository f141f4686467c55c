#pragma once
// The rules of the star map's side panels that need no device: which
// location kinds each view of the objects list accepts, the text keys of a
// location's info card and their fallbacks, the diary's records built from
// the story's entries with their new/read state and both sort orders, and
// the escaping of names put into marked-up text. The panels and their
// tests share them. Main thread only.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct DiaryEntry;

namespace smpanels {

// Kinds the Tactical view lists (anomaly, alien activity, fleet, navigation
// point, gate, station, spy probe) and the Astro view lists (anomaly,
// natural object, asteroid, asteroid field, comet, moon, gate, planets).
// Suns (kind 4) are in neither.
bool IsTacticalKind(int kind);
bool IsAstroKind(int kind);

// The info keys of a location, in lookup order: "inf0<ep><mission>-<name>",
// "inf-<name>", and for a celestial body that is not a sun (type 1)
// "inf-mncls-<class>" (moons, type 3) or "inf-plcls-<class>". A negative
// `bodyType` means not a celestial body.
std::vector<std::string> InfoKeys(int episode, int mission, const char* name, int bodyType, char bodyClass);
// The first key whose text is real, or the last key itself when none is:
// `lookup` answers the text of a key (the key itself when missing).
std::string FirstRealText(const std::vector<std::string>& keys, const char* (*lookup)(const char*));

// A name put into rich text: backslashes doubled so it shows as written.
std::string EscapeRichText(const std::string& text);
// A name put into colour-coded text: braces doubled.
std::string EscapeColorCodes(const std::string& text);

// "No display date" (the largest float).
constexpr double kNoDate = double(std::numeric_limits<float>::max());

// One diary entry as the diary shows it, built from the story's entry
// (start date as event and display date, its location, its title, dash and
// name texts as title, subtitle and body).
struct DiaryRecord {
    DiaryEntry* Source = nullptr;  // the story's entry (read flag lives there)
    int32_t Index = 0;             // place in the story's order
    bool Enabled = true;
    double EventDate = 0;
    double DisplayDate = kNoDate;
    std::string Subtitle;  // empty: none
    std::string LocationName;
    std::string Title;
    std::string Text;
    bool LocalRead = false;  // the read flag of a record without source
    bool Read() const;
    void MarkRead();
    bool HasDisplayDate() const { return DisplayDate < kNoDate; }
};

// Records for every entry of the story (from the universe's diary and the
// story's texts), in the story's order.
std::vector<DiaryRecord> BuildDiaryRecords();

// New: not read, dated, and dated after `newAfter`.
bool IsNewEntry(const DiaryRecord& r, double newAfter);
// Listed: enabled and not dated after `today`.
bool IsListedEntry(const DiaryRecord& r, double today);
// Above 0 when `a` belongs after `b`. Order 0: new first, then display date
// later first, undated last; order 1: event date later first. Ties keep
// the story's order.
int CompareDiary(const DiaryRecord& a, const DiaryRecord& b, int order, double newAfter);

}  // namespace smpanels
