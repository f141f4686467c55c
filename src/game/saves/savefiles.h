#pragma once
// The first lines of a saved game, read without the tokenizer's input-error
// box: the load/save screen lists every save of a folder, and a damaged,
// foreign or cut file must mark its own card instead of ending the game.
//
//   Header <level> "<yyyy.mm.dd.>" "<mission title id>"     (current form)
//   StoryDate "<yyyy.mm.dd.>" "<mission title id>"          (older form: level -1)
//   MiniShot { XX XX ... }                                  (38 400 bytes, optional)
//
// Any thread (no shared state).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The signature at the start of every save and campaign header file.
constexpr const char* kSaveSignature = "Quarn Saved Game";
// Unpacked bytes a header must fit in, and the bytes read for a mini shot.
constexpr uint32_t kSaveHeaderBytes = 100;
constexpr uint32_t kSaveInfoBytes = 150000;

struct SaveHeader {
    int Level = 0;  // -1 for the older form
    int Year = 0, Month = 0, Day = 0;
    std::string TitleId;
};

// Parses the header at the start of `text`. False with a reason ("Invalid
// keyword", "Not a string", "Unexpected end of file", ...) when it is not a
// header; *end is where the header stopped.
bool ParseSaveHeader(const char* text, size_t size, SaveHeader* out, std::string* error, size_t* end = nullptr);

// After the header (from `at`): the mini shot's bytes. Returns 1 and fills
// `bytes` (38 400) when there is one, 0 when the next word is another
// keyword or the text ends, -1 (with a reason) for a damaged one.
int ParseMiniShot(const char* text, size_t size, size_t at, std::vector<uint8_t>* bytes, std::string* error);
