// Gradient fills of the software renderer against the framework's original per-pixel blend: the project's
// JUCE tree writes an opaque gradient's colours without blending them, which must not change a single value.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
// The linear gradient's lookup as JUCE 8.0.6 computes it for an untransformed fill.
class ReferenceLinear
{
public:
    ReferenceLinear (const juce::ColourGradient& gradient, const juce::PixelARGB* colours, int numEntries)
        : lookupTable (colours)
        , entries (numEntries)
    {
        const auto p1 = gradient.point1, p2 = gradient.point2;
        vertical = std::abs (p1.x - p2.x) < 0.001f;
        horizontal = std::abs (p1.y - p2.y) < 0.001f;

        if (vertical)
        {
            scale = juce::roundToInt (static_cast<double> (static_cast<juce::int64> (entries) << scaleBits) /
                                      static_cast<double> (p2.y - p1.y));
            start = juce::roundToInt (p1.y * static_cast<float> (scale));
        }
        else if (horizontal)
        {
            scale = juce::roundToInt (static_cast<double> (static_cast<juce::int64> (entries) << scaleBits) /
                                      static_cast<double> (p2.x - p1.x));
            start = juce::roundToInt (p1.x * static_cast<float> (scale));
        }
        else
        {
            grad = (p2.y - p1.y) / static_cast<double> (p1.x - p2.x);
            yTerm = p1.y - (p1.x / grad);
            scale = juce::roundToInt (static_cast<double> (static_cast<juce::int64> (entries) << scaleBits) /
                                      (yTerm * grad - (p2.y * grad - p2.x)));
            grad *= scale;
        }
    }

    juce::PixelARGB at (int x, int y)
    {
        if (vertical)
            return lookupTable[juce::jlimit (0, entries, (y * scale - start) >> scaleBits)];
        if (!horizontal)
            start = juce::roundToInt ((y - yTerm) * grad);
        return lookupTable[juce::jlimit (0, entries, (x * scale - start) >> scaleBits)];
    }

private:
    static constexpr int scaleBits = 12;
    const juce::PixelARGB* lookupTable;
    int entries;
    bool vertical = false, horizontal = false;
    int scale = 0, start = 0;
    double grad = 0.0, yTerm = 0.0;
};

juce::Image noiseImage (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        for (int i = 0; i < width * pixels.pixelStride; ++i)
            line[i] = static_cast<juce::uint8> (random.nextInt (256));
        // Premultiplied colours never exceed their alpha.
        if (format == juce::Image::ARGB)
            for (int x = 0; x < width; ++x)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
                const auto a = p->getAlpha();
                p->setARGB (a, static_cast<juce::uint8> (p->getRed() * a / 255),
                    static_cast<juce::uint8> (p->getGreen() * a / 255),
                    static_cast<juce::uint8> (p->getBlue() * a / 255));
            }
    }
    return image;
}

template <typename Pixel>
juce::Image referenceFill (
    const juce::Image& background, const juce::ColourGradient& gradient, juce::Rectangle<int> area)
{
    // The renderer samples the gradient at pixel centres.
    auto centred = gradient;
    const auto toCentres = juce::AffineTransform::translation (-0.5f, -0.5f);
    centred.point1.applyTransform (toCentres);
    centred.point2.applyTransform (toCentres);

    juce::HeapBlock<juce::PixelARGB> colours;
    const auto numColours = centred.createLookupTable (juce::AffineTransform(), colours);
    ReferenceLinear linear (centred, colours, numColours - 1);

    auto expected = background.createCopy();
    const juce::Image::BitmapData pixels (expected, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            reinterpret_cast<Pixel*> (pixels.getPixelPointer (x, y))->blend (linear.at (x, y));
    return expected;
}

::testing::AssertionResult sameBytes (const juce::Image& actual, const juce::Image& expected)
{
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < e.height; ++y)
        for (int i = 0; i < e.width * e.pixelStride; ++i)
            if (a.getLinePointer (y)[i] != e.getLinePointer (y)[i])
                return ::testing::AssertionFailure() << "first difference at byte " << i << " of line " << y;
    return ::testing::AssertionSuccess();
}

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
        const auto source = juce::PixelARGB (0xff, static_cast<juce::uint8> (random.nextInt (256)),
            static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)));
        const auto a = static_cast<juce::uint8> (random.nextInt (256));
        juce::PixelARGB argb (a, static_cast<juce::uint8> (random.nextInt (a + 1)),
            static_cast<juce::uint8> (random.nextInt (a + 1)), static_cast<juce::uint8> (random.nextInt (a + 1)));
        juce::PixelRGB rgb;
        rgb.setARGB (0xff, static_cast<juce::uint8> (random.nextInt (256)),
            static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)));
        juce::PixelAlpha alpha;
        alpha.setAlpha (a);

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
        ASSERT_EQ (alphaBlend.getAlpha(), alphaSet.getAlpha());
    }
}

TEST (GraphicsGradientTest, LinearGradientFillsGiveTheOriginalBytes)
{
    juce::Random random (1978);
    const juce::Rectangle<int> areas[] = {{0, 0, 97, 61}, {3, 7, 40, 1}, {5, 2, 1, 50}, {20, 10, 60, 45}};

    for (const auto format : {juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel})
    {
        const auto background = noiseImage (format, 97, 61, random);
        for (const auto& c : gradients)
        {
            const juce::ColourGradient gradient (
                juce::Colour (c.colour1), c.x1, c.y1, juce::Colour (c.colour2), c.x2, c.y2, false);
            for (const auto area : areas)
            {
                const auto what = "format " + std::to_string (static_cast<int> (format)) + ", gradient from " +
                                  juce::String::toHexString (static_cast<int> (c.colour1)).toStdString() + ", area " +
                                  area.toString().toStdString();

                auto actual = background.createCopy();
                {
                    juce::Graphics g (actual);
                    g.setGradientFill (gradient);
                    g.fillRect (area);
                }

                const auto expected =
                    format == juce::Image::ARGB  ? referenceFill<juce::PixelARGB> (background, gradient, area)
                    : format == juce::Image::RGB ? referenceFill<juce::PixelRGB> (background, gradient, area)
                                                 : referenceFill<juce::PixelAlpha> (background, gradient, area);
                ASSERT_TRUE (sameBytes (actual, expected)) << what;
            }
        }
    }
}
