// SPDX-License-Identifier: MIT
// Reading the auto-close flag: whatever the setting file holds, settingfile::readFlag gives the
// same flag or raises the same error number as a plain reader written straight from the file's
// rules, and leaves the file closed and unlocked with no error pending.

#include "platform/errors.h"
#include "platform/ioerror.h"
#include "platform/posixfile.h"
#include "storage/settingfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct Outcome
{
    int flag = 0;
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

// The rules, one by one: blanks and control codes (0x1A excepted) skipped; the text ends at the
// end of the data or at 0x1A; a word of at most 32 characters above 0x20; decimal with an
// optional sign in -2147483647..2147483647, or "$" and at most 8 significant hexadecimal digits
// read as a signed 32-bit value; anything else is error 106.
Outcome referenceRead(std::string_view data)
{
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
        const auto value = static_cast<std::uint32_t>(std::strtoul(std::string(digits.empty() ? "0" : digits).c_str(), nullptr, 16));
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
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    {
        QFile file(settingfile::fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes.data(), qint64(size)) != qint64(size))
            std::abort();
    }
    const Outcome expected = referenceRead(bytes);
    const Outcome actual = programRead();
    if (!(actual == expected)) {
        std::fprintf(stderr, "readFlag gave flag %d, error %d; the rules give flag %d, error %d\n",
                     actual.flag, actual.error, expected.flag, expected.error);
        std::abort();
    }
    return 0;
}
