// The favourites file: reading, writing and the keyed list.
#include "net/session/favourites.h"

#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "platform/paths.h"

namespace {
// Keeps a list of servers keyed by identity code and stores it in a signed file. After the
// signature come a 32-bit count and, for each entry, the host name and the identity code, each as
// a 16-bit length and its bytes without a NUL; the numbers are little-endian. Load passes what it
// reads through Add, so the same limits hold for the file as for new entries, and a repeated code
// keeps its first place but takes the later name. Save writes the same layout, so the two must
// change together.
constexpr const char* kSignature = "MPFAVOURITES";
// More favourites than this in a count is a damaged file, not a list.
constexpr uint32_t kMaxFavourites = 100000;

// Returns false only when the bytes run out. A text that is too long returns true with *refused
// set, which leaves the file at the next text.
bool ReadText(CVFile& f, char* room, size_t size, const char* what, const std::string& path, bool* refused) {
    uint8_t len[2];
    if (f.Read(len, 2) != 2) return false;
    const size_t n = len[0] | (len[1] << 8);
    // A length equal to the room is refused as well, since the NUL needs the last byte.
    if (n >= size) {
        // Skip the bytes so the next entry is still found.
        std::vector<char> skip(n);
        if (f.Read(skip.data(), static_cast<uint32_t>(n)) != n) return false;
        LogPrint("favourites \"%s\": a %s of %zu bytes is longer than its room (%zu): entry refused", path.c_str(),
                 what, n, size - 1);
        *refused = true;
        return true;
    }
    std::memset(room, 0, size);
    return f.Read(room, static_cast<uint32_t>(n)) == n;
}
}  // namespace

// The user's folder is made when missing, so that the first favourite can
// be kept.
std::string FavouritesPath() {
    const std::string folder = Options::UserFolder();
    MakeFolders(folder.c_str());
    // The name is joined on directly, so the folder text has to end in a separator.
    return folder + "__mpfavourites__.dat";
}

bool FavouriteList::Load(const std::string& path) {
    // Cleared before opening, so a file that cannot be opened leaves an empty list.
    items_.clear();
    CVFile f;
    if (!f.OpenIn(path.c_str(), kSignature, false, true, false)) return false;
    uint8_t c[4];
    if (f.Read(c, 4) != 4) return false;
    // The top byte is widened to unsigned first, as shifting it by 24 as an int could reach the
    // sign bit.
    const uint32_t count = c[0] | (c[1] << 8) | (c[2] << 16) | (uint32_t{c[3]} << 24);
    if (count > kMaxFavourites) {
        LogPrint("favourites \"%s\": count %u is not a list", path.c_str(), count);
        return false;
    }
    // False does not mean an empty list: entries that passed stay, and the result tells that some
    // were dropped.
    bool whole = true;
    for (uint32_t i = 0; i < count; ++i) {
        FavouriteServer fav;
        bool refused = false;
        if (!ReadText(f, fav.HostName, sizeof fav.HostName, "host name", path, &refused) ||
            !ReadText(f, fav.IdentityCode, sizeof fav.IdentityCode, "identity code", path, &refused)) {
            LogPrint("favourites \"%s\": the file ends inside entry %u", path.c_str(), i + 1);
            return false;
        }
        // Tested only after both texts are read, so that the next entry starts at the right byte.
        if (refused) {
            whole = false;
            continue;
        }
        if (!Add(fav.HostName, fav.IdentityCode)) whole = false;
    }
    return whole;
}

bool FavouriteList::Save(const std::string& path) const {
    CVFile f;
    bool ok = f.OpenOut(path.c_str(), kSignature, true, false);
    if (ok) {
        const uint32_t n = static_cast<uint32_t>(items_.size());
        const uint8_t c[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        ok = f.Write(c, 4);
        for (const FavouriteServer& fav : items_) {
            for (const char* t : {fav.HostName, fav.IdentityCode}) {
                const size_t len = std::strlen(t);
                const uint8_t l[2] = {uint8_t(len), uint8_t(len >> 8)};
                // After the first failure, ok skips the remaining writes.
                ok = ok && f.Write(l, 2) && f.Write(t, static_cast<uint32_t>(len));
            }
        }
        // Close stands first so that it runs even after a failed write, and its own failure counts
        // too.
        ok = f.Close() && ok;
    }
    if (!ok) LogPrint("favourites \"%s\" cannot be written: the list is kept for this run only", path.c_str());
    return ok;
}

// Adds a server, or renames the one that already has this code. An empty code is refused because
// it is the key; a null name is stored as empty.
bool FavouriteList::Add(const char* hostName, const char* identityCode) {
    if (!identityCode || !*identityCode) return false;
    const char* name = hostName ? hostName : "";
    // These limits leave room for the NUL and are what the strcpy calls below depend on.
    if (std::strlen(name) >= kFavouriteNameRoom || std::strlen(identityCode) >= kFavouriteCodeRoom) return false;
    for (FavouriteServer& fav : items_) {
        if (std::strcmp(fav.IdentityCode, identityCode) == 0) {
            // Clears what a longer old name would leave behind the new one.
            std::memset(fav.HostName, 0, sizeof fav.HostName);
            std::strcpy(fav.HostName, name);
            return true;
        }
    }
    FavouriteServer fav;
    std::strcpy(fav.HostName, name);
    std::strcpy(fav.IdentityCode, identityCode);
    items_.push_back(fav);
    return true;
}

bool FavouriteList::Remove(const char* identityCode) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (identityCode && std::strcmp(it->IdentityCode, identityCode) == 0) {
            // Add keeps codes unique, so one erase is enough, and returning at once avoids using
            // the erased iterator.
            items_.erase(it);
            return true;
        }
    }
    return false;
}

// The result points into the list itself, so it must not be kept across Add, Remove or Load.
const FavouriteServer* FavouriteList::Find(const char* identityCode) const {
    if (!identityCode) return nullptr;
    for (const FavouriteServer& fav : items_)
        if (std::strcmp(fav.IdentityCode, identityCode) == 0) return &fav;
    return nullptr;
}
