// SPDX-License-Identifier: MIT
// The file seam on the Win32 API. Error numbers are GetLastError()'s own; names are UTF-8.
#include "platform/fileseam.h"

#include "platform/win32/utf16.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace {

// One owner per handle.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    Handle(Handle &&other) noexcept : m_handle(std::exchange(other.m_handle, INVALID_HANDLE_VALUE)) {}
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~Handle()
    {
        if (isValid())
            CloseHandle(m_handle);
    }

    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

    // close - closes now; false (GetLastError() set) when CloseHandle reports an error.
    bool close() { return CloseHandle(std::exchange(m_handle, INVALID_HANDLE_VALUE)) != 0; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// A regular file on a disk and nothing else: a device name (CON, NUL, COM1 ...), a pipe or a
// directory opened by a name that is not a plain file is access denied.
bool isRegularFile(HANDLE file, BY_HANDLE_FILE_INFORMATION &information)
{
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information))
        return false;
    return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::uint64_t sizeOf(const BY_HANDLE_FILE_INFORMATION &information)
{
    return (std::uint64_t(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
}

// Wine lets root write over a read-only file, so the attribute is checked here too.
bool isReadOnly(const BY_HANDLE_FILE_INFORMATION &information)
{
    return (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// WriteFile takes a DWORD count; a call that returns TRUE with fewer bytes written (wine does on a
// full disk) is a failure too, reported as the full disk it is.
bool writeAll(HANDLE file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return false;
        if (written != chunk) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(chunk);
    }
    return true;
}

// Reads exactly size bytes; false when the file ends first or a read fails.
bool readAll(HANDLE file, char *data, std::size_t size)
{
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, data, chunk, &got, nullptr) || got == 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool seekToStart(HANDLE file)
{
    return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0;
}

// A note rewritten in its own file is held in memory meanwhile; one this large is not.
constexpr std::uint64_t inPlaceLimit = 64 * 1024 * 1024;

// Rewrites the note in its own file, for a folder that takes no new file: the old text stays in
// memory until the new one is on the disk and reads back the same, and is written back otherwise.
fileseam::NoteFile::Saved rewriteInPlace(const std::wstring &path, std::string_view bytes)
{
    using Saved = fileseam::NoteFile::Saved;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.isValid() || !isRegularFile(file.get(), information) || isReadOnly(information))
        return Saved::CannotCreate;
    const std::uint64_t size = sizeOf(information);
    if (size > inPlaceLimit)
        return Saved::CannotCreate;
    std::string old(std::size_t(size), '\0');
    if (!readAll(file.get(), old.data(), old.size()))
        return Saved::CannotCreate;

    const auto writeWhole = [&file](std::string_view text) {
        return seekToStart(file.get()) && writeAll(file.get(), text) && SetEndOfFile(file.get()) &&
               FlushFileBuffers(file.get());
    };
    std::string check(bytes.size(), '\0');
    if (writeWhole(bytes) && seekToStart(file.get()) && readAll(file.get(), check.data(), check.size()) &&
        check == bytes)
        return Saved::Yes;
    writeWhole(old);
    return Saved::WriteFailed;
}

// A name for the new note beside the old one that no other save of this process or another uses.
std::wstring temporaryNameFor(const std::wstring &path)
{
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[40];
    swprintf(suffix, sizeof suffix / sizeof *suffix, L".%lx-%x-%x", GetCurrentProcessId(), counter++,
             unsigned(GetTickCount()));
    return path + suffix;
}

} // namespace

namespace fileseam {

// The note's full path, found once: a later change of the current folder does not move the note.
struct NoteFile::Settled
{
    std::wstring path;

    // of - where a name in the current folder is now; nothing when it cannot be found.
    static std::unique_ptr<Settled> of(const std::string &name);
};

namespace {

// The full path of a name in the current folder; false when it cannot be found.
bool fullPathOf(const std::string &name, std::wstring &path)
{
    std::wstring wide;
    if (!utf16::fromUtf8(name, wide) || wide.empty())
        return false;
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    while (size > 0) {
        path.resize(size);
        const DWORD got = GetFullPathNameW(wide.c_str(), size, path.data(), nullptr);
        if (got < size) {
            path.resize(got);
            return got > 0;
        }
        size = got;
    }
    return false;
}

} // namespace

NoteFile::NoteFile(std::string name) : m_name(std::move(name)) {}
NoteFile::~NoteFile() = default;
NoteFile::NoteFile(NoteFile &&) noexcept = default;
NoteFile &NoteFile::operator=(NoteFile &&) noexcept = default;

std::unique_ptr<NoteFile::Settled> NoteFile::Settled::of(const std::string &name)
{
    std::wstring path;
    if (!fullPathOf(name, path))
        return nullptr;
    return std::make_unique<Settled>(Settled{std::move(path)});
}

bool NoteFile::read(std::size_t limit, std::string &bytes)
{
    if (!m_settled)
        m_settled = Settled::of(m_name);
    if (!m_settled)
        return false;
    Handle file(CreateFileW(m_settled->path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.isValid() || !isRegularFile(file.get(), information))
        return false;
    const std::uint64_t size = sizeOf(information);
    bytes.resize(std::size_t(std::min<std::uint64_t>(size, limit)));
    // Shorter than the size it had when opened: not the whole note.
    return readAll(file.get(), bytes.data(), bytes.size());
}

NoteFile::Saved NoteFile::save(std::string_view bytes)
{
    if (!m_settled)
        m_settled = Settled::of(m_name);
    if (!m_settled)
        return Saved::CannotCreate;
    const std::wstring &path = m_settled->path;

    // The note as it is now: held by nobody else, a regular file, not read-only. It is let go
    // again before the replace, which must open it itself.
    bool hasPrevious = false;
    {
        Handle previous(
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (previous.isValid()) {
            BY_HANDLE_FILE_INFORMATION information;
            if (!isRegularFile(previous.get(), information) || isReadOnly(information))
                return Saved::CannotCreate;
            hasPrevious = true;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return Saved::CannotCreate;
        }
    }

    // The new file beside the note, so that the replace is a rename within one volume.
    std::wstring temporary;
    Handle file;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryNameFor(path);
        file = Handle(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.isValid())
            break;
        const DWORD error = GetLastError();
        // A folder that takes no new file may still hold a note that can be written.
        if (hasPrevious && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT))
            return rewriteInPlace(path, bytes);
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return Saved::CannotCreate;
    }
    if (!file.isValid())
        return Saved::CannotCreate;

    const bool written = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
    if (!file.close() || !written) {
        DeleteFileW(temporary.c_str());
        return Saved::WriteFailed;
    }

    // ReplaceFileW keeps the note's ACL and attributes; it fails (267) on names that are not full.
    const bool replaced = hasPrevious ? ReplaceFileW(path.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) != 0
                                      : MoveFileExW(temporary.c_str(), path.c_str(),
                                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!replaced) {
        DeleteFileW(temporary.c_str());
        return Saved::WriteFailed;
    }
    // ReplaceFileW has no write-through: the note's flush commits the new name to the disk too. Should
    // it fail, the new text has the name already, but may not survive a power cut: that is no save.
    if (hasPrevious) {
        Handle note(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!note.isValid() || !FlushFileBuffers(note.get()))
            return Saved::WriteFailed;
    }
    return Saved::Yes;
}

struct TextFile::Handle
{
    ::Handle file;
};

TextFile::TextFile() = default;
TextFile::~TextFile() = default;

namespace {

// Opens a name as a regular file with one name (a second name may have been made to a file its
// maker cannot write) or fails with the system's number.
int openText(std::string_view name, DWORD access, DWORD share, DWORD disposition, ::Handle &opened,
             BY_HANDLE_FILE_INFORMATION &information)
{
    std::wstring wide;
    if (!utf16::fromUtf8(name, wide))
        return int(GetLastError());
    if (wide.empty())
        return ERROR_PATH_NOT_FOUND;
    ::Handle file(CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isValid())
        return int(GetLastError());
    if (!isRegularFile(file.get(), information) || information.nNumberOfLinks > 1)
        return ERROR_ACCESS_DENIED;
    opened = std::move(file);
    return 0;
}

} // namespace

int TextFile::openForReading(std::string_view name)
{
    close();
    ::Handle file;
    BY_HANDLE_FILE_INFORMATION information;
    if (const int error = openText(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, file, information))
        return error;
    m_handle = std::make_unique<Handle>(Handle{std::move(file)});
    return 0;
}

int TextFile::openForWriting(std::string_view name)
{
    close();
    // Shared for reading, as the file is while it is read. Opened without cutting it: only once
    // it is held, and known to be no read-only file, is it cut to zero.
    ::Handle file;
    BY_HANDLE_FILE_INFORMATION information;
    if (const int error = openText(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, file, information))
        return error;
    if (isReadOnly(information))
        return ERROR_ACCESS_DENIED;
    if (!SetEndOfFile(file.get()))
        return int(GetLastError());
    m_handle = std::make_unique<Handle>(Handle{std::move(file)});
    return 0;
}

std::ptrdiff_t TextFile::read(char *buffer, std::size_t size, int &error)
{
    if (!m_handle) {
        error = ERROR_INVALID_HANDLE;
        return -1;
    }
    DWORD got = 0;
    if (!ReadFile(m_handle->file.get(), buffer, DWORD(std::min<std::size_t>(size, 1u << 30)), &got, nullptr)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        error = int(GetLastError());
        return -1;
    }
    return std::ptrdiff_t(got);
}

int TextFile::write(std::string_view bytes)
{
    if (!m_handle)
        return ERROR_INVALID_HANDLE;
    return writeAll(m_handle->file.get(), bytes) ? 0 : int(GetLastError());
}

int TextFile::close()
{
    if (!m_handle)
        return 0;
    const std::unique_ptr<Handle> handle = std::move(m_handle);
    return handle->file.close() ? 0 : int(GetLastError());
}

bool TextFile::isOpen() const
{
    return m_handle != nullptr;
}

} // namespace fileseam
