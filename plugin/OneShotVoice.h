#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// A sampler voice that always plays its sound to the end: stop requests that
// would let the note fade out (note-offs, pedals, all-notes-off) are ignored,
// and only immediate stops (stealing, reset, end of the recording) are obeyed.
class OneShotVoice : public juce::SamplerVoice
{
public:
    OneShotVoice() = default;
    ~OneShotVoice() override = default;

    void stopNote (float velocity, bool allowTailOff) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OneShotVoice)
};
