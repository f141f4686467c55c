/*
 * Edits the items of a loaded briefing: select one, drag or recolour it, then save or reload.
 * OnActivated fetches the briefing and makes the dialog, whose signals come back as the On...
 * calls. SelectItem pauses the briefing at the chosen item, and OnInput turns a held letter key
 * plus mouse movement into DragItem steps. Tick carries state outward: clock, date, highlighted
 * item and camera panel. selectedItem is a bare pointer into the briefing's item list, so it must
 * be cleared before that list is replaced. The dialog may be null, and the code tests for it
 * before use.
 */
#include "game/editor/brief/gibriefeditor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dspace.h"
#include "game/neighbours.h"
#include "game/worldview/gvbriefing.h"
#include "game/worldview/gvspace.h"
#include "astron/asystem.h"
#include "screens/briefing/timeline/abitems.h"
#include "screens/starmap/gsstarmap.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

namespace {

// Shared by all editor instances; while it is null, OnActivated makes no dialog.
BriefEditorDialogMaker g_dialogMaker = nullptr;

constexpr uint32_t kKeyDown = 0x100, kKeyUp = 0x101, kMouseMove = 0x200, kWheel = 0x20A;

// Null when there is no world view or no briefing player.
ABriefing* WorldViewBriefing() {
    GVSpace* gv = WorldView();
    return gv && gv->briefingPlayer ? gv->briefingPlayer->Briefing() : nullptr;
}

}  // namespace

// Negative times show as zero. The seconds are padded to five characters: 75.5 gives 1 minute and
// a rest of 15.5, printed as 01:15.50.
std::string FormatBriefingClock(float seconds) {
    const double t = std::max(0.0, double(seconds));
    const unsigned minutes = unsigned(std::trunc(t / 60));
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%02u:%05.2f", minutes, std::fmod(t, 60.0));
    return buffer;
}

// The kind decides the cast, so it must match the item's real type. Unknown kinds still give an
// (empty) line, which keeps list rows and item indices in step.
std::string BriefItemLine(const ABriefingItem* item) {
    if (!item) return "";
    char buffer[160];
    switch (item->kind) {
        case ABI_WAIT: return "     Wait";
        case ABI_WAITTEXT: return "     WaitText";
        case ABI_LABEL:
            return ":::::::::: " + static_cast<const ABILabel*>(item)->name;
        case ABI_RESP: return "     Resp";
        case ABI_RES:
        case ABI_CLOSE: {
            // A reference without a label shows the bare statement.
            const ABILabel* label = static_cast<const ABILabelRef*>(item)->label;
            return std::string(item->kind == ABI_RES ? "     Res " : "     Close ") + (label ? label->name : "");
        }
        case ABI_CAMMOVE: return "CAMMOVE";
        case ABI_DATESLIDE:
            // %G keeps six significant digits and drops trailing zeros: 12.50 prints as 12.5.
            std::snprintf(buffer, sizeof buffer, "DATESLIDE %G", double(static_cast<const ABIDateSlide*>(item)->date));
            return buffer;
        case ABI_SHAPE:
            std::snprintf(buffer, sizeof buffer, "GRAPH %u", unsigned(static_cast<const ABIShape*>(item)->shape));
            return buffer;
        case ABI_BOX: return "BOX";
        case ABI_SHOWLOC: {
            // Five blanks, the statement and the location's name quoted;
            // nothing follows the name.
            const auto* s = static_cast<const ABIShowLoc*>(item);
            const std::string name = s->location ? s->location->Name : "";
            return std::string("     ") + (s->show ? "ShowLoc" : "HideLoc") + " \"" + name + "\"";
        }
        default: return "";
    }
}

// Times come first, then the coordinates of shapes and boxes. A duration of 2.5 starting at 10
// gives "Dur / 2.50" and "Time / 10.00 - 12.50".
std::string BriefItemProperties(const ABriefingItem* item) {
    if (!item) return "";
    std::string text;
    // FLT_MAX stands for a length without a limit and is not printed; the end time below is
    // treated alike.
    const bool timed = item->duration > 0 && item->duration < FLT_MAX;
    if (timed) text += fmtstr("Dur / %.2f\r\n", double(item->duration));
    text += fmtstr("Time / %.2f", double(item->startTime));
    if (item->duration > 0 && item->endTime < FLT_MAX) text += fmtstr(" - %.2f", double(item->endTime));
    text += "\r\n";
    if (item->kind == ABI_SHAPE) {
        const auto* s = static_cast<const ABIShape*>(item);
        text += fmtstr("Pos / %.0f, %.0f\r\n", double(s->pos[0]), double(s->pos[1]));
        text += fmtstr("To / %.0f, %.0f\r\n", double(s->to[0]), double(s->to[1]));
        if (s->arcOn) text += fmtstr("ArcPoint / %.0f, %.0f\r\n", double(s->arcPoint[0]), double(s->arcPoint[1]));
        text += fmtstr("Size / %.0f\r\n", double(s->size));
    } else if (item->kind == ABI_BOX) {
        const auto* b = static_cast<const ABIBox*>(item);
        // The pointer's origin is listed only while the pointer is on, as the arc point is for
        // shapes.
        if (b->pointerOn) text += fmtstr("From / %.0f, %.0f\r\n", double(b->from[0]), double(b->from[1]));
        text += fmtstr("Pos / %.0f, %.0f\r\n", double(b->pos[0]), double(b->pos[1]));
        text += fmtstr("To / %.0f, %.0f\r\n", double(b->to[0]), double(b->to[1]));
    }
    return text;
}

// Letter keys arrive as capital letter codes. OnInput tests for a result of 0 or more, so the drag
// modes returned here must not be negative.
int BriefDragModeForKey(uint32_t key) {
    switch (key) {
        case 'A': return kDragArcPoint;
        case 'D': return kDragDur;
        case 'F': return kDragFrom;
        case 'R': return kDragPos;
        case 'S': return kDragSize;
        case 'T': return kDragTo;
        default: return -1;
    }
}

void GIBriefEditor::SetDialogMaker(BriefEditorDialogMaker maker) { g_dialogMaker = maker; }

void GIBriefEditor::OnActivated() {
    // A set BriefingSource takes precedence over the world view's briefing.
    briefing = BriefingSource ? BriefingSource() : WorldViewBriefing();
    systemView = briefing ? briefing->systemView : nullptr;
    if (briefing) briefing->playing = false;
    if (Device) scaleX = Device->ScaleX, scaleY = Device->ScaleY;
    dialog = g_dialogMaker ? g_dialogMaker(this) : nullptr;
    if (!dialog) LogPrint("briefing editor: no dialog can be shown; the editor works without one");
    modified = false;
    if (dialog) dialog->EnableSave(false);
    // Comes after the dialog is made, so that the rows reach it.
    FillItemList();
    if (briefing)
        LogPrint("briefing editor: \"%s\" with %zu items", briefing->fileName.c_str(), briefing->items.size());
    else
        LogPrint("briefing editor: no briefing is playing");
    // Values that no real time or date equals, so the first Tick fills in both texts.
    shownTime = FLT_MAX;
    shownDate = DBL_MAX;
}

void GIBriefEditor::OnDeactivated() {
    delete dialog;
    dialog = nullptr;
    // The briefing may be gone already (the world view closes it first).
    ABriefing* still = BriefingSource ? BriefingSource() : WorldViewBriefing();
    // The old pointer is compared first and followed only when the source still returns the same
    // briefing.
    if (briefing && still == briefing) briefing->selectedItem = nullptr;
    selectedItem = nullptr;
    briefing = nullptr;
    dragMode = kDragNone;
    cameraEdit = false;
}

// True means the editor may be left.
bool GIBriefEditor::QueryClose() {
    if (!modified) return true;
    // Without a dialog nobody can be asked, so the changes are saved.
    const int answer = dialog ? dialog->AskSaveChanges() : 1;
    if (answer < 0) return false;
    if (answer == 1) OnSave();
    // After a failed save modified is still set and the editor stays open; answer 0 leaves in
    // spite of unsaved changes.
    return !modified || answer == 0;
}

// Keeps the flag and the Save button in step.
void GIBriefEditor::SetModified(bool on) {
    modified = on;
    if (dialog) dialog->EnableSave(on);
}

void GIBriefEditor::SelectItem(ABriefingItem* item) {
    selectedItem = item;
    if (briefing) {
        briefing->playing = false;
        // Lands just inside the item: a start of 10 gives 10.001. With no item the briefing goes
        // back to 0.
        briefing->SetTime(item ? item->startTime + 0.001f : 0.0f);
    }
    ShowProperties();
}

// Adds one row per item in list order, since OnListSelection uses the row as index. The selection
// is dropped and the briefing paused at 0; without a briefing the list is emptied.
void GIBriefEditor::FillItemList() {
    std::vector<std::string> lines;
    if (briefing)
        for (const auto& item : briefing->items) lines.push_back(BriefItemLine(item.get()));
    if (dialog) dialog->SetItems(lines);
    selectedItem = nullptr;
    if (briefing) {
        briefing->playing = false;
        briefing->SetTime(0);
    }
    ShowProperties();
}

void GIBriefEditor::ShowProperties() {
    if (dialog) dialog->SetProperties(BriefItemProperties(selectedItem));
}

// The distances are already divided by the screen scale in OnInput.
void GIBriefEditor::DragItem(int dx, int dy) {
    ABriefingItem* item = selectedItem;
    if (!item || !briefing) return;
    SetModified(true);
    if (dragMode == kDragDur) {
        // One unit sideways is 0.01 seconds, so 50 units to the right add 0.5; vertical movement
        // is ignored and the duration stops at 0. The times are then computed anew, because they
        // follow from the durations.
        item->duration = std::max(0.0f, item->duration + float(dx) * 0.01f);
        if (!briefing->CalcTimes()) FatalErrorF("briefing editor: the item times cannot be computed");
        ShowProperties();
        return;
    }
    if (item->kind == ABI_SHAPE) {
        auto* s = static_cast<ABIShape*>(item);
        switch (dragMode) {
            // Moving either end shifts the centre, so it is computed again; size and arc point
            // leave it alone.
            case kDragPos: s->pos[0] += float(dx), s->pos[1] += float(dy), s->CalcCenter(); break;
            case kDragTo: s->to[0] += float(dx), s->to[1] += float(dy), s->CalcCenter(); break;
            case kDragSize: s->size = std::max(4.0f, s->size + float(dx)); break;
            case kDragArcPoint: s->arcPoint[0] += float(dx), s->arcPoint[1] += float(dy); break;
            default: break;
        }
    } else if (item->kind == ABI_BOX) {
        auto* b = static_cast<ABIBox*>(item);
        switch (dragMode) {
            case kDragFrom: b->from[0] += float(dx), b->from[1] += float(dy); break;
            case kDragPos:
                // Falls through on purpose: the far corner moves by the same amount, so the box
                // keeps its size. Dragging the far corner alone resizes it.
                b->pos[0] += float(dx), b->pos[1] += float(dy);
                [[fallthrough]];
            case kDragTo:
                b->to[0] += float(dx), b->to[1] += float(dy);
                // Keeps the box at least 20 wide and high: with pos 100 and to 130, a drag of -25
                // gives 105, which is raised to 120.
                b->to[0] = std::max(b->to[0], b->pos[0] + 20);
                b->to[1] = std::max(b->to[1], b->pos[1] + 20);
                break;
            default: break;
        }
    }
    // The item's prepared state has to follow the changed fields.
    if (!item->Prepare()) FatalErrorF("briefing editor: the item cannot be rebuilt");
    ShowProperties();
}

bool GIBriefEditor::OnInput(uint32_t message, uint64_t wParam, int64_t lParam) {
    const uint32_t key = uint32_t(wParam & 0xFFFF);
    if (message == kKeyDown) {
        if (key == 0x0D) {
            // Recording needs both a selected camera move and a system view; otherwise the key has
            // no effect.
            if (selectedItem && selectedItem->kind == ABI_CAMMOVE && systemView) {
                static_cast<ABICamMove*>(selectedItem)->Record();
                SetModified(true);
            }
        } else if (key >= '1' && key <= '4') {
            if (selectedItem && (selectedItem->kind == ABI_SHAPE || selectedItem->kind == ABI_BOX)) {
                static_cast<ABIShape*>(selectedItem)->colorPreset = int(key - '0');
                // Rebuilds the item with the new preset; the key '3' gives preset 3.
                if (!selectedItem->Prepare()) FatalErrorF("briefing editor: the item cannot be rebuilt");
                SetModified(true);
            }
        } else if (const int mode = BriefDragModeForKey(key); mode >= 0) {
            // The mode holds until a drag key is released; key repeat just sets it again.
            dragMode = mode;
        }
        return true;
    }
    if (message == kKeyUp) {
        // Releasing a drag key ends the drag, even when another one set the mode.
        if (BriefDragModeForKey(key) >= 0) dragMode = kDragNone;
        return true;
    }
    if (message == kMouseMove) {
        // The halves are signed: 0xFFFF means -1, a pointer just left of or above the origin. Read
        // as unsigned it would be a jump of 65535.
        const int x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
        const int dx = x - mouseX, dy = y - mouseY;
        // Stored on moves without a drag too, so a drag starts from the latest position and does
        // not jump.
        mouseX = x, mouseY = y;
        if (dragMode != kDragNone) {
            // Screen pixels become briefing units, cut towards zero: 5 pixels at scale 1.5 are 3
            // units.
            DragItem(int(std::trunc(float(dx) / scaleX)), int(std::trunc(float(dy) / scaleY)));
            return true;
        }
    }
    const bool button = (message >= 0x201 && message <= 0x206) || message == kWheel;
    // During playback, buttons and the wheel are swallowed.
    if (button && briefing && briefing->playing) return true;
    // With a camera move selected the answer is false, which leaves the mouse to the caller.
    if (message == kMouseMove || button) return !(selectedItem && selectedItem->kind == ABI_CAMMOVE);
    return false;
}

// Texts are sent to the dialog only when the value differs from the one last shown.
void GIBriefEditor::Tick(float) {
    if (!briefing) return;
    if (briefing->time != shownTime) {
        shownTime = briefing->time;
        if (dialog) dialog->SetTimeText(FormatBriefingClock(shownTime));
    }
    const double date = Universe ? Universe->Cal.globalTime : 0;
    if (date != shownDate) {
        shownDate = date;
        if (dialog) dialog->SetDateText(UUniverse::FormatGameDate(date, int(Options::Block.Misc.Language)));
    }
    // Set on each tick, so the highlight vanishes during playback and returns with the pause.
    briefing->selectedItem = briefing->playing ? nullptr : selectedItem;
    const bool wanted = !briefing->playing && selectedItem && selectedItem->kind == ABI_CAMMOVE;
    // The panel calls run just when the wanted state changes, not on each frame, and either may be
    // unset.
    if (wanted != cameraEdit) {
        cameraEdit = wanted;
        if (wanted && StarMapPanelCalls().Show) StarMapPanelCalls().Show();
        if (!wanted && StarMapPanelCalls().Hide) StarMapPanelCalls().Hide();
    }
}

void GIBriefEditor::OnListSelection(int row) {
    // Row -1, the list's "nothing selected", deselects, as does a row beyond the items.
    if (!briefing || row < 0 || size_t(row) >= briefing->items.size())
        SelectItem(nullptr);
    else
        SelectItem(briefing->items[size_t(row)].get());
}

void GIBriefEditor::OnSave() {
    if (!briefing) return;
    lastSaveError.clear();
    if (!briefing->Save(&lastSaveError)) {
        // The old file is kept; the changes stay marked as unsaved.
        LogPrint("briefing editor: %s", lastSaveError.c_str());
        return;
    }
    SetModified(false);
}

void GIBriefEditor::OnReload() {
    if (!briefing) return;
    // Without a dialog the changes are discarded unasked.
    if (modified && dialog && !dialog->AskDiscardAndReload()) return;
    // Both pointers are cleared before Load, as they would dangle once the items are replaced.
    briefing->selectedItem = nullptr;
    selectedItem = nullptr;
    briefing->Load();
    SetModified(false);
    FillItemList();
}

void GIBriefEditor::OnStop() {
    if (briefing) briefing->playing = false;
    // Selecting the same item again returns to its start, or to 0 when none is selected.
    SelectItem(selectedItem);
}

void GIBriefEditor::OnPlay() {
    if (!briefing) return;
    // Playing on: nothing stays selected on the star-system map.
    if (GSStarMap* map = GSStarMap::Instance) map->SelectLocation(nullptr, false);
    if (ASystem* view = briefing->systemView) view->Selected = nullptr;
    // Steps back a little: an item selected at 10 stands at 10.001, so playback begins at 9.991
    // and runs through the item's start.
    briefing->SetTime(briefing->time - 0.01f);
    briefing->playing = true;
}

// Changes the time alone; selection and playback stay as they are, also in OnToEnd.
void GIBriefEditor::OnToStart() {
    if (briefing) briefing->SetTime(0);
}

void GIBriefEditor::OnToEnd() {
    if (briefing) briefing->SetTime(briefing->totalTime);
}

void GIBriefEditor::OnMainMenu() {
    // A cancelled question or a failed save ends here, with the editor still open.
    if (!QueryClose()) return;
    GVSpace* gv = WorldView();
    if (!gv) return;
    // When the editor flag is off, nothing is torn down and just the menu is shown. Otherwise the
    // mode is told to stop before the briefing is ended.
    if (gv->briefingEditorOn) {
        GInterface::Deactivate({"BriefEditor"});
        gv->EndBriefing(false);
        gv->briefingEditorOn = false;
    }
    gv->ShowMainMenu();
}
