// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The note's line breaks: any on reading, CR LF on writing.
namespace linebreaks {

// normalizedSize - the size of bytes once every line break is CR LF: CR LF, a lone CR and a lone
// LF each become one CR LF (LF CR is two breaks). Equal to bytes.size() when only CR LF occur.
std::size_t normalizedSize(std::string_view bytes);

// normalize - writes the normalized bytes to out, which holds normalizedSize(bytes).
void normalize(std::string_view bytes, char *out);

// normalize - the same on an owned text; one that has only CR LF already comes back as it is,
// without a copy.
std::string normalize(std::string bytes);

} // namespace linebreaks
