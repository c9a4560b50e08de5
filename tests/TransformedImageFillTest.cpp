// The software renderer's sampling of a single-channel image under a transform against JUCE 8.0.6's own, span
// by span: the project's JUCE tree samples a span that stays on one source row (a scale, as a drop shadow
// is drawn at scale 2) in another order of work, which must not change a single value.

#include "TransformedImageReference.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace
{
using AlphaFill =
    juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<juce::PixelAlpha, juce::PixelAlpha, false>;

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

struct Span
{
    int x, width;
};
} // namespace

TEST (TransformedImageFillTest, SpansAreSampledAsTheOriginalDoes)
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
    const Span spans[] = {{0, destWidth}, {3, 150}, {25, 16}, {40, 15}, {90, 1}, {100, 57}};
    const juce::Graphics::ResamplingQuality qualities[] = {
        juce::Graphics::mediumResamplingQuality, juce::Graphics::lowResamplingQuality};

    const auto source = sourceImage (64, 48);
    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);

    for (const auto& c : cases)
        for (const auto quality : qualities)
        {
            SCOPED_TRACE (std::string (c.name) + (quality == juce::Graphics::lowResamplingQuality ? ", low" : ""));

            juce::Image dest (juce::Image::SingleChannel, destWidth, destHeight, true, juce::SoftwareImageType());
            const juce::Image::BitmapData out (dest, juce::Image::BitmapData::readWrite);
            AlphaFill fill (out, src, c.transform, 255, quality);

            std::vector<juce::uint8> expected (destWidth);
            int failures = 0;
            for (int y = 0; y < destHeight && failures < 5; ++y)
                for (const auto& span : spans)
                {
                    std::fill_n (out.getLinePointer (y), destWidth, juce::uint8{0});
                    fill.setEdgeTableYPos (y);
                    fill.handleEdgeTableLine (span.x, span.width, 255);

                    transformedimagereference::generate (
                        src, c.transform, quality, span.x, y, span.width, expected.data());
                    for (int i = 0; i < span.width; ++i)
                    {
                        const auto actual = out.getLinePointer (y)[span.x + i];
                        if (actual != expected[static_cast<std::size_t> (i)])
                        {
                            ADD_FAILURE() << "row " << y << ", span from " << span.x << " of " << span.width
                                          << ": pixel " << span.x + i << " is " << int (actual) << " instead of "
                                          << int (expected[static_cast<std::size_t> (i)]);
                            ++failures;
                            break;
                        }
                    }
                }
        }
}
