// Adapters between the script engine and the foundation's files.
#include "script/scriptfiles.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"

// Carries the engine's abstract reading, file listing and writing over to the virtual disk and its
// files. VDiskScriptSource opens a reader and wraps it in a CVReaderScript that owns it, so
// dropping the returned pointer also frees the reader. Tokens and numbers are requested from the
// outer reader, while position, line and file name come from the include in progress. The loaders
// at the end need VDisk to be set and give false otherwise.
extern CVDisk* VDisk;  // the game's one virtual disk (basic/files/vdisk.cpp)

CVReaderScript::CVReaderScript(CVReader* reader, bool owned) : reader_(reader), owned_(owned) {}

CVReaderScript::~CVReaderScript() {
    if (owned_) delete reader_;
}

CVReader* CVReaderScript::Innermost() const {
    // If A is including B and B is including C, the walk ends at C; without an active include it
    // gives reader_ itself.
    CVReader* r = reader_;
    while (r->ActiveInclude()) r = r->ActiveInclude();
    return r;
}

int CVReaderScript::NextToken(std::string& text, bool raw) {
    char buf[TOKEN_BUFFER_SIZE];
    // Keeps text empty should the reader return without writing to the buffer.
    buf[0] = 0;
    int k = reader_->NextToken(buf, raw);
    text = buf;
    return k;
}

void CVReaderScript::PushBack() { reader_->UnreadToken(); }

bool CVReaderScript::AtEnd() {
    CVReader* r = Innermost();
    return r->Tell() >= r->Size();
}

void CVReaderScript::ReadUntil(std::string& out, const char* terminator) {
    CVReader* r = Innermost();
    // The remaining text cannot be longer than the file, so a 100-byte file gets 102 bytes, which
    // leaves room for the terminating null.
    std::vector<char> buf(static_cast<size_t>(r->Size()) + 2);
    reader_->ReadUntilTerminator(buf.data(), buf.size(), terminator);
    out = buf.data();
}

void CVReaderScript::ReadConstants() { reader_->ReadConstants(); }

int CVReaderScript::ReadInteger(bool endAllowed) { return reader_->ReadInteger(endAllowed); }

// Every number a script reader reads goes to a float.
double CVReaderScript::ReadFloat() { return reader_->ReadSingle(); }

void CVReaderScript::InputError(const char* message) {
    // Passed as an argument, so a percent sign in the message is not taken for a format.
    reader_->InputError("%s", message);
}

unsigned CVReaderScript::CurrentLine() { return Innermost()->Line(); }

const char* CVReaderScript::CurrentFileName() { return Innermost()->Name(); }

std::vector<ScriptFileEntry> VDiskScriptSource::Enumerate(const char* folder, const char* extension) {
    std::vector<ScriptFileEntry> out;
    // Chained: the mod disk's files and then the game's, so a mod adds scripts
    // and a name used twice is caught.
    CVFindData* find = disk_.FindFirst(folder, extension, false, true);
    if (!find) return out;
    // FindFirst already delivers an entry, so it is handled before FindNext is asked for another.
    do {
        if (!find->Folder) out.push_back({find->Path, find->Name});
    } while (disk_.FindNext(find));
    disk_.FindClose(find);
    return out;
}

std::unique_ptr<ScriptReader> VDiskScriptSource::Open(const std::string& fullName) {
    CVReader* r = disk_.Open(fullName.c_str());
    if (!r) return nullptr;
    return std::make_unique<CVReaderScript>(r, true);
}

void CVFileScriptWriter::WriteBytes(const char* data, size_t n) {
    if (!n) return;
    // A failure sticks: later successful writes do not set ok_ back to true.
    if (!file_.Write(data, static_cast<uint32_t>(n))) ok_ = false;
}

bool LoadRuleSetFile(cRuleSet* set, const char* fileName) {
    if (!VDisk) return false;
    VDiskScriptSource source(*VDisk);
    return LoadRuleSetFile(set, source, fileName);
}

bool LoadScriptRegistry() {
    if (!VDisk) {
        LogPrint("LoadScriptRegistry: no virtual disk");
        return false;
    }
    VDiskScriptSource source(*VDisk);
    return LoadScriptRegistry(source);
}
