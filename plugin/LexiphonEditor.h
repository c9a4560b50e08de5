#pragma once

#include "LetterButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

class LexiphonProcessor;

// The fixed 620 x 760 face of the instrument with its grid of 26 letter keys.
class LexiphonEditor : public juce::AudioProcessorEditor
{
public:
    explicit LexiphonEditor (LexiphonProcessor& processor);
    ~LexiphonEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Draws a character as a seven-segment readout into any area.
    static void drawSegmentLetter (juce::Graphics& g, wchar_t character, juce::Rectangle<float> area);

    std::array<std::unique_ptr<LetterButton>, 26> letterButtons;
    int selectedLetter = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LexiphonEditor)
};
