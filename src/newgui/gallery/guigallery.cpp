/*
 * Builds the demo screen together with the row, button and panel classes it uses. The screen's
 * constructor creates the controls and adds them in hit order. After that, a row's mouse handlers
 * change its hover or selection, Rebuild turns that state into vertex buffers, and Draw only
 * submits them. The panel is a single control that updates, rebuilds and draws its gauges, frame,
 * grid and text itself.
 */
#include "newgui/gallery/guigallery.h"

#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "newgui/guifont.h"
#include "newgui/richtext/guirichtext.h"

// ---------------------------------------------------------------------------
// GalleryRow
// ---------------------------------------------------------------------------

GalleryRow::GalleryRow(int index) {
    // Index 7 gives the name "Row007", the tooltip "Row 007" and the caption "ROW 007".
    char name[16], caption[32];
    std::snprintf(name, sizeof name, "Row%03d", index);
    std::snprintf(caption, sizeof caption, "Row %03d", index);
    std::string up = caption;
    UpperCaseText(up);
    mName = name;
    mCaption = up.c_str();
    mTooltip = caption;
    mBack = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mText = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
}

GalleryRow::~GalleryRow() {
    delete mBack;
    delete mText;
}

// A row outside a list is only marked dirty; inside one, the list is told as well.
void GalleryRow::Changed() {
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GalleryRow::OnMouseEnter() {
    mHover = true;
    Changed();
}

void GalleryRow::OnMouseLeave() {
    mHover = false;
    Changed();
}

// Needs the row to be in a list. The old selection is cleared by hand before this row is selected.
// That step is skipped when the old selection is this row, so a second click does not deselect it
// in between.
void GalleryRow::OnButtonDown(uint8_t button, int32_t) {
    if (button != 1) return;
    guiList* list = List();
    const int32_t old = list->SelectedIndex();
    if (old >= 0 && list->Item(old) != this) list->Item(old)->SetSelected(false);
    SetSelected(true);
}

void GalleryRow::Rebuild() {
    // The hover colour is stored even when the mouse is elsewhere, since Draw decides whether the
    // background shows at all.
    const uint32_t back = Selected() ? kSelectedColor : kHoverColor;
    mBack->SetRect(mRect, back, nullptr);
    const guiFont* f = GuiFontSmall;
    // Centres the line: a font 14 high in the 22 high row starts 4 below its top. Without a font
    // the height counts as 0.
    const float y = mRect.y1 + (kHeight - float(f ? f->Height() : 0)) * 0.5f;
    mText->SetText({mRect.x1 + 4, y}, mCaption.c_str(), 0xFFFFFFFFu, f, -1);
    guiListItem::Rebuild();
}

void GalleryRow::Draw() {
    if (Selected() || mHover) mBack->Draw();
    mText->Draw();
}

// ---------------------------------------------------------------------------
// GalleryButton
// ---------------------------------------------------------------------------

GalleryButton::GalleryButton(const char* name, const guiRect& r, const char* caption, DTexture* icon)
    : guiStateButton(name, nullptr, r, nullptr), mText(caption), mIcon(icon) {
    SetToggleMode(1);
    SetIconHighlight(true);
    // Runs once the mode, caption and icon are set. A virtual call made by the base constructor
    // could not reach the SetupStates below.
    CreateBuffers();
}

void GalleryButton::SetupStates() {
    // The base goes first, so that the loop can replace the caption, the icon and their colours in
    // its looks.
    guiStateButton::SetupStates();
    const uint32_t captions[kStates] = {0x80E0E0E0u, 0xD0FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    const uint32_t icons[kStates] = {0x80808080u, 0xFF808080u, 0xFF808080u, 0xFFA0A0A0u, 0xFFA0A0A0u};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Caption = mText;
        mLooks[s].CaptionColor = captions[s];
        mLooks[s].Icon = mIcon;
        mLooks[s].IconColor = icons[s];
    }
}

// The icon sits at the left end, the caption stays centred.
void GalleryButton::GetIconPos(DTexture* icon, guiPoint* out) {
    // The base fills in the position first; its y is kept and only x is replaced.
    guiStateButton::GetIconPos(icon, out);
    out->x = mAbsRect.x1 + 4;
}

// ---------------------------------------------------------------------------
// GalleryPanel
// ---------------------------------------------------------------------------

const char* const GalleryPanel::kRichText =
    "\\h{Rich text}\\p{probe}A probe passes a \\c2coloured\\c0 planet: the picture stands left of its "
    "paragraph and the words wrap beside it.\\nA second line.";

GalleryPanel::GalleryPanel(const guiRect& r, const GuiNineSlice& frame, const char* richText)
    : guiControl("panel", nullptr, r, nullptr), mSlice(frame), mRichText(richText ? richText : kRichText) {
    const float values[3] = {0, 0.5f, 1};
    // The gauges are not added as child controls, so the destructor has to delete them. The second
    // one spans y 150 to 158 and is half full.
    for (int i = 0; i < 3; ++i) {
        Gauges[i] = new guiQuarnProgressBar({310, 130 + 20 * float(i), 510, 138 + 20 * float(i)});
        Gauges[i]->LoadTextures(0);
        Gauges[i]->mValue = values[i];
    }
    // The nine quads are added once here; each Rebuild passes the same list to AddNineSliceFrame.
    for (int i = 0; i < 9; ++i) mFrame.AddQuad(nullptr, 0xFFFFFFFFu);
    guiSweepGridDesc d;
    d.Rect = kGridRect;
    d.FirstX = d.FirstY = 4;
    d.StepX = d.StepY = 20;
    d.BaseColor = kGridBase;
    d.HighlightColor = kGridHighlight;
    d.Mode = GuiSweepAlternate;
    d.HalfWidthX = d.HalfWidthY = 40;
    d.SweepTime = 1;
    d.HoldTime = 1;
    Grid.Setup(d);
}

GalleryPanel::~GalleryPanel() {
    for (guiQuarnProgressBar* g : Gauges) delete g;
    ReleaseNineSlice(mSlice);
}

void GalleryPanel::OnUpdate(float dt, bool before) {
    // Ticking for only one value of the flag keeps dt from counting twice when a frame makes both
    // calls.
    if (before) Grid.Tick(dt);
}

void GalleryPanel::Rebuild() {
    for (guiQuarnProgressBar* g : Gauges) g->Rebuild();
    AddNineSliceFrame(mFrame, mSlice, kFrameRect);
    ParagraphAlignment = GuiAlignLeft;
    TextHeight = ParseParagraphText(mText, kTextPos, kTextWidth, mRichText.c_str(), "Gui\\Pictures", GuiFontSmall,
                                    GuiFontSmall, RichTextColors, 0, nullptr);
    mDirty = false;
}

void GalleryPanel::OnDraw(int phase) {
    if (phase != 0) return;
    for (guiQuarnProgressBar* g : Gauges) g->Draw();
    // The frame goes before the grid: the grid's rectangle lies 16 inside the frame's on every
    // side and would otherwise be painted over.
    mFrame.Draw();
    if (Grid.Buffer()) Grid.Buffer()->Draw();
    mText.Draw();
}

// ---------------------------------------------------------------------------
// WidgetGallery
// ---------------------------------------------------------------------------

WidgetGallery::WidgetGallery(guiMessageSource* source, const char* richText, const char* frameFolder)
    : guiScreen(source, "Gallery"), mIcon(GuiTextureOrAssert("Gui\\slider", "mTexIcon")) {
    DTexture* icon = mIcon;
    List = new guiList("list", nullptr, {20, 20, 260, 420}, nullptr);
    List->SetInsets(4, 4, 4, 4);
    List->SetWheelStep(0.3f);
    List->SetMultipleSelection(false);
    Controls().Add(List);
    // The bar takes the list and the list is then given the bar, so the list has to exist first.
    Bar = new guiQuarnScrollBar(GuiBarRightListB, "bar", nullptr, {262, 20, 278, 420}, List);
    Controls().Add(Bar);
    List->SetScrollBar(Bar);
    for (int i = 0; i < kRows; ++i) List->AddItem(new GalleryRow(i));

    // A copy, so the shared default stays unchanged. Each editor copies it again, which lets the
    // limits change below for the second editor without touching the first.
    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    style.MaxLength = 16;
    Password = new guiEditor(style, "password", nullptr, {310, 250, 510, 274}, nullptr);
    Password->mMask = '*';
    Password->SetCharset(4);
    Controls().Add(Password);
    style.MaxLength = 8;
    style.MinLength = 1;
    Number = new guiEditor(style, "number", nullptr, {310, 290, 510, 314}, nullptr);
    // The character set comes before the text, so "42" meets the numeric set already in place.
    Number->SetCharset(6);
    Number->SetText("42");
    Controls().Add(Number);

    Buttons[0] = new GalleryButton("ok", {310, 200, 400, 230}, "OK", icon);
    Buttons[1] = new GalleryButton("more", {420, 200, 520, 230}, "MORE", icon);
    for (GalleryButton* b : Buttons) Controls().Add(b);

    // The panel's rectangle encloses both buttons and both editors, so its place in the order
    // matters to them. It also takes over the loaded frame textures and releases them in its
    // destructor.
    Panel = new GalleryPanel({300, 120, 790, 590}, LoadNineSlice(frameFolder), richText);
    Controls().Add(Panel);  // last: drawn first, hit last
}

// Balances the texture load in the constructor; the two buttons share it by plain pointer and do
// not release it.
WidgetGallery::~WidgetGallery() { GuiReleaseTexture(mIcon); }

guiScreen* MakeWidgetGallery(guiMessageSource* source, const char* richText) {
    auto* g = new WidgetGallery(source, richText);
    g->Show(false);
    return g;
}
