#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csv_file.hpp"

namespace common::csv_file {

namespace {

base::Result<AppendFile> open_append(const std::string& name, int extra_flags) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | extra_flags, 0644);
    if (fd < 0) return std::unexpected(base::last_os_error());
    return AppendFile(fd);
}

}  // namespace

AppendFile::~AppendFile() {
    if (handle_ != kClosed) ::close(static_cast<int>(handle_));
}

std::optional<std::uint64_t> AppendFile::position() const {
    const off_t offset = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
    if (offset < 0) return std::nullopt;
    return static_cast<std::uint64_t>(offset);
}

void AppendFile::cut_at(std::uint64_t length) const {
    [[maybe_unused]] const int cut = ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length));
}

base::Result<void> AppendFile::close() {
    if (handle_ == kClosed) return {};
    const int fd = static_cast<int>(handle_);
    handle_ = kClosed;
    if (::close(fd) != 0) return std::unexpected(base::last_os_error());
    return {};
}

void AppendFile::discard(const std::string& name) {
    // POSIX removes by name only, so the name must still lead to this very file (device and inode);
    // a link is not followed, since it is the link that would go.
    struct stat held {};
    struct stat named {};
    if (::fstat(static_cast<int>(handle_), &held) == 0 && held.st_size == 0 &&
        ::lstat(name.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        [[maybe_unused]] const int removed = ::unlink(name.c_str());
    }
    [[maybe_unused]] const auto closed = close();
}

base::Result<AppendFile> create_new(const std::string& name) { return open_append(name, O_CREAT | O_EXCL); }

base::Result<AppendFile> open_existing(const std::string& name) { return open_append(name, 0); }

}  // namespace common::csv_file
