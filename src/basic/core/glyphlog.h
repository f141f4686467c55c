#pragma once
// One log line per font and character that a text asks a font for and the
// font has no glyph of: the bitmap fonts of both GUIs report through it, so
// a text the font cannot draw shows in the log instead of as a gap.
// Main thread only.

#include <cstdint>

// A character drawn in a font that has no glyph for it (a control code
// below 32 is never one): logs "font \"<name>\": no glyph for character
// 0x<code>" once per font name and code.
void LogMissingGlyph(const char* fontName, uint32_t code);
