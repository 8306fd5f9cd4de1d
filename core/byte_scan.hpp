#pragma once

// Text crossing the program is mostly long runs of plain ASCII: flag names, numbers, JSON
// punctuation. The JSON reader and writer and the page's script writer look at it sixteen
// bytes at a time and stop only where one of theirs needs care.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelva::core {

// Bit i is set when byte i of the sixteen at `from` is a control character, a byte outside
// ASCII, or one of `Marked`.
template <char... Marked>
unsigned markedBytes(const char* from) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    // Compared as signed bytes, those outside ASCII are negative, so below the blank too.
    __m128i found = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Marked)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(found));
#else
    unsigned marked = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        if (c < 0x20 || c >= 0x80 || ((c == static_cast<unsigned char>(Marked)) || ...)) marked |= 1u << i;
    }
    return marked;
#endif
}

// Bit i is set when byte i of the sixteen at `from` is one of `Wanted`.
template <char... Wanted>
unsigned equalBytes(const char* from) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i found = _mm_setzero_si128();
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Wanted)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(found));
#else
    unsigned found = 0;
    for (unsigned i = 0; i < 16; ++i)
        if (((from[i] == Wanted) || ...)) found |= 1u << i;
    return found;
#endif
}

}  // namespace kelva::core
