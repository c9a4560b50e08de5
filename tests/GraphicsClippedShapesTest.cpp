// Outlines, strokes and rounded rectangles drawn into a small clip against the framework's original way
// of drawing them, byte for byte: JUCE 8.0.6 builds the whole stroke or path and then finds that it misses
// the clip, where the project's JUCE tree skips building a shape whose reach cannot meet the clip, outside
// it or, for an outline, well inside it. A grid of small clips over each shape puts clips on either side of
// every edge of that reach.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
constexpr int imageWidth = 120, imageHeight = 100, cell = 4;

juce::Image blank()
{
    return juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true, juce::SoftwareImageType());
}

// What the framework's default drawing did before the shape was tested against the clip.
void strokeAsTheOriginal (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type)
{
    juce::Path stroke;
    type.createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.fillPath (stroke);
}

juce::Path roundedRectangle (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// A zigzag whose sharp turns push mitred joints out as far as they go.
juce::Path zigzag()
{
    juce::Path p;
    p.startNewSubPath (40.0f, 60.0f);
    p.lineTo (52.0f, 20.0f);
    p.lineTo (60.0f, 62.0f);
    p.lineTo (66.0f, 30.0f);
    p.lineTo (69.0f, 64.0f);
    return p;
}

struct Shape
{
    const char* name;
    std::function<void (juce::Graphics&)> draw, original;
};

struct TransformCase
{
    const char* name;
    juce::AffineTransform transform;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData x (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData y (b, juce::Image::BitmapData::readOnly);
    for (int row = 0; row < imageHeight; ++row)
        if (std::memcmp (x.getLinePointer (row), y.getLinePointer (row), static_cast<std::size_t> (imageWidth * 4)) !=
            0)
            return false;
    return true;
}

bool anyPixel (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
                return true;
    return false;
}
} // namespace

TEST (GraphicsClippedShapes, ShapesDrawIntoSmallClipsAsTheOriginalDid)
{
    // Wide enough for the outlines to leave clips well inside them as well as outside.
    const juce::Rectangle<float> box (12.5f, 10.25f, 96.0f, 80.0f);
    const auto zig = zigzag();
    const juce::PathStrokeType thickMitred (6.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::square);

    const Shape shapes[] = {
        {"outlined rounded rectangle", [&] (juce::Graphics& g) { g.drawRoundedRectangle (box, 8.0f, 3.0f); },
            [&] (juce::Graphics& g)
            { strokeAsTheOriginal (g, roundedRectangle (box, 8.0f), juce::PathStrokeType (3.0f)); }},
        {"outline with large corners", [&] (juce::Graphics& g) { g.drawRoundedRectangle (box, 20.0f, 2.0f); },
            [&] (juce::Graphics& g)
            { strokeAsTheOriginal (g, roundedRectangle (box, 20.0f), juce::PathStrokeType (2.0f)); }},
        {"thin outline, sharp corners", [&] (juce::Graphics& g) { g.drawRoundedRectangle (box, 0.0f, 0.5f); },
            [&] (juce::Graphics& g)
            { strokeAsTheOriginal (g, roundedRectangle (box, 0.0f), juce::PathStrokeType (0.5f)); }},
        {"filled rounded rectangle", [&] (juce::Graphics& g) { g.fillRoundedRectangle (box, 12.0f); },
            [&] (juce::Graphics& g) { g.fillPath (roundedRectangle (box, 12.0f)); }},
        {"mitred zigzag with square ends", [&] (juce::Graphics& g) { g.strokePath (zig, thickMitred); },
            [&] (juce::Graphics& g) { strokeAsTheOriginal (g, zig, thickMitred); }},
        {"zigzag stroked through a transform of its own",
            [&] (juce::Graphics& g)
            { g.strokePath (zig, thickMitred, juce::AffineTransform::rotation (0.4f, 55.0f, 45.0f)); },
            [&] (juce::Graphics& g)
            {
                juce::Path stroke;
                thickMitred.createStrokedPath (stroke, zig, juce::AffineTransform::rotation (0.4f, 55.0f, 45.0f),
                    g.getInternalContext().getPhysicalPixelScaleFactor());
                g.fillPath (stroke);
            }},
    };
    const TransformCase transforms[] = {
        {"identity", {}},
        {"scale 2", juce::AffineTransform::scale (2.0f).translated (-20.0f, -15.0f)},
        {"scale 0.75", juce::AffineTransform::scale (0.75f).translated (10.0f, 8.0f)},
        {"rotated", juce::AffineTransform::rotation (0.5f, 60.0f, 50.0f)},
    };

    for (const auto& shape : shapes)
        for (const auto& t : transforms)
        {
            int cellsDrawn = 0, cellsEmpty = 0;
            for (int top = 0; top < imageHeight; top += cell)
                for (int left = 0; left < imageWidth; left += cell)
                {
                    const juce::Rectangle<int> clip (left, top, cell, cell);
                    const auto paint = [&] (const std::function<void (juce::Graphics&)>& draw)
                    {
                        auto image = blank();
                        juce::Graphics g (image);
                        g.reduceClipRegion (clip);
                        g.addTransform (t.transform);
                        g.setColour (juce::Colour (0xc0336699));
                        draw (g);
                        return image;
                    };

                    const auto expected = paint (shape.original);
                    ASSERT_TRUE (samePixels (paint (shape.draw), expected))
                        << shape.name << ", " << t.name << ", clip " << clip.toString();
                    ++(anyPixel (expected) ? cellsDrawn : cellsEmpty);
                }

            // Both sides of the shape's edge were tried.
            EXPECT_GT (cellsDrawn, 0) << shape.name << ", " << t.name;
            EXPECT_GT (cellsEmpty, 0) << shape.name << ", " << t.name;
        }
}
