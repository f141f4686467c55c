#pragma once
// Rich text: ParseParagraphText turns a marked-up text into textured glyph
// geometry in a vertex-buffer list, word-wrapped to a width, and returns
// the height it takes. The text (usually from the text table or a mod) may
// switch colours from a table, break lines, tab, set headings in a second
// font and start paragraphs with a picture on their left:
//
//   \\         a backslash            \c<digit>  colour entry (\c + other: entry 0)
//   \n, LF     line break             \t, TAB    tab (a word gap when aligned)
//   \h{text}   heading                \p{name}   paragraph, picture <folder>\<name>
//
// Escape letters ignore case. Broken markup ("\x", a "\h{" or "\p{"
// without "}"), a missing picture and a picture name that could leave the
// picture folder (separators, "..", a drive, 128 or more characters) are
// shown as literal text or no picture, with one log line naming the text.
//
// ParagraphAlignment chooses the layout of the next call: -1 flow (tab
// stops, words broken over lines), 0 left, 1 centred, 2 right, 3 justified;
// every call sets it back to 3. The text scroller is in guitextscroller.h.
// Main thread only: the glyph batch and the alignment are program-wide.

#include <cstdint>

#include "newgui/guicontrol.h"

class guiFont;
class VertexBufferList;

// Layouts.
enum : int32_t {
    GuiAlignFlow = -1,
    GuiAlignLeft = 0,
    GuiAlignCentre = 1,
    GuiAlignRight = 2,
    GuiAlignJustified = 3,
};
extern int32_t ParagraphAlignment;

// The colour table most callers pass (entries 0 .. 9 for the digits).
extern const uint32_t RichTextColors[10];

// Lays the text out at the position (the list is emptied first); colours
// holds 10 entries, tab stops are the distances between consecutive stops
// (none: a tab moves 32 pixels). Returns the height of the laid-out text.
float ParseParagraphText(VertexBufferList& list, const guiPoint& pos, float width, const char* text,
                         const char* pictureFolder, const guiFont* headingFont, const guiFont* textFont,
                         const uint32_t* colours, int32_t tabCount, const float* tabStops);

// Whether a picture name may be used below the picture folder: not empty,
// under 128 characters, no separator, no "..", no drive.
bool RichTextPictureNameOk(const char* name);
