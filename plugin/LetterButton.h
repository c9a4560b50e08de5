#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class LexiphonProcessor;

// One orange letter key of the editor: a press plays the letter through the
// processor's keyboard state, a release sends the note-off.
class LetterButton : public juce::TextButton
{
public:
    LetterButton (int letterIndex, LexiphonProcessor& processor);
    ~LetterButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Where the orange face sits in a button of the given size; pressing moves it down onto its base.
    static juce::Rectangle<float> faceBounds (float width, float height, bool down) noexcept;

    const int letterIndex;

private:
    LexiphonProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LetterButton)
};
