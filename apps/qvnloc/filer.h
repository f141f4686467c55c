#pragma once
// QvnLoc's two small files and the filter they keep: the binary filer
// encoding (tagged integers, texts, booleans and list markers), the search
// filter CSearchOptions that the views and the search window share, the
// saved searches "qvnloc_search.dat" and the language pair "qvnloc.cfg".
// Both files live in the user's folder "QvnLoc/" (the program's folder may
// be read-only).

#include <cstdint>
#include <string>
#include <vector>

struct CSearchOptions {
    std::string name;
    std::string file, id, sourceText, targetText;
    uint32_t kinds = 0xFFFF;  // 1 texts, 2 dialogs and choices, 4 subtitles
    std::string npc, event;
    bool undubbed = false;
    uint32_t states = 0xFFFF;  // bit n: translation state n
};

// Writes values in the filer encoding.
class FilerWriter {
public:
    void ListBegin() { bytes_ += '\x01'; }
    void ListEnd() { bytes_ += '\x00'; }
    void Integer(int32_t v);
    void Text(const std::string& s);
    void Boolean(bool b) { bytes_ += b ? '\x09' : '\x08'; }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Reads values in the filer encoding; every read returns false on a wrong
// tag or a short file (the value is then left as it was).
class FilerReader {
public:
    explicit FilerReader(std::string bytes) : bytes_(std::move(bytes)) {}
    bool ListBegin() { return Tag('\x01'); }
    bool ListEnd() { return Tag('\x00'); }
    bool AtListEnd() const { return pos_ < bytes_.size() && bytes_[pos_] == '\x00'; }
    bool Integer(int32_t* v);
    bool Text(std::string* s);
    bool Boolean(bool* b);

private:
    bool Tag(char t);
    bool Take(size_t n, const char** at);
    std::string bytes_;
    size_t pos_ = 0;
};

// The saved searches, as written to "qvnloc_search.dat".
std::string EncodeSearches(const std::vector<CSearchOptions>& searches);
// False when the bytes are not such a list; what was read before the fault
// is kept in *out. A name already present keeps the first.
bool DecodeSearches(const std::string& bytes, std::vector<CSearchOptions>* out);

// The language pair of "qvnloc.cfg"; false (and the pair 0, 1) when the
// bytes do not hold two integers from 0 to 8.
std::string EncodeLanguages(int source, int target);
bool DecodeLanguages(const std::string& bytes, int* source, int* target);

// The user's QvnLoc folder (trailing '/'), created on demand by the writers.
std::string QvnLocUserFolder();
// Reads and writes whole files; WriteFileReplacing writes a temporary file
// beside the target and renames it over the target.
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteFileReplacing(const std::string& path, const std::string& bytes);
