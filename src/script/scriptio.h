#pragma once
// Text in and out for the script engine. Rule-set texts, pool text and the
// rule-set state block are read through ScriptReader, the keyword tokenizer
// as the engine uses it, and written through ScriptWriter. The foundation's
// file reader and writer plug in behind these two; ScriptTextReader and
// ScriptStringWriter are the in-memory forms (console text, tests, and
// files that the script folder source has loaded whole).
// Main thread only.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Token kinds of the keyword tokenizer.
enum ScriptTokenKind : int {
    kTokRaw = 0,
    kTokIdentifier = 1,
    kTokInteger = 2,
    kTokFloat = 3,
    kTokString = 4,
    kTokSymbol = 5,
    kTokColourIndex = 6,
    kTokError = 7,
    kTokEnd = 8,
};

class ScriptReader {
public:
    virtual ~ScriptReader() = default;

    // Next token; raw mode returns the next run of non-blank characters (a
    // quoted string is still read as a string).
    virtual int NextToken(std::string& text, bool raw) = 0;
    // Gives the last token back: the read position returns to its start.
    virtual void PushBack() = 0;
    virtual bool AtEnd() = 0;
    // Raw text up to the terminator word; "'%s' terminator not found".
    virtual void ReadUntil(std::string& out, const char* terminator) = 0;
    // Name/number pairs up to "end" into the named-constant table.
    virtual void ReadConstants() = 0;
    // The input error box naming the innermost file and line; never returns.
    [[noreturn]] virtual void InputError(const char* message) = 0;
    virtual unsigned CurrentLine() = 0;
    virtual const char* CurrentFileName() = 0;

    // Typed reads built on NextToken. A number that no 32-bit field, or no
    // float, holds is the input error "Value out of range" (the values read
    // go to such fields). Readers over the file layer use its typed reads.
    virtual int ReadInteger(bool endAllowed);
    virtual double ReadFloat();
    void ReadString(std::string& out, bool endAllowed);
    [[noreturn]] void InputErrorF(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Looks up a named constant ("#name" in scripts and data) in the
// foundation's constant table (basic/consts.h).
bool ScriptFindConstant(const char* name, float& value);
void ScriptAddConstant(const char* name, float value);

// Whole text in memory, tokenized by the keyword-file rules: blanks and "//"
// and "/* */" comments skipped, '#' constants resolved, 0x hexadecimal
// integers given as signed decimal text, signs part of numbers, identifiers
// with '.', both kinds of quotes. Included files are not supported here
// (files of the game go through CVReaderScript, scriptfiles.h).
class ScriptTextReader : public ScriptReader {
public:
    ScriptTextReader(std::string text, std::string fileName);

    int NextToken(std::string& text, bool raw) override;
    void PushBack() override;
    bool AtEnd() override;
    void ReadUntil(std::string& out, const char* terminator) override;
    void ReadConstants() override;
    [[noreturn]] void InputError(const char* message) override;
    unsigned CurrentLine() override { return line_; }
    const char* CurrentFileName() override { return name_.c_str(); }

private:
    void SkipBlanks();
    void CountLine(size_t at);

    std::string data_;
    std::string name_;
    size_t pos_ = 0;
    size_t tokenStart_ = 0;
    unsigned line_ = 1;
    unsigned tokenLine_ = 1;
};

// Text writer: printf-style, every "\n" written as CR LF.
class ScriptWriter {
public:
    virtual ~ScriptWriter() = default;
    virtual void WriteBytes(const char* data, size_t n) = 0;
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void VPrintf(const char* format, va_list args);
};

class ScriptStringWriter : public ScriptWriter {
public:
    void WriteBytes(const char* data, size_t n) override { text_.append(data, n); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Source line around an error, the part from `from` to `to` marked with
// ">>>" and "<<<".
std::string MarkErrorInLine(const std::string& text, size_t from, size_t to);

// Shows the "%s input error" box with the given text, writes it to the log
// between "***** INPUT ERROR" and "*****", and, when `quit` is set, appends
// "(Press OK to quit)" and ends the program with exit code 3.
void ShowScriptInputError(const std::string& text, bool quit);

// Case-insensitive compare of C texts (the C library's stricmp ordering).
int ScriptStricmp(const char* a, const char* b);
int ScriptCompareNoCase(std::string_view a, std::string_view b);
// Ordering of names without regard to case; usable with texts and views.
struct ScriptNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return ScriptCompareNoCase(a, b) < 0; }
};
