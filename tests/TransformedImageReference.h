#pragma once

// How JUCE 8.0.6's software renderer samples a single-channel image under a transform (its
// TransformedImageFill::generate and TransformedImageSpanInterpolator, not tiled), one pixel at a time:
// the span's start and end are mapped back into the image and stepped between in 1/256ths of a pixel, and
// each pixel is the bilinear average of four source pixels, or of two at an edge, or the nearest one.
// Kept here to prove that a faster framework gives the same bytes.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace transformedimagereference
{
class Stepper
{
public:
    Stepper (int n1, int n2, int steps, int offset)
    {
        numSteps = steps;
        step = (n2 - n1) / numSteps;
        remainder = modulo = (n2 - n1) % numSteps;
        n = n1 + offset;

        if (modulo <= 0)
        {
            modulo += numSteps;
            remainder += numSteps;
            --step;
        }

        modulo -= numSteps;
    }

    int next()
    {
        const auto current = n;
        modulo += remainder;
        n += step;
        if (modulo > 0)
        {
            modulo -= numSteps;
            ++n;
        }
        return current;
    }

private:
    int n, numSteps, step, modulo, remainder;
};

// The values of the span of numPixels pixels from (x, y) of the destination.
inline void generate (const juce::Image::BitmapData& src, const juce::AffineTransform& transform,
    juce::Graphics::ResamplingQuality quality, int x, int y, int numPixels, std::uint8_t* dest)
{
    const bool smooth = quality != juce::Graphics::lowResamplingQuality;
    const auto inverse = transform.inverted();
    const float pixelOffset = smooth ? 0.5f : 0.0f;
    const int pixelOffsetInt = smooth ? -128 : 0;

    auto sx = static_cast<float> (x) + pixelOffset;
    auto sy = static_cast<float> (y) + pixelOffset;
    auto x1 = sx, y1 = sy;
    sx += static_cast<float> (numPixels);
    inverse.transformPoints (x1, y1, sx, sy);

    Stepper xs (static_cast<int> (x1 * 256.0f), static_cast<int> (sx * 256.0f), numPixels, pixelOffsetInt);
    Stepper ys (static_cast<int> (y1 * 256.0f), static_cast<int> (sy * 256.0f), numPixels, pixelOffsetInt);

    const int maxX = src.width - 1, maxY = src.height - 1;
    const auto at = [&] (int px, int py) { return src.getPixelPointer (px, py); };

    for (int i = 0; i < numPixels; ++i)
    {
        const int hiResX = xs.next(), hiResY = ys.next();
        int loResX = hiResX >> 8, loResY = hiResY >> 8;
        const auto subX = static_cast<std::uint32_t> (hiResX & 255);
        const auto subY = static_cast<std::uint32_t> (hiResY & 255);

        if (smooth)
        {
            if (juce::isPositiveAndBelow (loResX, maxX))
            {
                const auto* p = at (loResX, juce::jlimit (0, maxY, loResY));
                if (juce::isPositiveAndBelow (loResY, maxY))
                {
                    std::uint32_t c = 256 * 128;
                    c += p[0] * ((256 - subX) * (256 - subY));
                    p += src.pixelStride;
                    c += p[0] * (subX * (256 - subY));
                    p += src.lineStride;
                    c += p[0] * (subX * subY);
                    p -= src.pixelStride;
                    c += p[0] * ((256 - subX) * subY);
                    dest[i] = static_cast<std::uint8_t> (c >> 16);
                    continue;
                }

                // A top or bottom edge.
                dest[i] = static_cast<std::uint8_t> ((128 + p[0] * (256 - subX) + p[src.pixelStride] * subX) >> 8);
                continue;
            }

            if (juce::isPositiveAndBelow (loResY, maxY))
            {
                // A left or right edge.
                const auto* p = at (loResX < 0 ? 0 : maxX, loResY);
                dest[i] = static_cast<std::uint8_t> ((128 + p[0] * (256 - subY) + p[src.lineStride] * subY) >> 8);
                continue;
            }
        }

        loResX = juce::jlimit (0, maxX, loResX);
        loResY = juce::jlimit (0, maxY, loResY);
        dest[i] = *at (loResX, loResY);
    }
}
// How JUCE 8.0.6's software renderer clips an edge-table region to a single-channel image's alpha under a
// transform that is not a plain translation (EdgeTableRegion::clipToImageAlpha and transformedClipImage):
// the table is clipped to the image's transformed outline, then every line of the table's bounds is
// multiplied by the image sampled along it. The sampling is the renderer's own, proven on its own above.
inline void clipToImageAlpha (juce::EdgeTable& table, const juce::Image& image, const juce::AffineTransform& transform,
    juce::Graphics::ResamplingQuality quality)
{
    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    {
        juce::Path outline;
        outline.addRectangle (0.0f, 0.0f, static_cast<float> (src.width), static_cast<float> (src.height));
        const juce::EdgeTable clip (table.getMaximumBounds(), outline, transform);
        table.clipToEdgeTable (clip);
    }

    if (table.isEmpty())
        return;

    juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<juce::PixelAlpha, juce::PixelAlpha, false> fill (
        src, src, transform, 255, quality);
    const auto bounds = table.getMaximumBounds();
    for (int y = 0; y < bounds.getHeight(); ++y)
        fill.clipEdgeTableLine (table, bounds.getX(), y + bounds.getY(), bounds.getWidth());
}
} // namespace transformedimagereference
