#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"

namespace common::csv_file {

// A file opened for appending only, closed when it goes out of scope: every path closes it.
class AppendFile {
  public:
    explicit AppendFile(std::intptr_t handle) : handle_(handle) {}
    AppendFile(AppendFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }
    AppendFile& operator=(AppendFile&&) = delete;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Writes all of the text at the end of the file. An append that fails leaves no part of the text
    // in the file for the next line to run on from: what of it reached the file is cut off again.
    [[nodiscard]] base::Result<void> append(std::string_view text);

    // A failed close can mean the row never reached the file, so it is reported like a failed write.
    [[nodiscard]] base::Result<void> close();

    static constexpr std::intptr_t kClosed = -1;

  private:
    // Where in the file the handle stands: after an append, just past what that write placed.
    [[nodiscard]] std::optional<std::uint64_t> position() const;
    // Shortens the file to `length` bytes.
    void cut_at(std::uint64_t length) const;

    std::intptr_t handle_;
};

// Creates the file; fails with AlreadyExists when it is there. Others may read, write and delete it
// while it is open.
[[nodiscard]] base::Result<AppendFile> create_new(const std::string& name);

// Opens an existing file; never creates one.
[[nodiscard]] base::Result<AppendFile> open_existing(const std::string& name);

// Whether anything goes by the name: a file, a folder, or a link, also one that leads nowhere.
[[nodiscard]] bool exists(const std::string& name);

// A file meant for a name that it gets only once its text is whole and closed, so that under that
// name the text is never seen in part. Until then it goes by a name of its own in the same folder,
// which no day's file has; it is removed when it is dropped without having got its name, whatever
// failed.
class Draft {
  public:
    // Makes the draft, empty, for `name`.
    [[nodiscard]] static base::Result<Draft> create(const std::string& name);
    Draft(Draft&& other) noexcept;
    Draft& operator=(Draft&&) = delete;
    Draft(const Draft&) = delete;
    Draft& operator=(const Draft&) = delete;
    ~Draft();

    // Writes all of the text and closes the draft.
    [[nodiscard]] base::Result<void> write(std::string_view text);

    // Gives the draft its name, unless something goes by that name by then: that stays as it is, and
    // the call fails with AlreadyExists.
    [[nodiscard]] base::Result<void> publish();

    // The draft's own name, as long as it has not got the name it is meant for.
    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    Draft(std::string name, std::string path, AppendFile file)
        : name_(std::move(name)), path_(std::move(path)), file_(std::move(file)) {}

    std::string name_;
    std::string path_;
    AppendFile file_;
    bool named_ = false;
};

// Gives the file `from` the name `to`, which must be free: a file or folder that goes by `to` stays
// as it is, and the call fails with AlreadyExists.
[[nodiscard]] base::Result<void> rename_to_new(const std::string& from, const std::string& to);

// Removes the file; a failure is not reported, as there is nothing left to do about it.
void remove_file(const std::string& name);

// Tells drafts of different processes apart.
[[nodiscard]] std::uint32_t process_id();

}  // namespace common::csv_file
