#pragma once
// The script engine on the foundation's file layer: the keyword reader
// (CVReader) behind ScriptReader, the virtual disk behind ScriptFileSource
// and the file writer (CVFile) behind ScriptWriter. This is how the game
// reads rule-set files, the script folders and save-game blocks.
// Main thread only.

#include <memory>
#include <string>

#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"

class CVReader;
class CVDisk;
class CVFile;

class CVReaderScript : public ScriptReader {
public:
    // owned: the reader is deleted with this object.
    CVReaderScript(CVReader* reader, bool owned);
    ~CVReaderScript() override;

    int NextToken(std::string& text, bool raw) override;
    void PushBack() override;
    bool AtEnd() override;
    void ReadUntil(std::string& out, const char* terminator) override;
    void ReadConstants() override;
    int ReadInteger(bool endAllowed) override;
    double ReadFloat() override;
    [[noreturn]] void InputError(const char* message) override;
    unsigned CurrentLine() override;
    const char* CurrentFileName() override;

    CVReader* Reader() const { return reader_; }

private:
    CVReader* Innermost() const;
    CVReader* reader_;
    bool owned_;
};

class VDiskScriptSource : public ScriptFileSource {
public:
    explicit VDiskScriptSource(CVDisk& disk) : disk_(disk) {}
    std::vector<ScriptFileEntry> Enumerate(const char* folder, const char* extension) override;
    std::unique_ptr<ScriptReader> Open(const std::string& fullName) override;

private:
    CVDisk& disk_;
};

class CVFileScriptWriter : public ScriptWriter {
public:
    explicit CVFileScriptWriter(CVFile& file) : file_(file) {}
    void WriteBytes(const char* data, size_t n) override;
    // False once any write failed (disk full): the caller reports it.
    bool Ok() const { return ok_; }

private:
    CVFile& file_;
    bool ok_ = true;
};

// A rule-set file through the global virtual disk; false when it cannot be
// opened.
bool LoadRuleSetFile(cRuleSet* set, const char* fileName);
// The script registry through the global virtual disk.
bool LoadScriptRegistry();
