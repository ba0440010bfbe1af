#include <windows.h>

#include <algorithm>

#include "base/write_all.hpp"

namespace base {

Result<std::size_t> write_some(FileHandle file, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return 0;
    // One call takes at most a DWORD's worth; a gigabyte at a time stays well inside it.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::size_t{1} << 30));
    DWORD written = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(file), bytes.data(), chunk, &written, nullptr))
        return std::unexpected(last_os_error());
    if (written == 0) return std::unexpected(os_error(ERROR_WRITE_FAULT));
    return written;
}

}  // namespace base
