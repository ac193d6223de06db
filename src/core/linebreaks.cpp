// SPDX-License-Identifier: MIT
#include "core/linebreaks.h"

namespace linebreaks {

// Works in two passes over one pairing rule: the first measures the result, the second writes it
// with no bounds check, so both must agree on which breaks are lone. The owning overload joins
// them and skips the second pass when nothing would grow.
std::size_t normalizedSize(std::string_view bytes)
{
    const char *const data = bytes.data();
    const std::size_t size = bytes.size();
    // Each lone CR and lone LF grows by one when it becomes CR LF.
    std::size_t lone = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\r')
            lone += i + 1 == size || data[i + 1] != '\n';
        else if (data[i] == '\n')
            lone += i == 0 || data[i - 1] != '\r';
    }
    return size + lone;
}

void normalize(std::string_view bytes, char *out)
{
    const char *const data = bytes.data();
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            *out++ = '\r';
            *out++ = '\n';
            // Steps over the LF of a pair already written: CR LF CR gives four bytes, not six.
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            *out++ = c;
        }
    }
}

std::string normalize(std::string bytes)
{
    const std::size_t size = normalizedSize(bytes);
    if (size == bytes.size())
        return bytes;
    std::string result(size, '\0');
    normalize(bytes, result.data());
    return result;
}

} // namespace linebreaks
