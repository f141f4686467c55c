#pragma once
// The player's identity code: a random text made once per user and kept in
// the user's folder (file "mpidentity", readable by the user only), which a
// client presents in its connect record. It only tells hosts apart from
// each other's lists; it is no secret and proves nothing.
// Main thread.

#include <string>

constexpr size_t kIdentityCodeLength = 28;  // hexadecimal digits

// The code kept in `folder` (the user's folder when empty), made and
// written with mode 0600 when the file is missing or does not hold one. A
// code that cannot be written is still returned (and made again next run).
std::string GetIdentityCode(const std::string& folder = std::string());
