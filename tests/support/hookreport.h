#pragma once
// Reads a program's hook report (platform/hooks.h) against the one list of
// hooks: every hook the list gives the program must be reported installed,
// and the report may name no hook that the list lacks. The whole-program
// tests of each shipped program run it as a user does and check its report
// here, so that a hook added to the list without its installer fails them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "platform/hooks.h"

namespace quarn::test {

// The names after `prefix` on the lines of the report (anywhere on a line:
// a log puts its own marks before).
inline std::set<std::string> ReportedHooks(const std::string& report, const std::string& prefix) {
    std::set<std::string> names;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(prefix);
        if (at != std::string::npos) names.insert(line.substr(at + prefix.size()));
    }
    return names;
}

// The listed hooks of the program (at least one, or the program's check
// would see nothing).
inline std::set<std::string> ListedHooksOf(uint32_t program) {
    std::set<std::string> names;
    for (const ListedHook& h : HookList())
        if (h.Programs & program) names.insert(h.Name);
    return names;
}

inline void ExpectListedHooksInstalled(const std::string& report, uint32_t program) {
    const char* word = HookProgramName(program);
    ASSERT_NE(word, nullptr);
    const std::set<std::string> listed = ListedHooksOf(program);
    const std::string header = std::string("hooks of ") + word + ": ";
    ASSERT_NE(report.find(header), std::string::npos) << "the " << word << " wrote no hook report:\n" << report;
    const std::set<std::string> installed = ReportedHooks(report, "hook installed: ");
    for (const std::string& name : listed)
        EXPECT_EQ(installed.count(name), 1u) << "the " << word << " does not install the hook " << name << "\n"
                                             << report;
    EXPECT_EQ(ReportedHooks(report, "hook missing: "), std::set<std::string>{}) << report;
    EXPECT_EQ(ReportedHooks(report, "hook not listed: "), std::set<std::string>{})
        << "probed hooks that the list lacks\n" << report;
    EXPECT_NE(report.find(header + std::to_string(listed.size()) + " of " + std::to_string(listed.size()) +
                          " installed"),
              std::string::npos)
        << report;
}

// The Qt programs' input script that writes their report to `report` once
// they are up, and ends them.
inline std::string HookReportScript(const std::filesystem::path& report) {
    return "wait 2\nhooks " + report.string() + "\nquit 0\n";
}

}  // namespace quarn::test
