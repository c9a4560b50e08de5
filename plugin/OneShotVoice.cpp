/*
 * Forwards immediate stops to the sampler voice, with zero velocity.
 */
#include "OneShotVoice.h"

void OneShotVoice::stopNote (float, bool allowTailOff)
{
    if (allowTailOff)
        return;

    juce::SamplerVoice::stopNote (0.0f, false);
}
