#include "csv_file.hpp"

#include <atomic>
#include <cstddef>

#include "base/write_all.hpp"

namespace common::csv_file {

base::Result<void> AppendFile::append(std::string_view text) {
    const auto bytes = base::as_bytes(text);
    // A write that fails places nothing, so there is nothing to cut, and a line that another program
    // appends meanwhile is not this program's to touch.
    const auto first = base::write_some(handle_, bytes);
    if (!first) return std::unexpected(first.error());
    if (*first == bytes.size()) return {};
    // Each write to a file opened for appending goes to the end of the file as it is at that moment
    // and leaves the handle just past what it placed, whatever others append: the text began that
    // much before the handle's position. A line that another program appends between this part and
    // a failure of the rest is cut too; it would run on from the part otherwise.
    const auto end = position();
    const auto rest = base::write_all(handle_, bytes.subspan(*first));
    // The write's error is the one to report, also when the cut fails.
    if (!rest && end && *end >= *first) cut_at(*end - *first);
    return rest;
}

namespace {

// Drafts made by this process so far: with the process's id, a draft name no other attempt uses.
std::atomic<std::uint32_t> drafts_made{0};

// Other attempts may leave drafts behind (a process that was killed, one of the same id on another
// machine that shares the folder), so a name that is taken is passed over for the next.
constexpr int kDraftNameTries = 16;

// In the folder of `name`, hidden where a leading dot hides files, and ending in ".tmp": a listing of
// day files or of CSV files does not take it for one. A backslash parts folders on Windows; on POSIX
// it is a character of the file name, and the draft, after it, stays in the same folder too.
std::string draft_name(const std::string& name, std::uint32_t attempt) {
    const std::size_t folder_end = name.find_last_of("/\\") + 1;
    return name.substr(0, folder_end) + "." + name.substr(folder_end) + "." + std::to_string(process_id()) +
           "-" + std::to_string(attempt) + ".tmp";
}

}  // namespace

base::Result<Draft> Draft::create(const std::string& name) {
    for (int tries = 1;; ++tries) {
        std::string path = draft_name(name, ++drafts_made);
        auto file = create_new(path);
        if (file) return Draft(name, std::move(path), *std::move(file));
        if (file.error().kind != base::ErrorKind::AlreadyExists || tries == kDraftNameTries) {
            return std::unexpected(file.error());
        }
    }
}

Draft::Draft(Draft&& other) noexcept
    : name_(std::move(other.name_)),
      path_(std::exchange(other.path_, {})),
      file_(std::move(other.file_)),
      named_(other.named_) {}

Draft::~Draft() {
    if (path_.empty() || named_) return;
    // Closed first: on Windows an open file goes only when its last handle closes.
    [[maybe_unused]] const auto closed = file_.close();
    remove_file(path_);
}

base::Result<void> Draft::write(std::string_view text) {
    const auto written = file_.append(text);
    const auto closed = file_.close();
    if (!written) return written;
    return closed;
}

base::Result<void> Draft::publish() {
    const auto closed = file_.close();
    if (!closed) return closed;
    const auto renamed = rename_to_new(path_, name_);
    if (!renamed) return renamed;
    named_ = true;
    return {};
}

}  // namespace common::csv_file
