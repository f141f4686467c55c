/*
 * Builds an archive in memory from a tree of folders and files, then writes it out as one block of
 * bytes. AddFile and AddFolder use Walk to find or make the parent folder and hang a node below
 * it. Build goes through that tree once, growing the directory and the data area side by side, and
 * scrambles the joined result. Scrambling has to come last because the key depends on a byte's
 * final position in the archive. PackFolder fills the same class from a host folder and writes
 * only after every collected file was added.
 */
#include "basic/files/vdiskwriter.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "basic/files/vfile.h"
#include "platform/atomicfile.h"

struct CVDiskWriter::Node {
    bool folder = false;
    std::string name;
    std::string data;
    bool scrambled = true;
    std::vector<std::unique_ptr<Node>> children;

    // Names match without regard to case, so "Maps" and "maps" are one entry and the spelling
    // added first is the one stored.
    Node* Child(const std::string& n) {
        for (auto& c : children)
            if (strcasecmp(c->name.c_str(), n.c_str()) == 0) return c.get();
        return nullptr;
    }
};

namespace {

// Low byte first: a length of 259 (0x0103) goes out as 03 01. Higher bits are dropped, so the
// value must fit 16 bits.
void Put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Empty parts vanish: "/a//b/" gives "a" and "b". A path of separators alone gives no parts, which
// Walk refuses.
std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

}  // namespace

// Appends the record unscrambled; the caller scrambles once the final positions are known. A file
// takes 12 bytes plus its name, a folder 16 plus its name.
void AppendEntryRecord(std::string* out, bool folder, const std::string& name, uint32_t offset, uint32_t size,
                       bool scrambled, uint32_t childCount) {
    out->push_back(folder ? 1 : 0);
    Put16(out, static_cast<uint32_t>(name.size()));
    out->append(name);
    Put32(out, offset);
    Put32(out, size);
    out->push_back(scrambled ? 1 : 0);
    if (folder) Put32(out, childCount);
}

// XOR undoes itself, so a second run over the same range restores the bytes. A range end past the
// string is clamped, and an empty range changes nothing.
void ScrambleArchiveBytes(std::string* bytes, size_t from, size_t to) {
    if (to > bytes->size()) to = bytes->size();
    for (size_t i = from; i < to; ++i) (*bytes)[i] = static_cast<char>((*bytes)[i] ^ ScrambleKeyAt(i));
}

CVDiskWriter::CVDiskWriter() : root_(std::make_unique<Node>()) { root_->folder = true; }
CVDiskWriter::~CVDiskWriter() = default;

// Returns the folder that holds the last part and puts that part in *leaf, without checking
// whether it exists. For "a/b/c" it steps through a and b and leaves "c". Folders made on the way
// stay in the tree even if the caller then refuses the leaf.
CVDiskWriter::Node* CVDiskWriter::Walk(const char* path, bool createFolders, std::string* leaf) {
    if (!path) return nullptr;
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty() || std::strlen(path) > 259) return nullptr;
    for (const auto& p : parts)
        if (p == "." || p == ".." || p.size() > 259) return nullptr;
    Node* cur = root_.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Node* next = cur->Child(parts[i]);
        if (!next) {
            if (!createFolders) return nullptr;
            auto n = std::make_unique<Node>();
            n->folder = true;
            n->name = parts[i];
            next = n.get();
            cur->children.push_back(std::move(n));
        }
        if (!next->folder) return nullptr;
        cur = next;
    }
    *leaf = parts.back();
    return cur;
}

bool CVDiskWriter::AddFile(const char* path, const std::string& data, bool scrambled) {
    std::string leaf;
    Node* folder = Walk(path, true, &leaf);
    if (!folder || folder->Child(leaf)) return false;
    // The record stores the size in 32 bits, so larger data could not be described.
    if (data.size() > UINT32_MAX) return false;
    auto n = std::make_unique<Node>();
    n->name = leaf;
    n->data = data;
    n->scrambled = scrambled;
    folder->children.push_back(std::move(n));
    ++files_;
    return true;
}

bool CVDiskWriter::AddFolder(const char* path) {
    std::string leaf;
    Node* folder = Walk(path, true, &leaf);
    if (!folder) return false;
    // Adding a folder twice succeeds without a second node; a file of that name makes it fail.
    if (Node* existing = folder->Child(leaf)) return existing->folder;
    auto n = std::make_unique<Node>();
    n->folder = true;
    n->name = leaf;
    folder->children.push_back(std::move(n));
    return true;
}

std::string CVDiskWriter::Build(const char* signature) const {
    struct Plain {
        size_t from, to;  // data-area relative
    };
    std::string directory;
    std::string data;
    std::vector<Plain> plain;
    // Offsets are assigned in directory order, depth first.
    auto emit = [&](auto&& self, const Node& n) -> void {
        // The root passes through here as well, so the directory opens with a folder record that
        // has an empty name.
        if (n.folder) {
            AppendEntryRecord(&directory, true, n.name, 0, 0, true, static_cast<uint32_t>(n.children.size()));
            for (const auto& c : n.children) self(self, *c);
            return;
        }
        AppendEntryRecord(&directory, false, n.name, static_cast<uint32_t>(data.size()),
                          static_cast<uint32_t>(n.data.size()), n.scrambled, 0);
        if (!n.scrambled) plain.push_back({data.size(), data.size() + n.data.size()});
        data += n.data;
    };
    emit(emit, *root_);
    std::string out = signature ? signature : "";
    // With signature "quarn" and one unscrambled 3-byte file "a.ogg", the root record takes 16
    // bytes and the file record 17, so data starts at 5 + 33 = 38. The loop scrambles [0, 38) and
    // moves pos to 41, leaving the file's bytes as they are.
    size_t dataStart = out.size() + directory.size();
    out += directory;
    out += data;
    size_t pos = 0;
    for (const Plain& p : plain) {
        ScrambleArchiveBytes(&out, pos, dataStart + p.from);
        pos = dataStart + p.to;
    }
    ScrambleArchiveBytes(&out, pos, out.size());
    return out;
}

bool CVDiskWriter::Write(const char* archivePath, const char* signature, std::string* error) const {
    const std::string bytes = Build(signature);
    return WriteFileAtomically(archivePath, bytes.data(), bytes.size(), 0644, error);
}

bool PackFolder(const char* folder, const char* archivePath, const std::vector<std::string>& plainExtensions,
                std::string* error, size_t* fileCount) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) {
        if (error) *error = std::string(folder) + " is not a folder";
        return false;
    }
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename().string().starts_with(".")) {
            // Skipping the entry alone would still visit what lies below a hidden folder.
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) files.push_back(p);
    }
    if (ec) {
        if (error) *error = "cannot list " + std::string(folder) + ": " + ec.message();
        return false;
    }
    // Nodes keep the order in which they are added, so sorting makes the layout independent of the
    // order in which the file system lists the files.
    std::sort(files.begin(), files.end());
    CVDiskWriter writer;
    for (const fs::path& p : files) {
        std::string rel = fs::relative(p, root, ec).generic_string();
        std::replace(rel.begin(), rel.end(), '/', '\\');
        std::ifstream in(p, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            if (error) *error = "cannot read " + p.string();
            return false;
        }
        bool scrambled = true;
        std::string ext = p.extension().string();
        for (const auto& e : plainExtensions)
            if (strcasecmp(e.c_str(), ext.c_str()) == 0) scrambled = false;
        // On a host that tells case apart, "A.txt" and "a.txt" can both exist; the second is
        // refused here and the packing stops.
        if (!writer.AddFile(rel.c_str(), data, scrambled)) {
            if (error) *error = "cannot add " + rel + " (name too long or used twice)";
            return false;
        }
    }
    if (fileCount) *fileCount = writer.FileCount();
    return writer.Write(archivePath, "quarn", error);
}
