#pragma once

#include <array>

// Letters are indexed 0 (A) to 25 (Z) and sit on the white keys from middle C up.
inline constexpr int numLetters = 26;
inline constexpr std::array<int, 7> whiteKeyOffsets{0, 2, 4, 5, 7, 9, 11};

constexpr int noteForLetter (int letterIndex) noexcept
{
    return 60 + 12 * (letterIndex / 7) + whiteKeyOffsets[static_cast<std::size_t> (letterIndex % 7)];
}

constexpr bool isLetterIndex (int letterIndex) noexcept
{
    return static_cast<unsigned> (letterIndex) < static_cast<unsigned> (numLetters);
}
