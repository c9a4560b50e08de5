// Outlines, strokes and rounded rectangles drawn into a small clip against JUCE 8.0.6's stock renderer, byte
// for byte: the stock framework builds the whole stroke or path and then finds that it misses the clip, where
// the project's JUCE tree skips building a shape whose reach cannot meet the clip, outside it or, for an
// outline, well inside it. A grid of small clips over each shape puts clips on either side of every edge of
// that reach.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using lexiphon::sides::Drawing;

constexpr int imageWidth = 120, imageHeight = 100, cell = 4;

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
    std::function<void (Drawing&)> draw;
};

struct TransformCase
{
    const char* name;
    juce::AffineTransform transform;
};

bool anyPixel (const lexiphon::sides::Bitmap& image)
{
    return std::any_of (image.bytes.begin(), image.bytes.end(), [] (auto byte) { return byte != 0; });
}
} // namespace

TEST (GraphicsClippedShapes, ShapesDrawIntoSmallClipsAsStockDoes)
{
    // Wide enough for the outlines to leave clips well inside them as well as outside.
    const lexiphon::sides::Rect box{12.5f, 10.25f, 96.0f, 80.0f};
    const auto zig = lexiphon::sides::toPathData (zigzag());
    const lexiphon::sides::Stroke thickMitred{
        6.0f, lexiphon::sides::Stroke::Joint::mitered, lexiphon::sides::Stroke::End::square};

    const Shape shapes[] = {
        {"outlined rounded rectangle", [&] (Drawing& d) { d.drawRoundedRectangle (box, 8.0f, 3.0f); }},
        {"outline with large corners", [&] (Drawing& d) { d.drawRoundedRectangle (box, 20.0f, 2.0f); }},
        {"thin outline, sharp corners", [&] (Drawing& d) { d.drawRoundedRectangle (box, 0.0f, 0.5f); }},
        {"filled rounded rectangle", [&] (Drawing& d) { d.fillRoundedRectangle (box, 12.0f); }},
        {"mitred zigzag with square ends", [&] (Drawing& d) { d.strokePath (zig, thickMitred); }},
        {"zigzag stroked through a transform of its own",
            [&] (Drawing& d)
            {
                d.strokePath (zig, thickMitred,
                    lexiphon::sides::toTransform (juce::AffineTransform::rotation (0.4f, 55.0f, 45.0f)));
            }},
    };
    const TransformCase transforms[] = {
        {"identity", {}},
        {"scale 2", juce::AffineTransform::scale (2.0f).translated (-20.0f, -15.0f)},
        {"scale 0.75", juce::AffineTransform::scale (0.75f).translated (10.0f, 8.0f)},
        {"rotated", juce::AffineTransform::rotation (0.5f, 60.0f, 50.0f)},
    };

    const lexiphon::sides::Bitmap blank{lexiphon::sides::Format::argb, imageWidth, imageHeight,
        std::vector<std::uint8_t> (static_cast<std::size_t> (imageWidth * imageHeight * 4))};

    for (const auto& shape : shapes)
        for (const auto& t : transforms)
        {
            int cellsDrawn = 0, cellsEmpty = 0;
            for (int top = 0; top < imageHeight; top += cell)
                for (int left = 0; left < imageWidth; left += cell)
                {
                    Drawing drawing;
                    drawing.reduceClipRegion ({left, top, cell, cell})
                        .addTransform (lexiphon::sides::toTransform (t.transform))
                        .setColour (0xc0336699);
                    shape.draw (drawing);

                    const auto expected = lexiphon::sides::stock::draw (blank, drawing);
                    const auto difference =
                        lexiphon::sides::firstDifference (lexiphon::sides::patched::draw (blank, drawing), expected);
                    ASSERT_TRUE (difference.empty())
                        << shape.name << ", " << t.name << ", clip " << left << ", " << top << ": " << difference;
                    ++(anyPixel (expected) ? cellsDrawn : cellsEmpty);
                }

            // Both sides of the shape's edge were tried.
            EXPECT_GT (cellsDrawn, 0) << shape.name << ", " << t.name;
            EXPECT_GT (cellsEmpty, 0) << shape.name << ", " << t.name;
        }
}
