// juce::Random's integers against the generator as JUCE 8.0.6 defines it: the project's JUCE tree makes
// nextInt inline, which must not change a single value, since the editor's texture is drawn from them.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdint>

namespace
{
class ReferenceRandom
{
public:
    explicit ReferenceRandom (std::int64_t seedValue)
        : seed (seedValue)
    {
    }

    int next()
    {
        seed =
            static_cast<std::int64_t> ((static_cast<std::uint64_t> (seed) * 0x5deece66dULL + 11) & 0xffffffffffffULL);
        return static_cast<int> (seed >> 16);
    }

    int next (int maxValue)
    {
        return static_cast<int> (
            (static_cast<std::uint64_t> (static_cast<unsigned int> (next())) * static_cast<std::uint64_t> (maxValue)) >>
            32);
    }

private:
    std::int64_t seed;
};
} // namespace

TEST (Random, IntegersFollowTheOriginalGenerator)
{
    const std::int64_t seeds[] = {
        0, 1, 1978, -1, 0x7fffffffffffffffLL, static_cast<std::int64_t> (0x8000000000000000ULL)};
    const int limits[] = {1, 2, 520, 578, 1 << 16, 0x7fffffff};

    for (const auto seed : seeds)
    {
        SCOPED_TRACE (seed);
        juce::Random random (seed);
        ReferenceRandom reference (seed);

        // Unbounded draws between the bounded ones, as a caller mixing both sees them.
        for (int i = 0; i < 20000; ++i)
        {
            if (i % 7 == 6)
            {
                ASSERT_EQ (random.nextInt(), reference.next()) << "draw " << i;
                continue;
            }
            const auto limit = limits[i % 6];
            ASSERT_EQ (random.nextInt (limit), reference.next (limit)) << "draw " << i << ", limit " << limit;
        }
    }
}
