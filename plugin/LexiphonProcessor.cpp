#include "LexiphonProcessor.h"

#include "AlphabetData.h"
#include "Letters.h"
#include "LexiphonEditor.h"
#include "OneShotVoice.h"

#include <array>
#include <limits>

namespace
{
// The keyboard state and the synthesiser copy each message they read into a juce::MidiMessage,
// which puts anything longer than its few inline bytes (system exclusive, meta events) on the
// heap. Neither acts on a message longer than a channel message, so those leave the block first;
// the rest keep their order and times. Without a long message the block is not touched.
void dropLongMessages (juce::MidiBuffer& midi)
{
    constexpr int longestChannelMessage = 3;
    bool anyLong = false;

    for (const auto event : midi)
        anyLong = anyLong || event.numBytes > longestChannelMessage;

    if (!anyLong)
        return;

    struct Kept
    {
        int samplePosition;
        int numBytes;
        std::array<juce::uint8, longestChannelMessage> bytes;
    };

    std::array<Kept, 512> kept;
    size_t numKept = 0;

    for (const auto event : midi)
    {
        if (event.numBytes > longestChannelMessage)
            continue;

        // More than fits here is left as it came; it is played all the same.
        if (numKept == kept.size())
            return;

        auto& k = kept[numKept++];
        k.samplePosition = event.samplePosition;
        k.numBytes = event.numBytes;
        std::copy (event.data, event.data + event.numBytes, k.bytes.begin());
    }

    // Fewer bytes than before go back into the same storage.
    midi.clear();

    for (size_t i = 0; i < numKept; ++i)
        midi.addEvent (kept[i].bytes.data(), kept[i].numBytes, kept[i].samplePosition);
}
} // namespace

LexiphonProcessor::LexiphonProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    formatManager.registerBasicFormats();

    for (int i = 0; i < numVoices; ++i)
        synth.addVoice (new OneShotVoice());

    // A letter that fails to load stays a silent key.
    for (int letter = 0; letter < numLetters; ++letter)
        loadEmbedded (letter);
}

LexiphonProcessor::~LexiphonProcessor() = default;

const juce::String LexiphonProcessor::getName() const
{
    return "Lexiphon";
}

void LexiphonProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);
    keyboardState.reset();
}

void LexiphonProcessor::releaseResources()
{
    synth.allNotesOff (0, false);
}

void LexiphonProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    buffer.clear();
    dropLongMessages (midi);
    // Some hosts flush with empty blocks. Editor notes wait for a block with room for them: the
    // keyboard state would place them at sample -1, where the synthesiser skips them, and forget them.
    // The host's notes of an empty block still reach the synthesiser.
    if (numSamples > 0)
        keyboardState.processNextMidiBuffer (midi, 0, numSamples, true);
    synth.renderNextBlock (buffer, midi, 0, numSamples);
    buffer.applyGain (outputGain);
    midi.clear();
}

void LexiphonProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Nothing struck before or during a bypass may sound once it ends: the synthesiser would
    // otherwise resume its letters where they froze, and the editor's queue would play late.
    // Both calls are cheap and harmless when repeated, so every bypassed block makes them.
    synth.allNotesOff (0, false);
    keyboardState.reset();
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
    midi.clear();
}

double LexiphonProcessor::getTailLengthSeconds() const
{
    return maxSampleSeconds;
}

bool LexiphonProcessor::acceptsMidi() const
{
    return true;
}

bool LexiphonProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* LexiphonProcessor::createEditor()
{
    return new LexiphonEditor (*this);
}

bool LexiphonProcessor::hasEditor() const
{
    return true;
}

int LexiphonProcessor::getNumPrograms()
{
    return 1;
}

int LexiphonProcessor::getCurrentProgram()
{
    return 0;
}

void LexiphonProcessor::setCurrentProgram (int) {}

const juce::String LexiphonProcessor::getProgramName (int)
{
    return {};
}

void LexiphonProcessor::changeProgramName (int, const juce::String&) {}

void LexiphonProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Nothing in the instrument can change, so the version is all there is to
    // store; it lets a later release recognise what an older one saved.
    juce::XmlElement state ("Lexiphon");
    state.setAttribute ("version", stateVersion);
    copyXmlToBinary (state, destData);
}

void LexiphonProcessor::setStateInformation (const void*, int) {}

bool LexiphonProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::stereo() || output == juce::AudioChannelSet::mono();
}

bool LexiphonProcessor::loadEmbedded (int letterIndex)
{
    if (!isLetterIndex (letterIndex))
        return false;

    const auto resourceName = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterIndex)) + "_wav";
    int size = 0;
    const auto* data = AlphabetData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return false;

    auto stream = std::make_unique<juce::MemoryInputStream> (data, static_cast<size_t> (size), false);
    return loadReader (
        letterIndex, std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (std::move (stream))));
}

bool LexiphonProcessor::loadReader (int letterIndex, std::unique_ptr<juce::AudioFormatReader> reader)
{
    if (!isLetterIndex (letterIndex) || reader == nullptr)
        return false;

    if (reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0 ||
        static_cast<double> (reader->lengthInSamples) / reader->sampleRate > maxSampleSeconds)
        return false;

    // The framework's sound counts the frames of its longest sample, plus a little padding, in an
    // int; a header's rate in the tens of megahertz would overflow that count.
    if (reader->sampleRate * maxSampleSeconds > static_cast<double> (std::numeric_limits<int>::max() / 2))
        return false;

    // The sound keeps up to two channels, counted through an int: a header with none leaves it an
    // empty buffer that a voice would read all the same, and a count past an int's range (a WAV
    // count above 32767 reads so) made it allocate a negative number of channels.
    if (reader->numChannels == 0 || reader->numChannels > static_cast<unsigned int> (std::numeric_limits<int>::max()))
        return false;

    const int note = noteForLetter (letterIndex);
    juce::BigInteger notes;
    notes.setBit (note);

    juce::ReferenceCountedObjectPtr<juce::SamplerSound> sound =
        new juce::SamplerSound (juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letterIndex)), *reader,
            notes, note, 0.001, 0.02, maxSampleSeconds);

    if (sound->getAudioData() == nullptr)
        return false;

    for (int i = synth.getNumSounds(); --i >= 0;)
        if (synth.getSound (i)->appliesToNote (note))
            synth.removeSound (i);

    synth.addSound (sound.get());
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new LexiphonProcessor();
}
