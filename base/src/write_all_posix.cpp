/*
 * Implements write_some with ::write, retrying only a call that a signal interrupted (EINTR).
 */
#include <unistd.h>

#include <cerrno>

#include "base/write_all.hpp"

namespace base {

Result<std::size_t> write_some(FileHandle file, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    const int fd = static_cast<int>(file);
    for (;;) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) return static_cast<std::size_t>(written);
        // A write that took nothing becomes EIO, so write_all cannot loop forever.
        if (written == 0) return std::unexpected(os_error(EIO));
        if (errno != EINTR) return std::unexpected(last_os_error());
    }
}

}  // namespace base
