// The threads of a real session at once: this thread presses and releases
// letter keys as the editor's buttons do on the message thread, an audio
// thread renders blocks, and a third thread saves the state as a host does
// in the background. Run under ThreadSanitizer, any unguarded sharing shows.

#include "Plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int block = 256;

TEST (LexiphonProcessorConcurrency, KeysAudioAndStateSavesTogether)
{
    LexiphonProcessor p;
    p.prepareToPlay (44100.0, block);

    std::atomic<bool> started { false };
    std::atomic<int> nonFinite { 0 };
    std::atomic<int> audibleBlocks { 0 };
    std::atomic<int> badStates { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);
        started = true;
        for (int b = 0; b < 3000; ++b)
        {
            if (b % 50 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (2, noteForLetter (b % numLetters), 1.0f), b % block);
            p.processBlock (buffer, midi);

            bool audible = false;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < block; ++i)
                {
                    const float s = buffer.getSample (ch, i);
                    nonFinite += std::isfinite (s) ? 0 : 1;
                    audible = audible || s != 0.0f;
                }
            audibleBlocks += audible ? 1 : 0;
        }
    });

    std::thread saver ([&]
    {
        for (int i = 0; i < 400; ++i)
        {
            juce::MemoryBlock state;
            p.getStateInformation (state);
            badStates += state.getSize() == 71 ? 0 : 1;
            std::this_thread::yield();
        }
    });

    while (! started)
        std::this_thread::yield();

    for (int i = 0; i < 3000; ++i)
    {
        const int note = noteForLetter ((i * 7) % numLetters);
        p.keyboardState.noteOn (1, note, 0.8f);
        if (i % 3 == 0)
            std::this_thread::yield();
        p.keyboardState.noteOff (1, note, 0.8f);
    }

    audio.join();
    saver.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (badStates.load(), 0);
    EXPECT_GT (audibleBlocks.load(), 0);
}
} // namespace
