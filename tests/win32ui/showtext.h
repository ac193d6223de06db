// SPDX-License-Identifier: MIT
#pragma once

#include <doctest.h>

#include <cstdio>
#include <string>

// Failures show the texts, control characters escaped, long ones by their size and ends.
template <> struct doctest::StringMaker<std::u16string>
{
    static doctest::String convert(const std::u16string &text)
    {
        std::string shown = "u\"";
        const auto add = [&shown](char16_t c) {
            char escaped[12];
            if (c >= 0x20 && c < 0x7f)
                shown += char(c);
            else
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c)), shown += escaped;
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.size() > 80 && i == 30) {
                shown += "...(" + std::to_string(text.size()) + " characters)...";
                i = text.size() - 30;
            }
            add(text[i]);
        }
        return (shown + "\"").c_str();
    }
};
