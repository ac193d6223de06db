// SPDX-License-Identifier: MIT
// The file seam on the Win32 API. Error numbers are GetLastError()'s own; names are UTF-8.
#include "platform/fileseam.h"

#include "core/rewritecopy.h"
#include "platform/win32/utf16.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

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

// The one loop under every whole read and write: DWORD counts at most, carried on from where
// they stopped. A write that returns TRUE with fewer bytes written (wine does on a full disk) is
// the full disk it is; a read that finds the end first is a failure too.
bool transferAll(HANDLE file, char *data, std::size_t size, bool reading)
{
    while (size > 0) {
        const DWORD chunk = DWORD(std::min<std::size_t>(size, 1u << 30));
        DWORD moved = 0;
        const BOOL done =
            reading ? ReadFile(file, data, chunk, &moved, nullptr) : WriteFile(file, data, chunk, &moved, nullptr);
        if (!done)
            return false;
        if (moved == 0 || (!reading && moved != chunk)) {
            SetLastError(reading ? ERROR_HANDLE_EOF : ERROR_DISK_FULL);
            return false;
        }
        data += moved;
        size -= moved;
    }
    return true;
}

bool writeAll(HANDLE file, std::string_view bytes)
{
    return transferAll(file, const_cast<char *>(bytes.data()), bytes.size(), false);
}

// Reads exactly size bytes; false when the file ends first or a read fails.
bool readAll(HANDLE file, char *data, std::size_t size)
{
    return transferAll(file, data, size, true);
}

bool seekToStart(HANDLE file)
{
    return SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN) != 0;
}

// A note rewritten in its own file is held in memory meanwhile, twice; one this large is not.
constexpr std::uint64_t inPlaceLimit = 64 * 1024 * 1024;

// What a note is: its volume and file index, and how many names it has.
struct Identity
{
    DWORD volume;
    std::uint64_t index;
    DWORD links;

    static Identity of(const BY_HANDLE_FILE_INFORMATION &information)
    {
        return {information.dwVolumeSerialNumber,
                (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow,
                information.nNumberOfLinks};
    }
    bool operator==(const Identity &) const = default;
    rewritecopy::Identity ofCopy() const { return {volume, index}; }
};

bool writeWhole(HANDLE file, std::string_view text)
{
    return seekToStart(file) && writeAll(file, text) && SetEndOfFile(file) && FlushFileBuffers(file);
}

bool readWhole(HANDLE file, std::uint64_t size, std::string &bytes)
{
    bytes.assign(std::size_t(size), '\0');
    return seekToStart(file) && readAll(file, bytes.data(), bytes.size());
}

std::wstring folderOf(const std::wstring &path)
{
    return path.substr(0, path.find_last_of(L"\\/"));
}

// The user's state folder, %LOCALAPPDATA%\KavorinLumex, made on demand; empty where there is none.
std::wstring stateFolder(bool create)
{
    wchar_t base[MAX_PATH];
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    if (size == 0 || size >= MAX_PATH)
        return {};
    const std::wstring folder = std::wstring(base, size) + L"\\KavorinLumex";
    if (create)
        CreateDirectoryW(folder.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    const bool plainFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                             !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return plainFolder ? folder : std::wstring();
}

// Where a copy of the old text of the note at path may be: beside it, then in the state folder.
std::vector<std::wstring> copyPlaces(const std::wstring &path, const std::wstring &copyName, bool create)
{
    std::vector<std::wstring> places{folderOf(path) + L"\\" + copyName};
    if (const std::wstring state = stateFolder(create); !state.empty())
        places.push_back(state + L"\\" + copyName);
    return places;
}

// The owner of an open file, as its security descriptor's text; empty where it cannot be read.
std::wstring ownerOf(HANDLE file)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return {};
    std::wstring text;
    LPWSTR converted = nullptr;
    if (owner && ConvertSidToStringSidW(owner, &converted)) {
        text = converted;
        LocalFree(converted);
    }
    LocalFree(descriptor);
    return text;
}

std::wstring currentUser()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<char> buffer(size);
    std::wstring text;
    LPWSTR converted = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &converted)) {
        text = converted;
        LocalFree(converted);
    }
    return text;
}

// rewriteInPlace - the note's own file gets the new text, for a folder that takes no new file:
// first a copy of the old text, written and flushed, beside the note or in the state folder,
// open to its owner alone; then the new text, flushed and read back; then the copy goes. A
// failure puts the old text back; where even that fails, the copy waits for the next load.
fileseam::NotePlace::Saved rewriteInPlace(const std::wstring &path, const Identity &note, const std::wstring &copyName,
                                          std::string_view bytes)
{
    using Saved = fileseam::NotePlace::Saved;
    Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.isValid() || !isRegularFile(file.get(), information) || isReadOnly(information) ||
        !(Identity::of(information) == note))
        return Saved::CannotCreate;
    const std::uint64_t size = sizeOf(information);
    std::string old;
    if (size > inPlaceLimit || bytes.size() > inPlaceLimit || !readWhole(file.get(), size, old))
        return Saved::CannotCreate;

    // Open to the user alone, whatever the folder would pass on to a new file.
    const std::wstring user = currentUser();
    PSECURITY_DESCRIPTOR ownerOnly = nullptr;
    if (user.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;FA;;;" + user + L")").c_str(),
                                                                              SDDL_REVISION_1, &ownerOnly, nullptr))
        return Saved::CannotCreate;
    SECURITY_ATTRIBUTES security{sizeof security, ownerOnly, FALSE};
    std::wstring copyPath;
    Handle copy;
    for (const std::wstring &place : copyPlaces(path, copyName, true)) {
        copy =
            Handle(CreateFileW(place.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (copy.isValid()) {
            copyPath = place;
            break;
        }
    }
    LocalFree(ownerOnly);
    if (!copy.isValid())
        return Saved::CannotCreate;
    // Nothing of the note is touched before its old text is on the disk elsewhere.
    const bool copied = writeAll(copy.get(), rewritecopy::make(note.ofCopy(), old, bytes)) &&
                        FlushFileBuffers(copy.get()) && copy.close();
    if (!copied) {
        DeleteFileW(copyPath.c_str());
        return Saved::WriteFailed;
    }

    std::string check;
    if (writeWhole(file.get(), bytes) && readWhole(file.get(), bytes.size(), check) && check == bytes) {
        DeleteFileW(copyPath.c_str());
        return Saved::Yes;
    }
    if (writeWhole(file.get(), old))
        DeleteFileW(copyPath.c_str());
    return Saved::WriteFailed;
}

// finishUnfinishedRewrite - settles a rewrite of the note at path that was cut off. A copy is
// trusted only as a plain file with one name, owned by the user or by the note's owner: it is
// removed where the note holds its old or new text whole, else its old text is written back and
// it is removed. True, with oldText set, where the note cannot be written: that is what a load
// gives. The note must not be open meanwhile.
bool finishUnfinishedRewrite(const std::wstring &path, const Identity &note, const std::wstring &copyName,
                             std::string &oldText)
{
    for (const std::wstring &place : copyPlaces(path, copyName, false)) {
        std::string copyBytes;
        {
            Handle copy(CreateFileW(place.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            BY_HANDLE_FILE_INFORMATION information;
            if (!copy.isValid() || !isRegularFile(copy.get(), information) || information.nNumberOfLinks != 1 ||
                (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || sizeOf(information) > 2 * inPlaceLimit)
                continue;
            Handle noteForOwner(CreateFileW(path.c_str(), READ_CONTROL,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            const std::wstring owner = ownerOf(copy.get());
            if (owner.empty() ||
                (owner != currentUser() && (!noteForOwner.isValid() || owner != ownerOf(noteForOwner.get()))))
                continue;
            if (!readWhole(copy.get(), sizeOf(information), copyBytes))
                continue;
        }
        const std::optional<rewritecopy::Copy> parsed = rewritecopy::parse(copyBytes);
        if (!parsed) {
            // Cut off while the copy was made, before the note was touched.
            DeleteFileW(place.c_str());
            continue;
        }
        if (!(parsed->note == note.ofCopy()))
            continue;
        Handle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        const bool writable = file.isValid();
        if (!writable)
            file = Handle(
                CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION information;
        std::string current;
        // No rewrite leaves the note larger than the limit: such a note was written since.
        if (!file.isValid() || !isRegularFile(file.get(), information) || !(Identity::of(information) == note) ||
            sizeOf(information) > inPlaceLimit || !readWhole(file.get(), sizeOf(information), current))
            continue;
        if (rewritecopy::holdsWholeText(*parsed, current) ||
            (writable && !isReadOnly(information) && writeWhole(file.get(), parsed->oldText))) {
            file = Handle();
            DeleteFileW(place.c_str());
            continue;
        }
        oldText.assign(parsed->oldText);
        return true;
    }
    return false;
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
// And what the note is: the file the first load or save found there, or the one the last save left.
struct NotePlace::Settled
{
    std::wstring path;
    std::wstring name; // the note's own name, for its copy's
    bool looked = false;
    std::optional<Identity> note;

    // of - where a name in the current folder is now; nothing when it cannot be found.
    static std::unique_ptr<Settled> of(const std::string &name);

    // The first look at the name decides what the note is; a load that finds a note where none
    // was known adopts it, since the user then sees its text.
    void found(const BY_HANDLE_FILE_INFORMATION *information, bool byLoad)
    {
        if (looked && !(byLoad && !note))
            return;
        looked = true;
        if (information)
            note = Identity::of(*information);
    }

    std::wstring copyName(const Identity &identity) const
    {
        std::wstring suffix;
        utf16::fromUtf8(rewritecopy::fileName("", identity.ofCopy()), suffix);
        return name + suffix;
    }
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

Handle openForReading(const std::wstring &path)
{
    return Handle(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

} // namespace

NotePlace::NotePlace(std::string name) : m_name(std::move(name)) {}
NotePlace::~NotePlace() = default;
NotePlace::NotePlace(NotePlace &&) noexcept = default;
NotePlace &NotePlace::operator=(NotePlace &&) noexcept = default;

std::unique_ptr<NotePlace::Settled> NotePlace::Settled::of(const std::string &name)
{
    std::wstring path;
    if (!fullPathOf(name, path))
        return nullptr;
    auto settled = std::make_unique<Settled>();
    settled->name = path.substr(path.find_last_of(L"\\/") + 1);
    settled->path = std::move(path);
    return settled;
}

bool NotePlace::read(std::size_t limit, std::string &bytes)
{
    if (!m_settled)
        m_settled = Settled::of(m_name);
    if (!m_settled)
        return false;
    Handle file = openForReading(m_settled->path);
    BY_HANDLE_FILE_INFORMATION information;
    if (!file.isValid()) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            m_settled->found(nullptr, true);
        return false;
    }
    if (!isRegularFile(file.get(), information))
        return false;
    m_settled->found(&information, true);
    const Identity identity = Identity::of(information);
    const std::wstring copyName = m_settled->copyName(identity);
    const auto hasCopy = [&] {
        for (const std::wstring &place : copyPlaces(m_settled->path, copyName, false)) {
            if (GetFileAttributesW(place.c_str()) != INVALID_FILE_ATTRIBUTES)
                return true;
        }
        return false;
    };
    if (hasCopy()) {
        // The rewrite's own handles need the note to themselves.
        file = Handle();
        std::string oldText;
        if (finishUnfinishedRewrite(m_settled->path, identity, copyName, oldText)) {
            bytes = oldText.substr(0, limit);
            return true;
        }
        file = openForReading(m_settled->path);
        if (!file.isValid() || !isRegularFile(file.get(), information) ||
            Identity::of(information).index != identity.index)
            return false;
    }
    const std::uint64_t size = sizeOf(information);
    bytes.resize(std::size_t(std::min<std::uint64_t>(size, limit)));
    // Shorter than the size it had when opened: not the whole note.
    return readAll(file.get(), bytes.data(), bytes.size());
}

NotePlace::Saved NotePlace::save(std::string_view bytes)
{
    if (!m_settled)
        m_settled = Settled::of(m_name);
    if (!m_settled)
        return Saved::CannotCreate;
    const std::wstring &path = m_settled->path;

    // The note as it is now: held by nobody else, a regular file, not read-only, and the very file
    // that was settled. Anything else at its name is left as it is: a replace would give the new
    // note that file's access. It is let go again before the replace, which must open it itself.
    bool hasPrevious = false;
    std::optional<Identity> current;
    {
        Handle previous(
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (previous.isValid()) {
            BY_HANDLE_FILE_INFORMATION information;
            if (!isRegularFile(previous.get(), information) || isReadOnly(information))
                return Saved::CannotCreate;
            m_settled->found(&information, false);
            if (!m_settled->note || !(Identity::of(information) == *m_settled->note))
                return Saved::CannotCreate;
            hasPrevious = true;
            current = Identity::of(information);
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return Saved::CannotCreate;
        } else {
            m_settled->found(nullptr, false);
        }
    }
    if (current) {
        // A rewrite cut off earlier is finished first, so that its copy never stands for this text.
        std::string ignored;
        finishUnfinishedRewrite(path, *current, m_settled->copyName(*current), ignored);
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
        // A folder that takes no new file may still hold a note that can be written: its own
        // file, where it has one name alone.
        if (current && current->links == 1 && (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT))
            return rewriteInPlace(path, *current, m_settled->copyName(*current), bytes);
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
    // The file now at the name is the note from here on.
    Handle note(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!note.isValid() || !isRegularFile(note.get(), information))
        return Saved::WriteFailed;
    m_settled->note = Identity::of(information);
    if (hasPrevious && !FlushFileBuffers(note.get()))
        return Saved::WriteFailed;
    return Saved::Yes;
}

struct TextHandle::Handle
{
    ::Handle file;
};

TextHandle::TextHandle() = default;
TextHandle::~TextHandle() = default;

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

int TextHandle::openForReading(std::string_view name)
{
    close();
    ::Handle file;
    BY_HANDLE_FILE_INFORMATION information;
    if (const int error = openText(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, file, information))
        return error;
    m_handle = std::make_unique<Handle>(Handle{std::move(file)});
    return 0;
}

int TextHandle::openForWriting(std::string_view name)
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

std::ptrdiff_t TextHandle::read(char *buffer, std::size_t size, int &error)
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

int TextHandle::write(std::string_view bytes)
{
    if (!m_handle)
        return ERROR_INVALID_HANDLE;
    return writeAll(m_handle->file.get(), bytes) ? 0 : int(GetLastError());
}

int TextHandle::close()
{
    if (!m_handle)
        return 0;
    const std::unique_ptr<Handle> handle = std::move(m_handle);
    return handle->file.close() ? 0 : int(GetLastError());
}

bool TextHandle::isOpen() const
{
    return m_handle != nullptr;
}

} // namespace fileseam
