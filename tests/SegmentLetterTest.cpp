/*
 * Draws single characters with the editor's seven-segment drawing code into blank images and
 * checks the pixels. The tests compare probe points with the exact lit and dark colours, whole
 * images with each other, and the segment paths with their expected sizes. They cover which
 * segments light, how characters outside A to Z are mapped, how thick the bars are and in which
 * order bars and glows are painted.
 */
#include "EditorTestSupport.h"

#include "LexiphonEditor.h"

#include <gtest/gtest.h>

using namespace editortest;

namespace
{
const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceGuiEnvironment);

const juce::Rectangle<int> displayArea{378, 191, 27, 45};

juce::Image readout (wchar_t character, juce::Rectangle<int> area, int width = 440, int height = 260)
{
    auto image = blankImage (width, height);
    juce::Graphics g (image);
    LexiphonEditor::drawSegmentLetter (g, character, area.toFloat());
    return image;
}
} // namespace

TEST (SegmentLetter, EveryLetterLightsItsTableSegments)
{
    for (const auto area : {displayArea, juce::Rectangle<int>{10, 10, 60, 90}})
    {
        for (int letter = 0; letter < numLetters; ++letter)
        {
            const auto image = readout (static_cast<wchar_t> ('A' + letter), area);
            for (int segment = 0; segment < LexiphonEditor::numSegments; ++segment)
            {
                // No tolerance is allowed, so the probe has to lie where neighbouring glows leave
                // the bar's fill unchanged.
                const auto p = segmentProbe (area, segment);
                EXPECT_TRUE (pixelNear (image, p.x, p.y, isLit (letter, segment) ? litFill : darkFill, 0))
                    << "letter " << static_cast<char> ('A' + letter) << ", segment "
                    << static_cast<char> ('a' + segment) << ", area " << area.toString();
            }
        }
    }
}

TEST (SegmentLetter, CharactersOutsideTheAlphabetClampToAOrZ)
{
    const auto a = readout (L'A', displayArea);
    const auto z = readout (L'Z', displayArea);

    struct Case
    {
        wchar_t character;
        bool showsZ;
    };
    // Clamping follows character codes and ignores case: 'a' is above 'Z' and shows Z, while '@',
    // just below 'A', shows A. Where wchar_t is a signed 32-bit type, the last value is its
    // minimum, and subtracting 'A' from it before clamping would overflow.
    const Case cases[] = {
        {L'a', true},
        {L'z', true},
        {L'[', true},
        {static_cast<wchar_t> (0x00e9), true},
        {static_cast<wchar_t> (0x7fffffff), true},
        {L'@', false},
        {L'0', false},
        {L'9', false},
        {L' ', false},
        {static_cast<wchar_t> (0), false},
        {static_cast<wchar_t> (-1), false},
        {static_cast<wchar_t> (-0x7fffffff - 1), false},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (sameImages (readout (c.character, displayArea), c.showsZ ? z : a))
            << "character " << static_cast<long> (c.character);
        EXPECT_EQ (LexiphonEditor::segmentLetterIndex (c.character), c.showsZ ? 25 : 0)
            << "character " << static_cast<long> (c.character);
    }
    // If A and Z looked alike, the image comparisons above could not tell the two ends apart.
    EXPECT_FALSE (sameImages (a, z));
}

TEST (SegmentLetter, BarsStayFourPixelsThickInALargeArea)
{
    const juce::Rectangle<float> area{0, 0, 400, 600};
    const auto paths = LexiphonEditor::segmentPaths (area);
    for (std::size_t s = 0; s < paths.size(); ++s)
    {
        const auto bounds = paths[s].getBounds();
        // Segments a, d and g lie flat, so their thickness is their height; for the upright ones
        // it is the width.
        const bool horizontal = s == 0 || s == 3 || s == 6;
        EXPECT_FLOAT_EQ (horizontal ? bounds.getHeight() : bounds.getWidth(), 4.0f)
            << "segment " << static_cast<char> ('a' + s);
        EXPECT_FLOAT_EQ (horizontal ? bounds.getWidth() : bounds.getHeight(), horizontal ? 394.0f : 297.0f)
            << "segment " << static_cast<char> ('a' + s);
    }

    // And on screen: the lit top bar of 'A' covers exactly four pixel rows at its middle.
    const auto image = readout (L'A', area.toNearestInt().withPosition (10, 10), 420, 620);
    int litRows = 0;
    // Column 210 is the middle of the area, 10 + 400 / 2. Stopping at row 40 keeps the middle bar,
    // near row 310, out of the count, and the exact colour match leaves out glow and blended edge
    // rows.
    for (int y = 0; y < 40; ++y)
        if (image.getPixelAt (210, y) == litFill)
            ++litRows;
    EXPECT_EQ (litRows, 4);
}

TEST (SegmentLetter, EachGlowLiesOverEarlierBarsAndUnderLaterOnes)
{
    // 'I' lights only b and c. The top bar a is painted before b's glow and picks it up near
    // their corner; the middle bar g is painted after both glows and stays pure dark there.
    const juce::Rectangle<int> area{10, 10, 60, 90};
    const auto image = readout (L'I', area, 100, 120);

    // The area spans columns 10 to 70 and rows 10 to 100, so this pixel lies in the top bar, 7
    // pixels from the right edge.
    const auto topNearCorner = image.getPixelAt (63, 12);
    EXPECT_GT (colourDistance (topNearCorner, darkFill), 2) << describe (topNearCorner);
    EXPECT_GT (topNearCorner.getGreen(), darkFill.getGreen());

    // Rows 54 and 55 meet at the area's mid-height, in the same column as the pixel above, so the
    // middle bar is tested just as close to the lit side.
    EXPECT_TRUE (pixelNear (image, 63, 54, darkFill, 0));
    EXPECT_TRUE (pixelNear (image, 63, 55, darkFill, 0));

    // Glow spreads outside a lit bar but not around a dark one.
    EXPECT_GT (image.getPixelAt (72, 35).getAlpha(), 0);
    // Column 7 is 3 pixels outside the left edge, beside a dark bar; column 72 is 2 pixels outside
    // the right edge, beside lit b.
    EXPECT_EQ (image.getPixelAt (7, 35).getAlpha(), 0);
}
