#include "LexiphonEditor.h"

#include "LexiphonProcessor.h"

LexiphonEditor::LexiphonEditor (LexiphonProcessor& processor)
    : juce::AudioProcessorEditor (processor)
{
    setSize (620, 760);
}

LexiphonEditor::~LexiphonEditor() = default;

void LexiphonEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void LexiphonEditor::resized() {}

void LexiphonEditor::drawSegmentLetter (juce::Graphics&, wchar_t, juce::Rectangle<float>) {}
