// Writes the seeds of fuzz_video: small movies (MPEG-4 in AVI, one with a
// scrambled head, one in another container) and subtitle files, each behind the
// target's choice byte. Run: video_make_seeds <output folder>.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basic/video/binkplayer.h"
#include "movie_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    auto put = [&](const std::string& name, uint8_t choice, const std::vector<uint8_t>& bytes) {
        std::ofstream f(out / name, std::ios::binary | std::ios::trunc);
        f.put(static_cast<char>(choice));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    put("avi.dat", 0, movie::MovieFile(movie::Encode(32, 24, 10, 6)));
    std::vector<uint8_t> scrambled = movie::MovieFile(movie::Encode(24, 16, 10, 4));
    DBinkPlayer::ScrambleHead(scrambled.data(), scrambled.size(), 0x5A);
    put("scrambled.dat", 4, scrambled);
    put("m4v.dat", 6, movie::MovieFile(movie::Encode(16, 16, 10, 3, false, "m4v")));
    const std::string subs =
        "00:00:00:02 text \"The gates of the Quarn opened.\"\n"
        "00:00:00:05 text \"Every fleet since\\nhas crossed them blind.\"\n"
        "00:00:00:07 clear\n";
    put("subtitles.ini", 1, std::vector<uint8_t>(subs.begin(), subs.end()));
    const std::string late = "00:00:01:00 text \"late\"\n00:00:00:01 clear\n01:02:03:04 text \"far\"\n";
    put("subtitles_late.ini", 3, std::vector<uint8_t>(late.begin(), late.end()));
    return 0;
}
