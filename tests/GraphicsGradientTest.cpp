// Gradient fills of the software renderer against JUCE 8.0.6's stock renderer: the project's JUCE tree writes
// an opaque gradient's colours without blending them, which must not change a single value.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <string>

namespace
{
// Fills an image with random bytes. The generator is the caller's and moves on with each call, so
// successive images differ while a fixed seed still repeats the whole run.
juce::Image noiseImage (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        // The stride is the bytes per pixel, so this covers the pixels of any of the formats and
        // leaves padding at the line's end alone.
        for (int i = 0; i < width * pixels.pixelStride; ++i)
            line[i] = static_cast<juce::uint8> (random.nextInt (256));
        // Premultiplied colours never exceed their alpha.
        if (format == juce::Image::ARGB)
            for (int x = 0; x < width; ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
                // Alpha stays as drawn and scales the other channels: with alpha 128, a red of 200
                // becomes 200 * 128 / 255 = 100. Division rounds down, so no channel can end above
                // alpha.
                const auto a = p->getAlpha();
                p->setARGB (a, static_cast<juce::uint8> (p->getRed() * a / 255),
                    static_cast<juce::uint8> (p->getGreen() * a / 255),
                    static_cast<juce::uint8> (p->getBlue() * a / 255));
            }
    }
    return image;
}

// Colours are 0xAARRGGBB. The points are in image coordinates, not relative to the filled area,
// and may lie outside the image, so a fill can show just part of the gradient.
struct GradientCase
{
    juce::uint32 colour1;
    float x1, y1;
    juce::uint32 colour2;
    float x2, y2;
};

// Opaque ones, the face's among them, and translucent ones, which still blend.
const GradientCase gradients[] = {{0xff343534, 0.0f, 0.0f, 0xff171918, 620.0f, 760.0f},
    {0xfff77546, 45.0f, 24.0f, 0xff8b251b, 575.0f, 729.0f}, {0xff111412, 0.0f, 44.0f, 0xff303331, 0.0f, 98.0f},
    {0xffffe58c, 50.0f, 126.0f, 0xffc9982c, 566.0f, 713.0f}, {0xff0000ff, 10.0f, 5.0f, 0xffff0000, 70.0f, 5.0f},
    {0xff00ff00, 90.0f, 60.0f, 0xff000000, -20.0f, 3.0f}, {0x1cffffff, 1.0f, 2.0f, 0x00ffffff, 60.0f, 40.0f},
    {0xff204080, 0.0f, 0.0f, 0x80ffeedd, 100.0f, 50.0f}};
} // namespace

TEST (GraphicsGradientTest, BlendingAnOpaqueColourLeavesThatColour)
{
    juce::Random random (42);
    for (int i = 0; i < 200000; ++i)
    {
        // Alpha is fixed at 0xff because set and blend need to agree only for an opaque source; a
        // translucent one would let the destination through.
        const auto source = juce::PixelARGB (0xff, static_cast<juce::uint8> (random.nextInt (256)),
            static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)));
        const auto a = static_cast<juce::uint8> (random.nextInt (256));
        // Drawing from 0 to a keeps the destination validly premultiplied. The sum is an int, so a
        // = 255 gives a limit of 256 instead of wrapping, and a = 0 gives a limit of 1, hence 0.
        juce::PixelARGB argb (a, static_cast<juce::uint8> (random.nextInt (a + 1)),
            static_cast<juce::uint8> (random.nextInt (a + 1)), static_cast<juce::uint8> (random.nextInt (a + 1)));
        juce::PixelRGB rgb;
        rgb.setARGB (0xff, static_cast<juce::uint8> (random.nextInt (256)),
            static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)));
        juce::PixelAlpha alpha;
        alpha.setAlpha (a);

        // Two copies of one destination: the first is overwritten and the second blended, so a
        // trace of the old pixel left by blending shows as a difference.
        auto argbSet = argb, argbBlend = argb;
        argbSet.set (source);
        argbBlend.blend (source);
        ASSERT_EQ (argbBlend.getNativeARGB(), argbSet.getNativeARGB());

        auto rgbSet = rgb, rgbBlend = rgb;
        rgbSet.set (source);
        rgbBlend.blend (source);
        ASSERT_EQ (rgbBlend.getNativeARGB(), rgbSet.getNativeARGB());

        auto alphaSet = alpha, alphaBlend = alpha;
        alphaSet.set (source);
        alphaBlend.blend (source);
        // An alpha pixel takes just the source's alpha, so both copies should end at 255.
        ASSERT_EQ (alphaBlend.getAlpha(), alphaSet.getAlpha());
    }
}

TEST (GraphicsGradientTest, LinearGradientFillsGiveTheStockBytes)
{
    juce::Random random (1978);
    // The whole canvas, a single row, a single column and an inner rectangle, all within the 97 by
    // 61 background.
    const juce::Rectangle<int> areas[] = {{0, 0, 97, 61}, {3, 7, 40, 1}, {5, 2, 1, 50}, {20, 10, 60, 45}};

    for (const auto format : {juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel})
    {
        // Noise below the fill exposes a renderer that lets old pixels through. Each draw works on
        // its own copy, so one background serves all gradients and areas of a format.
        const auto background = noiseImage (format, 97, 61, random);
        for (const auto& c : gradients)
        {
            for (const auto area : areas)
            {
                // The first colour is enough to identify the gradient, since no two entries of the
                // table share it.
                const auto what = "format " + std::to_string (static_cast<int> (format)) + ", gradient from " +
                                  juce::String::toHexString (static_cast<int> (c.colour1)).toStdString() + ", area " +
                                  area.toString().toStdString();

                lexiphon::sides::Drawing drawing;
                drawing.setLinearGradient (c.colour1, c.x1, c.y1, c.colour2, c.x2, c.y2)
                    .fillRect ({area.getX(), area.getY(), area.getWidth(), area.getHeight()});
                const auto canvas = lexiphon::sides::toBitmap (background);
                // The patched result is passed as the actual value and the stock one as the
                // expected, which sets the wording of the failure message.
                const auto difference = lexiphon::sides::firstDifference (
                    lexiphon::sides::patched::draw (canvas, drawing), lexiphon::sides::stock::draw (canvas, drawing));
                ASSERT_TRUE (difference.empty()) << what << ": " << difference;
            }
        }
    }
}
