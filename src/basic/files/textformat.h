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

// Appends the text of `format` with the arguments of `ap`, which it
// consumes. `floats`, when given, is asked first for every float conversion.
void AppendFormattedLines(std::string& out, const char* format, va_list& ap, FloatConversionWriter floats = nullptr);

// "%G" and "%.<n>G" (an 'l' before the G allowed) of a finite value as
// printf writes them, appended to `out`; false (nothing appended) for any
// other conversion or a value that is not finite.
bool AppendGeneralText(std::string& out, const char* conversion, double value);
