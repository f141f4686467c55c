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
// capitals).
// A key drawn with no look-up at all is caught by its shape: a drawn
// string that is one word of letters, digits and '_', begins with a
// lower-case letter (as "taccap_GroupLbl") or is all in capitals (as a
// caption draws a key, "DIARY_ARRIVAL"), and holds a '_' after its first
// letter or joins a prefix of two letters or more that the tables' keys
// use to a name with '-' ("devinf-ProbeBay", "DEVINF-PROBEBAY", not a
// player's "PLAYER-A674814B"); or a name behind one of the
// marks the tables' keys put before names ("/ProbeBay", "-flttt_Back",
// ">Sol"); or a name after two '_' ("__AUTO_12"); and that is not the text
// of any entry of the text tables (without regard to case), is logged
// once, "text key \"<key>\": drawn without a look-up". The text tables tell
// which strings are texts of theirs. So is a drawn string that is the id of
// a type record run together from words ("AegisScreen", "AEGISSCREEN"):
// "text key \"<id>\": a type's id drawn in place of its text".
// Main thread only.

#include <cstddef>
#include <string>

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
// Whether a string shaped like a key went through the text tables: the
// text of an entry, or a key looked up that has none (that look-up logs
// it). Set by the text tables; without it every such string counts.
void SetTableTextTest(bool (*isTableText)(const std::string& text));
// Whether the tables' keys join this prefix to a name with '-'; set by the
// text tables. Without it every prefix of two letters or more counts.
void SetKeyPrefixTest(bool (*usesPrefix)(const std::string& prefix));
// A string shown as it stands (a file's name in a list): no key, even
// when shaped like one.
void NoteShownAsWritten(const char* text);
// The id of a type record (a device type, a ship class or type) whose
// display name is the text of that id; kept when it is run together from
// words (a lower-case letter before a capital, letters and digits only).
void NoteTypeId(const char* id);
// Whether the string has the shape of a text key (see above).
bool KeyShaped(const char* text, size_t length);
// Whether a name is an internal id rather than one a player reads: a
// universe ship's id ("SHP_...", as the story's ships are named before
// their texts) or a placeholder captain ("NPC ..."), without regard to
// case and leading blanks.
bool InternalIdName(const char* name);
// A ship's or a speaker's name about to be drawn as such (`what` says
// which: "ship name", "speaker name", ...): one that is an internal id is
// logged once per name while the missing-text log is on, "shown name
// \"<name>\": an internal id drawn as a <what>". The screens call it where
// they draw such names; the screen tour fails on the line.
void CheckShownName(const char* name, const char* what);
