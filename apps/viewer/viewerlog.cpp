/*
 * Keeps the viewer's log as a bounded list of coloured lines. Text is formatted, indented and cut
 * to length, then stored, copied to stderr if mirroring is on, and handed to the listener.
 */
#include "viewerlog.h"

#include <cstdio>
#include <cstdlib>

ViewerLog& TheViewerLog() {
    static ViewerLog log;
    return log;
}

bool ViewerLog::IsBold(uint32_t colour) { return colour == 0x000001 || colour == 0x000080 || colour == 0x008080; }

void ViewerLog::Print(uint32_t colour, int indent, const char* format, va_list args) {
    char buffer[10000];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    PrintText(colour, indent, buffer);
}

void ViewerLog::PrintText(uint32_t colour, int indent, const std::string& text) {
    // A requested blank line waits for the next text and takes its colour; the request alone adds
    // nothing.
    if (pendingBlank_) {
        pendingBlank_ = false;
        Append(colour, "");
    }
    std::string raw(size_t(indent > 0 ? indent : 0), '\t');
    raw += text;
    std::string expanded;
    expanded.reserve(raw.size());
    for (char c : raw) {
        // A tab becomes eight spaces wherever it stands, so indent 2 gives 16 spaces.
        if (c == '\t')
            expanded.append(8, ' ');
        else
            expanded.push_back(c);
        if (expanded.size() >= kLogMaxLineText) break;
    }
    // The last tab can overshoot the limit by up to seven characters.
    if (expanded.size() > kLogMaxLineText) expanded.resize(kLogMaxLineText);
    Append(colour, std::move(expanded));
}

void ViewerLog::Append(uint32_t colour, std::string text) {
    // A full log drops its oldest line to make room.
    if (int(lines_.size()) >= kLogMaxLines) lines_.erase(lines_.begin());
    lines_.push_back({colour, IsBold(colour), std::move(text)});
    if (mirror) {
        std::fprintf(stderr, "%s\n", lines_.back().text.c_str());
        std::fflush(stderr);
    }
    if (onAppend) onAppend(lines_.back());
}

void ViewerLogPrint(uint32_t colour, int indent, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TheViewerLog().Print(colour, indent, format, args);
    va_end(args);
}

void ViewerLogPendingBlank() { TheViewerLog().SetPendingBlank(); }
