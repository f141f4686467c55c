#pragma once
// The player's favourite hosts: a list of {host name, host identity code}
// kept in the user's folder ("__mpfavourites__.dat", scrambled with the
// signature "MPFAVOURITES"). Favourites are keyed by the identity code of
// the host record: adding a code that is already there only renames it.
//
// File content after the signature: a 32-bit count, then per favourite a
// 16-bit length and the host name's bytes, a 16-bit length and the
// identity code's bytes (no zeros). Reading refuses, with a log line, an
// entry longer than its room (30 name bytes, 32 code bytes) and stops at
// a file that ends early; a file with another signature gives no
// favourites.
// Main thread.

#include <cstddef>
#include <string>
#include <vector>

constexpr size_t kFavouriteNameRoom = 31;
constexpr size_t kFavouriteCodeRoom = 33;

struct FavouriteServer {
    char HostName[kFavouriteNameRoom] = {};
    char IdentityCode[kFavouriteCodeRoom] = {};
};

class FavouriteList {
public:
    // Replaces the list by the file's favourites; a missing or unreadable
    // file (or another signature) gives none. False when the file was there
    // but not (wholly) taken.
    bool Load(const std::string& path);
    // Rewrites the whole file; false (and a log line) when it cannot be
    // written; the list stays as it is.
    bool Save(const std::string& path) const;

    // Renames the favourite with that code, else appends one. Texts longer
    // than their rooms are refused (false); an empty code too.
    bool Add(const char* hostName, const char* identityCode);
    // Removes the favourite with that code; false when there is none.
    bool Remove(const char* identityCode);
    const FavouriteServer* Find(const char* identityCode) const;

    const std::vector<FavouriteServer>& Items() const { return items_; }
    size_t Count() const { return items_.size(); }

private:
    std::vector<FavouriteServer> items_;
};

// "<user folder>__mpfavourites__.dat" (the folder made when missing).
std::string FavouritesPath();
