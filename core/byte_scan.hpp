#pragma once

// Text crossing the program is mostly long runs of plain ASCII: flag names, numbers, JSON
// punctuation. The JSON reader and writer and the page's script writer look at it sixteen
// bytes at a time and stop only where one of theirs needs care.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelva::core {

#if defined(__SSE2__)
// Inlined always: it is a dozen instructions, called where every one counts.
template <char... Marked>
[[gnu::always_inline]] inline unsigned markedBytes(__m128i bytes) {
    // Compared as signed bytes, those outside ASCII are negative, so below the blank too.
    __m128i found = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
    ((found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Marked)))), ...);
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

// Bit i is set when byte i of the sixteen at `from` is a control character, a byte outside
// ASCII, or one of `Marked`.
template <char... Marked>
[[gnu::always_inline]] inline unsigned markedBytes(const char* from) {
#if defined(__SSE2__)
    return markedBytes<Marked...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#else
    unsigned marked = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(from[i]);
        if (c < 0x20 || c >= 0x80 || ((c == static_cast<unsigned char>(Marked)) || ...)) marked |= 1u << i;
    }
    return marked;
#endif
}

// The same for the sixteen bytes of `low` then `high`, each word's bytes in memory order: a
// short text gathered into registers by loads that stay inside it, without a trip through
// memory.
template <char... Marked>
[[gnu::always_inline]] inline unsigned markedBytes(std::uint64_t low, std::uint64_t high) {
#if defined(__SSE2__)
    return markedBytes<Marked...>(_mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
#else
    char bytes[16];
    std::memcpy(bytes, &low, 8);
    std::memcpy(bytes + 8, &high, 8);
    return markedBytes<Marked...>(bytes);
#endif
}

// Bit i is set when byte i of the sixteen at `from` is one of `Wanted`.
template <char... Wanted>
inline unsigned equalBytes(const char* from) {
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
