#include "csv_file.hpp"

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

}  // namespace common::csv_file
