// The threads of a real session at once: this thread presses and releases
// letter keys as the editor's buttons do on the message thread, an audio
// thread renders blocks of changing sizes (empty ones too) with the host's
// own notes in them, and a third thread saves the state as a host does in the
// background. Every note, the editor's and the host's, must be played. Run
// under ThreadSanitizer, any unguarded sharing shows.

#include "Plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr int maxBlock = 512;
constexpr int editorChannel = 1, hostChannel = 2;
constexpr int numKeys = 3;

// A one-shot voice that counts the notes it starts, by MIDI channel.
class CountingVoice : public OneShotVoice
{
public:
    explicit CountingVoice (std::array<std::atomic<int>, 17>& startsByChannel)
        : starts (startsByChannel)
    {
    }

    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override
    {
        for (int channel = 1; channel <= 16; ++channel)
            if (isPlayingChannel (channel))
                ++starts[size_t (channel)];
        OneShotVoice::startNote (note, velocity, sound, pitchWheel);
    }

private:
    std::array<std::atomic<int>, 17>& starts;
};

TEST (LexiphonProcessorConcurrency, EveryEditorAndHostNoteIsPlayedWhileBlocksRun)
{
    std::array<std::atomic<int>, 17> starts{};
    LexiphonProcessor p;
    p.synth.clearVoices();
    for (int i = 0; i < LexiphonProcessor::numVoices; ++i)
        p.synth.addVoice (new CountingVoice (starts));
    p.prepareToPlay (44100.0, maxBlock);

    // Runs of empty blocks, as some hosts send, leave time for the editor to press keys during them.
    const int blockSizes[]{256, 0, 0, 0, 1, 64, 0, 511, 0, 0, 7, 128};
    const int numSizes = int (std::size (blockSizes));
    std::atomic<bool> stop{false};
    std::atomic<int> blocksDone{0};
    std::atomic<int> hostNotes{0};
    std::atomic<int> nonFinite{0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, maxBlock);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);
            for (int b = 0; !stop; ++b)
            {
                const int n = blockSizes[b % numSizes];
                buffer.setSize (2, n, false, false, true);
                // The host's notes come in every empty block, where the editor's must wait, and on the
                // editor's few keys, so that both threads keep touching the same key states.
                if (n == 0 || b % 5 == 0)
                {
                    midi.addEvent (
                        juce::MidiMessage::noteOn (hostChannel, noteForLetter (b % numKeys), 1.0f), n > 0 ? b % n : 0);
                    ++hostNotes;
                }
                p.processBlock (buffer, midi);

                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < n; ++i)
                        nonFinite += std::isfinite (buffer.getSample (ch, i)) ? 0 : 1;
                ++blocksDone;
            }
        });

    // Nothing checks what it saves: it is here so that the sanitizer sees it run beside the others.
    std::thread saver (
        [&]
        {
            for (int i = 0; i < 400 && !stop; ++i)
            {
                juce::MemoryBlock state;
                p.getStateInformation (state);
                std::this_thread::yield();
            }
        });

    // The keyboard state forgets editor notes that wait longer than half a second, so the presses
    // come in bursts, most of them followed by a wait for a few blocks, however slowly the audio
    // thread runs. The wait is not a whole round of sizes, so that bursts meet every kind of block.
    const auto waitForBlocks = [&] (int count)
    {
        const int target = blocksDone + count;
        while (blocksDone < target)
            std::this_thread::yield();
    };

    int presses = 0;
    for (int burst = 0; burst < 600; ++burst)
    {
        for (int i = 0; i < 1 + burst % 4; ++i, ++presses)
        {
            const int note = noteForLetter (presses % numKeys);
            p.keyboardState.noteOn (editorChannel, note, 0.8f);
            p.keyboardState.noteOff (editorChannel, note, 0.0f);
        }
        if (burst % 3 != 0)
            waitForBlocks (5);
    }
    // Sizes go round, so a full round holds blocks with samples that collect the last presses.
    waitForBlocks (numSizes + 1);
    stop = true;
    audio.join();
    saver.join();

    EXPECT_EQ (starts[editorChannel].load(), presses) << "every key pressed in the editor plays";
    EXPECT_EQ (starts[hostChannel].load(), hostNotes.load()) << "every host note plays";
    EXPECT_EQ (nonFinite.load(), 0);
}
} // namespace
