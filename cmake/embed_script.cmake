# Run by embed_file at build time where the build's own embed_bytes cannot run (a cross build): writes
# INPUT's bytes as a C++ array. The file is read in pieces, so that its size does not decide the
# memory this takes; it is slow for large files, which only the station programs embed.
file(SIZE "${INPUT}" size)

file(WRITE "${HEADER}" "#pragma once

#include <cstdint>
#include <span>

namespace ${NAMESPACE} {

// Generated from ${NAME}'s source file at build time.
[[nodiscard]] std::span<const std::uint8_t> ${NAME}();

}  // namespace ${NAMESPACE}
")

set(partial "${SOURCE}.partial")
file(WRITE "${partial}" "#include \"embedded/${NAME}.hpp\"

namespace ${NAMESPACE} {

namespace {
// One byte more than the data, so that an empty file still gives a valid array.
const std::uint8_t kData[${size} + 1] = {
")
# 32 bytes a line, so that compilers and editors stay comfortable.
set(piece 4096)
set(offset 0)
while(offset LESS size)
  file(READ "${INPUT}" hex OFFSET ${offset} LIMIT ${piece} HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  file(APPEND "${partial}" "${bytes}")
  math(EXPR offset "${offset} + ${piece}")
endwhile()
file(APPEND "${partial}" "
0};
}  // namespace

std::span<const std::uint8_t> ${NAME}() { return {kData, ${size}}; }

}  // namespace ${NAMESPACE}
")
file(RENAME "${partial}" "${SOURCE}")
