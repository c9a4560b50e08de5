// The software renderer's sampling of a single-channel image under a transform against JUCE 8.0.6's stock
// renderer, span by span: the project's JUCE tree samples a span that stays on one source row (a scale, as a
// drop shadow is drawn at scale 2) in another order of work, which must not change a single value.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int destWidth = 160, destHeight = 120;

// A blurred blob with noise on it: smooth runs like a shadow's, and every value.
juce::Image sourceImage (int width, int height)
{
    juce::Image image (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    juce::Random random (8);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.getLinePointer (y)[x] =
                static_cast<juce::uint8> ((x * 255 / width + y * 97 / height + random.nextInt (60)) % 256);
    return image;
}

struct TransformCase
{
    const char* name;
    juce::AffineTransform transform;
};

} // namespace

TEST (TransformedImageFillTest, SpansAreSampledAsStockDoes)
{
    const TransformCase cases[] = {
        {"scale 2, whole pixels", juce::AffineTransform::scale (2.0f).translated (10.0f, 6.0f)},
        {"scale 2, off the pixel grid", juce::AffineTransform::scale (2.0f).translated (10.3f, 5.6f)},
        {"scale 1.5", juce::AffineTransform::scale (1.5f).translated (-3.25f, 2.0f)},
        {"scale 3 by 2", juce::AffineTransform::scale (3.0f, 2.0f).translated (4.0f, -7.5f)},
        {"scale 1.25, the whole image and beyond", juce::AffineTransform::scale (1.25f).translated (20.0f, 9.0f)},
        {"scale 0.5", juce::AffineTransform::scale (0.5f).translated (30.0f, 30.0f)},
        {"mirrored", juce::AffineTransform::scale (-2.0f, 2.0f).translated (150.0f, 0.0f)},
        {"translated only", juce::AffineTransform::translation (5.5f, 3.25f)},
        {"rotated (each pixel on its own)",
            juce::AffineTransform::rotation (0.3f).scaled (1.8f).translated (40.0f, -10.0f)},
    };
    const std::vector<lexiphon::sides::Span> spans{{0, destWidth}, {3, 150}, {25, 16}, {40, 15}, {90, 1}, {100, 57}};
    const juce::Graphics::ResamplingQuality qualities[] = {
        juce::Graphics::mediumResamplingQuality, juce::Graphics::lowResamplingQuality};

    // An image one or two pixels wide has no column pair inside it to weigh: under ASan the row path
    // once read a byte before each of its rows.
    const juce::Point<int> sizes[] = {{64, 48}, {1, 48}, {2, 48}};

    for (const auto size : sizes)
        for (const auto& c : cases)
            for (const auto quality : qualities)
            {
                SCOPED_TRACE (std::string (c.name) + (quality == juce::Graphics::lowResamplingQuality ? ", low" : "") +
                              ", image " + std::to_string (size.x) + " x " + std::to_string (size.y));
                const auto source = lexiphon::sides::toBitmap (sourceImage (size.x, size.y));
                const auto transform = lexiphon::sides::toTransform (c.transform);
                const auto q = lexiphon::sides::toQuality (quality);
                const auto actual = lexiphon::sides::patched::transformedAlphaSpans (
                    source, transform, q, destWidth, destHeight, spans);
                const auto expected =
                    lexiphon::sides::stock::transformedAlphaSpans (source, transform, q, destWidth, destHeight, spans);
                ASSERT_EQ (actual.size(), expected.size());

                int failures = 0;
                const auto* a = actual.data();
                const auto* e = expected.data();
                for (int y = 0; y < destHeight && failures < 5; ++y)
                    for (const auto& span : spans)
                    {
                        for (int i = 0; i < span.width; ++i)
                            if (a[i] != e[i])
                            {
                                ADD_FAILURE()
                                    << "row " << y << ", span from " << span.x << " of " << span.width << ": pixel "
                                    << span.x + i << " is " << int (a[i]) << " instead of " << int (e[i]);
                                ++failures;
                                break;
                            }
                        a += span.width;
                        e += span.width;
                    }
            }
}

// A small image drawn through its alpha under a transform into a larger clip, as a segment's glow is drawn
// at scale 2 into the whole face, against the stock renderer, whose clip samples every line of the clip;
// the project's JUCE tree samples only the image's own lines.
TEST (TransformedImageFillTest, ImageAlphaClipsAsStockDoes)
{
    const TransformCase cases[] = {
        {"scale 2, whole pixels", juce::AffineTransform::scale (2.0f).translated (30.0f, 50.0f)},
        {"scale 2, off the pixel grid", juce::AffineTransform::scale (2.0f).translated (30.3f, 49.6f)},
        {"scale 2, over the top edge", juce::AffineTransform::scale (2.0f).translated (12.0f, -20.0f)},
        {"scale 2, over the bottom edge", juce::AffineTransform::scale (2.0f).translated (12.0f, 100.0f)},
        {"scale 2, over the left and right edges",
            juce::AffineTransform::scale (3.0f, 2.0f).translated (-40.0f, 30.0f)},
        {"scale 2, above the clip", juce::AffineTransform::scale (2.0f).translated (12.0f, -60.0f)},
        {"scale 1.5", juce::AffineTransform::scale (1.5f).translated (-3.25f, 21.0f)},
        {"scale 0.5", juce::AffineTransform::scale (0.5f).translated (70.0f, 70.0f)},
        {"translated off the pixel grid", juce::AffineTransform::translation (5.5f, 33.25f)},
        {"mirrored", juce::AffineTransform::scale (-2.0f, -2.0f).translated (150.0f, 110.0f)},
        {"rotated", juce::AffineTransform::rotation (0.3f).scaled (1.8f).translated (60.0f, 10.0f)},
    };
    const juce::Rectangle<int> clips[] = {{0, 0, destWidth, destHeight}, {17, 23, 90, 41}, {0, 60, destWidth, 1}};
    const juce::Graphics::ResamplingQuality qualities[] = {
        juce::Graphics::mediumResamplingQuality, juce::Graphics::lowResamplingQuality};

    // As high as a segment's glow, as wide as the part of the face that it lights.
    const auto source = lexiphon::sides::toBitmap (sourceImage (45, 17));
    const auto colour = juce::Colours::white;

    for (const auto& c : cases)
        for (const auto& clip : clips)
            for (const auto quality : qualities)
            {
                SCOPED_TRACE (std::string (c.name) + ", clip " + clip.toString().toStdString() +
                              (quality == juce::Graphics::lowResamplingQuality ? ", low" : ""));

                lexiphon::sides::Drawing drawing;
                drawing.reduceClipRegion ({clip.getX(), clip.getY(), clip.getWidth(), clip.getHeight()})
                    .setImageResamplingQuality (lexiphon::sides::toQuality (quality))
                    .setColour (colour.getARGB())
                    .drawImageTransformed (source, lexiphon::sides::toTransform (c.transform), true);
                const lexiphon::sides::Bitmap blank{lexiphon::sides::Format::singleChannel, destWidth, destHeight,
                    std::vector<std::uint8_t> (static_cast<std::size_t> (destWidth * destHeight))};
                const auto actual = lexiphon::sides::patched::draw (blank, drawing);
                const auto expected = lexiphon::sides::stock::draw (blank, drawing);

                int drawn = 0;
                for (int y = 0; y < destHeight; ++y)
                    for (int x = 0; x < destWidth; ++x)
                    {
                        const auto i = static_cast<std::size_t> (y * destWidth + x);
                        drawn += expected.bytes[i] != 0 ? 1 : 0;
                        ASSERT_EQ (int (actual.bytes[i]), int (expected.bytes[i])) << "at " << x << ", " << y;
                    }
                if (clip == clips[0] && std::string (c.name) != "scale 2, above the clip")
                {
                    EXPECT_GT (drawn, 0) << "the case draws nothing, so it proves nothing";
                }
            }
}

// An image clipped through its alpha at a tiny fraction of its size is still sampled across the clip's whole
// width, ten million of its pixels and more either side of it: past the 24.8 positions' int, where the stock
// renderer's conversions overflow (the sanitizer build stops on them), so the patched side draws alone. The
// table was clipped to the image's outline first, so nothing lands outside its column.
// Only the sanitizer stage can catch the overflow: without the clamp a release build draws the same bytes.
TEST (TransformedImageFillTest, ImageAlphaFarNarrowerThanItsClipStaysInRange)
{
    struct Case
    {
        const char* name;
        int imageWidth;
        juce::AffineTransform transform;
    };
    const Case cases[] = {
        {"the clip's left edge ten million of its pixels away", 1000,
            juce::AffineTransform::scale (1.0e-5f, 2.0f).translated (100.0f, 50.0f)},
        {"its right edge as far", 1000, juce::AffineTransform::scale (1.0e-5f, 2.0f).translated (40.0f, 50.0f)},
        {"mirrored", 1000, juce::AffineTransform::scale (-1.0e-5f, 2.0f).translated (100.0f, 50.0f)},
        {"past a float's int", 40000, juce::AffineTransform::scale (1.0e-7f, 2.0f).translated (100.0f, 50.0f)},
    };
    const juce::Graphics::ResamplingQuality qualities[] = {
        juce::Graphics::mediumResamplingQuality, juce::Graphics::lowResamplingQuality};

    for (const auto& c : cases)
        for (const auto quality : qualities)
        {
            SCOPED_TRACE (std::string (c.name) + (quality == juce::Graphics::lowResamplingQuality ? ", low" : ""));
            lexiphon::sides::Drawing drawing;
            drawing.setImageResamplingQuality (lexiphon::sides::toQuality (quality))
                .setColour (juce::Colours::white.getARGB())
                .drawImageTransformed (lexiphon::sides::toBitmap (sourceImage (c.imageWidth, 17)),
                    lexiphon::sides::toTransform (c.transform), true);
            const lexiphon::sides::Bitmap blank{lexiphon::sides::Format::singleChannel, destWidth, destHeight,
                std::vector<std::uint8_t> (static_cast<std::size_t> (destWidth * destHeight))};
            const auto drawn = lexiphon::sides::patched::draw (blank, drawing);

            const auto column = juce::roundToInt (c.transform.getTranslationX());
            for (int y = 0; y < destHeight; ++y)
                for (int x = 0; x < destWidth; ++x)
                {
                    if (std::abs (x - column) > 1)
                    {
                        ASSERT_EQ (int (drawn.bytes[static_cast<std::size_t> (y * destWidth + x)]), 0)
                            << "at " << x << ", " << y;
                    }
                }
        }
}
