#pragma once
// The whole number a numeric option row shows, read the way the rows
// validate it (digits only), and the number put into a row. Shared by the
// start-server and game setup screens. Main thread only.

#include <string>

#include "newgui/values/gvalues.h"

namespace mprows {

// The digits of the row as a number; -1 when the row holds anything else
// or nothing (or a number past a million).
inline int RowNumber(const GValueEditor* e) {
    const char* t = e->Text().c_str();
    if (!*t) return -1;
    long v = 0;
    for (const char* p = t; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        if (v > 1000000) return -1;
    }
    return int(v);
}

// Shows the number as it is (a stored value outside the row's range stays
// visible and makes the row invalid).
inline void ShowNumber(GValueEditor* e, int v) {
    e->SetValue(v);
    e->SetText(std::to_string(v).c_str());
}

}  // namespace mprows
