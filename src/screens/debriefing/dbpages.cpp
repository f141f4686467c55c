// The debriefing's three pages, filled from the shown log entry: the
// objectives with the mission's evaluation, the losses and spent
// ammunition, and the crew levels, medals and hero ranks earned.
#include <strings.h>

#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "newgui/drawing/guidraw.h"
#include "screens/debriefing/dbrows.h"
#include "screens/debriefing/gsdebriefing.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/ustory.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// Valid class IDs run from 0 to kShipClassCount - 1 and are checked here before they index
// ShipClasses. Null stands for an unknown class or no universe, and callers go on with it:
// ClassIcon gives no picture and AddBoatLosses an empty name.
const UShipClass* ClassOf(int id) {
    if (!Universe || id < 0 || id >= kShipClassCount) return nullptr;
    return &Universe->ShipClasses[id];
}

// The class's GUI picture (a reference the row takes over), or null.
DTexture* ClassIcon(const UShipClass* c) {
    if (!c || c->GUIIcon.empty() || !DS) return nullptr;
    return DTexture::GetTexture(DS, c->GUIIcon.c_str());
}

// The face picture of a face number (a reference the row takes over); a
// number outside 0..199 (from a save) shows none, with a log line.
DTexture* FacePicture(int face) {
    if (face < 0 || face >= kCaptainCount) {
        LogPrint("debriefing: face %d outside 0..%d, no portrait", face, kCaptainCount - 1);
        return nullptr;
    }
    DTexture* t = TheGame && TheGame->npcManager ? TheGame->npcManager->GetFace(face) : nullptr;
    // GetFace leaves its reference with the manager, while the row releases its picture when it is
    // destroyed. The extra reference keeps those two balanced; without it each row would give up
    // one that it never held.
    if (t) t->AddRef();
    return t;
}

// A ship's or captain's name from a record, cut at its buffer; `what` it
// is shown as ("ship name", "captain name").
std::string RecordName(const char (&name)[kSummaryNameBytes], const char* what) {
    // strnlen stops at the end of the array, so a name that fills all kSummaryNameBytes without a
    // terminating zero is still read within its bounds.
    std::string shown(name, strnlen(name, sizeof name));
    CheckShownName(shown.c_str(), what);
    return shown;
}

std::string RankName(int rank) {
    // Ranks count from 1 and kRankCount itself is valid, unlike the class and face numbers above.
    // Rank 0 yields an empty name.
    if (rank < 1 || rank > kRankCount) return "";
    return RankNames[rank];
}

DTexture* PageIcon(const char* name) { return GuiTextureOrAssert(name, "pIcon"); }

}  // namespace

// Makes a name harmless inside markup such as the "\h{...}" built for medals, where a "}" in the
// name would end the heading early. Backslashes are doubled but braces become round brackets, so
// A{1}\B turns into A(1)\\B.
std::string RichTextSafe(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '\\') out += "\\\\";
        else if (c == '{') out += '(';
        else if (c == '}') out += ')';
        else out += c;
    }
    return out;
}

// Old rows go first, so the page can be filled again for another entry; with no mission or entry
// it stays empty. Primary objectives come in pass 0, the others in pass 1, then the evaluation
// text.
void GSDebriefing::FillObjectivesPage() {
    guiList* list = mLists[0];
    list->DeleteAllItems();
    StoryLogEntry* entry = Entry();
    if (!mMission || !entry) return;
    for (int pass = 0; pass < 2; ++pass) {
        bool headed = false;
        for (const MissionObjective& o : mMission->Objectives) {
            // State -1 keeps an objective off the page altogether. The second test lets an
            // objective through in just one of the two passes.
            if (o.State == -1 || o.Primary != (pass == 0)) continue;
            // The heading waits for the first objective that passes the filter, so a group with
            // none leaves no bare heading.
            if (!headed) {
                headed = true;
                list->AddItem(GSDB_ParaItem::Heading(GetText(pass == 0 ? "debcap_Primary" : "debcap_Secondary"),
                                                     pass == 0 ? 0.0f : 20.0f));
            }
            list->AddItem(new GSDB_Objective(&o, mMission->ID));
            LogPrint("debriefing: %s objective %u %s", o.Primary ? "primary" : "secondary", o.ID,
                     o.State == 1 ? "achieved" : o.State == 2 ? "failed" : "open");
        }
    }
    char key[64];
    // Episode 2, mission 3, won, gives "misendtxt_23_succ"; the numbers are neither padded nor
    // separated.
    std::snprintf(key, sizeof key, "misendtxt_%i%i_%s", int(mMission->StoryEpisode), int(mMission->StoryMission),
                  entry->MissionSucceeded ? "succ" : "fail");
    const std::string eval = DebriefText(key);
    // Without an evaluation text its heading is left out as well.
    if (eval.empty()) return;
    list->AddItem(GSDB_ParaItem::Heading(GetTextUpper("debcap_MissionEval"), 20));
    list->AddItem(GSDB_ParaItem::Paragraph(0, eval.c_str()));
}

// Adds one row for each lost ship of `side` (1 own, 0 enemy). The function takes over `caption`:
// it goes into the list ahead of the first matching ship or is deleted at the end, so the caller
// must not use it afterwards.
void GSDebriefing::AddShipLosses(GSDB_InfoItem* caption, const std::vector<LostShipRecord>& list, int side) {
    bool first = true;
    for (const LostShipRecord& r : list) {
        if (r.Side != side) continue;
        const UShipClass* cls = ClassOf(r.Ship.ClassID);
        std::string value;
        // A ship of unknown class counts as crewed and still gets its evacuation line; only a
        // known class with NoCrew drops it.
        if (!cls || !cls->NoCrew) {
            // The crew test avoids a division by zero, and the share is cut, not rounded: 2 of 3
            // evacuated is 66.67 and shows as 66%.
            const float pct = r.Crew < 1 ? 0.0f : float(r.EvacuatedCrew) * 100.0f / float(r.Crew);
            char text[160];
            std::snprintf(text, sizeof text, "%s: %u%%", GetText("debcap_Evacuated"), unsigned(int(pct)));
            value = text;
        }
        if (r.Destroyed) {
            const std::string dest = DebriefText("debcap_ShipDest").empty() ? "" : GetTextUpper("debcap_ShipDest");
            value += dest;
        }
        if (first) {
            mLists[1]->AddItem(caption);
            first = false;
        }
        const std::string name = RecordName(r.Ship.Name, "ship name");
        LogPrint("debriefing: %s ship \"%s\" lost", side ? "own" : "enemy", name.c_str());
        // Column -1 makes the row stack the value under the ship's name, which leaves room for the
        // long evacuation text.
        mLists[1]->AddItem(GSDB_InfoItem::MakeValue(ClassIcon(cls), name.c_str(), value.c_str(), -1));
    }
    // `first` is still set only if no record matched, so the caption never reached the list and
    // has no other owner.
    if (first) delete caption;
}

// Handles the caption as AddShipLosses does, but a record here stands for a number of boats of one
// class, so the row shows the class name and the count.
void GSDebriefing::AddBoatLosses(GSDB_InfoItem* caption, const std::vector<LostBoatRecord>& list, int side) {
    bool first = true;
    for (const LostBoatRecord& r : list) {
        if (r.Side != side) continue;
        const UShipClass* cls = ClassOf(r.ClassID);
        if (first) {
            mLists[1]->AddItem(caption);
            first = false;
        }
        char count[16];
        std::snprintf(count, sizeof count, "%u", r.Count);
        mLists[1]->AddItem(GSDB_InfoItem::MakeValue(ClassIcon(cls), cls ? cls->Name.c_str() : "", count, 0.6f));
    }
    if (first) delete caption;
}

// Runs through the same two loss lists twice, with side 1 for the first section and side 0 for the
// last, and puts the spent ammunition between them.
void GSDebriefing::FillStatisticsPage() {
    guiList* list = mLists[1];
    list->DeleteAllItems();
    StoryLogEntry* entry = Entry();
    if (!entry) return;
    const MissionStatistics& s = entry->Statistics;
    list->AddItem(new GSDB_CategoryItem(0, PageIcon("Gui\\Debriefing\\icon_own_losses"), GetText("debcap_ownlosses")));
    AddShipLosses(GSDB_InfoItem::MakeCaption(0, GetText("debcap_lostships")), s.LostShips, 1);
    AddBoatLosses(GSDB_InfoItem::MakeCaption(10, GetText("debcap_lostboats")), s.LostBoats, 1);
    list->AddItem(
        new GSDB_CategoryItem(1, PageIcon("Gui\\Debriefing\\icon_spent_ammunition"), GetText("debcap_spentammo")));
    char n[16];
    // `n` can be reused for the missiles because MakeValue copies its texts into the row's own
    // strings.
    std::snprintf(n, sizeof n, "%u", s.FiredTorpedoes);
    list->AddItem(GSDB_InfoItem::MakeValue(nullptr, GetText("debcap_launchedtorpedoes"), n, 0.6f));
    std::snprintf(n, sizeof n, "%u", s.FiredMissiles);
    list->AddItem(GSDB_InfoItem::MakeValue(nullptr, GetText("debcap_launchedmissiles"), n, 0.6f));
    list->AddItem(
        new GSDB_CategoryItem(2, PageIcon("Gui\\Debriefing\\icon_enemy_losses"), GetText("debcap_enemylosses")));
    AddShipLosses(GSDB_InfoItem::MakeCaption(0, GetText("debcap_destroyedenemyships")), s.LostShips, 0);
    AddBoatLosses(GSDB_InfoItem::MakeCaption(10, GetText("debcap_destroyedenemyboats")), s.LostBoats, 0);
}

// The crew level and hero rank sections appear only when there are records for them, while the
// medals bar is added even if no medal was earned.
void GSDebriefing::FillAccomplishmentsPage() {
    guiList* list = mLists[2];
    list->DeleteAllItems();
    StoryLogEntry* entry = Entry();
    if (!entry) return;
    const MissionStatistics& s = entry->Statistics;
    if (!s.CrewLevelSteps.empty()) {
        list->AddItem(new GSDB_CategoryItem(0, PageIcon("Gui\\Debriefing\\icon_crew_level_upgrades"),
                                            GetText("debcap_CREW_LEVEL_UPGRADES")));
        for (const CrewLevelStep& c : s.CrewLevelSteps) {
            const int level = c.NewCrewLevel;
            // Levels count from 1 like ranks. A level out of range leaves the value empty, but the
            // ship keeps its row.
            const std::string name = level >= 1 && level <= kCrewLevelCount ? CrewLevelNames[level] : "";
            list->AddItem(GSDB_InfoItem::MakeValue(ClassIcon(ClassOf(c.Ship.ClassID)), RecordName(c.Ship.Name, "ship name").c_str(),
                                                   name.c_str(), 0.6f));
        }
    }
    list->AddItem(new GSDB_CategoryItem(1, PageIcon("Gui\\Debriefing\\icon_medals"), GetText("debcap_MEDALS")));
    for (const MedalRecord& m : s.Medals) {
        std::string title;
        // A record with captain rank 0 gets no title, only the face picture and the medal's
        // description. Otherwise the name and the rank pass through RichTextSafe, since the markup
        // around them must stay intact.
        if (m.Captain.Rank != 0)
            title = "\\h{" + RichTextSafe(RecordName(m.Captain.Name, "captain name")) + "}\n\\c1" + RichTextSafe(RankName(m.Captain.Rank));
        char key[32];
        // The medal number is padded to two digits: medal 3 looks up "medal_desc_03".
        std::snprintf(key, sizeof key, "medal_desc_%02u", m.Medal);
        list->AddItem(GSDB_InfoItem::MakeMedal(FacePicture(m.Captain.Face), title.c_str(), DebriefText(key).c_str()));
    }
    if (!s.RankSteps.empty()) {
        list->AddItem(new GSDB_CategoryItem(2, PageIcon("Gui\\Debriefing\\icon_hero_rank_upgrades"),
                                            GetText("debcap_HERO RANK UPGRADES")));
        // Column 0 sets the new rank right behind the captain's name, where the crew levels above
        // line up at 0.6 of the width.
        for (const RankStep& r : s.RankSteps)
            list->AddItem(GSDB_InfoItem::MakeValue(FacePicture(r.Captain.Face), RecordName(r.Captain.Name, "captain name").c_str(),
                                                   RankName(r.NewRank).c_str(), 0));
    }
}
