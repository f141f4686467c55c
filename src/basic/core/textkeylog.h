#pragma once
// Text keys shown on the screen in place of their texts. A look-up that
// finds no text logs the key ("text key \"<key>\": no text") unless it is
// quiet on purpose: a key that is only a probe (a later key follows) or an
// optional text. A quiet look-up that gives back its key notes it here, and
// when a noted key is then drawn after all, the key is on the screen:
// logged once, "text key \"<key>\": drawn without a text". Both only while
// the missing-text log is on (QUARN_LOG_MISSING_TEXTS set, a test aid: the
// screen tour reads these lines); otherwise they cost the test of a flag.
// Keys are compared without regard to case (captions draw texts in
// capitals). Main thread only.

#include <cstddef>

// Whether missing texts are logged: QUARN_LOG_MISSING_TEXTS set and not
// "0", unless a test set it.
bool MissingTextLogOn();
// Tests switch the log on and off; it also forgets the noted and logged
// keys.
void SetMissingTextLog(bool on);
// A key a quiet look-up found no text for and gave back.
void NoteKeyWithoutText(const char* key);
// Text about to be drawn (`length` bytes, or up to its end for a negative
// length): each word of it (a run without blanks) that is a noted key is
// logged once.
void CheckDrawnText(const char* text, long length = -1);
