// SPDX-License-Identifier: MIT
// Reading the auto-close flag: whatever the setting file holds, settingfile::readFlag gives the
// same flag or raises the same error number as a plain reader written straight from the file's
// rules, and leaves the file closed and unlocked with no error pending. Files far larger than an
// input, sparse ones of up to a terabyte among them, are described by a short header (see
// FileShape); each must still be decided within the fuzzer's time limit per input.

#include "core/errors.h"
#include "platform/posix/posixfile.h"
#include "storage/settingfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

struct Outcome
{
    int flag = 0;
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

// Only the first MiB of a file is read.
constexpr std::uint64_t readLimit = 1024 * 1024;

// The setting file an input stands for. An input that starts with 0xFE inserts a run of one byte
// into the rest of the input: after the marker, one byte gives the run's place in the rest, one
// the byte (0 makes the run a hole, which takes no disk and reads as NULs) and five its length,
// little-endian: a hole of up to a terabyte, a written run of up to twice the read limit. Any
// other input is the file itself.
struct FileShape
{
    std::string_view before;
    char fill = 0;
    std::uint64_t runLength = 0;
    std::string_view after;

    static FileShape of(std::string_view input)
    {
        constexpr std::size_t headerSize = 8;
        if (input.size() < headerSize || static_cast<unsigned char>(input[0]) != 0xfe)
            return {input, 0, 0, {}};
        const std::string_view rest = input.substr(headerSize);
        const std::size_t place = std::min<std::size_t>(static_cast<unsigned char>(input[1]), rest.size());
        FileShape shape{rest.substr(0, place), input[2], 0, rest.substr(place)};
        for (std::size_t i = 0; i < 5; ++i)
            shape.runLength |= std::uint64_t(static_cast<unsigned char>(input[3 + i])) << (8 * i);
        if (shape.fill != 0)
            shape.runLength %= 2 * readLimit + 1; // written out: keeps each input quick
        return shape;
    }

    // The file's bytes, a run longer than the read limit cut to it: the same first readLimit bytes.
    std::string prefix() const
    {
        std::string bytes(before);
        bytes.append(std::min(runLength, readLimit), fill);
        bytes.append(after);
        return bytes;
    }

    void write(const char *path) const
    {
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || !writeAll(fd, before.data(), before.size()))
            std::abort();
        if (fill == 0) {
            const off_t end = off_t(before.size() + runLength);
            if (ftruncate(fd, end) != 0 || lseek(fd, end, SEEK_SET) != end)
                std::abort();
        } else {
            const std::string run(runLength, fill);
            if (!writeAll(fd, run.data(), run.size()))
                std::abort();
        }
        if (!writeAll(fd, after.data(), after.size()) || ::close(fd) != 0)
            std::abort();
    }
};

// The rules, one by one: only the first MiB is read; blanks and control codes (0x1A excepted)
// skipped; the text ends at the end of what is read or at 0x1A; a word of at most 32 characters
// above 0x20; decimal with an optional sign in -2147483647..2147483647, or "$" and at most 8
// significant hexadecimal digits read as a signed 32-bit value; anything else is error 106.
Outcome referenceRead(std::string_view data)
{
    data = data.substr(0, readLimit);
    const std::size_t softEnd = data.find('\x1a');
    if (softEnd != std::string_view::npos)
        data = data.substr(0, softEnd);

    std::size_t start = 0;
    while (start < data.size() && static_cast<unsigned char>(data[start]) <= 0x20)
        ++start;
    if (start == data.size())
        return {0, 0};
    std::size_t end = start;
    while (end < data.size() && end - start < 32 && static_cast<unsigned char>(data[end]) > 0x20)
        ++end;
    const std::string_view word = data.substr(start, end - start);
    const Outcome invalid{0, 106};

    if (word.front() == '$') {
        std::string_view digits = word.substr(1);
        if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
            return invalid;
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
        if (digits.size() > 8)
            return invalid;
        const auto value =
            static_cast<std::uint32_t>(std::strtoul(std::string(digits.empty() ? "0" : digits).c_str(), nullptr, 16));
        return {static_cast<std::int32_t>(value), 0};
    }

    std::string_view digits = word;
    const bool negative = digits.front() == '-';
    if (digits.front() == '-' || digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return invalid;
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
    if (digits.size() > 10)
        return invalid;
    const long long magnitude = digits.empty() ? 0 : std::stoll(std::string(digits));
    if (magnitude > 2147483647)
        return invalid;
    return {static_cast<int>(negative ? -magnitude : magnitude), 0};
}

Outcome programRead()
{
    Outcome outcome;
    try {
        outcome.flag = settingfile::readFlag();
    } catch (const EInOutError &failure) {
        outcome.error = failure.errorCode;
    }
    // A file still open would still hold its shared lock and refuse the rewrite's exclusive one.
    PosixFile probe = PosixFile::open(settingfile::fileName, O_RDONLY);
    if (!probe.isValid() || !probe.lock(true) || ioerror::pending() != 0) {
        std::fprintf(stderr, "the setting file was left open or with an error pending\n");
        std::abort();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // One scratch directory for the whole run; readFlag reads from the working directory.
    static QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const FileShape shape = FileShape::of({reinterpret_cast<const char *>(data), size});
    shape.write(settingfile::fileName);
    const Outcome expected = referenceRead(shape.prefix());
    const Outcome actual = programRead();
    if (!(actual == expected)) {
        std::fprintf(stderr, "readFlag gave flag %d, error %d; the rules give flag %d, error %d\n", actual.flag,
                     actual.error, expected.flag, expected.error);
        std::abort();
    }
    return 0;
}
