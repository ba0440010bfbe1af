/*
 * Tests common::csv_file::Draft, which writes text under a hidden temporary name in the target's
 * folder and gives it the target name only on publish. Each test gets a fresh random folder from
 * the Draft fixture, creates drafts for day.csv there, and checks the folder listing and file
 * texts with entries() and contents(). Calls go in the order create, write, publish. The tests
 * check that a draft leaves nothing when dropped unpublished, does not replace a file or folder
 * that took the name meanwhile, and on Linux still publishes when hard links fail.
 */
#include "csv_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kHeader = "a;header\n";
const std::string kTheirLine = "a line of another program\n";

// Returns nullopt for a missing path or a folder, so a test can tell "no file" apart from an empty
// file; binary mode compares line ends byte for byte.
std::optional<std::string> contents(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each test has an empty folder of its own; the draft is meant for "day.csv" in it.
class Draft : public testing::Test {
  protected:
    Draft() {
        std::random_device random;
        // Two random_device draws make the name, so concurrent test runs are unlikely to share a
        // folder.
        dir_ =
            fs::temp_directory_path() / ("csv_file_" + std::to_string(random()) + std::to_string(random()));
        fs::create_directory(dir_);
        day_ = dir_ / "day.csv";
    }
    // remove_all also clears drafts or a folder a failed test left under day.csv.
    ~Draft() override { fs::remove_all(dir_); }

    // Sorted names let a test compare the whole listing with one vector, so any leftover draft
    // shows up as an extra entry.
    [[nodiscard]] std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(dir_))
            out.push_back(entry.path().filename().string());
        std::ranges::sort(out);
        return out;
    }

    fs::path dir_;
    fs::path day_;
};

TEST_F(Draft, GetsItsNameOnlyOnceItsTextIsWholeAndLeavesNothingElse) {
    auto draft = common::csv_file::Draft::create(day_.string());
    ASSERT_TRUE(draft) << draft.error().message;
    const fs::path path = draft->path();
    EXPECT_EQ(path.parent_path(), dir_);
    // Creating the draft already makes its file, and under a name other than day.csv.
    EXPECT_EQ(entries(), std::vector<std::string>{path.filename().string()});

    ASSERT_TRUE(draft->write(kHeader));
    // Writing alone must not make day.csv appear.
    EXPECT_FALSE(fs::exists(day_));
    EXPECT_EQ(contents(path), kHeader);

    ASSERT_TRUE(draft->publish());
    // After publish the draft's own name is gone as well, so nothing is left beside day.csv.
    EXPECT_EQ(entries(), std::vector<std::string>{"day.csv"});
    EXPECT_EQ(contents(day_), kHeader);
}

TEST_F(Draft, NameIsHiddenNotACsvFileAndNewForEveryDraft) {
    auto first = common::csv_file::Draft::create(day_.string());
    auto second = common::csv_file::Draft::create(day_.string());
    ASSERT_TRUE(first && second);
    // Two live drafts for the same target must not share a file.
    EXPECT_NE(first->path(), second->path());
    for (const fs::path path : {first->path(), second->path()}) {
        const std::string name = path.filename().string();
        EXPECT_TRUE(name.starts_with(".")) << name;
        EXPECT_FALSE(name.ends_with(".csv")) << name;
    }
}

// A name that another attempt's draft took already is passed over.
TEST_F(Draft, TakenDraftNameIsPassedOver) {
    std::string taken;
    {
        auto probe = common::csv_file::Draft::create(day_.string());
        ASSERT_TRUE(probe);
        taken = probe->path();
    }
    // The next draft's name follows the probe's: the number before ".tmp" counts up.
    const std::size_t number_end = taken.rfind(".tmp");
    const std::size_t number_begin = taken.rfind('-') + 1;
    const std::string next =
        taken.substr(0, number_begin) +
        std::to_string(std::stoul(taken.substr(number_begin, number_end - number_begin)) + 1) + ".tmp";
    // Another program's file holds the predicted name, so create must pick a different one and
    // leave this text untouched.
    std::ofstream(next, std::ios::binary) << kTheirLine;

    auto draft = common::csv_file::Draft::create(day_.string());
    ASSERT_TRUE(draft) << draft.error().message;
    EXPECT_NE(draft->path(), next);
    ASSERT_TRUE(draft->write(kHeader));
    ASSERT_TRUE(draft->publish());
    EXPECT_EQ(contents(next), kTheirLine);
    EXPECT_EQ(contents(day_), kHeader);
}

TEST_F(Draft, DroppedWithoutItsNameLeavesNoFile) {
    // Both an empty and a written draft are dropped without publish; either must remove its file
    // when destroyed.
    for (const bool written : {false, true}) {
        {
            auto draft = common::csv_file::Draft::create(day_.string());
            ASSERT_TRUE(draft);
            if (written) {
                ASSERT_TRUE(draft->write(kHeader));
            }
        }
        EXPECT_TRUE(entries().empty()) << "written: " << written;
    }
}

// What another program puts under the name between the draft's text and its naming, and what the
// name holds then.
struct TakenNameCase {
    std::string name;
    std::function<void(const fs::path& day)> take;
    std::optional<std::string> left;  // the file's text, none for a folder

    friend void PrintTo(const TakenNameCase& c, std::ostream* os) { *os << c.name; }
};

class TakenName : public Draft, public testing::WithParamInterface<TakenNameCase> {};

TEST_P(TakenName, KeepsWhatTookTheNameAndRemovesTheDraft) {
    {
        auto draft = common::csv_file::Draft::create(day_.string());
        ASSERT_TRUE(draft) << draft.error().message;
        ASSERT_TRUE(draft->write(kHeader));
        // The name is taken after the write and before publish, so only publish itself can notice
        // it.
        GetParam().take(day_);
        const auto published = draft->publish();
        ASSERT_FALSE(published);
        EXPECT_EQ(published.error().kind, base::ErrorKind::AlreadyExists) << published.error().message;
    }
    // Once the failed draft is out of scope, only the other program's day.csv remains, so the
    // draft removed its own file.
    EXPECT_EQ(entries(), std::vector<std::string>{"day.csv"});
    // In the Folder case contents() gives nullopt, which matches left.
    EXPECT_EQ(contents(day_), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, TakenName,
    testing::Values(
        TakenNameCase{
            "FileWithRows",
            [](const fs::path& day) { std::ofstream(day, std::ios::binary) << kHeader << kTheirLine; },
            kHeader + kTheirLine},
        TakenNameCase{"EmptyFile", [](const fs::path& day) { const std::ofstream made(day); }, ""},
        TakenNameCase{"Folder", [](const fs::path& day) { fs::create_directory(day); }, std::nullopt}),
    [](const testing::TestParamInfo<TakenNameCase>& info) { return info.param.name; });

TEST_F(Draft, InAFolderThatIsMissingFailsWithNotFoundAndMakesNothing) {
    // The parent folder is missing, so create must fail up front and must not make it.
    const auto draft = common::csv_file::Draft::create((dir_ / "missing" / "day.csv").string());
    ASSERT_FALSE(draft);
    EXPECT_EQ(draft.error().kind, base::ErrorKind::NotFound);
    EXPECT_TRUE(entries().empty());
}

#ifdef __linux__
constexpr int kNoFilter = 77;

// Runs `scene` in a child process in which every hard link fails with EPERM, as on a file system that
// has none (FAT, exFAT), and returns the child's exit status: kNoFilter when the system would not
// filter its calls.
int without_hard_links(const std::function<int()>& scene) {
    // The filter goes into a forked child because a seccomp filter cannot be removed once set.
    const pid_t child = fork();
    if (child == 0) {
#ifdef __NR_link
        // Where plain link exists, both it and linkat are blocked; otherwise kLink repeats linkat
        // and the second jump never matters.
        constexpr unsigned kLink = __NR_link;
#else
        constexpr unsigned kLink = __NR_linkat;
#endif
        // Loads the call number; linkat jumps two ahead and kLink one ahead, both landing on the
        // EPERM return, while any other call falls through to ALLOW.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        };
        const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp
        // filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
            _exit(kNoFilter);
        }
        // _exit keeps the child from running the parent's exit handlers or flushing its copied
        // stdio buffers.
        _exit(scene());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal reports 128 plus the signal number, so it can't be mistaken for
    // the scene's small return codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(Draft, WithoutHardLinksGetsItsNameAllTheSameAndStillReplacesNothing) {
    const fs::path taken = dir_ / "taken.csv";
    const int status = without_hard_links([&] {
        // day.csv does not exist yet, so only the filter can make this link fail with EPERM rather
        // than another error.
        if (::link(day_.c_str(), taken.c_str()) == 0 || errno != EPERM) return 1;
        auto draft = common::csv_file::Draft::create(day_.string());
        // Each step returns its own code, so a failed ASSERT_EQ shows which step broke.
        if (!draft || !draft->write(kHeader) || !draft->publish()) return 2;
        auto late = common::csv_file::Draft::create(taken.string());
        if (!late || !late->write(kHeader)) return 3;
        // taken.csv appears after the late draft's write, so its publish without hard links must
        // still refuse to replace it.
        std::ofstream(taken, std::ios::binary) << kTheirLine;
        const auto published = late->publish();
        if (published || published.error().kind != base::ErrorKind::AlreadyExists) return 4;
        return 0;
    });
    // Without a filter the scene would run with hard links working and prove nothing.
    if (status == kNoFilter) GTEST_SKIP() << "no system call filter";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"day.csv", "taken.csv"}));
    EXPECT_EQ(contents(day_), kHeader);
    EXPECT_EQ(contents(taken), kTheirLine);
}
#endif

}  // namespace
