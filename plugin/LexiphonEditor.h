#pragma once

#include "LetterButton.h"
#include "Letters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

class LexiphonProcessor;

// The fixed 620 x 760 face of the instrument with its grid of 26 letter keys.
class LexiphonEditor : public juce::AudioProcessorEditor
{
public:
    explicit LexiphonEditor (LexiphonProcessor&);
    ~LexiphonEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Draws a character as a seven-segment readout into any area.
    static void drawSegmentLetter (juce::Graphics& g, wchar_t character, juce::Rectangle<float> area);

    // The segments each letter lights: a (top), b (upper right), c (lower right), d (bottom),
    // e (lower left), f (upper left), g (middle).
    static constexpr int numSegments = 7;
    static constexpr std::array<std::string_view, numLetters> letterSegments{"abcefg", "cdefg", "adef", "bcdeg",
        "adefg", "aefg", "acdef", "bcefg", "bc", "bcde", "acefg", "def", "abcef", "ceg", "abcdef", "abefg", "abcfg",
        "eg", "acdfg", "defg", "bcdef", "cde", "bdf", "bcefg", "bcdfg", "abdeg"};

    // Bit i of segment s's mask is set when s stays dark for letter index i, so that a paint
    // reads a bit rather than searching a string.
    static constexpr std::array<std::uint32_t, numSegments> segmentDarkMasks = []
    {
        std::array<std::uint32_t, numSegments> masks{};
        for (std::size_t s = 0; s < masks.size(); ++s)
            for (std::size_t letter = 0; letter < letterSegments.size(); ++letter)
                if (letterSegments[letter].find (static_cast<char> ('a' + s)) == std::string_view::npos)
                    masks[s] |= 1u << letter;
        return masks;
    }();

    // The letter index a readout shows for a character: anything below 'A' shows A, above 'Z' shows Z.
    static int segmentLetterIndex (wchar_t character) noexcept;
    // The seven bevelled bars for an area, in segment order.
    static std::array<juce::Path, numSegments> segmentPaths (juce::Rectangle<float> area);
    // The fixed speckle texture of the yellow panel, clipped to its rounded inner area.
    static void paintPanelGrain (juce::Graphics& g);

    static constexpr int width = 620;
    static constexpr int height = 760;

    // Where a letter's key sits on the face; inline, so a host program can find the keys
    // without linking the plug-in.
    static juce::Rectangle<int> letterButtonBounds (int letterIndex) noexcept
    {
        return {80 + 67 * (letterIndex % 7), 396 + 49 * (letterIndex / 7), 58, 38};
    }

    std::array<std::unique_ptr<LetterButton>, numLetters> letterButtons;
    int selectedLetter = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LexiphonEditor)
};
