#include <windows.h>

#include "csv_file.hpp"

namespace common::csv_file {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

base::Result<AppendFile> open_append(const std::string& name, DWORD disposition) {
    const HANDLE handle = CreateFileW(wide(name).c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr,
                                      disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(base::last_os_error());
    return AppendFile(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

AppendFile::~AppendFile() {
    if (handle_ != kClosed) CloseHandle(native(handle_));
}

// A synchronous write leaves the handle's position past what it placed; on an append-only handle
// that is where the end of the file was at the write, plus the bytes it took.
std::optional<std::uint64_t> AppendFile::position() const {
    LARGE_INTEGER offset{};
    if (!SetFilePointerEx(native(handle_), LARGE_INTEGER{}, &offset, FILE_CURRENT) || offset.QuadPart < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(offset.QuadPart);
}

// The append handle may only add to the file, so the cut goes through a second handle to it.
void AppendFile::cut_at(std::uint64_t length) const {
    const HANDLE handle = ReOpenFile(native(handle_), GENERIC_WRITE, kShareAll, 0);
    if (handle == INVALID_HANDLE_VALUE) return;
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(length);
    if (SetFilePointerEx(handle, offset, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
    CloseHandle(handle);
}

base::Result<void> AppendFile::close() {
    if (handle_ == kClosed) return {};
    const HANDLE handle = native(handle_);
    handle_ = kClosed;
    if (!CloseHandle(handle)) return std::unexpected(base::last_os_error());
    return {};
}

base::Result<AppendFile> create_new(const std::string& name) { return open_append(name, CREATE_NEW); }

base::Result<AppendFile> open_existing(const std::string& name) { return open_append(name, OPEN_EXISTING); }

bool exists(const std::string& name) {
    return GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the new name is taken, and it happens at
// once: the new name never leads to anything but the whole file.
base::Result<void> rename_to_new(const std::string& from, const std::string& to) {
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), 0)) return std::unexpected(base::last_os_error());
    return {};
}

void remove_file(const std::string& name) { DeleteFileW(wide(name).c_str()); }

std::uint32_t process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

}  // namespace common::csv_file
