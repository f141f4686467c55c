#pragma once
// The spreadsheet exports of QvnLoc, written as ".xlsx" workbooks: the
// dubbing sheet (the spoken dialogs of a view: sequence number, speech file,
// NPC, comment and text in the target language) and the text sheet (every
// item of a view beside its source and target text). One worksheet per text
// file, in the order the files come; each starts with a header row of our
// own. Texts are converted from their code page to UTF-8.

#include <string>
#include <vector>

#include "locdb.h"

// One node of a view in tree order: a file node (item null) or an item node
// (its file set too).
struct SheetNode {
    CLocFile* file = nullptr;
    CLocText* item = nullptr;
};

// Worksheet names: cut to 31 characters, the characters a sheet name may
// not hold replaced, made unique by a number at the end.
std::vector<std::string> SheetNames(const std::vector<std::string>& fileNames);

// Write the workbook at `path`; false with the reason in *error.
bool ExportDialogSheet(const std::vector<SheetNode>& nodes, int target, const std::string& path, std::string* error);
bool ExportTextSheet(const std::vector<SheetNode>& nodes, int source, int target, const std::string& path,
                     std::string* error);
