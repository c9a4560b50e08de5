// Solid fills of the software renderer against JUCE 8.0.6's stock renderer, byte for byte: the project's
// JUCE tree changes the renderer's templates that solid fills under shaped clips go through.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// A named way to set the current fill. The context is an argument, so the same entry can be set on
// a fresh context and on the shared one.
struct Fill
{
    std::string name;
    std::function<void (juce::Graphics&)> set;
};

// Red and alpha grow with x and green with y, so a shifted tile shows up. Alpha runs from 100 at x
// = 0 to 100 + 6 * 20 = 220 at x = 6, so the tile is translucent throughout.
juce::Image tile()
{
    juce::Image image (juce::Image::ARGB, 7, 5, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y,
                juce::Colour (static_cast<juce::uint8> (x * 30), static_cast<juce::uint8> (y * 50),
                    static_cast<juce::uint8> (200), static_cast<juce::uint8> (100 + x * 20)));
    return image;
}

// The order matters, because the shared context gets the entries from first to last: plain colours
// come right after the gradient, the tiled image, the opacity and the transformed image, where
// leftover state would show. The lambdas hold copies of the gradient and the image, since both
// locals are gone by the time they run.
std::vector<Fill> fills()
{
    const auto image = tile();
    const juce::ColourGradient gradient (
        juce::Colour (0x80ff2000), 0.0f, 0.0f, juce::Colour (0xff00a0ff), 40.0f, 30.0f, false);

    return {
        {"opaque colour", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff3366aa)); }},
        {"gradient", [gradient] (juce::Graphics& g) { g.setGradientFill (gradient); }},
        {"translucent colour", [] (juce::Graphics& g) { g.setColour (juce::Colour (0x40ffee00)); }},
        {"tiled image", [image] (juce::Graphics& g) { g.setTiledImageFill (image, 3, 2, 1.0f); }},
        {"colour at half opacity",
            [] (juce::Graphics& g)
            {
                // setOpacity acts on the fill that is current, so the colour has to be set first.
                g.setColour (juce::Colour (0xff20c040));
                g.setOpacity (0.5f);
            }},
        {"colour after an opacity", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xc0a01010)); }},
        {"transformed image", [image] (juce::Graphics& g)
            { g.setFillType (juce::FillType (image, juce::AffineTransform::rotation (0.3f).scaled (2.0f))); }},
        {"colour after a transformed image", [] (juce::Graphics& g) { g.setColour (juce::Colour (0xff102030)); }},
    };
}

// Made from constants alone, so two calls give equal pixels to start from. Alpha falls from 0xff
// at the left to 0x20 at the right, which makes blending errors depend on the column.
juce::Image background()
{
    juce::Image image (juce::Image::ARGB, 48, 40, true);
    juce::Graphics g (image);
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xff808080), 0.0f, 0.0f, juce::Colour (0x20000000), 48.0f, 0.0f, false));
    g.fillAll();
    return image;
}

void paint (juce::Graphics& g)
{
    g.fillRect (4, 3, 33, 1);
    g.fillRect (juce::Rectangle<int> (2, 6, 40, 20));
    // Fractional edges give partly covered pixels: the left edge at 5.5 covers half of column 5,
    // and the bottom at 27.25 + 8.5 = 35.75 covers three quarters of row 35.
    g.fillRect (juce::Rectangle<float> (5.5f, 27.25f, 30.0f, 8.5f));
    g.fillEllipse (20.0f, 10.0f, 25.0f, 25.0f);
}

// Draws from the caller's generator and moves it on, so two calls give different images.
juce::Image noise (juce::Random& random)
{
    juce::Image image (juce::Image::ARGB, 64, 48, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (random.nextInt())));
    return image;
}

// Walks the bounds of a only, so both images must have the same size.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// Every fill, set in one context after all the fills before it, paints what it paints set alone in a fresh one.
TEST (GraphicsSolidFill, AFillPaintsTheSameWhateverWasSetBeforeIt)
{
    const auto all = fills();
    juce::Image shared (juce::Image::ARGB, 48, 40, true);
    // Stays open across the whole loop, so its fill state carries over from one entry to the next.
    juce::Graphics sharedContext (shared);

    for (const auto& fill : all)
    {
        SCOPED_TRACE (fill.name);

        juce::Image alone = background();
        {
            juce::Graphics g (alone);
            fill.set (g);
            paint (g);
        }

        {
            // Puts the starting pixels back under the open context. Assigning a new image to
            // shared would leave the context drawing on the old pixels. Rows are copied one by one
            // because the two line strides may differ.
            const auto fresh = background();
            const juce::Image::BitmapData from (fresh, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData to (shared, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < from.height; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y),
                    static_cast<size_t> (from.width * from.pixelStride));
        }
        fill.set (sharedContext);
        paint (sharedContext);

        EXPECT_TRUE (samePixels (alone, shared));
    }
}

// Rectangles inside, across and outside shaped clips, down to single pixels, in translucent and opaque colours,
// blended and replacing, each on a noisy background.
TEST (GraphicsSolidFill, RectanglesUnderAShapedClipFillAsStockDoes)
{
    juce::Path rounded, ellipse, holed, offGrid;
    rounded.addRoundedRectangle (3.0f, 4.0f, 55.0f, 40.0f, 9.0f);
    ellipse.addEllipse (-6.0f, 2.5f, 60.0f, 37.0f);
    holed.addStar ({32.0f, 24.0f}, 7, 6.0f, 23.0f);
    holed.addRectangle (25.0f, 18.0f, 14.0f, 11.0f);
    // With even-odd filling, points inside both the star and the rectangle are left out of the
    // clip, which makes the hole.
    holed.setUsingNonZeroWinding (false);
    offGrid.addRectangle (5.5f, 3.25f, 40.0f, 30.5f);

    const std::vector<std::tuple<std::string, juce::Path>> clips{{"rounded rectangle", rounded}, {"ellipse", ellipse},
        {"star with a hole", holed}, {"rectangle off the pixel grid", offGrid}};
    const juce::Colour colours[]{juce::Colour (0x06724d17), juce::Colour (0x80ffffff), juce::Colour (0xff20a050)};

    // The fixed seed repeats the same areas and backgrounds on each run; another draw added here
    // shifts all that follow.
    juce::Random random (1978);
    std::vector<juce::Rectangle<int>> areas{{0, 0, 64, 48}, {10, 10, 30, 20}, {-5, -5, 12, 9}, {60, 40, 10, 10}};
    // x runs from -3 to 66 and y from -3 to 50, so some of these pixels miss the 64 x 48 image.
    for (int i = 0; i < 300; ++i)
        areas.push_back ({random.nextInt (70) - 3, random.nextInt (54) - 3, 1, 1});
    for (int i = 0; i < 100; ++i)
        areas.push_back (
            {random.nextInt (70) - 3, random.nextInt (54) - 3, 1 + random.nextInt (20), 1 + random.nextInt (14)});

    for (const auto& [name, path] : clips)
        for (const auto colour : colours)
            for (const bool replace : {false, true})
            {
                SCOPED_TRACE (
                    name + ", colour " + colour.toString().toStdString() + (replace ? ", replacing" : ", blending"));

                lexiphon::sides::Drawing drawing;
                drawing.clipToPath (lexiphon::sides::toPathData (path)).setColour (colour.getARGB());
                for (const auto& area : areas)
                {
                    const lexiphon::sides::IntRect r{area.getX(), area.getY(), area.getWidth(), area.getHeight()};
                    if (replace)
                        drawing.fillRectReplacing (r);
                    else
                        drawing.fillRect (r);
                }

                // Kept in a variable because both renderers must start from the same noise.
                const auto background = lexiphon::sides::toBitmap (noise (random));
                const auto difference =
                    lexiphon::sides::firstDifference (lexiphon::sides::patched::draw (background, drawing),
                        lexiphon::sides::stock::draw (background, drawing));
                EXPECT_TRUE (difference.empty()) << difference;
            }
}
