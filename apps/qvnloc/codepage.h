#pragma once
// Conversion of a language's texts between its code page (the bytes the
// database keeps) and UTF-8 (what the edit controls show), through iconv.

#include <string>

// Bytes in the code page to UTF-8; a byte the code page does not map shows
// as U+FFFD.
std::string CodePageToUtf8(const std::string& bytes, int codePage);
// UTF-8 to the code page; false when a character has no form there (then
// *out holds '?' in its place).
bool Utf8ToCodePage(const std::string& utf8, int codePage, std::string* out);
