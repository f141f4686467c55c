#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quarn::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
}

namespace {

// With QUARN_KEEP_LOGS naming a folder, the logs a test's programs wrote
// (every "*.log" below the folder, and their standard error kept in
// "*stderr*.txt") are copied there before the folder
// goes, named by the running test, the folder and their path in it, so
// whole-program runs can be searched afterwards.
void KeepLogs(const std::filesystem::path& dir) {
    const char* keep = std::getenv("QUARN_KEEP_LOGS");
    if (!keep || !*keep) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(keep, ec);
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        const bool log = it->path().extension() == ".log" ||
                         (it->path().extension() == ".txt" && file.find("stderr") != std::string::npos);
        if (!it->is_regular_file(ec) || !log) continue;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = (test ? std::string(test->test_suite_name()) + "." + test->name() + "-" : std::string()) +
                           dir.filename().string() + "-" + fs::relative(it->path(), dir, ec).string();
        for (char& c : name)
            if (c == '/') c = '-';
        fs::copy_file(it->path(), fs::path(keep) / name, fs::copy_options::overwrite_existing, ec);
    }
}

}  // namespace

TempDir::~TempDir() {
    KeepLogs(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::File(const std::string& relative) const {
    auto p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    return p;
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
    auto p = File(relative);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace quarn::test
