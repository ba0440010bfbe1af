#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

base::Result<AppendFile> create_new(const std::string& name) { return open_append(name, O_CREAT | O_EXCL); }

base::Result<AppendFile> open_existing(const std::string& name) { return open_append(name, 0); }

bool exists(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

// A link fails when its name is taken, and then the draft's name is removed, so at no moment does
// the new name lead to anything but the whole file.
base::Result<void> rename_to_new(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        remove_file(from);
        return {};
    }
    const int link_error = errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, exFAT) refuse the link; a rename that must not replace
    // anything does the same there.
    if (link_error == EPERM || link_error == EOPNOTSUPP) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        if (errno == EEXIST) return std::unexpected(base::last_os_error());
    }
#endif
    return std::unexpected(base::os_error(link_error));
}

void remove_file(const std::string& name) { [[maybe_unused]] const int removed = ::unlink(name.c_str()); }

std::uint32_t process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace common::csv_file
