#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The instrument: sixteen one-shot voices playing the 26 embedded letters on
// the white keys from MIDI note 60 up, struck from the host's MIDI or from
// the editor's letter buttons through keyboardState.
class LexiphonProcessor : public juce::AudioProcessor
{
public:
    LexiphonProcessor();
    ~LexiphonProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Installs the embedded recording of a letter on its key; false leaves the sounds as they were.
    bool loadEmbedded (int letterIndex);
    // Installs a sound read from the reader on the letter's key, replacing whatever covered
    // that key; false leaves the sounds as they were. The reader dies when the call ends.
    bool loadReader (int letterIndex, std::unique_ptr<juce::AudioFormatReader> reader);

    static constexpr int numVoices = 16;
    static constexpr float outputGain = 0.65f;
    static constexpr double maxSampleSeconds = 30.0;
    static constexpr int stateVersion = 3;

    // Shared with the editor's letter buttons on the message thread. Its queue of editor notes and
    // processNextMidiBuffer take its internal lock; processNextMidiEvent does not, so the audio
    // thread never calls that one directly.
    juce::MidiKeyboardState keyboardState;
    juce::Synthesiser synth;
    juce::AudioFormatManager formatManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LexiphonProcessor)
};
