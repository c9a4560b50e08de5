/*
 * Takes a pixel test from a running JUCE to a verdict on single pixels. The environment keeps
 * JUCE's GUI alive around the tests, a blank software image receives the painting, and the
 * comparison helpers read it back, with a tolerance measured on the worst channel. The gradient
 * and segment helpers work out which colour to expect and where to look for it. Synthetic mouse
 * events go through the Desktop, so they need the environment to be set up first.
 */
#pragma once

// Helpers shared by the editor's pixel tests: a JUCE GUI environment, software
// images to paint into, pixel comparisons and synthetic mouse events.

#include "LexiphonEditor.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace editortest
{
class JuceGuiEnvironment : public ::testing::Environment
{
public:
    // Held by pointer so that JUCE starts here, not when the environment object is constructed,
    // and shuts down in TearDown, not during static destruction.
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// Starts as transparent black. The software type keeps the pixels in plain memory and the drawing
// in JUCE's own renderer, not the platform's.
inline juce::Image blankImage (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// Per-channel distance, alpha included.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    // The largest of the four differences, not their sum: between 0xff89ffa8 and 0xff173a23 they
    // are 0, 114, 197 and 133, so the distance is 197.
    return juce::jmax (std::abs (a.getAlpha() - b.getAlpha()), std::abs (a.getRed() - b.getRed()),
        std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
}

inline ::testing::AssertionResult pixelNear (
    const juce::Image& image, int x, int y, juce::Colour expected, int tolerance)
{
    // A point outside the image reads as transparent black, so a misplaced probe shows up as a
    // mismatch with an opaque colour.
    const auto actual = image.getPixelAt (x, y);
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << describe (actual) << ", expected "
                                         << describe (expected) << " within " << tolerance;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Comparing the sizes first keeps the loops within both images. The pixel formats are not
    // compared, only the colours read from them.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The colour of a two-colour linear gradient at a point, clamped beyond its ends.
inline juce::Colour gradientAt (
    juce::Colour c1, juce::Point<float> p1, juce::Colour c2, juce::Point<float> p2, juce::Point<float> p)
{
    // Projects the point onto the line between the ends, so an offset sideways changes nothing:
    // from (0, 0) to (0, 10), the point (3, 5) gives 50 / 100 = 0.5. The ends must differ, as
    // their squared distance is the divisor.
    const auto d = p2 - p1;
    const auto t = ((p.x - p1.x) * d.x + (p.y - p1.y) * d.y) / (d.x * d.x + d.y * d.y);
    return c1.interpolatedWith (c2, juce::jlimit (0.0f, 1.0f, t));
}

inline juce::MouseEvent mouseEvent (
    juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods, bool dragged = false)
{
    // The press has the same position and time as the event itself, so even an event flagged as
    // dragged reports no distance from its start.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, dragged);
}

inline bool isLit (int letterIndex, int segment)
{
    // Segments 0 to 6 stand for the letters a to g, and a letter absent from the entry is unlit.
    // The index must be within the table: a negative one would turn into a huge offset.
    return LexiphonEditor::letterSegments[static_cast<std::size_t> (letterIndex)].find (
               static_cast<char> ('a' + segment)) != std::string_view::npos;
}

const juce::Colour litFill (0xff89ffa8);
const juce::Colour darkFill (0xff173a23);

// A pixel well inside each bar of a readout drawn into an integer area, in segment order a to g.
inline juce::Point<int> segmentProbe (juce::Rectangle<int> area, int segment)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // For an area of 20 by 30 at the origin the upper bars are probed at y = 10 and the lower ones
    // at y = 23, giving (10, 1), (17, 10), (17, 23), (10, 27), (1, 23), (1, 10) and (10, 14) for a
    // to g.
    const int midUpper = y + 4 + (h - 6) / 4;
    const int midLower = y + (h - 6) / 2 + 5 + (h - 6) / 4;
    switch (segment)
    {
    case 0:
        return {x + w / 2, y + 1};
    case 1:
        return {x + w - 3, midUpper};
    case 2:
        return {x + w - 3, midLower};
    case 3:
        return {x + w / 2, y + h - 3};
    case 4:
        return {x + 1, midLower};
    case 5:
        return {x + 1, midUpper};
    default:
        return {x + w / 2, y + h / 2 - 1};
    }
}
} // namespace editortest
