// The movie batch-file reader and the small conversions it shares with the
// editor (layer names, time codes, output folders).
#include "game/editor/movie/moviebatch.h"

#include <cstdio>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "platform/paths.h"

namespace movieed {

namespace {

// One row of the name table. A row may carry several bits, so one name can switch on a group of
// layers.
struct Layer {
    const char* name;
    uint32_t bits;
};
// Some rows combine others: objglow is obj (0x4) plus the glow bit 0x8, and efx (0x1E0) is the sum
// of the four longer efx names, 0x20, 0x40, 0x80 and 0x100.
constexpr Layer kLayers[] = {
    {"bg", 0x1},        {"bgefx", 0x2},   {"obj", 0x4},    {"objglow", 0xC},
    {"objmask", 0x10},  {"efx", 0x1E0},   {"efxfl", 0x20}, {"efxan", 0x40},
    {"efxst", 0x80},    {"efxsn", 0x100},
};

// The next raw word; the end of the data is the reads' own error.
std::string RawWord(CVReader& r) {
    char word[TOKEN_BUFFER_SIZE];
    if (r.NextToken(word, true) == TOKEN_END) r.InputError("Unexpected end of file");
    return word;
}

}  // namespace

// For an unknown name *bits is not written, while *assign is false.
bool LayerBits(const char* name, uint32_t* bits, bool* assign) {
    *assign = false;
    if (strcasecmp(name, "all") == 0) {
        *bits = kAllLayers;
        *assign = true;
        return true;
    }
    for (const Layer& l : kLayers)
        if (strcasecmp(name, l.name) == 0) {
            *bits = l.bits;
            return true;
        }
    return false;
}

bool TimecodeFrame(const char* word, int32_t* frame) {
    unsigned h = 0, m = 0, s = 0, f = 0;
    int used = 0;
    // The %n count is set only when all four fields matched, and the test after it refuses
    // trailing text. 00:01:02:03 gives (1 * 60 + 2) * 30 + 3 = 1863.
    if (std::sscanf(word, "%02u:%02u:%02u:%02u%n", &h, &m, &s, &f, &used) != 4 || word[used] != 0) return false;
    *frame = int32_t(((h * 60 + m) * 60 + s) * kFramesPerSecond + f);
    return true;
}

std::string FrameTimecode(int32_t frame) {
    // Negative frames become 0, so the unsigned divisions below cannot wrap. Frame 1863 gives back
    // 00:01:02:03.
    if (frame < 0) frame = 0;
    const auto f = unsigned(frame);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", f / (kFramesPerSecond * 3600),
                  f / (kFramesPerSecond * 60) % 60, f / kFramesPerSecond % 60, f % kFramesPerSecond);
    return text;
}

bool IsSafeBatchFolder(const std::string& folder) {
    // Relative, no drive anywhere, no ".." as a path part.
    return !folder.empty() && !IsRootedName(folder) && folder.find(':') == std::string::npos &&
           !HasParentStep(folder);
}

// Reads one entry per pass: folder, camera, two time codes, then any number of items up to the
// first token that starts none. Jobs keep the order of the file.
std::vector<BatchJob> ParseBatch(CVReader& r, const std::function<bool(int32_t)>& cameraExists) {
    std::vector<BatchJob> jobs;
    char token[TOKEN_BUFFER_SIZE];
    for (;;) {
        if (r.NextToken(token) == TOKEN_END) break;
        // The token was read only to detect the end of the file; it goes back so that ReadString
        // can take it as the folder.
        r.UnreadToken();
        BatchJob base;
        r.ReadString(token);
        const std::string folder = token;
        base.Camera = r.ReadInteger();
        if (!cameraExists(base.Camera)) r.InputError("Invalid camera index");
        if (!TimecodeFrame(RawWord(r).c_str(), &base.StartFrame)) r.InputError("Not a time code");
        if (!TimecodeFrame(RawWord(r).c_str(), &base.EndFrame)) r.InputError("Not a time code");
        std::vector<BatchJob> entry;
        // A factor holds for the items after it until the next one, and each entry starts again at
        // 0. In "* 0.5 { bg } * 0 [ 1 ]" the render job gets 0.5 and the sound job 0.
        float shake = 0;
        for (;;) {
            const TokenKind k = r.NextToken(token);
            if (k == TOKEN_SYMBOL && token[0] == '*') {
                float v = 0;
                const TokenKind n = r.NextToken(token);
                if ((n != TOKEN_INTEGER && n != TOKEN_FLOAT) || !FloatTokenValue(token, &v)) r.InputError("Not a float");
                shake = v;
            } else if (k == TOKEN_SYMBOL && token[0] == '{') {
                BatchJob job = base;
                job.Kind = JobKind::Render;
                job.ShakeFactor = shake;
                job.Output = folder + "\\";
                job.ShakePath = folder + "\\shake.dat";
                for (;;) {
                    const TokenKind n = r.NextToken(token);
                    if (n == TOKEN_SYMBOL && token[0] == '}') break;
                    if (n != TOKEN_IDENTIFIER) r.InputError("} expected");
                    uint32_t bits = 0;
                    bool assign = false;
                    if (!LayerBits(token, &bits, &assign)) r.InputError("Invalid render layer");
                    // Order counts because "all" replaces what came before: { objmask all } loses
                    // the mask bit 0x10, while { all objmask } has it. { bg obj } in folder shot
                    // gives mask 0x5 and output shot\bgobj.
                    job.Mask = assign ? bits : job.Mask | bits;
                    job.Output += token;
                }
                entry.push_back(job);
            } else if (k == TOKEN_SYMBOL && token[0] == '[') {
                BatchJob job = base;
                job.Kind = JobKind::Sound;
                job.ShakeFactor = shake;
                job.Output = folder + "\\";
                for (;;) {
                    const TokenKind n = r.NextToken(token);
                    if (n == TOKEN_SYMBOL && token[0] == ']') break;
                    if (n != TOKEN_INTEGER) r.InputError("] expected");
                    int32_t group = 0;
                    if (!IntegerTokenValue(token, &group) || group < 1 || group > 9)
                        r.InputError("Invalid sound group");
                    // The limit of 1 to 9 keeps each group to one digit in the name. [ 1 3 ] gives
                    // mask 0xA and shot\13.wav.
                    job.Mask |= 1u << group;
                    job.Output += char('0' + group);
                }
                job.Output += ".wav";
                entry.push_back(job);
            } else {
                // This token belongs to the next entry, so it is put back for the outer loop.
                if (k != TOKEN_END) r.UnreadToken();
                break;
            }
        }
        // Checked only after all items are read, so the reader already stands at the next entry.
        // The jobs gathered in entry are dropped and reading goes on.
        if (!IsSafeBatchFolder(folder)) {
            LogPrint("Movie batch %s line %u: output folder \"%s\" is not inside the engine movie folder; entry "
                     "refused",
                     r.Name(), r.Line(), folder.c_str());
            continue;
        }
        jobs.insert(jobs.end(), entry.begin(), entry.end());
    }
    return jobs;
}

}  // namespace movieed
