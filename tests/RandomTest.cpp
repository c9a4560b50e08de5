// juce::Random's integers against JUCE 8.0.6's stock generator: the project's JUCE tree makes nextInt inline,
// which must not change a single value, since the editor's texture is drawn from them.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "FrameworkSides.h"

#include <cstdint>
#include <vector>

TEST (Random, IntegersFollowTheStockGenerator)
{
    const std::int64_t seeds[] = {
        0, 1, 1978, -1, 0x7fffffffffffffffLL, static_cast<std::int64_t> (0x8000000000000000ULL)};
    const int limits[] = {1, 2, 520, 578, 1 << 16, 0x7fffffff};

    // Unbounded draws (a limit of 0) between the bounded ones, as a caller mixing both sees them.
    std::vector<int> draws;
    for (int i = 0; i < 20000; ++i)
        draws.push_back (i % 7 == 6 ? 0 : limits[i % 6]);

    for (const auto seed : seeds)
    {
        SCOPED_TRACE (seed);
        const auto expected = lexiphon::sides::stock::randomInts (seed, draws);
        juce::Random random (seed);
        for (std::size_t i = 0; i < draws.size(); ++i)
        {
            const auto actual = draws[i] == 0 ? random.nextInt() : random.nextInt (draws[i]);
            ASSERT_EQ (actual, expected[i]) << "draw " << i << ", limit " << draws[i];
        }
    }
}
