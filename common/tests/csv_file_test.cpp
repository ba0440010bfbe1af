#include "csv_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const std::string kTheirLine = "a line of another program\n";

std::optional<std::string> contents(const fs::path& path) {
    if (!fs::exists(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What happens to a newly made file between its making and `discard` (false: the system does not let
// it happen), and what its name holds after.
struct DiscardCase {
    std::string name;
    std::function<bool(const fs::path& file, const fs::path& theirs)> meanwhile;
    std::optional<std::string> left;

    friend void PrintTo(const DiscardCase& c, std::ostream* os) { *os << c.name; }
};

class Discard : public testing::TestWithParam<DiscardCase> {
  protected:
    Discard() {
        std::random_device random;
        dir_ =
            fs::temp_directory_path() / ("csv_file_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directory(dir_);
    }
    ~Discard() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_P(Discard, RemovesOnlyAnEmptyFileThatStillGoesByItsName) {
    const fs::path file = dir_ / "day.csv";
    const fs::path theirs = dir_ / "theirs";
    std::ofstream(theirs, std::ios::binary) << kTheirLine;
    auto made = common::csv_file::create_new(file.string());
    ASSERT_TRUE(made) << made.error().message;
    if (!GetParam().meanwhile(file, theirs)) GTEST_SKIP() << "the system does not let this happen";
    made->discard(file.string());
    EXPECT_EQ(contents(file), GetParam().left);
}

bool nothing(const fs::path&, const fs::path&) { return true; }

bool another_program_appends(const fs::path& file, const fs::path&) {
    std::ofstream(file, std::ios::binary | std::ios::app) << kTheirLine;
    return true;
}

// Windows refuses to put a file in the place of one that is open, unless the rename asks for POSIX
// semantics.
bool another_file_takes_the_name(const fs::path& file, const fs::path& theirs) {
    std::error_code refused;
    fs::rename(theirs, file, refused);
    return !refused;
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, Discard,
    testing::Values(DiscardCase{"Nothing", nothing, std::nullopt},
                    DiscardCase{"AnotherProgramAppends", another_program_appends, kTheirLine},
                    DiscardCase{"AnotherFileTakesTheName", another_file_takes_the_name, kTheirLine}),
    [](const testing::TestParamInfo<DiscardCase>& info) { return info.param.name; });

}  // namespace
