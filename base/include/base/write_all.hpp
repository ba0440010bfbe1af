#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace base {

// An open file of the operating system: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;

// One write of as much of `bytes` as the file takes at once, at its position or, for a file opened
// for appending, at its end: how many bytes it took. A failed write took none. A write that takes
// nothing without failing is an error too, since writing on would never end.
[[nodiscard]] Result<std::size_t> write_some(FileHandle file, std::span<const std::uint8_t> bytes);

// Writes all of `bytes` to the file, at its position or, for a file opened for appending, at its
// end. A short write is taken as a reason to go on, not as the end: it is the next write that says
// why the rest does not fit. On failure, what was written before it stays in the file.
[[nodiscard]] Result<void> write_all(FileHandle file, std::span<const std::uint8_t> bytes);

[[nodiscard]] inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

[[nodiscard]] inline Result<void> write_all(FileHandle file, std::string_view text) {
    return write_all(file, as_bytes(text));
}

}  // namespace base
