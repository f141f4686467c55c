// The ".xlsx" exports through libxlsxwriter (see sheet.h).
#include "sheet.h"

#include <cstdio>
#include <set>

#include "codepage.h"

#if QUARN_HAVE_XLSXWRITER
#include <xlsxwriter.h>
#endif

// Turns a list of nodes into an .xlsx workbook, starting a worksheet at each change of file, and
// makes the distinct worksheet names this needs. Export walks the nodes twice: first to collect
// file names for SheetNames, then to add the worksheets and fill them. The two public exports
// supply only the callbacks that write headings and rows, while Book owns the workbook until it is
// closed. A file's node has to come before its items. Failure is reported as false with a message
// in *error.
std::vector<std::string> SheetNames(const std::vector<std::string>& fileNames) {
    // Sheet names are compared without case, like the spreadsheet programs do.
    auto upper = [](std::string u) {
        // Only a to z are folded; other bytes stay as they are. The folded copy serves the
        // comparison alone, so the returned name keeps its case.
        for (char& c : u) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        return u;
    };
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (std::string n : fileNames) {
        for (char& c : n)
            if (std::string("[]:*?/\\").find(c) != std::string::npos) c = '_';
        if (n.empty()) n = "Sheet";
        // Excel's limit is 31 characters. The base stays unchanged in the loop below, so a third
        // duplicate becomes "name~3" and not "name~2~3".
        const std::string base = n.substr(0, 31);
        std::string name = base;
        // The insert both tests and reserves the name: after "Quest", a following "quest" fails
        // here and becomes "quest~2".
        for (int i = 2; !taken.insert(upper(name)).second; ++i) {
            const std::string suffix = "~" + std::to_string(i);
            // The suffix takes its room from the base: one of 31 bytes keeps 29 before "~2" and 28
            // before "~10".
            name = base.substr(0, 31 - suffix.size()) + suffix;
        }
        names.push_back(name);
    }
    return names;
}

#if QUARN_HAVE_XLSXWRITER
namespace {
struct Book {
    lxw_workbook* wb = nullptr;
    lxw_format* header = nullptr;
    lxw_format* wrap = nullptr;
    explicit Book(const std::string& path) {
        // libxlsxwriter writes the file on closing, so a path that can't be written shows up as an
        // error from Close, not here.
        wb = workbook_new(path.c_str());
        if (!wb) return;
        header = workbook_add_format(wb);
        format_set_bold(header);
        format_set_bg_color(header, 0xF9DDA4);
        format_set_border(header, LXW_BORDER_THIN);
        wrap = workbook_add_format(wb);
        format_set_text_wrap(wrap);
        format_set_align(wrap, LXW_ALIGN_VERTICAL_TOP);
    }
    bool Close(std::string* error) {
        const lxw_error e = workbook_close(wb);
        // workbook_close frees the workbook even when it fails; without this reset the destructor
        // would close it a second time.
        wb = nullptr;
        if (e != LXW_NO_ERROR) {
            *error = lxw_strerror(e);
            return false;
        }
        return true;
    }
    ~Book() {
        // Reached with an open workbook only when Export returns early; the result is dropped
        // because *error is already set.
        if (wb) workbook_close(wb);
    }
};

std::string Utf8(const std::string& bytes, int language) { return CodePageToUtf8(bytes, LanguageCodePage(language)); }

// Calls `sheet` for every file that starts a worksheet and `row` for every
// item node under it, in the nodes' order.
template <class Sheet, class Row>
bool Export(const std::vector<SheetNode>& nodes, const std::string& path, std::string* error, Sheet sheet, Row row) {
    std::vector<std::string> files;
    const CLocFile* current = nullptr;
    // This condition must match the one in the second pass, since names are handed out by
    // position. Nodes for files A, B, A give three worksheets, the last named "A~2".
    for (const SheetNode& n : nodes)
        if (!n.item && n.file && n.file != current) files.push_back((current = n.file)->Name());
    const std::vector<std::string> names = SheetNames(files);
    Book book(path);
    if (!book.wb) {
        *error = "Cannot create " + path;
        return false;
    }
    current = nullptr;
    lxw_worksheet* ws = nullptr;
    size_t index = 0;
    // Row 0 holds the headings, so items start at row 1.
    lxw_row_t r = 1;
    for (const SheetNode& n : nodes) {
        if (!n.item && n.file && n.file != current) {
            current = n.file;
            ws = workbook_add_worksheet(book.wb, names[index++].c_str());
            // The index has already moved on, hence the index - 1 in the message.
            if (!ws) {
                *error = "Cannot add the worksheet " + names[index - 1];
                return false;
            }
            sheet(ws, book);
            r = 1;
        } else if (n.item && ws && n.item->file == current) {
            // The row advances only when the callback wrote something, so skipped items leave no
            // gaps.
            if (row(ws, book, r, *n.item)) ++r;
        }
    }
    // A workbook needs one worksheet even for an empty view.
    if (index == 0) sheet(workbook_add_worksheet(book.wb, "Sheet1"), book);
    return book.Close(error);
}
}  // namespace

bool ExportDialogSheet(const std::vector<SheetNode>& nodes, int target, const std::string& path, std::string* error) {
    return Export(
        nodes, path, error,
        [](lxw_worksheet* ws, Book& b) {
            const char* heads[] = {"No.", "Speech file", "NPC", "Comment", "Text"};
            for (lxw_col_t c = 0; c < 5; ++c) worksheet_write_string(ws, 0, c, heads[c], b.header);
            worksheet_set_column(ws, 1, 2, 24, nullptr);
            // Cells written without a format of their own take the column's, which is how the long
            // texts get wrapped.
            worksheet_set_column(ws, 3, 4, 60, b.wrap);
        },
        [target](lxw_worksheet* ws, Book&, lxw_row_t r, const CLocText& item) {
            // This check also makes the cast below valid.
            if (item.Kind() != ItemKind::Dialog || !item.HasNpc()) return false;
            const auto& d = static_cast<const CDialogText&>(item);
            // An empty target comment falls back to language 0, and the same index goes to Utf8 so
            // that the bytes are decoded with their own code page.
            const int commentLanguage = d.lang[target].comment.empty() ? 0 : target;
            worksheet_write_number(ws, r, 0, d.sequence, nullptr);
            worksheet_write_string(ws, r, 1, (d.id + ".wav").c_str(), nullptr);
            worksheet_write_string(ws, r, 2, d.npc.c_str(), nullptr);
            worksheet_write_string(ws, r, 3, Utf8(d.lang[commentLanguage].comment, commentLanguage).c_str(), nullptr);
            worksheet_write_string(ws, r, 4, Utf8(d.lang[target].text, target).c_str(), nullptr);
            return true;
        });
}

bool ExportTextSheet(const std::vector<SheetNode>& nodes, int source, int target, const std::string& path,
                     std::string* error) {
    return Export(
        nodes, path, error,
        [source, target](lxw_worksheet* ws, Book& b) {
            worksheet_write_string(ws, 0, 0, "Identifier", b.header);
            worksheet_write_string(ws, 0, 1, (std::string("Source: ") + LanguageName(source)).c_str(), b.header);
            worksheet_write_string(ws, 0, 2, (std::string("Target: ") + LanguageName(target)).c_str(), b.header);
            worksheet_set_column(ws, 0, 0, 30, nullptr);
            worksheet_set_column(ws, 1, 2, 60, b.wrap);
        },
        [source, target](lxw_worksheet* ws, Book&, lxw_row_t r, const CLocText& item) {
            worksheet_write_string(ws, r, 0, item.id.c_str(), nullptr);
            worksheet_write_string(ws, r, 1, Utf8(item.lang[source].text, source).c_str(), nullptr);
            worksheet_write_string(ws, r, 2, Utf8(item.lang[target].text, target).c_str(), nullptr);
            // Every item gets a row, even with empty texts.
            return true;
        });
}
#else
// Only a build without libxlsxwriter gets these; scripts/setup installs
// it, so the program the project builds exports spreadsheets.
bool ExportDialogSheet(const std::vector<SheetNode>&, int, const std::string&, std::string* error) {
    std::fprintf(stderr, "QvnLoc: spreadsheet export: not built yet (libxlsxwriter missing)\n");
    *error = "Spreadsheet export is not built yet: libxlsxwriter is missing";
    return false;
}
bool ExportTextSheet(const std::vector<SheetNode>&, int, int, const std::string&, std::string* error) {
    std::fprintf(stderr, "QvnLoc: spreadsheet export: not built yet (libxlsxwriter missing)\n");
    *error = "Spreadsheet export is not built yet: libxlsxwriter is missing";
    return false;
}
#endif
