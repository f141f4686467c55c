/*
 * Folds ASCII capitals to compare names without regard to case, and manages keys whose OwnsText
 * flag decides whether their text is freed.
 */
#include "basic/core/namemap.h"

#include <cstdlib>
#include <cstring>

namespace {
inline int Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

int CompareNoCase(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++p, ++q) {
        int d = Fold(*p) - Fold(*q);
        // Equal bytes with *p at zero mean that both texts have ended. "Alpha" against "ALPHB"
        // stops at 'a' - 'b' = -1.
        if (d != 0 || !*p) return d;
    }
}

NameKey NameKey::Copy(const char* text) {
    NameKey key;
    key.Text = strdup(text ? text : "");
    // If strdup fails, the key owns nothing and reads as "".
    key.OwnsText = key.Text != nullptr;
    return key;
}

NameKey NameKey::Borrow(const char* text) {
    NameKey key;
    key.Text = const_cast<char*>(text);
    key.OwnsText = false;
    return key;
}

NameKey& NameKey::operator=(NameKey&& other) noexcept {
    if (this != &other) {
        if (OwnsText) std::free(Text);
        Text = other.Text;
        OwnsText = other.OwnsText;
        other.Text = nullptr;
        other.OwnsText = false;
    }
    return *this;
}

NameKey::~NameKey() {
    if (OwnsText) std::free(Text);
}
