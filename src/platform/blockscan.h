// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <bit>

#if defined(__SSE2__) && !defined(KAVORIN_NO_SIMD)
#include <emmintrin.h>
#define KAVORIN_BLOCKSCAN_SSE2 1
#endif

// The byte passes between the note file and the memo go sixteen bytes or code units at a time:
// one step tells which of them need a closer look (a line break, a letter outside ASCII) and the
// rest is copied as a whole. On x86 a few SSE2 instructions (part of every x86-64) do each step;
// elsewhere a loop does the same (KAVORIN_NO_SIMD picks the loops anywhere, as tests do). Each
// mask has bit i for the i-th byte or unit of the block.
namespace blockscan {

inline constexpr qsizetype length = 16;

#ifdef KAVORIN_BLOCKSCAN_SSE2

inline __m128i load(const void *at)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(at));
}

inline unsigned equalTo(const char *in, char wanted)
{
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load(in), _mm_set1_epi8(wanted))));
}

inline unsigned equalTo(const char16_t *in, char16_t wanted)
{
    const __m128i unit = _mm_set1_epi16(short(wanted));
    const __m128i low = _mm_cmpeq_epi16(load(in), unit);
    const __m128i high = _mm_cmpeq_epi16(load(in + 8), unit);
    return unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
}

inline unsigned nonAsciiBytes(const unsigned char *in)
{
    return unsigned(_mm_movemask_epi8(load(in)));
}

inline unsigned nonAsciiUnits(const char16_t *in)
{
    const __m128i highBits = _mm_set1_epi16(short(0xff80));
    const __m128i asciiLow = _mm_cmpeq_epi16(_mm_and_si128(load(in), highBits), _mm_setzero_si128());
    const __m128i asciiHigh = _mm_cmpeq_epi16(_mm_and_si128(load(in + 8), highBits), _mm_setzero_si128());
    return ~unsigned(_mm_movemask_epi8(_mm_packs_epi16(asciiLow, asciiHigh))) & 0xffff;
}

// widen - the sixteen bytes as sixteen code units.
inline void widen(const unsigned char *in, char16_t *out)
{
    const __m128i bytes = load(in);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
}

// narrow - the sixteen units' bytes where they are ASCII; the others are the caller's to write.
inline void narrow(const char16_t *in, unsigned char *out)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(load(in), load(in + 8)));
}

#else

inline unsigned equalTo(const char *in, char wanted)
{
    unsigned mask = 0;
    for (qsizetype i = 0; i < length; ++i)
        mask |= unsigned(in[i] == wanted) << i;
    return mask;
}

inline unsigned equalTo(const char16_t *in, char16_t wanted)
{
    unsigned mask = 0;
    for (qsizetype i = 0; i < length; ++i)
        mask |= unsigned(in[i] == wanted) << i;
    return mask;
}

inline unsigned nonAsciiBytes(const unsigned char *in)
{
    unsigned mask = 0;
    for (qsizetype i = 0; i < length; ++i)
        mask |= unsigned(in[i] >= 0x80) << i;
    return mask;
}

inline unsigned nonAsciiUnits(const char16_t *in)
{
    unsigned mask = 0;
    for (qsizetype i = 0; i < length; ++i)
        mask |= unsigned(in[i] >= 0x80) << i;
    return mask;
}

inline void widen(const unsigned char *in, char16_t *out)
{
    for (qsizetype i = 0; i < length; ++i)
        out[i] = in[i];
}

inline void narrow(const char16_t *in, unsigned char *out)
{
    for (qsizetype i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(in[i]);
}

#endif

// The line breaks of a text (bytes or code units) that are not CR LF: each lone CR and lone LF
// grows by one when it becomes CR LF. LF CR is two lone breaks.
struct LoneBreaks
{
    qsizetype count = 0;
    bool anyCarriageReturn = false;
};

template <typename Unit>
LoneBreaks countLoneBreaks(const Unit *data, qsizetype size)
{
    LoneBreaks lone;
    unsigned crEndingLastBlock = 0;
    unsigned anyCr = 0;
    qsizetype i = 0;
    for (; i + length <= size; i += length) {
        const unsigned cr = equalTo(data + i, Unit('\r'));
        const unsigned lf = equalTo(data + i, Unit('\n'));
        const unsigned loneLf = lf & ~(cr << 1 | crEndingLastBlock);
        const unsigned loneCr = cr & ~(lf >> 1) & ~(1u << (length - 1)); // the last waits a block
        const unsigned lastCrLone = crEndingLastBlock & ~lf;
        // Rare in a CR LF text, so the count (no single instruction on every x86-64) is rare too.
        if ((loneLf | loneCr | lastCrLone) != 0)
            lone.count += std::popcount(loneLf) + std::popcount(loneCr) + lastCrLone;
        crEndingLastBlock = cr >> (length - 1);
        anyCr |= cr;
    }
    if (crEndingLastBlock && (i == size || data[i] != Unit('\n')))
        ++lone.count;
    for (; i < size; ++i) {
        if (data[i] == Unit('\r')) {
            anyCr = 1;
            lone.count += i + 1 == size || data[i + 1] != Unit('\n');
        } else if (data[i] == Unit('\n')) {
            lone.count += i == 0 || data[i - 1] != Unit('\r');
        }
    }
    lone.anyCarriageReturn = anyCr != 0;
    return lone;
}

} // namespace blockscan
