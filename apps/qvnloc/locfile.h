#pragma once
// QvnLoc's own tokenizer of the game's text files. Its rules are not the
// game's: a minus sign belongs to the number after it, digits followed by a
// ':' make a time token ("00:01:02"), digits followed by letters make one
// identifier ("12abc"), and '/' starts a comment or is an error. Strings have
// no escapes. Errors are thrown as LocError.

#include <cstdint>
#include <string>

#include "locdb.h"

enum TokenKind : int {
    kTokIdentifier = 0,
    kTokOpen = 1,
    kTokClose = 2,
    kTokNumber = 3,
    kTokString = 4,
    kTokTime = 5,
    kTokEnd = 6,
};

class CTokenFile {
public:
    static constexpr size_t kMaxToken = 8192;

    // Reads the whole file; throws LocError when it cannot be opened.
    void Open(const std::string& path);
    // Tokenizes bytes held in memory (`name` is used in messages).
    void OpenBytes(std::string bytes, std::string name);
    TokenKind NextToken(std::string* token);
    // The next token's text; throws "Unexpected token: %s" on another kind.
    std::string Expect(TokenKind kind);
    const std::string& Name() const { return name_; }

private:
    std::string data_, name_;
    size_t pos_ = 0;
};

// Integer and float values of number tokens; LocError when unreadable.
int32_t TokenInteger(const std::string& token);
float TokenFloat(const std::string& token);
