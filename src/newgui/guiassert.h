#pragma once
// The toolkit's assertion: a broken invariant ends the program through the
// assertion box, showing the invariant as the toolkit states it (the text
// users and tests know the failure by) with the file and line of the check.

#include "basic/core/error.h"

#define GUI_ASSERT(expr, text) \
    ((expr) ? static_cast<void>(0) : ReportAssertion((text), __FILE__, static_cast<unsigned>(__LINE__)))
