#include "LetterButton.h"

#include "LexiphonProcessor.h"
#include "Letters.h"

LetterButton::LetterButton (int letterIndex_, LexiphonProcessor& processor_)
    : juce::TextButton (juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterIndex_))),
      letterIndex (letterIndex_),
      processor (processor_)
{
}

LetterButton::~LetterButton() = default;

void LetterButton::mouseDown (const juce::MouseEvent& event)
{
    juce::Button::mouseDown (event);
    juce::ignoreUnused (processor);
}

void LetterButton::mouseUp (const juce::MouseEvent& event)
{
    juce::Button::mouseUp (event);
}

void LetterButton::paintButton (juce::Graphics&, bool, bool) {}
