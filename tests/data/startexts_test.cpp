// What the demo's texts say of a system's star agrees with the star the
// game draws: a colour word before "sun" or "star" in a text that names the
// system (the text or the line above it, where a text's id stands) fits the
// black-body colour that the system's sun's Color gives on the game's ramp
// (universe\engine\planck.col, the ramp that colours the suns in the system
// view and in battle).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<float, 3>;

struct Star {
    std::string system;
    float color = 0;
};

// Each system's first sun (a celestial of type 1) with its Color.
std::vector<Star> DemoStars() {
    std::vector<Star> stars;
    for (const auto& e : fs::directory_iterator(fs::path(QUARN_GAME_DIR) / "universe" / "systems")) {
        if (e.path().extension() != ".system") continue;
        std::ifstream in(e.path());
        std::string line, system, bodyName;
        int type = 0;
        float color = -1;
        bool found = false;
        while (!found && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();  // the game folder's files end lines with CR LF
            std::istringstream words(line);
            std::string word;
            if (!(words >> word)) continue;
            if (word == "Name") {
                std::string name;
                std::getline(words, name);
                name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
                name.erase(0, name.find_first_not_of(" \t"));
                if (system.empty()) system = name;
                bodyName = name;
            } else if (word == "CELESTIAL" || word == "LOCATION") {
                type = 0, color = -1;
            } else if (word == "Type") {
                words >> type;
            } else if (word == "Color") {
                words >> color;
            }
            if (type == 1 && color >= 0) found = true;
        }
        if (found) stars.push_back({system, color});
    }
    return stars;
}

Rgb RampColour(float value) {
    std::ifstream in(fs::path(QUARN_GAME_DIR) / "universe" / "engine" / "planck.col", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Rgb c{};
    const size_t i = size_t(std::clamp(int(value * 1000), 0, 1499));
    if (bytes.size() < (i + 1) * 12) return c;
    std::memcpy(c.data(), bytes.data() + i * 12, 12);
    return c;
}

// Whether a colour word describes the ramp colour.
bool Fits(const std::string& word, const Rgb& c) {
    const float r = c[0], g = c[1], b = c[2];
    if (word == "white") return std::min({r, g, b}) >= 0.9f;
    if (word == "green") return g > r + 0.1f && g > b + 0.1f;
    if (word == "blue") return b > r + 0.1f;
    if (word == "red") return g <= 0.6f && b <= g;
    if (word == "orange") return g > 0.5f && g <= 0.8f && b < g;
    if (word == "yellow") return r >= g && g > b && b <= 0.95f;
    return true;  // not a colour
}

TEST(DemoStarTexts, NameTheColourOfTheStarTheGameDraws) {
    const std::vector<Star> stars = DemoStars();
    ASSERT_GE(stars.size(), 4u);
    const std::regex described(R"(\b(white|green|blue|red|orange|yellow)\s+(sun|star)\b)", std::regex::icase);
    int described_count = 0;
    for (const char* folder : {"texts", "dialogs"}) {
        for (const auto& e : fs::recursive_directory_iterator(fs::path(QUARN_GAME_DIR) / "universe" / "texts" / folder)) {
            if (e.path().extension() != ".ini") continue;
            std::ifstream in(e.path());
            std::string line, previous;
            while (std::getline(in, line)) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::string context = previous + "\n" + line;
                previous = line;
                if (line.find('"') == std::string::npos) continue;
                for (std::sregex_iterator m(line.begin(), line.end(), described), end; m != end; ++m) {
                    std::string word = (*m)[1];
                    for (char& ch : word) ch = char(std::tolower(static_cast<unsigned char>(ch)));
                    for (const Star& s : stars) {
                        if (context.find(s.system) == std::string::npos) continue;
                        ++described_count;
                        const Rgb c = RampColour(s.color);
                        EXPECT_TRUE(Fits(word, c))
                            << e.path().filename() << ": \"" << (*m)[0] << "\" of " << s.system << ", whose sun (Color "
                            << s.color << ") the game draws " << c[0] << " " << c[1] << " " << c[2] << "\n"
                            << line;
                    }
                }
            }
        }
    }
    // The star map's Tarsis entry and mission 2's briefing describe Tarsis.
    EXPECT_GE(described_count, 2);
}

}  // namespace
