#include "basic/files/textformat.h"

#include <cctype>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/error.h"

namespace {

// Bytes a plain-character copy stops at: a table of 256 entries, nonzero
// for a stop. The 0 byte is a stop in every table.
struct StopSet {
    uint8_t at[256] = {};
    constexpr explicit StopSet(const char* stops) {
        at[0] = 1;
        for (; *stops; ++stops) at[static_cast<uint8_t>(*stops)] = 1;
    }
};
constexpr StopSet kFormatStops("%\n");  // a conversion, a line feed, the end
constexpr StopSet kTextStops("\n");     // a line feed, the end

// The text of one formatted call gathers here and goes on to its writer in
// few pieces: most lines are an indent, a keyword and a small value.
class LineSink {
public:
    explicit LineSink(const TextPieceWriter& to) : to_(to) {}
    LineSink(const LineSink&) = delete;
    LineSink& operator=(const LineSink&) = delete;

    void Put(char c) {
        if (at_ == End()) Flush();
        *at_++ = c;
    }
    // A line feed, written as CR LF.
    void PutLineEnd() {
        if (End() - at_ < 2) Flush();
        at_[0] = '\r';
        at_[1] = '\n';
        at_ += 2;
    }
    void append(const char* text, size_t count) {
        if (count > static_cast<size_t>(End() - at_)) {
            Flush();
            if (count > sizeof buf_) {
                Write(text, count);
                return;
            }
        }
        std::memcpy(at_, text, count);
        at_ += count;
    }
    void append(const char* begin, const char* end) { append(begin, static_cast<size_t>(end - begin)); }
    // Copies the characters of `text` up to its first stop and returns where
    // it stopped. Nearly every character of a save is copied here: four a
    // round, one look-up and one store each, while the buffer has room.
    const char* CopyUntil(const char* text, const StopSet& stops) {
        // Many pieces are empty: a line starts with its indent's conversion.
        if (stops.at[static_cast<uint8_t>(*text)]) return text;
        for (;;) {
            char* w = at_;
            char* const end = End();
            while (end - w >= 4) {
                const char c0 = text[0];
                if (stops.at[static_cast<uint8_t>(c0)]) return Stop(w, text);
                w[0] = c0;
                const char c1 = text[1];
                if (stops.at[static_cast<uint8_t>(c1)]) return Stop(w + 1, text + 1);
                w[1] = c1;
                const char c2 = text[2];
                if (stops.at[static_cast<uint8_t>(c2)]) return Stop(w + 2, text + 2);
                w[2] = c2;
                const char c3 = text[3];
                if (stops.at[static_cast<uint8_t>(c3)]) return Stop(w + 3, text + 3);
                w[3] = c3;
                w += 4;
                text += 4;
            }
            for (; w != end; ++w, ++text) {
                if (stops.at[static_cast<uint8_t>(*text)]) return Stop(w, text);
                *w = *text;
            }
            at_ = w;
            Flush();
        }
    }
    // A text value, its line feeds written as CR LF.
    void PutLines(const char* text) {
        for (;;) {
            text = CopyUntil(text, kTextStops);
            if (!*text) return;
            PutLineEnd();
            ++text;
        }
    }
    // Everything gathered written (an empty text too: the writer sees one
    // piece at least); false when the writer refused a piece.
    bool Finish() {
        if (at_ != buf_ || !wrote_) Write(buf_, static_cast<size_t>(at_ - buf_));
        at_ = buf_;
        return !failed_;
    }

private:
    char* End() { return buf_ + sizeof buf_; }
    const char* Stop(char* w, const char* text) {
        at_ = w;
        return text;
    }
    void Flush() {
        if (at_ != buf_) Write(buf_, static_cast<size_t>(at_ - buf_));
        at_ = buf_;
    }
    // After a refused piece nothing more is written.
    void Write(const char* text, size_t count) {
        wrote_ = true;
        if (!failed_ && !to_.write(to_.context, text, count)) failed_ = true;
    }
    const TextPieceWriter& to_;
    bool wrote_ = false;
    bool failed_ = false;
    char buf_[256];
    char* at_ = buf_;
};

template <class Out, class T>
void AppendDecimal(Out& out, T value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

template <class Out>
void AppendHex8(Out& out, unsigned v) {
    static const char kHex[] = "0123456789ABCDEF";
    char buf[8];
    for (int i = 7; i >= 0; --i, v >>= 4) buf[i] = kHex[v & 15];
    out.append(buf, 8);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// One conversion of a format with its argument; `format` is one checked
// conversion of the printf family ("%-4s", "%08X", "%.3f" ...). The plain
// ones are written here; the rest, and every conversion that is not plain,
// by printf, so the text is printf's either way.
void AppendConversion(std::string& out, const char* format, char conv, int longs, bool sizeArg,
                      FloatConversionWriter floats, va_list& ap) {
    char buf[512];
    buf[0] = 0;
    const bool plain = format[1] == conv && !longs && !sizeArg;  // "%d", "%u", "%s" ...
    switch (conv) {
    case 'f': case 'F': case 'g': case 'G': case 'e': case 'E': {
        double d = va_arg(ap, double);
        if (floats && floats(out, format, d)) return;
        if (conv == 'G' && AppendGeneralText(out, format, d)) return;
        std::snprintf(buf, sizeof buf, format, d);
        break;
    }
    case 'd': case 'i':
        if (plain) return AppendDecimal(out, va_arg(ap, int));
        if (sizeArg) std::snprintf(buf, sizeof buf, format, va_arg(ap, size_t));
        else if (longs >= 2) std::snprintf(buf, sizeof buf, format, va_arg(ap, long long));
        else if (longs == 1) std::snprintf(buf, sizeof buf, format, va_arg(ap, long));
        else std::snprintf(buf, sizeof buf, format, va_arg(ap, int));
        break;
    case 'u': case 'x': case 'X': case 'o':
        if (plain && conv == 'u') return AppendDecimal(out, va_arg(ap, unsigned));
        if (conv == 'X' && std::strcmp(format, "%08X") == 0) return AppendHex8(out, va_arg(ap, unsigned));
        if (sizeArg) std::snprintf(buf, sizeof buf, format, va_arg(ap, size_t));
        else if (longs >= 2) std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned long long));
        else if (longs == 1) std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned long));
        else std::snprintf(buf, sizeof buf, format, va_arg(ap, unsigned));
        break;
    case 'c':
        std::snprintf(buf, sizeof buf, format, va_arg(ap, int));
        break;
    case 's': {
        const char* text = va_arg(ap, const char*);
        if (plain) {
            out += text ? text : "(null)";
            return;
        }
        std::snprintf(buf, sizeof buf, format, text ? text : "(null)");
        break;
    }
    case 'p':
        std::snprintf(buf, sizeof buf, format, va_arg(ap, void*));
        break;
    default:
        QASSERT_AT(false, "unsupported conversion in a formatted text", "textformat.cpp", 0);
    }
    out += buf;
}
#pragma GCC diagnostic pop

}  // namespace

bool AppendGeneralText(std::string& out, const char* format, double value) {
    if (!std::isfinite(value) || format[0] != '%') return false;
    int precision = 6;
    if (format[1] == 'l' && format[2] == 'G' && !format[3]) {
        // "%lG" is "%G": printf takes a double either way.
    } else if (format[1] == '.') {
        const char* end = format + std::strlen(format) - 1;
        const auto r = std::from_chars(format + 2, end, precision);
        if (*end != 'G' || r.ec != std::errc() || r.ptr != end || precision < 1 || precision > 17) return false;
    } else if (format[1] != 'G' || format[2]) {
        return false;
    }
    char text[48];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    if (r.ec != std::errc()) return false;
    for (char* c = text; c != r.ptr; ++c)
        if (*c == 'e') *c = 'E';
    out.append(text, r.ptr);
    return true;
}

namespace {

// The conversions below go through a text of their own; out of the loop of
// the usual ones, which then keeps little on its stack.

// "%G", the float conversion of nearly every number of a save.
[[gnu::noinline]] void PutGeneral(LineSink& sink, FloatConversionWriter floats, va_list& ap) {
    std::string text;
    AppendConversion(text, "%G", 'G', 0, false, floats, ap);
    sink.append(text.data(), text.size());
}

// Any other conversion at p (flags, widths, precisions, sizes); returns
// the format past it.
[[gnu::noinline]] const char* PutConversion(LineSink& sink, const char* p, FloatConversionWriter floats,
                                            va_list& ap) {
    const char* start = p++;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    while (std::isdigit(static_cast<unsigned char>(*p)) || *p == '.') ++p;
    int longs = 0;
    bool sizeArg = false;
    for (; *p == 'l' || *p == 'h' || *p == 'z'; ++p) {
        if (*p == 'l') ++longs;
        if (*p == 'z') sizeArg = true;
    }
    char conversion[32];
    const size_t length = static_cast<size_t>(p - start) + 1;
    QASSERT_AT(*p && length < sizeof conversion, "bad conversion in a formatted text", "textformat.cpp", 0);
    for (size_t i = 0; i < length; ++i) conversion[i] = start[i];
    conversion[length] = 0;
    std::string text;
    AppendConversion(text, conversion, *p, longs, sizeArg, floats, ap);
    // A line feed inside a value (a text, a character) is a line end too.
    if (*p == 's' || *p == 'c') sink.PutLines(text.c_str());
    else sink.append(text.data(), text.size());
    return p + 1;
}

}  // namespace

bool WriteFormattedLines(const TextPieceWriter& to, const char* format, va_list& ap, FloatConversionWriter floats) {
    LineSink sink(to);
    for (const char* p = format;;) {
        p = sink.CopyUntil(p, kFormatStops);
        if (*p == '\n') {
            sink.PutLineEnd();
            ++p;
            continue;
        }
        if (!*p) break;
        // The conversions of nearly every line, straight from the format.
        switch (p[1]) {
        case 's': {
            const char* text = va_arg(ap, const char*);
            sink.PutLines(text ? text : "(null)");
            p += 2;
            continue;
        }
        case 'd': case 'i':
            AppendDecimal(sink, va_arg(ap, int));
            p += 2;
            continue;
        case 'u':
            AppendDecimal(sink, va_arg(ap, unsigned));
            p += 2;
            continue;
        case '0':
            if (p[2] == '8' && p[3] == 'X') {
                AppendHex8(sink, va_arg(ap, unsigned));
                p += 4;
                continue;
            }
            break;
        case 'G':
            PutGeneral(sink, floats, ap);
            p += 2;
            continue;
        case '%':
            sink.Put('%');
            p += 2;
            continue;
        }
        p = PutConversion(sink, p, floats, ap);
    }
    return sink.Finish();
}

void AppendFormattedLines(std::string& out, const char* format, va_list& ap, FloatConversionWriter floats) {
    const TextPieceWriter to{[](void* context, const char* text, size_t count) {
                                 static_cast<std::string*>(context)->append(text, count);
                                 return true;
                             },
                             &out};
    WriteFormattedLines(to, format, ap, floats);
}
