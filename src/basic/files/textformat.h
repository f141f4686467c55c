#pragma once
// printf-style text for the writers of keyword files (entity and save
// blocks, the script engine's pool and rule-set text): the text printf
// would give, with every line feed written as CR LF (those of the format
// and those inside values alike) and no cut at any length. The common
// conversions ("%s", "%d", "%u", "%08X", "%G" ...) are written without
// printf, the rest by printf.
// Any thread (no state of its own).

#include <cstdarg>
#include <string>

// Writes one float conversion (the conversion's text, e.g. "%G", and its
// value) in a writer's own way; false leaves it to the usual text of the
// value, which the writer may have changed.
using FloatConversionWriter = bool (*)(std::string& out, const char* conversion, double& value);

// Where a formatted text goes, piece by piece and in order: `write` gets
// the context and the piece, and returns false when it could not take it.
struct TextPieceWriter {
    bool (*write)(void* context, const char* text, size_t count);
    void* context;
};

// Writes the text of `format` with the arguments of `ap`, which it
// consumes, to `to`: pieces of a few hundred bytes, a long value whole.
// `floats`, when given, is asked first for every float conversion. False
// when the writer refused a piece (nothing is written after it).
bool WriteFormattedLines(const TextPieceWriter& to, const char* format, va_list& ap,
                         FloatConversionWriter floats = nullptr);

// The same text appended to `out`.
void AppendFormattedLines(std::string& out, const char* format, va_list& ap, FloatConversionWriter floats = nullptr);

// "%G" and "%.<n>G" (an 'l' before the G allowed) of a finite value as
// printf writes them, appended to `out`; false (nothing appended) for any
// other conversion or a value that is not finite.
bool AppendGeneralText(std::string& out, const char* conversion, double value);
