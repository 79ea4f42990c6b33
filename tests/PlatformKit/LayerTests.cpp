// The platform layer stands on the cleaning core's records alone: a module above it included here
// would tie every user of the layer to that module and its dependencies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "TestSupport/TestSupport.h"

namespace kiv {
namespace {

TEST(PlatformLayer, IncludesNoModuleAboveIt) {
    const std::set<std::string> below = {"PlatformKit", "CleanerCore", "kiv"};  // kiv: the generated build settings
    const std::regex include(R"re(^\s*#\s*include\s*"([^"/]+)/)re");
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::sourcePath("src/PlatformKit"))) {
        if (!entry.is_regular_file()) continue;
        const std::string extension = entry.path().extension().string();
        if (extension != ".h" && extension != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch m;
            if (std::regex_search(line, m, include)) {
                EXPECT_TRUE(below.contains(m[1].str())) << entry.path().string() << ":" << number << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 0) << "no source of the platform layer found";
}

}  // namespace
}  // namespace kiv
