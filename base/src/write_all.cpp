/*
 * Loops write_some over the span, dropping what each call took, until nothing remains or a call
 * fails.
 */
#include "base/write_all.hpp"

namespace base {

Result<void> write_all(FileHandle file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto written = write_some(file, bytes);
        if (!written) return std::unexpected(written.error());
        bytes = bytes.subspan(*written);
    }
    return {};
}

}  // namespace base
