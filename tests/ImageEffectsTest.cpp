// The framework's single-channel box blur against JUCE 8.0.6's stock one, byte for byte: the project's JUCE
// tree computes it in another order of work, which must not change a single value.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <string>
#include <vector>

namespace
{
enum class Content
{
    noise,
    shape,
    runs,
    rowRepeated,
    flat
};

juce::Image singleChannel (int width, int height)
{
    return juce::Image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
}

// Noise reaches every value; a filled shape has the long flat runs and hard edges that a shadow has. Runs
// repeat rows and columns of noise by a random count each, as a shadow's mask repeats them down and across
// its straight sides; one row of noise repeated all the way down has columns of one value each; a flat
// image is all one value, as a shadow's is well inside its shape.
juce::Image makeInput (int width, int height, Content content, juce::Random& random)
{
    auto image = singleChannel (width, height);
    if (content == Content::shape)
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillEllipse (image.getBounds().toFloat().reduced (
            static_cast<float> (width) * 0.2f, static_cast<float> (height) * 0.2f));
        return image;
    }

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    if (content == Content::noise)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.getLinePointer (y)[x] = static_cast<juce::uint8> (random.nextInt (256));
    }
    else if (content == Content::runs)
    {
        const auto runsOf = [&random] (int length)
        {
            std::vector<int> source (static_cast<std::size_t> (length));
            for (int i = 0, from = 0; i < length; ++from)
                for (int n = 1 + random.nextInt (random.nextBool() ? 3 : 40); n > 0 && i < length; --n)
                    source[static_cast<std::size_t> (i++)] = from;
            return source;
        };
        const auto rows = runsOf (height), columns = runsOf (width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.getLinePointer (y)[x] = static_cast<juce::uint8> (
                    (rows[static_cast<std::size_t> (y)] * 89 + columns[static_cast<std::size_t> (x)] * 57) % 256);
    }
    else if (content == Content::rowRepeated)
    {
        for (int x = 0; x < width; ++x)
            pixels.getLinePointer (0)[x] = static_cast<juce::uint8> (random.nextInt (256));
        for (int y = 1; y < height; ++y)
            std::copy_n (pixels.getLinePointer (0), width, pixels.getLinePointer (y));
    }
    else
    {
        for (int y = 0; y < height; ++y)
            std::fill_n (pixels.getLinePointer (y), width, juce::uint8{255});
    }
    return image;
}

::testing::AssertionResult sameBytes (const juce::Image& actual, const lexiphon::sides::Bitmap& expected)
{
    const auto difference = lexiphon::sides::firstDifference (lexiphon::sides::toBitmap (actual), expected);
    if (difference.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

lexiphon::sides::Bitmap stockBlur (int radius, const juce::Image& input)
{
    lexiphon::sides::stock::BoxBlur blur (lexiphon::sides::toBitmap (input));
    blur.blur (radius);
    return blur.result();
}

struct Size
{
    int width, height;
};

// From the least the blur accepts to several vectors and strips wide, with widths that leave the rows
// padded and heights either side of a strip's work.
const Size sizes[] = {{3, 3}, {3, 4}, {4, 3}, {3, 17}, {17, 3}, {5, 7}, {8, 8}, {15, 16}, {16, 15}, {31, 33}, {63, 64},
    {64, 65}, {65, 63}, {66, 66}, {127, 5}, {5, 127}, {129, 130}, {201, 150}};
} // namespace

TEST (ImageEffectsTest, SingleChannelBoxBlurGivesTheStockBytes)
{
    juce::Random random (0x5eed);
    for (const auto size : sizes)
    {
        for (const auto content : {Content::noise, Content::shape, Content::runs, Content::rowRepeated, Content::flat})
        {
            const auto input = makeInput (size.width, size.height, content, random);
            for (int radius = 1; radius <= 40; ++radius)
            {
                const char* const contentNames[] = {", noise", ", shape", ", runs", ", one row repeated", ", flat"};
                const auto what = std::to_string (size.width) + " x " + std::to_string (size.height) + ", radius " +
                                  std::to_string (radius) + contentNames[static_cast<int> (content)];
                const auto expected = stockBlur (radius, input);

                juce::Image blurred;
                juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, input, blurred);
                ASSERT_TRUE (sameBytes (blurred, expected)) << what;
            }
        }
    }
}

// A result of the input's size and format is blurred where it lies: here a window into a larger image, whose
// lines are longer than the window's width and whose pixels around the window must stay as they were.
TEST (ImageEffectsTest, SingleChannelBoxBlurIntoAWindowOfALargerImage)
{
    juce::Random random (1978);
    constexpr juce::uint8 around = 0x5a;

    for (const auto size : sizes)
    {
        const auto input = makeInput (size.width, size.height, Content::noise, random);
        for (const int radius : {1, 2, 18, 40})
        {
            const auto what = std::to_string (size.width) + " x " + std::to_string (size.height) + ", radius " +
                              std::to_string (radius);
            const juce::Rectangle<int> window (3, 2, size.width, size.height);
            auto larger = singleChannel (size.width + 13, size.height + 5);
            larger.clear (larger.getBounds(), juce::Colour::fromRGBA (0, 0, 0, around));
            auto result = larger.getClippedImage (window);

            juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, input, result);
            ASSERT_TRUE (sameBytes (result, stockBlur (radius, input))) << what;

            const juce::Image::BitmapData pixels (larger, juce::Image::BitmapData::readOnly);
            ASSERT_GE (pixels.lineStride, size.width + 13);
            for (int y = 0; y < larger.getHeight(); ++y)
                for (int x = 0; x < larger.getWidth(); ++x)
                {
                    if (window.contains (x, y))
                        continue;
                    ASSERT_EQ (pixels.getLinePointer (y)[x], around) << what << ", at " << x << ", " << y;
                }
        }
    }
}

// The shadow under the editor's case, as DropShadow::drawForPath prepares it.
TEST (ImageEffectsTest, SingleChannelBoxBlurOfTheCaseShadow)
{
    juce::Path casePath;
    casePath.addRoundedRectangle (22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 40.0f);
    const auto area = (casePath.getBounds().getSmallestIntegerContainer() + juce::Point<int> (0, 9)).expanded (19);

    auto input = singleChannel (area.getWidth(), area.getHeight());
    {
        juce::Graphics g (input);
        g.setColour (juce::Colours::white);
        g.fillPath (casePath, juce::AffineTransform::translation (
                                  static_cast<float> (-area.getX()), static_cast<float> (9 - area.getY())));
    }

    juce::Image blurred;
    juce::ImageEffects::applySingleChannelBoxBlurEffect (18, input, blurred);
    EXPECT_TRUE (sameBytes (blurred, stockBlur (18, input)));
}

TEST (ImageEffectsTest, SingleChannelBoxBlurOfNoRadiusCopiesTheInput)
{
    juce::Random random (7);
    const auto input = makeInput (65, 31, Content::noise, random);
    for (const int radius : {0, -3})
    {
        juce::Image blurred;
        juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, input, blurred);
        EXPECT_TRUE (sameBytes (blurred, lexiphon::sides::toBitmap (input))) << "radius " << radius;
    }
}
