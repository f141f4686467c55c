#pragma once
// GUIListBox: the legacy GUI's grid. Columns each have a width and a
// template component; up to 256 rows each hold one cell per column, every
// cell a clone of its column's template. The box lays the cells out, ticks,
// draws, opens, closes, enables and disables them with itself, highlights
// the row under the mouse and the selected row with pulsing bars (Mark),
// reports hover, selection and clicks to its window (events 3000-3011, the
// data in the high 16 bits) and passes other mouse messages to the cell
// under the mouse. Efx 5 rolls the rows upwards for ever. Kind 1002.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/guicomponent.h"

enum : int {
    LIST_CLICK = 3000, LIST_DOUBLECLICK = 3001, LIST_RCLICK = 3002, LIST_RDOUBLECLICK = 3003,
    LIST_SELECTED = 3007, LIST_UNSELECTED = 3008, LIST_HOVER = 3009, LIST_UNHOVER = 3010, LIST_RELEASED = 3011,
};
constexpr int kGUIListMaxRows = 256;

struct GUIListSettings {
    uint8_t Mark = 0;
    uint8_t ShowMark = 1;
    int CellDx = 0, CellDy = 0, CellHeight = 0;
    Colour MarkColor;
    int OnClickSnd = 0, OnMarkSnd = 0;
    int Efx = 0;
};

struct GUIListColumn {
    int width = 0;
    std::unique_ptr<GUIComponent> templ;
    float x = 0;
};

struct GUIListRow {
    uint8_t disabled = 0;
    uint8_t visible = 1;
    float hover = 0, selection = 0;
    std::unique_ptr<ValueRamp> hoverRamp, selectionRamp;
    float y = 0;
    int height = 0;
};

struct GUIListCell {
    int column = 0, row = 0;
    std::unique_ptr<GUIComponent> component;
};

class GUIListBox : public GUIComponent {
public:
    explicit GUIListBox(GUISpace* space);
    ~GUIListBox() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    // Reads the keywords a list box and a text box share; false for others.
    bool ReadListKeyword(CVReader& reader, const char* keyword, GUIListSettings& st, int* rows);
    virtual bool Setup(const char* name, const GUIListSettings& settings);

    void AddColumn(int width, GUIComponent* templ);
    bool AddRow();
    bool RemoveRow(int index);
    void SetRowCount(int n);
    GUIComponent* GetCell(int column, int row) const;
    GUIListRow* GetRow(int index) const;
    virtual void EnableClicks() { clickable = 1; }
    virtual void DisableClicks() { clickable = 0; }
    int RowCount() const { return int(rows.size()); }
    int ColumnCount() const { return int(columns.size()); }

    bool Open() override;
    bool Close() override;
    void Enable() override;
    void Disable() override;
    void SetWindow(GUIWindow* w) override;
    void ClearWindow() override;
    void SetParent(GUIComponent* p) override;
    void PostInit() override;
    void Invalidate() override;
    GUIComponent* Clone() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int param) override;

    GUIListSettings ls;
    std::vector<std::unique_ptr<GUIListColumn>> columns;
    std::vector<std::unique_ptr<GUIListRow>> rows;
    std::vector<GUIListCell> cells;
    int hovered = -1, selected = -1;
    uint8_t clickable = 1;
    std::unique_ptr<ValueRamp> rollRamp;
    float rollValue = 0;
    int rollRow = 0;
    GUIComponent* cellParent = nullptr;

protected:
    // The cell under a point relative to the box, or null.
    GUIListCell* CellAt(int lx, int ly);
    void CopyListInto(GUIListBox* clone) const;
    void HoverOn(int row);
    void HoverOff(int row);
    void SelectionOn(int row);
    void SelectionOff(int row);
    void Notify(int code, int data) { NotifyWindow(int(uint32_t(code) | uint32_t(data) << 16)); }
    float Pitch() const { return float(ls.CellHeight + ls.CellDy); }
};
