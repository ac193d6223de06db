// SPDX-License-Identifier: MIT
// The file seam on real files: each failure with the system's number, byte-exact round trips, and
// saves that leave the previous note whole. The same cases run natively and, as an .exe, under
// wine; where the systems' numbers differ, a row names both.
#define DOCTEST_CONFIG_IMPLEMENT
#include <doctest.h>

#include "core/rewritecopy.h"
#include "platform/fileseam.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool onWindows = true;
#else
constexpr bool onWindows = false;
#endif

// An error number that differs between the systems.
struct Number
{
    int windows;
    int posix;
    int here() const { return onWindows ? windows : posix; }
};

constexpr Number fileNotFound{2, 2};
// POSIX tells a missing folder (ENOENT) from a file in a folder's place (ENOTDIR); Windows does not.
constexpr Number folderMissing{3, 2};
constexpr Number fileAsFolder{3, 3};
constexpr Number accessDenied{5, 5};
// A file held with no sharing: the sharing violation, or flock's EWOULDBLOCK.
constexpr Number heldElsewhere{32, 11};
constexpr Number diskFull{112, 28};
// A reader that lets others write: a rewrite, which lets others read, goes ahead beside it on
// Windows; on POSIX the rewrite's exclusive flock meets the reader's shared one.
constexpr Number readerLetsWrite{0, 11};

const std::string noteName = "kavor_l.dat";
const std::string settingName = "Kavor_l.vyp";

// A folder as the current folder while this lives.
struct InFolder
{
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path &folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous); }
};

// A fresh folder of its own as the current folder for one test, removed afterwards.
struct ScratchFolder
{
    fs::path path = makeFolder();
    InFolder current{path};

    static fs::path makeFolder()
    {
        std::random_device random;
        fs::path folder = fs::temp_directory_path() / ("kavorin-seam-" + std::to_string(random()));
        fs::create_directory(folder);
        return folder;
    }
    ~ScratchFolder()
    {
        fs::current_path(current.previous);
        std::error_code ignored;
        // A read-only file cannot be removed on Windows.
        for (const auto &entry : fs::recursive_directory_iterator(path, ignored))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove_all(path, ignored);
    }
};

void writeFile(const fs::path &path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    REQUIRE(out.good());
}

std::string contentsOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    REQUIRE(in.good());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool underWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// Wine's ReplaceFileW moves the note aside through an empty "rf*.tmp" file of its own, and leaves
// it behind when the move fails; Windows' does neither.
bool isWinesLeftover(const fs::directory_entry &entry)
{
    const std::string name = entry.path().filename().string();
    return underWine() && name.starts_with("rf") && name.ends_with(".tmp") && entry.file_size() == 0;
}

// The names in a folder, sorted, one line each: a failure shows them.
std::string namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        if (!isWinesLeftover(entry))
            names.insert(entry.path().filename().string());
    }
    std::string lines;
    for (const std::string &name : names)
        lines += name + "\n";
    return lines;
}

void makeReadOnly(const fs::path &path)
{
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

std::string everyByte()
{
    std::string bytes;
    for (int value = 0; value < 256; ++value)
        bytes.push_back(char(value));
    return bytes;
}

// Another holder of a file: with no sharing at all (Windows' share mode 0, or the exclusive flock
// that the POSIX seam honours), or a reader that lets others read and write (a shared flock).
class Holder
{
public:
    enum Kind { Exclusive, SharingReader };

    Holder(const fs::path &path, Kind kind)
    {
#ifdef _WIN32
        const DWORD access = kind == Exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        const DWORD share = kind == Exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        m_handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(m_handle != INVALID_HANDLE_VALUE);
#else
        m_fd = ::open(path.c_str(), kind == Exclusive ? O_RDWR | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
        REQUIRE(m_fd >= 0);
        REQUIRE(flock(m_fd, (kind == Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0);
#endif
    }
    ~Holder()
    {
#ifdef _WIN32
        CloseHandle(m_handle);
#else
        ::close(m_fd);
#endif
    }
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;

private:
#ifdef _WIN32
    HANDLE m_handle;
#else
    int m_fd;
#endif
};

// What stands in a file's place before a test opens it.
enum class Obstacle { None, Missing, MissingFolder, FileAsFolder, Directory, ReadOnly, Held, BeingRead, SecondName };

// Puts the obstacle in place of name (in the current folder); the content a file there starts with
// is "old". A held file stays held while the returned holder lives.
std::unique_ptr<Holder> place(Obstacle obstacle, std::string &name)
{
    switch (obstacle) {
    case Obstacle::Missing:
        return nullptr;
    case Obstacle::MissingFolder:
        name = "nowhere/" + name;
        return nullptr;
    case Obstacle::FileAsFolder:
        writeFile("plain", "old");
        name = "plain/" + name;
        return nullptr;
    case Obstacle::Directory:
        fs::create_directory(name);
        return nullptr;
    case Obstacle::None:
    case Obstacle::ReadOnly:
    case Obstacle::Held:
    case Obstacle::BeingRead:
    case Obstacle::SecondName:
        break;
    }
    writeFile(name, "old");
    if (obstacle == Obstacle::ReadOnly)
        makeReadOnly(name);
    if (obstacle == Obstacle::SecondName)
        fs::create_hard_link(name, "second");
    if (obstacle == Obstacle::Held)
        return std::make_unique<Holder>(name, Holder::Exclusive);
    if (obstacle == Obstacle::BeingRead)
        return std::make_unique<Holder>(name, Holder::SharingReader);
    return nullptr;
}

struct TextCase
{
    const char *name;
    Obstacle obstacle;
    Number error;
};

// Set when a case could not run here; main() then reports the run as skipped.
bool skipped = false;

// The folder of obstacles that only root can make (scripts in tests/seam make it), or nothing.
fs::path obstacleFolder()
{
    const char *folder = std::getenv("KAVORIN_SEAM_OBSTACLES");
    if (!folder || !*folder)
        return {};
    std::string path = folder;
    // Under wine the Linux file system is drive Z:.
    if (onWindows && path.front() == '/')
        path = "Z:" + path;
    return path;
}

// The obstacle made by the fixture, or empty with a message saying why the case cannot run.
fs::path obstacle(const char *which)
{
    const fs::path folder = obstacleFolder();
    if (folder.empty()) {
        MESSAGE("skipped: KAVORIN_SEAM_OBSTACLES names no folder of obstacles");
        skipped = true;
        return {};
    }
    const fs::path why = folder / (std::string(which) + ".unavailable");
    if (fs::exists(why)) {
        MESSAGE("skipped: " << contentsOf(why));
        skipped = true;
        return {};
    }
    REQUIRE(fs::is_directory(folder / which));
    return folder / which;
}

} // namespace

TEST_CASE("a text file opened for reading gives the system's number when it cannot be")
{
    const TextCase cases[] = {
        {"being read by another", Obstacle::BeingRead, {0, 0}},
        {"missing", Obstacle::Missing, fileNotFound},
        {"in a missing folder", Obstacle::MissingFolder, folderMissing},
        {"in a file's place of a folder", Obstacle::FileAsFolder, fileAsFolder},
        {"a directory", Obstacle::Directory, accessDenied},
        {"held with no sharing", Obstacle::Held, heldElsewhere},
        {"with a second name", Obstacle::SecondName, accessDenied},
    };
    for (const TextCase &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        std::string name = settingName;
        const auto holder = place(row.obstacle, name);
        fileseam::TextHandle file;
        CHECK(file.openForReading(name) == row.error.here());
        CHECK(file.isOpen() == (row.error.here() == 0));
    }
}

TEST_CASE("a text file opened for writing beside an obstacle gives the system's number; one refused keeps its content")
{
    const TextCase cases[] = {
        {"in a missing folder", Obstacle::MissingFolder, folderMissing},
        {"in a file's place of a folder", Obstacle::FileAsFolder, fileAsFolder},
        {"a directory", Obstacle::Directory, accessDenied},
        {"read-only, for every user", Obstacle::ReadOnly, accessDenied},
        {"held with no sharing", Obstacle::Held, heldElsewhere},
        {"being read by another that lets others write", Obstacle::BeingRead, readerLetsWrite},
        {"with a second name", Obstacle::SecondName, accessDenied},
    };
    for (const TextCase &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        std::string name = settingName;
        {
            const auto holder = place(row.obstacle, name);
            fileseam::TextHandle file;
            CHECK(file.openForWriting(name) == row.error.here());
            CHECK(file.isOpen() == (row.error.here() == 0));
        }
        if (row.error.here() != 0 && fs::is_regular_file(name))
            CHECK(contentsOf(name) == "old");
    }
}

TEST_CASE("a text file takes every byte value and gives it back")
{
    ScratchFolder scratch;
    writeFile(settingName, std::string(1000, 'x')); // longer than what replaces it: cut, not overwritten
    const std::string bytes = everyByte();
    {
        fileseam::TextHandle file;
        REQUIRE(file.openForWriting(settingName) == 0);
        CHECK(file.write(bytes.substr(0, 100)) == 0);
        CHECK(file.write(bytes.substr(100)) == 0);
        CHECK(file.close() == 0);
        CHECK_FALSE(file.isOpen());
    }
    CHECK(contentsOf(settingName) == bytes);

    fileseam::TextHandle file;
    REQUIRE(file.openForReading(settingName) == 0);
    // A second reader may share it.
    fileseam::TextHandle other;
    CHECK(other.openForReading(settingName) == 0);
    std::string read;
    char buffer[128];
    int error = -1;
    for (std::ptrdiff_t got; (got = file.read(buffer, sizeof buffer, error)) > 0;)
        read.append(buffer, std::size_t(got));
    CHECK(error == -1);
    CHECK(read == bytes);
    CHECK(file.close() == 0);
}

TEST_CASE("a text file opened for writing is created when missing and released when closed")
{
    ScratchFolder scratch;
    fileseam::TextHandle file;
    REQUIRE(file.openForWriting(settingName) == 0);
    CHECK(file.write("1\r\n") == 0);
    CHECK(file.close() == 0);
    CHECK(contentsOf(settingName) == "1\r\n");
    // Nobody holds it any more: it can be opened with no sharing again.
    CHECK(file.openForWriting(settingName) == 0);
    CHECK(file.close() == 0);
    CHECK(contentsOf(settingName).empty());
}

TEST_CASE("a note that cannot be read gives no bytes")
{
    const struct
    {
        const char *name;
        Obstacle obstacle;
    } cases[] = {
        {"missing", Obstacle::Missing},
        {"in a missing folder", Obstacle::MissingFolder},
        {"a directory", Obstacle::Directory},
        {"held with no sharing", Obstacle::Held},
        {"being read by another", Obstacle::BeingRead},
    };
    for (const auto &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        std::string name = noteName;
        const auto holder = place(row.obstacle, name);
        fileseam::NotePlace note(name);
        std::string bytes;
        CHECK_FALSE(note.read(1000, bytes));
    }
}

TEST_CASE("a note is read up to its limit and released")
{
    const struct
    {
        const char *name;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"whole", 300, everyByte().substr(0, 200)},
        {"one beyond its size", 201, everyByte().substr(0, 200)},
        {"cut at the limit", 100, everyByte().substr(0, 100)},
        {"nothing asked", 0, ""},
    };
    for (const auto &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        writeFile(noteName, everyByte().substr(0, 200));
        fileseam::NotePlace note(noteName);
        std::string bytes = "stale";
        CHECK(note.read(row.limit, bytes));
        CHECK(bytes == row.expected);
        // Released: a file still open could not be removed on Windows.
        CHECK(fs::remove(noteName));
    }
}

TEST_CASE("a saved note holds exactly the bytes given")
{
    const struct
    {
        const char *name;
        bool existing;
        std::string bytes;
    } cases[] = {
        {"first save", false, "Memo1\r\n"},
        {"every byte value", true, everyByte()},
        {"shorter than before", true, "a"},
        {"empty", true, ""},
    };
    for (const auto &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        if (row.existing)
            writeFile(noteName, std::string(1000, 'o'));
        fileseam::NotePlace note(noteName);
        CHECK(note.save(row.bytes) == fileseam::NotePlace::Saved::Yes);
        CHECK(contentsOf(noteName) == row.bytes);
        std::string back;
        CHECK(note.read(row.bytes.size() + 1, back));
        CHECK(back == row.bytes);
        CHECK(namesIn(scratch.path) == noteName + "\n");
    }
}

TEST_CASE("a note that cannot be replaced stays as it was")
{
    const struct
    {
        const char *name;
        Obstacle obstacle;
    } cases[] = {
        {"read-only, for every user", Obstacle::ReadOnly}, {"held with no sharing", Obstacle::Held},
        {"being read by another", Obstacle::BeingRead},    {"a directory", Obstacle::Directory},
        {"in a missing folder", Obstacle::MissingFolder},
    };
    for (const auto &row : cases) {
        INFO("case: " << row.name);
        ScratchFolder scratch;
        std::string name = noteName;
        const std::string before = [&] {
            const auto holder = place(row.obstacle, name);
            const auto names = namesIn(scratch.path);
            fileseam::NotePlace note(name);
            CHECK(note.save("new") == fileseam::NotePlace::Saved::CannotCreate);
            return names;
        }();
        if (fs::is_regular_file(name))
            CHECK(contentsOf(name) == "old");
        // No new file is left behind.
        CHECK(namesIn(scratch.path) == before);
    }
}

TEST_CASE("a note stays where it was first found when the current folder changes")
{
    ScratchFolder first;
    writeFile(noteName, "old");
    fileseam::NotePlace note(noteName);
    std::string bytes;
    REQUIRE(note.read(100, bytes));
    {
        ScratchFolder second;
        CHECK(note.save("new") == fileseam::NotePlace::Saved::Yes);
        CHECK(namesIn(second.path) == "");
    }
    CHECK(contentsOf(first.path / noteName) == "new");
}

// Which file a path names, as the seam tells its notes apart: device and inode, or volume and
// file index.
rewritecopy::Identity identityOf(const fs::path &path)
{
#ifdef _WIN32
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    REQUIRE(known);
    return {information.dwVolumeSerialNumber,
            (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
#else
    struct stat status;
    REQUIRE(stat(path.c_str(), &status) == 0);
    return {std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
#endif
}

// The user's state folder, where a rewrite keeps its copy when the note's folder takes no new file.
fs::path stateFolder()
{
    const char *base = std::getenv(onWindows ? "LOCALAPPDATA" : "XDG_STATE_HOME");
    REQUIRE(base != nullptr);
    return fs::path(base) / (onWindows ? "KavorinLumex" : "kavorinlumex");
}

TEST_CASE("a rewrite in the note's own file that was cut off at any step leaves the old note or the new one")
{
    // What each step of the rewrite leaves: the copy of the old text (cut short while it was made,
    // or whole), and the note as it was, part new and part old, or new.
    const std::string old = "the old note, longer than the new one\r\n", next = "the new note\r\n";
    enum Note { Old, Mixed, New };
    const struct
    {
        const char *name;
        bool inStateFolder;
        bool copyCutShort;
        Note note;
        const std::string &expected;
    } cases[] = {
        {"copy cut short, note untouched", false, true, Old, old},
        {"copy made, note untouched", false, false, Old, old},
        {"copy made, new text written over the old", false, false, Mixed, old},
        {"copy made, note holds the new text", false, false, New, next},
        {"in the state folder: copy made, new text written over the old", true, false, Mixed, old},
        {"in the state folder: copy made, note holds the new text", true, false, New, next},
        {"in the state folder: copy cut short, note untouched", true, true, Old, old},
    };
    for (const auto &row : cases) {
        INFO("case: " << std::string(row.name));
        ScratchFolder scratch;
        writeFile(noteName, old);
        const rewritecopy::Identity identity = identityOf(noteName);
        std::string copy = rewritecopy::make(identity, old, next);
        if (row.copyCutShort)
            copy.resize(copy.size() - 5);
        const fs::path folder = row.inStateFolder ? stateFolder() : scratch.path;
        fs::create_directories(folder);
        const fs::path copyPath = folder / rewritecopy::fileName(noteName, identity);
        writeFile(copyPath, copy);
        // Written in place, as the rewrite writes: the note keeps its identity.
        {
            std::fstream note(noteName, std::ios::binary | std::ios::in | std::ios::out);
            if (row.note != Old)
                note.write(next.data(), std::streamsize(next.size()));
            REQUIRE(note.good());
        }
        if (row.note == New)
            fs::resize_file(noteName, next.size());
        REQUIRE(identityOf(noteName) == identity);

        fileseam::NotePlace note(noteName);
        std::string bytes;
        CHECK(note.read(1000, bytes));
        CHECK(bytes == row.expected);
        CHECK(contentsOf(noteName) == row.expected);
        CHECK_FALSE(fs::exists(copyPath));
        CHECK(namesIn(scratch.path) == noteName + "\n");
    }
}

TEST_CASE("a save writes only into the note that was loaded, never into a file that took its name since")
{
    const struct
    {
        const char *name;
        bool hardLink;
    } cases[] = {
        {"another file put at the name", false},
        {"a second name of another file put at the name", true},
    };
    for (const auto &row : cases) {
        INFO("case: " << std::string(row.name));
        ScratchFolder scratch;
        writeFile(noteName, "the note\r\n");
        writeFile("other", "another file's own text\r\n");
        fileseam::NotePlace note(noteName);
        std::string bytes;
        REQUIRE(note.read(1000, bytes));
        fs::rename(noteName, "moved");
        if (row.hardLink)
            fs::create_hard_link("other", noteName);
        else
            fs::copy_file("other", noteName);

        const fileseam::NotePlace::Saved saved = note.save("typed\r\n");
        // Either the name gets a new file of the note's, or the save fails; the file found there
        // is never written.
        CHECK(saved != fileseam::NotePlace::Saved::WriteFailed);
        CHECK(contentsOf(noteName) ==
              (saved == fileseam::NotePlace::Saved::Yes ? "typed\r\n" : "another file's own text\r\n"));
        CHECK(contentsOf("other") == "another file's own text\r\n");
        CHECK(contentsOf("moved") == "the note\r\n");
    }
}

#ifdef _WIN32
// A save that dies right after the nth successful call of a system function, as a kill or a power
// cut between two steps would leave it: the test program run again as a child with
// --die-after FUNCTION N, whose calls of that function go through a counter put in its import
// table.
namespace dying {

const char *function = nullptr;
int remaining = 0;
void *original = nullptr;
constexpr UINT diedExitCode = 86;

void survive(BOOL result)
{
    if (result && --remaining == 0)
        TerminateProcess(GetCurrentProcess(), diedExitCode);
}

BOOL WINAPI writeFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped)
{
    const BOOL result = reinterpret_cast<decltype(&WriteFile)>(original)(file, data, size, written, overlapped);
    survive(result);
    return result;
}

BOOL WINAPI oneHandle(HANDLE file)
{
    const BOOL result = reinterpret_cast<BOOL(WINAPI *)(HANDLE)>(original)(file);
    survive(result);
    return result;
}

BOOL WINAPI deleteFile(LPCWSTR path)
{
    const BOOL result = reinterpret_cast<decltype(&DeleteFileW)>(original)(path);
    survive(result);
    return result;
}

// Puts replacement in the program's import table in place of the named function.
bool hook(const char *name, void *replacement)
{
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    bool hooked = false;
    for (auto *module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); module->Name;
         ++module) {
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::string_view(reinterpret_cast<const char *>(byName->Name)) != name)
                continue;
            DWORD previous;
            VirtualProtect(&slots->u1.Function, sizeof(void *), PAGE_READWRITE, &previous);
            original = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void *), previous, &previous);
            hooked = true;
        }
    }
    return hooked;
}

// The child's part: the save, dying at its step. Exit code 0: the step was never reached.
int saveAndDie(const char *functionName, int nth)
{
    function = functionName;
    remaining = nth;
    void *replacement = std::string_view(function) == "WriteFile"     ? reinterpret_cast<void *>(&writeFile)
                        : std::string_view(function) == "DeleteFileW" ? reinterpret_cast<void *>(&deleteFile)
                                                                      : reinterpret_cast<void *>(&oneHandle);
    if (!hook(function, replacement))
        return 2;
    fileseam::NotePlace note(noteName);
    note.save("the new note\r\n");
    return 0;
}

// Runs this program again as a child in the current folder that dies after the step.
UINT runDyingSave(const char *functionName, int nth)
{
    wchar_t self[MAX_PATH];
    REQUIRE(GetModuleFileNameW(nullptr, self, MAX_PATH) > 0);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --die-after ";
    command += std::wstring(functionName, functionName + std::strlen(functionName)) + L" " + std::to_wstring(nth);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    REQUIRE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace dying
#endif

TEST_SUITE("obstacles")
{
    TEST_CASE("a full disk fails the save and keeps the previous note whole")
    {
        const fs::path folder = obstacle("small-disk");
        if (folder.empty())
            return;
        InFolder current(folder);
        writeFile(noteName, "old");
        {
            fileseam::NotePlace note(noteName);
            CHECK(note.save(std::string(1024 * 1024, 'n')) == fileseam::NotePlace::Saved::WriteFailed);
        }
        CHECK(contentsOf(noteName) == "old");
        CHECK(namesIn(folder) == noteName + "\n");
        fs::remove(noteName);
    }

    TEST_CASE("a full disk fails a text file's write with the system's number")
    {
        const fs::path folder = obstacle("small-disk");
        if (folder.empty())
            return;
        InFolder current(folder);
        {
            fileseam::TextHandle file;
            REQUIRE(file.openForWriting(settingName) == 0);
            const int written = file.write(std::string(1024 * 1024, '1'));
            const int closed = file.close();
            // Some systems take the bytes and report the full disk only at the close.
            CHECK((written != 0 ? written : closed) == diskFull.here());
        }
        fs::remove(settingName);
    }

    TEST_CASE("a note whose name cannot be replaced stays whole and no new file is left")
    {
        // The fixture's note is immutable: it can be read, and a new file beside it can be written,
        // but nothing takes its name.
        const fs::path folder = obstacle("fixed-note");
        if (folder.empty())
            return;
        InFolder current(folder);
        const std::string before = contentsOf(noteName);
        {
            fileseam::NotePlace note(noteName);
            CHECK(note.save("new") == fileseam::NotePlace::Saved::WriteFailed);
        }
        CHECK(contentsOf(noteName) == before);
        CHECK(namesIn(folder) == noteName + "\n");
    }

    TEST_CASE("a note in a folder that takes no new file is rewritten in its own file")
    {
        const fs::path folder = obstacle("closed-folder");
        if (folder.empty())
            return;
        InFolder current(folder);
        fileseam::NotePlace note(noteName);
        CHECK(note.save(everyByte()) == fileseam::NotePlace::Saved::Yes);
        CHECK(contentsOf(noteName) == everyByte());
        CHECK(note.save("a") == fileseam::NotePlace::Saved::Yes);
        CHECK(contentsOf(noteName) == "a");
        CHECK(namesIn(folder) == noteName + "\n");
    }

#ifdef _WIN32
    TEST_CASE("a rewrite in the note's own file killed after any step leaves the old note or the new one")
    {
        // The copy of the old text is written and flushed, the new text written over the note, the
        // note cut to size and flushed, the copy deleted.
        const fs::path folder = obstacle("closed-folder");
        if (folder.empty())
            return;
        InFolder current(folder);
        const std::string old = "the old note, longer than the new one\r\n", next = "the new note\r\n";
        const struct
        {
            const char *function;
            int nth;
            const std::string &expected;
        } cases[] = {
            {"WriteFile", 1, old},     {"FlushFileBuffers", 1, old},  {"WriteFile", 2, old},
            {"SetEndOfFile", 1, next}, {"FlushFileBuffers", 2, next}, {"DeleteFileW", 1, next},
        };
        for (const auto &row : cases) {
            INFO("killed after " << std::string(row.function) << " #" << row.nth);
            {
                std::ofstream note(noteName, std::ios::binary | std::ios::trunc);
                note.write(old.data(), std::streamsize(old.size()));
            }
            REQUIRE(contentsOf(noteName) == old);
            CHECK(dying::runDyingSave(row.function, row.nth) == dying::diedExitCode);
            fileseam::NotePlace note(noteName);
            std::string bytes;
            CHECK(note.read(1000, bytes));
            CHECK(bytes == row.expected);
            CHECK(contentsOf(noteName) == row.expected);
            CHECK(namesIn(folder) == noteName + "\n");
            CHECK(namesIn(stateFolder()) == "");
        }
        std::ofstream restore(noteName, std::ios::binary | std::ios::trunc);
        restore << "old note\r\n";
    }
#endif

    TEST_CASE("a rewrite in the note's own file that fills the disk puts the previous note back")
    {
        const fs::path folder = obstacle("small-closed");
        if (folder.empty())
            return;
        InFolder current(folder);
        const std::string before = contentsOf(noteName);
        fileseam::NotePlace note(noteName);
        CHECK(note.save(std::string(1024 * 1024, 'n')) == fileseam::NotePlace::Saved::WriteFailed);
        CHECK(contentsOf(noteName) == before);
        CHECK(namesIn(folder) == noteName + "\n");
    }

    TEST_CASE("a FIFO in a file's place is refused at once")
    {
        const fs::path folder = obstacle("fifo");
        if (folder.empty())
            return;
        InFolder current(folder);
        fileseam::NotePlace note(noteName);
        std::string bytes;
        CHECK_FALSE(note.read(1000, bytes));
        CHECK(note.save("new") == fileseam::NotePlace::Saved::CannotCreate);
        fileseam::TextHandle file;
        CHECK(file.openForReading(settingName) == accessDenied.here());
        CHECK(file.openForWriting(settingName) == accessDenied.here());
        // Nothing took their place, and nothing was left beside them. (Wine's stat() does not see
        // a FIFO at all; its folder listing does.)
        CHECK(namesIn(folder) == settingName + "\n" + noteName + "\n");
    }
}

// A run whose cases could not all run here is reported to CTest as skipped, never as passed.
int main(int argc, char **argv)
{
#ifdef _WIN32
    if (argc == 4 && std::string_view(argv[1]) == "--die-after")
        return dying::saveAndDie(argv[2], std::atoi(argv[3]));
#endif
    constexpr int skippedExitCode = 77;
    doctest::Context context(argc, argv);
    const int failures = context.run();
    if (context.shouldExit() || failures != 0)
        return failures;
    return skipped ? skippedExitCode : 0;
}
