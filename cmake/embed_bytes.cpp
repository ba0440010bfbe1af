// Run by embed_file (cmake/embed.cmake) at build time: writes a file's bytes as C++ source, the header
// declaring `std::span<const std::uint8_t> NAMESPACE::NAME()` and the source defining it.
//
//   embed_bytes INPUT HEADER SOURCE NAMESPACE NAME
//
// The input is read and written in small pieces, so a firmware image of many megabytes costs no more
// memory here than a small table. The bytes become one string literal, which compilers keep as a
// plain byte array; an initialiser list of numbers would cost them a node per byte.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// Bytes per line of the literal: short lines stay comfortable for compilers and editors.
constexpr std::size_t kBytesPerLine = 64;

void append_byte(std::string& out, unsigned char byte) {
    // '"' and '\\' would end or escape; '?' could start a trigraph-like sequence that some compilers
    // warn about; everything outside printable ASCII goes as a three-digit octal escape, which unlike
    // a hex escape cannot swallow a digit that follows it.
    if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
        out.push_back(static_cast<char>(byte));
        return;
    }
    out.push_back('\\');
    out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
    out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
    out.push_back(static_cast<char>('0' + (byte & 7)));
}

// Writes to a file beside `path` and renames it into place, so that a run that fails leaves no
// half-written source that a later build would take as up to date.
bool write_replacing(const std::filesystem::path& path, auto&& write) {
    const std::filesystem::path partial = path.string() + ".partial";
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !write(out) || !out.flush()) {
            std::cerr << path.string() << ": cannot be written\n";
            return false;
        }
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::cerr << path.string() << ": cannot be written (" << error.message() << ")\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: embed_bytes INPUT HEADER SOURCE NAMESPACE NAME\n";
        return 2;
    }
    const std::filesystem::path input_path = argv[1];
    const std::string_view name_space = argv[4], name = argv[5];

    std::ifstream input(input_path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(input_path, error);
    if (!input || error) {
        std::cerr << input_path.string() << ": the file to build in cannot be read\n";
        return 1;
    }

    const bool header_written = write_replacing(argv[2], [&](std::ostream& out) {
        out << "#pragma once\n\n#include <cstdint>\n#include <span>\n\nnamespace " << name_space
            << " {\n\n// Generated from " << name << "'s source file at build time.\n"
            << "[[nodiscard]] std::span<const std::uint8_t> " << name << "();\n\n}  // namespace "
            << name_space << "\n";
        return static_cast<bool>(out);
    });
    if (!header_written) return 1;

    const bool source_written = write_replacing(argv[3], [&](std::ostream& out) {
        out << "#include \"embedded/" << name << ".hpp\"\n\n"
            << "// The literal is as long as the file, beyond the length the standard asks every compiler\n"
            << "// to accept.\n"
            << "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n\n"
            << "namespace " << name_space << " {\n\nnamespace {\n"
            << "// One byte more than the data, the literal's terminating zero, so that an empty file still\n"
            << "// gives a valid array.\n"
            << "const std::uint8_t kData[" << size << "u + 1] =\n";
        char buffer[kBytesPerLine * 1024];
        std::string line;
        std::uintmax_t written = 0;
        bool any = false;
        while (input) {
            input.read(buffer, sizeof buffer);
            const auto got = static_cast<std::size_t>(input.gcount());
            for (std::size_t start = 0; start < got; start += kBytesPerLine) {
                line.assign("    \"");
                for (std::size_t i = start; i < got && i < start + kBytesPerLine; ++i) {
                    append_byte(line, static_cast<unsigned char>(buffer[i]));
                }
                line.append("\"\n");
                out << line;
                any = true;
            }
            written += got;
        }
        if (!input.eof() || written != size) {
            std::cerr << input_path.string() << ": the file to build in could not be read to its end\n";
            return false;
        }
        if (!any) out << "    \"\"\n";
        out << "    ;\n}  // namespace\n\nstd::span<const std::uint8_t> " << name << "() { return {kData, "
            << size << "u}; }\n\n}  // namespace " << name_space << "\n";
        return static_cast<bool>(out);
    });
    return source_written ? 0 : 1;
}
