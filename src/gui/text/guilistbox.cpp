/*
 * Builds a grid of cells by cloning one template component per column for each row, and keeps it
 * laid out, marked, scrolled and drawn. Setup stores the settings and empties the grid, then
 * columns are added, then rows, because a row gets cells just for the columns present when it is
 * added. The cells sit in one flat list and refer to their row and column by number, so every
 * change of rows has to renumber them along with the hovered and selected rows. Messages are
 * turned into box coordinates and matched to a cell, which drives the marks and the events sent
 * out. Each frame Tick moves the ramps, queues the mark bars and ticks the cells, and Render then
 * draws the result.
 */
#include "gui/text/guilistbox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "platform/clock.h"
#include "basic/files/vreader.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"

GUIListBox::GUIListBox(GUISpace* sp) : GUIComponent(sp) {}

GUIListBox::~GUIListBox() {
    // Cells name the box as their parent: they go first.
    cells.clear();
    columns.clear();
}

// Returns false for a keyword it does not know, so the caller can try its own. Rows is just noted
// in rowCount, since rows cannot be built until the columns exist.
bool GUIListBox::ReadListKeyword(CVReader& reader, const char* kw, GUIListSettings& st, int* rowCount) {
    if (!strcasecmp(kw, "Mark")) {
        st.Mark = 1;
        st.MarkColor = ReadGUIColour(reader);
    } else if (!strcasecmp(kw, "DontShowMark")) st.ShowMark = 0;
    else if (!strcasecmp(kw, "CellDx")) st.CellDx = reader.ReadInteger();
    else if (!strcasecmp(kw, "CellDy")) st.CellDy = reader.ReadInteger();
    else if (!strcasecmp(kw, "CellHeight")) st.CellHeight = reader.ReadInteger();
    else if (!strcasecmp(kw, "OnClickSnd")) st.OnClickSnd = reader.ReadInteger();
    else if (!strcasecmp(kw, "OnMarkSnd")) st.OnMarkSnd = reader.ReadInteger();
    else if (!strcasecmp(kw, "Efx")) st.Efx = reader.ReadInteger();
    else if (!strcasecmp(kw, "Rows")) *rowCount = reader.ReadInteger();
    else return false;
    return true;
}

GUIComponent* GUIListBox::Load(GUISpace* space, const char* name, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIListBox> box(new GUIListBox(space));
    ReadRect(box->s, reader);
    GUIListSettings st;
    int rowCount = 0;
    // Columns are held back until the whole block is read: Setup empties the column list and
    // AddColumn needs the final CellDx, so the order of keywords in the block does not matter.
    // AddColumn clones each template, and the ones read here are freed with this list.
    std::vector<std::pair<int, std::unique_ptr<GUIComponent>>> cols;
    ReadComponentBlock(reader, box.get(), "LISTBOX", [&](const char* kw) {
        if (box->ReadListKeyword(reader, kw, st, &rowCount)) return true;
        if (strcasecmp(kw, "Column") != 0) return false;
        int width = 0;
        std::unique_ptr<GUIComponent> templ;
        char tok[TOKEN_BUFFER_SIZE], nm[TOKEN_BUFFER_SIZE];
        for (;;) {
            TokenKind k = reader.NextToken(tok);
            if (k == TOKEN_END || (k == TOKEN_IDENTIFIER && !strcasecmp(tok, "END"))) break;
            if (k == TOKEN_IDENTIFIER && !strcasecmp(tok, "CellWidth")) width = reader.ReadInteger();
            else if (k == TOKEN_IDENTIFIER && !strcasecmp(tok, "Component")) {
                reader.ReadIdentifier(tok);
                reader.ReadString(nm);
                templ.reset(CreateGUIComponent(reader, tok, nm, space));
            } else reader.InputError("Invalid keyword");
        }
        // Cells are clones of the column's component: a column needs one.
        if (!templ) reader.InputError("Column without a component");
        cols.emplace_back(width, std::move(templ));
        return true;
    });
    if (!box->Setup(name, st)) return nullptr;
    for (auto& [width, templ] : cols) box->AddColumn(width, templ.get());
    // AddRow refuses once kGUIListMaxRows is reached, so a larger Rows value gives a full list and
    // not a failed load.
    for (int i = 0; i < rowCount; ++i)
        if (!box->AddRow()) break;
    LogLoadTime("GUIListBox::Load", lap, &now, true);
    return box.release();
}

bool GUIListBox::Setup(const char* nm, const GUIListSettings& settings) {
    if (maxBatches < 4) maxBatches = 4;
    if (!Init(nm)) return false;
    ls = settings;
    columns.clear();
    rows.clear();
    cells.clear();
    hovered = selected = -1;
    clickable = 1;
    // With Efx 5 the list rolls upwards row by row. The ramp covers the distance of one row and
    // writes straight into rollValue, so it has to be made after ls is set, as its High comes from
    // Pitch().
    if (ls.Efx == 5) {
        rollRamp = std::make_unique<ValueRamp>();
        rollRamp->Low = 0;
        rollRamp->High = Pitch();
        rollRamp->Speed = 10;
        rollRamp->Direction = ValueRamp::RISING;
        rollRamp->Value = &rollValue;
    }
    KindId = KIND_LISTBOX;
    return true;
}

// Must run before the rows are added, as rows that already exist get no cell for the new column.
// The template is cloned, so the caller keeps its own.
void GUIListBox::AddColumn(int width, GUIComponent* templ) {
    auto c = std::make_unique<GUIListColumn>();
    c->width = width;
    // The first column starts at CellDx and neighbours are two CellDx apart: with CellDx 4 and a
    // first column 100 wide, the columns start at 4 and 4 + 100 + 8 = 112.
    c->x = columns.empty() ? float(ls.CellDx) : columns.back()->x + float(columns.back()->width) + 2.0f * ls.CellDx;
    if (templ) c->templ.reset(templ->Clone());
    columns.push_back(std::move(c));
    int w = 0;
    for (auto& col : columns) w += ls.CellDx + col->width;
    SetSize(w - ls.CellDx, s.height);
}

bool GUIListBox::AddRow() {
    if (int(rows.size()) >= kGUIListMaxRows) return false;
    auto r = std::make_unique<GUIListRow>();
    r->y = rows.empty() ? 0 : rows.back()->y + Pitch();
    r->height = ls.CellHeight;
    if (ls.Mark) {
        // Both ramps write into fields of the row itself. Rows are allocated one by one, so these
        // pointers stay valid when the rows vector grows or an earlier row is erased.
        for (auto [ramp, value] : {std::pair{&r->hoverRamp, &r->hover}, std::pair{&r->selectionRamp, &r->selection}}) {
            *ramp = std::make_unique<ValueRamp>();
            (*ramp)->Low = 0.4f;
            (*ramp)->High = 1.2f;
            (*ramp)->Speed = 3.5f;
            (*ramp)->Value = value;
        }
    }
    const int index = int(rows.size());
    rows.push_back(std::move(r));
    for (size_t ci = 0; ci < columns.size(); ++ci) {
        GUIListColumn& col = *columns[ci];
        GUIListCell cell;
        cell.column = int(ci);
        cell.row = index;
        if (col.templ) cell.component.reset(col.templ->Clone());
        if (GUIComponent* c = cell.component.get()) {
            // Window, enabled state, parent and open state are otherwise passed on just to the
            // cells present at that moment, so a cell made later has to catch up here.
            if (window) c->SetWindow(window);
            if (!enabled) c->Disable();
            c->SetParent(cellParent ? cellParent : this);
            // The position holds the template's own offset plus the column's x, but not the row's
            // y. Tick and HandleMessage apply the row's y, which is why moving a row never touches
            // its cells' positions.
            c->MoveTo(col.templ->s.x + col.x, col.templ->s.y);
            c->SetSize(col.width, ls.CellHeight);
            if (open) c->Open();
        }
        cells.push_back(std::move(cell));
    }
    // There is no gap below the last row: with a pitch of 24, CellDy 4 and three rows the height
    // is 72 - 4 = 68.
    SetSize(s.width, int(Pitch()) * int(rows.size()) - ls.CellDy);
    return true;
}

bool GUIListBox::RemoveRow(int index) {
    if (index < 0 || index >= int(rows.size())) return false;
    // Hover and selection follow their rows: a removed row loses its mark,
    // later rows keep theirs under their new numbers.
    if (hovered == index) hovered = -1;
    else if (hovered > index) --hovered;
    if (selected == index) selected = -1;
    else if (selected > index) --selected;
    // The cells of the removed row must go before the others are renumbered. Removing row 1 of
    // four turns rows 2 and 3 into 1 and 2, and after that the old and the new row 1 could not be
    // told apart.
    cells.erase(std::remove_if(cells.begin(), cells.end(), [&](const GUIListCell& c) { return c.row == index; }),
                cells.end());
    rows.erase(rows.begin() + index);
    for (GUIListCell& c : cells)
        if (c.row > index) --c.row;
    for (size_t i = size_t(index); i < rows.size(); ++i) rows[i]->y -= Pitch();
    Invalidate();
    return true;
}

// Rows are added and removed at the end, so the remaining ones keep their numbers, contents and
// marks.
void GUIListBox::SetRowCount(int n) {
    n = std::clamp(n, 0, kGUIListMaxRows);
    while (int(rows.size()) < n && AddRow()) {
    }
    while (int(rows.size()) > n) RemoveRow(int(rows.size()) - 1);
    hovered = std::min(hovered, n - 1);
    selected = std::min(selected, n - 1);
    SetSize(s.width, int(Pitch()) * int(rows.size()));
}

// Null means either that there is no such cell or that its column has no template.
GUIComponent* GUIListBox::GetCell(int column, int row) const {
    for (const GUIListCell& c : cells)
        if (c.column == column && c.row == row) return c.component.get();
    return nullptr;
}

// Out of range numbers give null, so the mark functions can be called with -1 for "no row" and do
// nothing.
GUIListRow* GUIListBox::GetRow(int index) const {
    return index >= 0 && index < int(rows.size()) ? rows[size_t(index)].get() : nullptr;
}

// ---- passed on to the cells ------------------------------------------------------------

bool GUIListBox::Open() {
    // When the base class refuses, the cells are left as they are, so box and cells do not get out
    // of step.
    if (!GUIComponent::Open()) return false;
    for (GUIListCell& c : cells)
        if (c.component) c.component->Open();
    return true;
}

bool GUIListBox::Close() {
    if (!GUIComponent::Close()) return false;
    for (GUIListCell& c : cells)
        if (c.component) c.component->Close();
    return true;
}

void GUIListBox::Enable() {
    GUIComponent::Enable();
    for (GUIListCell& c : cells)
        if (c.component) c.component->Enable();
}

void GUIListBox::Disable() {
    GUIComponent::Disable();
    for (GUIListCell& c : cells)
        if (c.component) c.component->Disable();
}

void GUIListBox::SetWindow(GUIWindow* w) {
    window = w;
    for (GUIListCell& c : cells)
        if (c.component) c.component->SetWindow(w);
}

void GUIListBox::ClearWindow() {
    window = nullptr;
    for (GUIListCell& c : cells)
        if (c.component) c.component->ClearWindow();
}

// Cells are given the box's own parent and not the box, which stands in when there is no parent.
// cellParent remembers the choice for cells made later by AddRow.
void GUIListBox::SetParent(GUIComponent* p) {
    parent = p;
    cellParent = p;
    for (GUIListCell& c : cells)
        if (c.component) c.component->SetParent(p ? p : this);
}

void GUIListBox::PostInit() {
    for (GUIListCell& c : cells)
        if (c.component) c.component->SetParent(cellParent ? cellParent : this);
}

void GUIListBox::Invalidate() {
    dirty = 1;
    for (GUIListCell& c : cells)
        if (c.component) c.component->Invalidate();
}

// Rows are made anew from the column templates. Whatever was changed in single cells or rows of
// the source, such as a row's visible or disabled flag, is not carried over.
void GUIListBox::CopyListInto(GUIListBox* clone) const {
    for (const auto& col : columns) clone->AddColumn(col->width, col->templ.get());
    for (size_t i = 0; i < rows.size(); ++i) clone->AddRow();
}

GUIComponent* GUIListBox::Clone() {
    auto* c = new GUIListBox(space);
    CopyBaseInto(c);
    if (!c->Setup(name, ls)) {
        delete c;
        return nullptr;
    }
    CopyListInto(c);
    return c;
}

// ---- marks -------------------------------------------------------------------------------

static void Jump(ValueRamp* ramp, float* value) {
    if (!ramp) return;
    *value = 1.2f;
    ramp->Direction = ValueRamp::FALLING;
    ramp->Mode = ValueRamp::MODE_STOP;
}

// The ramp is halted as well as the value cleared, since a ramp still running would write its own
// value over the 0.
static void Stop(ValueRamp* ramp, float* value) {
    if (ramp) ramp->Direction = ValueRamp::STOPPED;
    *value = 0;
}

void GUIListBox::HoverOn(int row) {
    if (GUIListRow* r = GetRow(row)) Jump(r->hoverRamp.get(), &r->hover);
}
void GUIListBox::HoverOff(int row) {
    if (GUIListRow* r = GetRow(row)) Stop(r->hoverRamp.get(), &r->hover);
}
void GUIListBox::SelectionOn(int row) {
    if (GUIListRow* r = GetRow(row)) Jump(r->selectionRamp.get(), &r->selection);
}
void GUIListBox::SelectionOff(int row) {
    if (GUIListRow* r = GetRow(row)) Stop(r->selectionRamp.get(), &r->selection);
}

// ---- messages -------------------------------------------------------------------------------

GUIListCell* GUIListBox::CellAt(int lx, int ly) {
    if (lx < 0 || ly < 0 || lx > s.width || ly > s.height) return nullptr;
    for (GUIListCell& c : cells) {
        const GUIListRow& r = *rows[size_t(c.row)];
        const GUIListColumn& col = *columns[size_t(c.column)];
        if (!r.visible) continue;
        const bool lastCol = c.column == int(columns.size()) - 1, lastRow = c.row == int(rows.size()) - 1;
        if (float(lx) >= col.x && float(lx) <= col.x + float(col.width) + (lastCol ? 0 : ls.CellDx) &&
            float(ly) >= r.y && float(ly) <= r.y + float(r.height) + (lastRow ? 0 : ls.CellDy))
            return &c;
    }
    return nullptr;
}

bool GUIListBox::HandleMessage(int x, int y, int code, int param) {
    if (!open || !enabled) return false;
    // Adding 0.5 before truncating rounds to the nearest pixel: a box at 10.6 counts as starting
    // at 11.
    const int lx = x - GUITruncPixel(s.x + 0.5f), ly = y - GUITruncPixel(s.y + 0.5f);
    const int msg = code & 0xFFFF;
    GUIListCell* cell = nullptr;
    // Hover needs Mark; clicks reach the cells whenever the box is
    // clickable (also without Mark, which only adds hover and selection).
    if ((msg == GUIMSG_MOVE || msg == GUIMSG_PICK) && ls.Mark) cell = CellAt(lx, ly);
    if ((msg == GUIMSG_LDOWN || msg == GUIMSG_LUP || msg == GUIMSG_RDOWN) && clickable) cell = CellAt(lx, ly);
    // A disabled row leaves hovered at -1 and sends nothing, so each further move over it comes
    // back here with the same result.
    auto hoverRow = [&](GUIListCell* c) {
        if (rows[size_t(c->row)]->disabled || !ls.Mark) {
            hovered = -1;
            return;
        }
        hovered = c->row;
        HoverOn(hovered);
        Notify(LIST_HOVER, hovered);
    };
    if (msg == GUIMSG_PICK && cell) {
        hoverRow(cell);
        if (cell->component) cell->component->HandleMessage(lx, ly - int(rows[size_t(cell->row)]->y), GUIMSG_PICK, 0);
    } else if (msg == GUIMSG_UNPICK && hovered >= 0) {
        Notify(LIST_UNHOVER, hovered);
        HoverOff(hovered);
        hovered = -1;
    } else if (msg == GUIMSG_MOVE && ls.Mark) {
        if (!cell) {
            if (hovered >= 0) {
                HoverOff(hovered);
                Notify(LIST_UNHOVER, hovered);
            }
            hovered = -1;
        } else if (cell->row != hovered) {
            // The old row's LIST_UNHOVER goes out before the new row's LIST_HOVER, so a receiver
            // never sees two rows hovered at once.
            if (hovered >= 0) {
                HoverOff(hovered);
                Notify(LIST_UNHOVER, hovered);
            }
            hoverRow(cell);
        }
    }
    if (!GUIComponent::HandleMessage(x, y, code, param)) return false;
    if ((msg == GUIMSG_LDOWN || msg == GUIMSG_RDOWN) && cell && clickable) {
        if (ls.Mark) {
            // The old selection is dropped first, whatever was clicked. Clicking the selected row
            // again therefore sends LIST_UNSELECTED and then LIST_SELECTED for it, and clicking a
            // disabled row leaves nothing selected.
            SelectionOff(selected);
            if (selected >= 0) Notify(LIST_UNSELECTED, selected);
            if (!rows[size_t(cell->row)]->disabled) {
                selected = cell->row;
                SelectionOn(selected);
                Notify(LIST_SELECTED, selected);
            } else {
                selected = -1;
            }
        }
        // A nonzero param picks the event number that follows the plain click.
        const int event = (msg == GUIMSG_LDOWN ? LIST_CLICK : LIST_RCLICK) + (param ? 1 : 0);
        // Column and row travel in one number: column 2, row 5 is 2 * 256 + 5 = 517. The receiver
        // can split it again as long as the row is below 256.
        Notify(event, cell->column * 256 + cell->row);
        return true;
    }
    if (msg == GUIMSG_LUP && clickable) {
        if (cell) {
            Notify(LIST_RELEASED, cell->column * 256 + cell->row);
            return true;
        }
        if (picked) {
            Notify(LIST_RELEASED, 0);
            return true;
        }
    }
    // Presses and releases on a cell of a clickable box have already returned above, so a
    // component gets those here just when clickable is 0. The component's answer is not used.
    GUIListCell* under = CellAt(lx, ly);
    if (under && under->component)
        under->component->HandleMessage(lx, ly - int(rows[size_t(under->row)]->y), code, param);
    return false;
}

// ---- frame --------------------------------------------------------------------------------------

bool GUIListBox::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (dirty)
        for (GUIListCell& c : cells)
            if (c.component) c.component->Invalidate();
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    if (rollRamp) {
        rollRamp->Advance(dt);
        // The ramp has covered one pitch, so the next row becomes the top one and the value starts
        // again. The shift does not jump: with pitch 20, row 1 and value 20 give 40, and so do row
        // 2 and value 0.
        if (rollRamp->Direction == ValueRamp::STOPPED) {
            rollRow = rows.empty() ? 0 : (rollRow + 1) % int(rows.size());
            rollValue = 0;
            rollRamp->Direction = ValueRamp::RISING;
        }
    }
    const float bx = s.x + ox, by = s.y + oy;
    for (size_t i = 0; i < rows.size(); ++i) {
        GUIListRow& r = *rows[i];
        // The ramps of hidden rows advance too, so a mark does not resume halfway when its row is
        // shown again.
        if (ls.Mark) {
            if (r.hoverRamp) r.hoverRamp->Advance(dt);
            if (r.selectionRamp) r.selectionRamp->Advance(dt);
        }
        if (!r.visible) continue;
        auto bar = [&](float v) {
            const float top = by + r.y;
            // The bar swells while it is bright: for a row 26 high, v = 1.2 gives 0.8 / 0.4 * 26 /
            // 6.5 = 8 units above and below, shrinking to none at 0.4.
            const float e = v > 0.4f ? (v - 0.4f) / 0.4f * float(r.height) / 6.5f : 0;
            Colour c = AnimColor(ls.MarkColor);
            c.a *= v;
            AddQuad(bx, top - e, bx + float(s.width) + 1, top + float(r.height) + e, c);
        };
        if (ls.Mark && int(i) == hovered) bar(r.hover);
        if (ls.Mark && ls.ShowMark && int(i) == selected) bar(r.selection);
    }
    float rollShift = 0;
    if (rollRamp) rollShift = rollValue + Pitch() * float(rollRow);
    for (GUIListCell& c : cells) {
        const GUIListRow& r = *rows[size_t(c.row)];
        if (!r.visible || !c.component) continue;
        float rowY = r.y - rollShift;
        // Rows that have rolled past the top are placed behind the last one. With four rows, pitch
        // 20, rollRow 1 and rollValue 5 the shift is 25: row 3 lies at 35 and row 0 at -25 + 80 =
        // 55, right after it.
        if (rollRamp && c.row < rollRow) rowY += Pitch() * float(rows.size());
        c.component->Tick(bx, by + rowY, dt, clip, &finalMul, &finalAdd);
    }
    return true;
}

bool GUIListBox::Render(const GfxViewport* clip) {
    if (!open || !ticked) return false;
    // Each Tick allows one Render. The flag is cleared before the clipping test, so a clipped box
    // also needs a new Tick.
    ticked = 0;
    if (IsClippedOut()) return false;
    for (GUIListCell& c : cells)
        if (c.component && rows[size_t(c.row)]->visible) c.component->Render(clip);
    // The batches hold the mark bars queued by Tick, and they are drawn after the cells.
    DrawBatches(clip);
    return true;
}
