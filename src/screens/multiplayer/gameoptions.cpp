// The option column of the game setup screen: 17 rows over the settings
// being edited. A row whose option the game file did not star is shown
// disabled and never written back. Team options are shown from team A and
// written to team A and, when the game has it, team B. Durations show in
// minutes, return fractions in percent, and an unticked jump-in time
// stands for "unlimited" (the largest float).
#include <algorithm>
#include <cmath>
#include <string>

#include "game/screenfactory.h"
#include "newgui/values/gvalues.h"
#include "screens/multiplayer/allowance.h"
#include "screens/multiplayer/gamesetup.h"
#include "screens/multiplayer/rownumber.h"
#include "script/texts.h"

using mprows::RowNumber;
using mprows::ShowNumber;

namespace {

// Moves the game settings between WorkingSettings and the option controls, with the kRows table
// deciding what kind of control each row is. BuildOptionRows must run first, because the other
// steps use the rows without checking that they exist. LoadOptionRows fills the rows and sets
// which are enabled, and StoreOptionRows later reads that enabled state to decide what it may
// write back. In between, OnComboChanged keeps dependent rows in step and writes the game mode and
// winning condition at once. OptionRowsValid checks the typed numbers against the table and the
// ship limit without changing anything.
constexpr float kRowHeight = 18, kRowStep = 22, kCaptionWidth = 110;

// One row's description. The choices count also decides the casts in ComboRow and NumberRow, so it
// must agree with what BuildOptionRows creates.
struct RowDef {
    const char* caption;
    const char* key;
    int choices;             // 0: a numeric row
    const char* items[3];    // choice texts
    // Limits for numeric rows; choice rows leave them at 0 and do not use them.
    int minimum, maximum;
    // A row with check gets a tick box, and its box rather than the row itself then tells whether
    // the option may be written.
    bool percent, check;
};

// Rows 1..17 (index 0 unused).
const RowDef kRows[GSMP_Games::kOptionRows + 1] = {
    {},
    {"mpcap_go_MultiType", "mpgcsc_multype_box", 2, {"mpcap_go_MTTeam", "mpcap_go_MTIndividuals"}, 0, 0, false, false},
    {"mpcap_go_WinningCondition", "mpgcsc_wincon_box", 3,
     {"mpcap_go_WinCnd_1", "mpcap_go_WinCnd_2", "mpcap_go_WinCnd_3"}, 0, 0, false, false},
    {"mpcap_go_WinParam", "mpgcsc_winconp_box", 0, {}, 0, 10000, false, false},
    {"mpcap_go_Duration", "mpgcsc_dur_box", 0, {}, 0, 500, false, false},
    {"mpcap_go_JumpInTime", "mpgcsc_jint_box", 0, {}, 0, 10000, false, true},
    {"mpcap_go_PrepareTime", "mpgcsc_prept_box", 0, {}, 0, 10000, false, false},
    {"mpcap_go_TeamChangeEnabled", "mpgcsc_teamch_box", 2, {"mpcap_Disabled", "mpcap_Enabled"}, 0, 0, false, false},
    {"mpcap_go_TeamChangeTime", "mpgcsc_teamcht_box", 0, {}, 1, 10000, false, false},
    {"mpcap_go_MaxPlayers", "mpgcsc_maxply_box", 0, {}, 2, 12, false, true},
    {"mpcap_go_MaxShips", "mpgcsc_maxshp_box", 0, {}, 1, 16, false, true},
    {"mpcap_go_MaxShipsPerPlayer", "mpgcsc_maxshply_box", 0, {}, 1, 16, false, true},
    {"mpcap_go_AvailShipValue", "mpgcsc_shpval_box", 0, {}, 1, 50000, false, false},
    {"mpcap_go_MinShipValue", "mpgcsc_minshpval_box", 0, {}, 0, 50000, false, false},
    {"mpcap_go_DestroyedShipValueRet", "mpgcsc_dsvr_box", 0, {}, 0, 100, true, false},
    {"mpcap_go_JumpedShipValueRet", "mpgcsc_jsvr_box", 0, {}, 0, 100, true, false},
    {"mpcap_go_JumpOutEnabled", "mpgcsc_jout_box", 2, {"mpcap_Disabled", "mpcap_Enabled"}, 0, 0, false, false},
    {"mpcap_go_Control", "mpgcsc_control_box", 3, {"mpcap_go_CtrlCommand", "mpcap_go_CtrlSimulator", "mpcap_go_CtrlBoth"},
     0, 0, false, false},
};

// The largest number rows 10 and 11 take in a game of that mode.
int ShipLimit(bool individual) { return individual ? 16 : 8; }

// Cuts towards zero: 90 seconds divided by 60 is 1.5 and shows as 1 minute.
int Trunc(float v) { return int(std::trunc(v)); }

// A row without a box counts as not ticked, so OptionRowsValid asks HasCheck before relying on
// this.
bool Ticked(const GValueEditor* e) { return e->CheckBox() && e->CheckBox()->Checked(); }

// A row with a check box: the box enabled by its mask bit, ticked or not;
// the row follows its box.
void SetCheckRow(GValueEditor* e, bool boxEnabled, bool ticked) {
    GValueCheck* box = e->CheckBox();
    box->SetEnabled(boxEnabled);
    box->SetChecked(ticked);
    // The number can be typed when the box is both enabled and ticked. An enabled but unticked box
    // leaves the row disabled with its hint showing, and the user can still tick it.
    e->SetEnabled(boxEnabled && ticked);
    e->ShowHint(!ticked);
    e->SetDirty();
}

}  // namespace

guiControl* GSMP_Games::OptionRow(int row) const { return row >= 1 && row <= kOptionRows ? mRows[row] : nullptr; }

// Gives null for a number out of range and for a numeric row. The callers here use fixed row
// numbers of the right kind and so do not test the result.
GComboBox* GSMP_Games::ComboRow(int row) const {
    return row >= 1 && row <= kOptionRows && kRows[row].choices ? static_cast<GComboBox*>(mRows[row]) : nullptr;
}

// The counterpart of ComboRow: null for a choice row or a number out of range.
GValueEditor* GSMP_Games::NumberRow(int row) const {
    return row >= 1 && row <= kOptionRows && !kRows[row].choices ? static_cast<GValueEditor*>(mRows[row]) : nullptr;
}

void GSMP_Games::BuildOptionRows() {
    const float width = mOptionsArea.x2 - mOptionsArea.x1;
    // The caption takes 110 and the control the rest, so a column 300 wide leaves 190 for the
    // value.
    const float value = width - kCaptionWidth;
    for (int i = 1; i <= kOptionRows; ++i) {
        const RowDef& d = kRows[i];
        // Made in place: a row's check box is placed with it.
        const float y = mOptionsArea.y1 + kRowStep * float(i - 1);
        // Row 1 sits at the top of the area and row 17 starts 16 * 22 = 352 below it, with a space
        // of 4 between rows.
        const guiRect r{mOptionsArea.x1, y, mOptionsArea.x2, y + kRowHeight};
        // Each text is copied by its row before the next look-up.
        if (d.choices) {
            auto* combo = new GComboBox(value, this, r, GetText(d.caption), nullptr);
            for (int k = 0; k < d.choices; ++k) combo->AddItem(GetText(d.items[k]));
            mRows[i] = combo;
        } else {
            auto* e = new GValueEditor(value, this, r, GetText(d.caption), d.minimum, d.maximum, d.percent, d.check,
                                       nullptr);
            e->SetCharset(5);
            if (d.check) SetTooltipKeys(e->CheckBox(), "mpgcsc_optcheck");
            // Seen while the box is unticked, when SetCheckRow turns the hint on.
            if (i == 5) e->SetHint(GetText("mpcap_go_Unlimited"));
            mRows[i] = e;
        }
        SetTooltipKeys(mRows[i], d.key);
    }
}

void GSMP_Games::LoadOptionRows() {
    const MPGameSettings& s = WorkingSettings;
    // Team A stands for both teams in the display; StoreOptionRows writes the values to team B too
    // if there is one.
    const MPTeamSettings& a = s.Teams[1];
    const uint32_t m = s.EditableMask;
    auto has = [m](uint32_t bit) { return (m & bit) != 0; };

    ComboRow(1)->SetCurrent(a.Individual ? 1 : 0);
    ComboRow(1)->SetEnabled(has(mpedit::Teamed));
    ComboRow(2)->SetCurrent(s.WinningCondition);
    ComboRow(2)->SetEnabled(has(mpedit::WinningCondition));
    ShowNumber(NumberRow(3), s.WinningConditionParam);
    // Winning condition 2 takes no parameter, so the row is off then even when the file allows
    // editing; OnComboChanged applies the same rule.
    NumberRow(3)->SetEnabled(has(mpedit::WinningConditionParam) && s.WinningCondition != 2);
    ShowNumber(NumberRow(4), Trunc(s.Duration / 60));
    NumberRow(4)->SetEnabled(has(mpedit::Duration));

    // An exact comparison works because StoreOptionRows writes this very constant for an unticked
    // box.
    const bool limited = s.JumpInTime != MPGameSettings::kNoJumpInTime;
    SetCheckRow(NumberRow(5), has(mpedit::JumpInTime), limited);
    if (limited) ShowNumber(NumberRow(5), Trunc(s.JumpInTime / 60));
    else NumberRow(5)->SetText("");

    ShowNumber(NumberRow(6), Trunc(s.PrepareTime));
    NumberRow(6)->SetEnabled(has(mpedit::PrepareTime));

    // A count of 0 shows as an unticked box, matching the 0 that StoreOptionRows writes for one.
    SetCheckRow(NumberRow(9), has(mpedit::MaxPlayers), has(mpedit::MaxPlayers) && a.MaxPlayers > 0);
    if (NumberRow(9)->Enabled()) ShowNumber(NumberRow(9), a.MaxPlayers);

    const int limit = ShipLimit(a.Individual);
    SetCheckRow(NumberRow(10), has(mpedit::MaxShips), has(mpedit::MaxShips) && a.MaxShips > 0);
    // The number is cut to the limit of the mode: 12 ships in a team game show as 8, in an
    // individual game as 12.
    ShowNumber(NumberRow(10), std::min(a.MaxShips, limit));
    SetCheckRow(NumberRow(11), has(mpedit::MaxShipsPerPlayer),
                has(mpedit::MaxShipsPerPlayer) && a.MaxShipsPerPlayer >= 1);
    if (NumberRow(11)->Enabled()) ShowNumber(NumberRow(11), std::min(a.MaxShipsPerPlayer, limit));
    // Kept for StoreOptionRows and OptionRowsValid, which apply the same limit to what the user
    // types.
    mShipLimit = limit;

    ShowNumber(NumberRow(12), a.AvailShipValue);
    NumberRow(12)->SetEnabled(has(mpedit::AvailShipValue));
    ShowNumber(NumberRow(13), a.MinShipValue);
    NumberRow(13)->SetEnabled(has(mpedit::MinShipValue));
    // Fractions show as percent: 0.5 becomes 50, and StoreOptionRows turns 50 back into 0.5.
    ShowNumber(NumberRow(14), Trunc(a.DestroyedShipValueRet * 100));
    NumberRow(14)->SetEnabled(has(mpedit::DestroyedShipValueRet));
    ShowNumber(NumberRow(15), Trunc(a.JumpedShipValueRet * 100));
    NumberRow(15)->SetEnabled(has(mpedit::JumpedShipValueRet));
    ComboRow(16)->SetCurrent(a.JumpOutEnabled ? 1 : 0);
    ComboRow(16)->SetEnabled(has(mpedit::JumpOutEnabled));
    // Command panel alone is choice 0, simulator alone 1 and both 2. Without a command panel the
    // result is 1 whatever the simulator flag says.
    const int control = !a.CommandPanel ? 1 : a.SimulatorPanel ? 2 : 0;
    ComboRow(17)->SetCurrent(control);
    ComboRow(17)->SetEnabled(has(mpedit::CommandPanel));
    // Comes last because it sets rows 7 and 8 and sets the box of row 10 once more.
    UpdateTeamChangeRows(a.Individual);
}

// In an individual game both team change rows are disabled, and so StoreOptionRows leaves the
// stored value alone.
void GSMP_Games::UpdateTeamChangeRows(bool individual) {
    const uint32_t m = WorkingSettings.EditableMask;
    const MPTeamSettings& a = WorkingSettings.Teams[1];
    if (individual) {
        ComboRow(7)->SetCurrent(0);
        ComboRow(7)->SetEnabled(false);
        NumberRow(8)->SetEnabled(false);
        return;
    }
    // Despite its name this holds a time, with 0 meaning off: 30 shows as enabled with 30 in row
    // 8.
    const float t = a.TeamChangeEnabled;
    const bool editable = (m & mpedit::TeamChangeEnabled) != 0;
    ComboRow(7)->SetCurrent(t > 0 ? 1 : 0);
    ComboRow(7)->SetEnabled(editable);
    ShowNumber(NumberRow(8), Trunc(t));
    NumberRow(8)->SetEnabled(editable && t > 0);
    const bool ships = (m & mpedit::MaxShips) != 0;
    SetCheckRow(NumberRow(10), ships, ships && a.MaxShips >= 1);
}

void GSMP_Games::SetIndividual(bool individual) {
    MPGameSettings& s = WorkingSettings;
    s.Teams[1].Individual = individual;
    if (individual) {
        // An id of 0 marks team B as absent, and StoreOptionRows then skips it.
        s.Teams[2].TeamId = 0;
        // Read before UpdateTeamChangeRows below sets combo 7 to off. A time of 45 is remembered
        // here and comes back when the game is switched to teams again.
        TeamChangeMemory = ComboRow(7)->Current() == 1 ? float(std::max(0, RowNumber(NumberRow(8)))) : 0.0f;
    } else {
        // Team B starts as a full copy of team A, so its id has to be set afterwards. Both teams
        // then get the remembered change time.
        s.Teams[2] = s.Teams[1];
        s.Teams[2].TeamId = 2;
        s.Teams[1].TeamChangeEnabled = s.Teams[2].TeamChangeEnabled = TeamChangeMemory;
    }
    UpdateTeamChangeRows(individual);
}

void GSMP_Games::OnComboChanged(guiControl* combo) {
    // The popup is asked first; a combo it claims is not one of the option rows.
    if (mPopup && mPopup->OnCombo(combo)) return;
    if (combo == mRows[1]) {
        // The mode is stored here and nowhere else in the option column: StoreOptionRows has no
        // step for row 1.
        SetIndividual(ComboRow(1)->Current() == 1);
    } else if (combo == mRows[2]) {
        WorkingSettings.WinningCondition = ComboRow(2)->Current();
        NumberRow(3)->SetEnabled((WorkingSettings.EditableMask & mpedit::WinningConditionParam) &&
                                 ComboRow(2)->Current() != 2);
    } else if (combo == mRows[7]) {
        // The change time can be edited while team change is switched on; the setting itself waits
        // for StoreOptionRows.
        NumberRow(8)->SetEnabled(ComboRow(7)->Current() == 1);
    }
}

void GSMP_Games::StoreOptionRows() {
    MPGameSettings& s = WorkingSettings;
    const uint32_t m = s.EditableMask;
    // An option is written when its mask bit is set and its control is enabled. For check rows the
    // box is asked, because an unticked box disables the row, and its 0 or "unlimited" must still
    // be stored.
    auto writable = [&](int row, uint32_t bit) {
        if (!(m & bit)) return false;
        guiControl* c = mRows[row];
        if (kRows[row].check) return static_cast<GValueEditor*>(c)->CheckBox()->Enabled();
        return c->Enabled();
    };
    // Negative numbers become 0 before they reach the settings.
    auto number = [&](int row) { return std::max(0, RowNumber(NumberRow(row))); };

    if (writable(2, mpedit::WinningCondition)) s.WinningCondition = ComboRow(2)->Current();
    // Uses the condition stored on the line before, so changing to condition 2 keeps the old
    // parameter.
    if (writable(3, mpedit::WinningConditionParam) && s.WinningCondition != 2) s.WinningConditionParam = number(3);
    if (writable(4, mpedit::Duration)) s.Duration = float(number(4) * 60);
    // Minutes become seconds, so 5 is stored as 300; an unticked box stores the "unlimited" value.
    if (writable(5, mpedit::JumpInTime))
        s.JumpInTime = Ticked(NumberRow(5)) ? float(number(5) * 60) : MPGameSettings::kNoJumpInTime;
    if (writable(6, mpedit::PrepareTime)) s.PrepareTime = float(number(6));

    // Team B takes part if its id is not 0, which SetIndividual controls.
    MPTeamSettings* teams[2] = {&s.Teams[1], s.Teams[2].TeamId != 0 ? &s.Teams[2] : nullptr};
    for (MPTeamSettings* t : teams) {
        if (!t) continue;
        // Row 7 decides for row 8 as well: switched on, the time from row 8 is stored, otherwise
        // 0.
        if (writable(7, mpedit::TeamChangeEnabled))
            t->TeamChangeEnabled = ComboRow(7)->Current() == 1 ? float(number(8)) : 0.0f;
        if (writable(9, mpedit::MaxPlayers)) t->MaxPlayers = Ticked(NumberRow(9)) ? number(9) : 0;
        // A typed 12 under a limit of 8 is stored as 8, and an unticked box as 0.
        if (writable(10, mpedit::MaxShips))
            t->MaxShips = Ticked(NumberRow(10)) ? std::min(number(10), mShipLimit) : 0;
        if (writable(11, mpedit::MaxShipsPerPlayer))
            t->MaxShipsPerPlayer = Ticked(NumberRow(11)) ? std::min(number(11), mShipLimit) : 0;
        if (writable(12, mpedit::AvailShipValue)) t->AvailShipValue = number(12);
        if (writable(13, mpedit::MinShipValue)) t->MinShipValue = number(13);
        if (writable(14, mpedit::DestroyedShipValueRet)) t->DestroyedShipValueRet = float(number(14)) * 0.01f;
        if (writable(15, mpedit::JumpedShipValueRet)) t->JumpedShipValueRet = float(number(15)) * 0.01f;
        if (writable(16, mpedit::JumpOutEnabled)) t->JumpOutEnabled = ComboRow(16)->Current() == 1;
        if (writable(17, mpedit::CommandPanel)) {
            const int c = ComboRow(17)->Current();
            // The reverse of the choice made in LoadOptionRows: 0 gives command alone, 1 simulator
            // alone and 2 both.
            t->CommandPanel = c != 1;
            t->SimulatorPanel = c != 0;
        }
    }
}

// Disabled rows and unticked check rows are passed over, since their numbers are not in use. The
// first number out of range ends the check with false.
bool GSMP_Games::OptionRowsValid() {
    for (int row : {6, 4, 5, 3, 8, 9, 10, 11, 12, 13, 14, 15}) {
        GValueEditor* e = NumberRow(row);
        if (!e || !e->Enabled()) continue;
        if (e->HasCheck() && !Ticked(e)) continue;
        const int v = RowNumber(e);
        int top = e->Maximum();
        // The table allows 16 ships for these rows, but the mode may allow fewer: with a limit of
        // 8, a typed 9 fails.
        if (row == 10 || row == 11) top = std::min(top, mShipLimit);
        if (v < e->Minimum() || v > top) return false;
    }
    return true;
}
