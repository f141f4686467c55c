// Filer encoding, saved searches and the language settings (see filer.h).
#include "filer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "platform/paths.h"

// Packs values into a byte string in which a tag byte announces each value, and reads them back.
// Numbers and lengths are stored low byte first, and the writer picks the shortest form that fits:
// 300 becomes 03 2C 01. The reader tries one tag after another and returns to its starting
// position when none fits. The search and language functions sit on top of this pair; since no
// field names are stored, the order of their calls is the file format. The last functions move
// whole files to and from disk.
void FilerWriter::Integer(int32_t v) {
    if (v >= -128 && v <= 127) {
        bytes_ += '\x02';
        bytes_ += static_cast<char>(static_cast<int8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        bytes_ += '\x03';
        const uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
        bytes_ += static_cast<char>(u & 0xFF);
        bytes_ += static_cast<char>(u >> 8);
    } else {
        bytes_ += '\x04';
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
}

// The length goes before the characters, so a text may hold zero bytes. A size of 255 still fits
// the one-byte form; 256 needs the long form, 0C 00 01 00 00.
void FilerWriter::Text(const std::string& s) {
    if (s.size() <= 255) {
        bytes_ += '\x06';
        bytes_ += static_cast<char>(s.size());
    } else {
        bytes_ += '\x0C';
        const uint32_t n = static_cast<uint32_t>(s.size());
        for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    bytes_ += s;
}

// The position moves only when the tag matches, so callers can try several tags in turn.
bool FilerReader::Tag(char t) {
    if (pos_ >= bytes_.size() || bytes_[pos_] != t) return false;
    ++pos_;
    return true;
}

bool FilerReader::Take(size_t n, const char** at) {
    // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could with a
    // huge length from the file.
    if (bytes_.size() - pos_ < n) return false;
    *at = bytes_.data() + pos_;
    pos_ += n;
    return true;
}

namespace {
uint32_t LittleEndian(const char* p, int n) {
    uint32_t v = 0;
    // The step through uint8_t stops a byte such as 0xFF from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}
}  // namespace

bool FilerReader::Integer(int32_t* v) {
    const size_t start = pos_;
    const char* p = nullptr;
    // If a tag matches but its payload is cut short, pos_ has already moved; that is why each
    // further attempt first goes back to start. The cast through int8_t restores the sign, so FF
    // reads as -1.
    if (Tag('\x02') && Take(1, &p)) *v = static_cast<int8_t>(p[0]);
    else if ((pos_ = start, Tag('\x03')) && Take(2, &p)) *v = static_cast<int16_t>(LittleEndian(p, 2));
    else if ((pos_ = start, Tag('\x04')) && Take(4, &p)) *v = static_cast<int32_t>(LittleEndian(p, 4));
    else return pos_ = start, false;
    return true;
}

bool FilerReader::Text(std::string* s) {
    const size_t start = pos_;
    const char* p = nullptr;
    size_t n = 0;
    if (Tag('\x06') && Take(1, &p)) n = static_cast<uint8_t>(p[0]);
    else if ((pos_ = start, Tag('\x0C')) && Take(4, &p)) n = LittleEndian(p, 4);
    else return pos_ = start, false;
    // The length is checked against the remaining bytes before *s is touched, so a short file
    // leaves the text as it was.
    if (!Take(n, &p)) return pos_ = start, false;
    s->assign(p, n);
    return true;
}

bool FilerReader::Boolean(bool* b) {
    if (Tag('\x09')) *b = true;
    else if (Tag('\x08')) *b = false;
    else return false;
    return true;
}

std::string EncodeSearches(const std::vector<CSearchOptions>& searches) {
    FilerWriter w;
    w.ListBegin();
    for (const CSearchOptions& s : searches) {
        for (const std::string* t : {&s.name, &s.file, &s.id, &s.sourceText, &s.targetText}) w.Text(*t);
        // The default filter 0xFFFF is 65535, too large for the two-byte form, so it is written as
        // 04 FF FF 00 00.
        w.Integer(static_cast<int32_t>(s.kinds));
        w.Text(s.npc);
        w.Text(s.event);
        w.Boolean(s.undubbed);
        w.Integer(static_cast<int32_t>(s.states));
    }
    w.ListEnd();
    return w.Bytes();
}

bool DecodeSearches(const std::string& bytes, std::vector<CSearchOptions>* out) {
    FilerReader r(bytes);
    if (!r.ListBegin()) return false;
    std::set<std::string> names;
    for (;;) {
        // Without an end marker the loop goes on to read an entry, and that fails at the end of
        // the bytes.
        if (r.ListEnd()) return true;
        CSearchOptions s;
        int32_t kinds = 0, states = 0;
        bool ok = true;
        // The fields must be read in the order EncodeSearches writes them; after the first failure
        // ok stops all further reads.
        for (std::string* t : {&s.name, &s.file, &s.id, &s.sourceText, &s.targetText}) ok = ok && r.Text(t);
        ok = ok && r.Integer(&kinds) && r.Text(&s.npc) && r.Text(&s.event) && r.Boolean(&s.undubbed) &&
             r.Integer(&states);
        if (!ok) return false;
        s.kinds = static_cast<uint32_t>(kinds);
        s.states = static_cast<uint32_t>(states);
        if (names.insert(s.name).second) out->push_back(std::move(s));
    }
}

std::string EncodeLanguages(int source, int target) {
    FilerWriter w;
    w.Integer(source);
    w.Integer(target);
    return w.Bytes();
}

bool DecodeLanguages(const std::string& bytes, int* source, int* target) {
    FilerReader r(bytes);
    int32_t s = 0, t = 0;
    *source = 0;
    *target = 1;
    // Both numbers go into locals first, so a bad second one cannot leave a half-changed pair.
    if (!r.Integer(&s) || !r.Integer(&t) || s < 0 || s > 8 || t < 0 || t > 8) return false;
    *source = s;
    *target = t;
    return true;
}

std::string QvnLocUserFolder() { return GetUserDataFolder() + "QvnLoc/"; }

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart. On an error *bytes
    // holds the part read so far.
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".qvnloc~";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fflush(f) == 0) && ok;
    // fclose stands on the left so that it runs even after a failed write; it can also report a
    // late write error.
    ok = (std::fclose(f) == 0) && ok;
    // Keep the old file's permissions on the new one.
    struct stat st {};
    if (ok && ::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
    // The rename is the last step, so a failure before it leaves the old file untouched.
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
