#pragma once

// The single-channel box blur exactly as JUCE 8.0.6 ships it in juce_Image.cpp: for each row, then for each
// column, 2 x radius passes in place, each replacing every value by (before + value + after + 1) / 3 of the
// pass before it, a neighbour beyond either end counting as 0. Kept here to prove that a faster framework
// gives the same bytes, and to time it beside the framework's own.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace boxblurreference
{
inline void blurDataTriplets (std::uint8_t* d, int num, const int delta) noexcept
{
    std::uint32_t last = d[0];
    d[0] = static_cast<std::uint8_t> ((d[0] + d[delta] + 1) / 3);
    d += delta;

    num -= 2;

    do
    {
        const std::uint32_t newLast = d[0];
        d[0] = static_cast<std::uint8_t> ((last + d[0] + d[delta] + 1) / 3);
        d += delta;
        last = newLast;
    } while (--num > 0);

    d[0] = static_cast<std::uint8_t> ((last + d[0] + 1) / 3);
}

// Width and height must be at least 3, as the framework asserts.
inline void blurSingleChannelImage (
    std::uint8_t* const data, const int width, const int height, const int lineStride, const int repetitions) noexcept
{
    for (int y = 0; y < height; ++y)
        for (int i = repetitions; --i >= 0;)
            blurDataTriplets (data + lineStride * y, width, 1);

    for (int x = 0; x < width; ++x)
        for (int i = repetitions; --i >= 0;)
            blurDataTriplets (data + x, height, lineStride);
}

// What ImageEffects::applySingleChannelBoxBlurEffect does with a single-channel input and a result image of
// its size and format: copy the input into the result, then blur the result in place.
inline void applySingleChannelBoxBlurEffect (int radius, const juce::Image& input, juce::Image& result)
{
    jassert (input.getFormat() == juce::Image::SingleChannel && result.getFormat() == juce::Image::SingleChannel);
    jassert (input.getBounds() == result.getBounds());

    const juce::Image::BitmapData source (input, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (result, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < source.height; ++y)
        std::copy (source.getLinePointer (y), source.getLinePointer (y) + source.width, dest.getLinePointer (y));

    blurSingleChannelImage (dest.data, dest.width, dest.height, dest.lineStride, 2 * radius);
}
} // namespace boxblurreference
