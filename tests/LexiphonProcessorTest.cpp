/*
 * Drives the processor through the calls a host makes and checks its bus layouts, stored state,
 * block rendering, bypass and bank of letters, and then how the letters sound. Most playing tests
 * use Player, which prepares a processor, cuts a render into blocks and hands back one channel.
 * Its voices and queued keys live on from one render to the next, so the order of calls within a
 * test matters. Expected sound comes from the recordings on disk, from synthetic readers with
 * known samples, or from a second processor playing a simpler case. Each test builds its own
 * processors and shares none with the others.
 */
#include "Plugin.h"
#include "TestSounds.h"
#include "WhiteKeys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
using testsounds::SyntheticReader;

// The rate of the recordings themselves. Letters are not resampled at it, which lets tests compare
// output and recording sample by sample.
constexpr double rate = 44100.0;
constexpr int block = 512;

// Demands exact zeros: a tiny residue or a NaN makes it false. An empty vector counts as silent.
bool silent (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return s == 0.0f; });
}

// A processor prepared like a host does it, with helpers to play notes and
// collect what comes out.
struct Player
{
    // The channel count sets the width of the buffers passed in; the processor keeps the bus
    // layout it was built with.
    explicit Player (double sampleRate = rate, int channels = 2)
        : numChannels (channels)
    {
        processor.prepareToPlay (sampleRate, block);
    }

    // Renders numSamples in blocks; `events` are (absolute sample, message) pairs.
    std::vector<float> render (
        int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& events = {}, int channel = 0)
    {
        std::vector<float> out;
        for (int start = 0; start < numSamples; start += block)
        {
            // The last block may be shorter: 1000 samples are rendered as 512 and 488.
            const int n = std::min (block, numSamples - start);
            juce::AudioBuffer<float> buffer (numChannels, n);
            juce::MidiBuffer midi;
            // Moves an event from the time of the whole render to that of its block: one at 600
            // goes into the second block at 88. Times count from the start of this call, and an
            // event at or past numSamples is never sent.
            for (const auto& [at, message] : events)
                if (at >= start && at < start + n)
                    midi.addEvent (message, at - start);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n);
        }
        return out;
    }

    // One bypassed block as the wrapper runs it, with the host's notes in it; true when it was silent.
    bool renderBypassed (const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
    {
        juce::AudioBuffer<float> buffer (numChannels, block);
        // Filled with a constant so that a block left untouched, or passed through, does not count
        // as silence.
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, block);
        juce::MidiBuffer midi;
        // Positions here count from the start of this one block, so they must stay below 512.
        for (const auto& [at, message] : events)
            midi.addEvent (message, at);
        processor.processBlockBypassed (buffer, midi);
        // The result also covers the MIDI buffer: a bypassed block that leaves messages in it
        // makes this return false.
        bool quiet = midi.isEmpty();
        for (int c = 0; c < numChannels; ++c)
            quiet = quiet && silent ({buffer.getReadPointer (c), buffer.getReadPointer (c) + block});
        return quiet;
    }

    // Voices free themselves when their letter ends, so this tells whether something is still
    // sounding without looking at samples.
    int activeVoices() const
    {
        int active = 0;
        for (int i = 0; i < processor.synth.getNumVoices(); ++i)
            active += processor.synth.getVoice (i)->isVoiceActive() ? 1 : 0;
        return active;
    }

    LexiphonProcessor processor;
    int numChannels;
};

juce::MidiMessage on (int note, float velocity = 1.0f, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, velocity);
}

// The committed recording of a letter, as the plug-in's reader decodes it.
std::vector<float> recording (int letterIndex)
{
    // LEXIPHON_SOURCE_DIR is a macro that the build must define. Index 0 reads A.wav and index 25
    // reads Z.wav.
    const juce::File file (juce::String (LEXIPHON_SOURCE_DIR) + "/resources/letters/" +
                           juce::String::charToString (juce::juce_wchar ('A' + letterIndex)) + ".wav");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // createReaderFor gives null for a file that is missing or cannot be read. The result is then
    // empty, not a crash.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer (1, int (reader->lengthInSamples));
    // The buffer has one channel, so just the left channel of the file is read.
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    return {buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples()};
}

// ---------------------------------------------------------------------------
// Identity (buses, latency, tail and parameters are checked as a host sees them, in PluginHostTest)

TEST (LexiphonProcessor, AcceptsStereoOrMonoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::Array<Set> inputs, outputs;
        bool supported;
    };
    // The main output alone decides in these cases: mono and stereo pass whatever the input bus
    // holds, even 7.1 or nothing.
    const Case cases[]{
        {"stereo", {}, {Set::stereo()}, true},
        {"mono", {}, {Set::mono()}, true},
        {"5.1", {}, {Set::create5point1()}, false},
        {"quadraphonic", {}, {Set::quadraphonic()}, false},
        {"disabled output", {}, {Set::disabled()}, false},
        {"no output bus", {}, {}, false},
        {"stereo with a stereo input", {Set::stereo()}, {Set::stereo()}, true},
        {"stereo with a 7.1 input", {Set::create7point1()}, {Set::stereo()}, true},
        {"mono with a disabled input", {Set::disabled()}, {Set::mono()}, true},
    };

    LexiphonProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        // This asks the question without changing the processor's layout, so one processor serves
        // all cases.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.supported) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Stored state

std::vector<juce::uint8> expectedState()
{
    // The text has 62 characters, 0x3e in the header, so the block is 4 + 4 + 62 + 1 = 71 bytes.
    // The length given to the string below is needed because the header contains zeros, at which a
    // plain C string would end.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Lexiphon version=\"3\"/>";
    // magic "VC2!", the text's length as 32 bits little-endian, the text, a terminating zero
    const std::string bytes = std::string ("\x56\x43\x32\x21\x3e\0\0\0", 8) + xml + std::string (1, '\0');
    return {bytes.begin(), bytes.end()};
}

// The prefill stands for a block that the host has used before. Its bytes must be gone afterwards,
// so saving has to replace the contents and not append to them.
std::vector<juce::uint8> stateOf (LexiphonProcessor& p, size_t prefill = 0)
{
    juce::MemoryBlock state (prefill, true);
    state.fillWith (0xAB);
    p.getStateInformation (state);
    const auto* data = static_cast<const juce::uint8*> (state.getData());
    return {data, data + state.getSize()};
}

TEST (LexiphonProcessor, StateIsAVersionedXmlBlockOf71Bytes)
{
    // 1000 bytes is more than the state needs, so a block that was written to but not shortened
    // would show as well.
    LexiphonProcessor p;
    for (size_t prefill : {size_t (0), size_t (1000)})
        EXPECT_EQ (stateOf (p, prefill), expectedState()) << "block held " << prefill << " bytes";
}

TEST (LexiphonProcessor, RestoringAnyStateLeavesTheProcessorAsItWas)
{
    LexiphonProcessor p;
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<juce::uint8> noise (4096);
    for (auto& b : noise)
        b = juce::uint8 (random.nextInt (256));
    const auto own = expectedState();

    // Three kinds of input in a row on one processor: nothing at all, bytes that are no state, and
    // its own state.
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (noise.data(), int (noise.size()));
    p.setStateInformation (own.data(), int (own.size()));
    EXPECT_EQ (stateOf (p), expectedState());
    // Restoring must not add to the letter bank or empty it either.
    EXPECT_EQ (p.synth.getNumSounds(), numLetters);
}

// ---------------------------------------------------------------------------
// Processing blocks

TEST (LexiphonProcessor, SilentBlocksAreExactZerosWhateverTheBufferHeld)
{
    for (int channels : {1, 2})
    {
        LexiphonProcessor p;
        p.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (channels, block);
        // Every second sample is a NaN, which survives both adding and multiplying by zero. The
        // samples must be overwritten to come out as zeros.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, i % 2 == 0 ? 0.5f : std::numeric_limits<float>::quiet_NaN());
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (c, i), 0.0f) << channels << " channels, sample " << i;
    }
}

TEST (LexiphonProcessor, BlockMidiIsConsumed)
{
    Player player;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // One message that plays and one that does not: both have to be gone after the block.
    midi.addEvent (on (60), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 10);
    player.processor.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()) << "nothing leaves the instrument as MIDI";
}

// A constant sound on a key makes the gain staging visible: velocity times 0.65.
TEST (LexiphonProcessor, OutputIsVelocityTimesFixedGain)
{
    for (juce::uint8 velocity : {juce::uint8 (127), juce::uint8 (64), juce::uint8 (1)})
    {
        // A new player for each velocity, so no voice of the last round is mixed in.
        Player player;
        // Puts one second of constant 0.5 on the key of letter 0, note 60. The 4096 samples
        // rendered below end well before it does.
        ASSERT_TRUE (player.processor.loadReader (
            0, std::make_unique<SyntheticReader> (44100, rate, [] (juce::int64) { return 0.5f; })));
        const auto out = player.render (4096, {{0, juce::MidiMessage::noteOn (1, 60, velocity)}});
        // At velocity 64 this is 0.5 * 64 / 127 * 0.65, about 0.164.
        const float full = 0.5f * (float (velocity) / 127.0f) * 0.65f;
        // a 1 ms attack, then the sampler's full-level sustain; a 20 ms release never starts
        EXPECT_GT (out[1], 0.0f);
        // The attack lasts about 44 samples, so sample 20 is still on the ramp and sample 100 is
        // past it.
        EXPECT_LT (out[20], full);
        EXPECT_FLOAT_EQ (out[100], full) << int (velocity);
        EXPECT_FLOAT_EQ (out[4000], full) << int (velocity);
    }
}

TEST (LexiphonProcessor, EditorNotesAreMergedIntoTheNextBlock)
{
    Player player;
    // Shows that the processor is silent by itself, so the sound below must come from the key.
    ASSERT_TRUE (silent (player.render (block)));
    player.processor.keyboardState.noteOn (1, 62, 0.8f);
    EXPECT_FALSE (silent (player.render (block)));
    // One voice, so the key press was not played twice on its way through the keyboard state.
    EXPECT_EQ (player.activeVoices(), 1);
}

TEST (LexiphonProcessor, EditorNotesSurviveAnEmptyBlock)
{
    Player player;
    player.processor.keyboardState.noteOn (1, 62, 0.8f);
    // Two channels but no samples: there is no position in this block at which a queued key could
    // be placed.
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    player.processor.processBlock (empty, midi);
    EXPECT_FALSE (silent (player.render (block))) << "the note waits for the next block with samples";
}

// The keyboard state takes its lock in processNextMidiBuffer only, which an empty block cannot use:
// the host's notes of an empty block are played without touching it, so the audio thread never
// changes key states that the editor is changing under that lock.
TEST (LexiphonProcessor, EmptyBlocksPlayHostNotesWithoutTouchingTheKeyboardState)
{
    Player player;
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    // The host's note uses channel 2, so the check below cannot be met by a key pressed on the
    // editor's channel 1.
    midi.addEvent (on (60, 1.0f, 2), 0);
    player.processor.processBlock (empty, midi);
    // A message that passed through the keyboard state would have marked this key as down.
    EXPECT_FALSE (player.processor.keyboardState.isNoteOn (2, 60));
    EXPECT_EQ (player.activeVoices(), 1) << "the note is played all the same";
    EXPECT_FALSE (silent (player.render (block)));
}

TEST (LexiphonProcessor, ReleaseResourcesCutsEveryVoice)
{
    Player player;
    player.render (block, {{0, on (60)}, {1, on (62)}, {2, on (64)}});
    ASSERT_EQ (player.activeVoices(), 3);

    // The count must drop at once, with no block rendered in between.
    player.processor.releaseResources();
    EXPECT_EQ (player.activeVoices(), 0);
    // Prepared again before rendering, as a host does. Silence then shows that the letters were
    // ended and not just paused.
    player.processor.prepareToPlay (rate, block);
    EXPECT_TRUE (silent (player.render (block)));
}

TEST (LexiphonProcessor, PreparingAtANewRateCutsVoicesTheSameRateDoesNot)
{
    Player player;
    player.render (block, {{0, on (60)}});
    ASSERT_EQ (player.activeVoices(), 1);

    player.processor.prepareToPlay (rate, block);
    EXPECT_EQ (player.activeVoices(), 1) << "the same rate stops nothing";

    // Now the rate differs from the one the letter was started at, and the voice is cut.
    player.processor.prepareToPlay (48000.0, block);
    EXPECT_EQ (player.activeVoices(), 0);
}

TEST (LexiphonProcessor, PreparingDropsQueuedEditorNotes)
{
    // Both rates are needed: preparing at the same rate leaves voices sounding, so it has to drop
    // the queue without relying on that cut.
    for (double newRate : {rate, 48000.0})
    {
        Player player;
        // No block runs after the press, so the note is still waiting in the keyboard state when
        // the processor is prepared.
        player.processor.keyboardState.noteOn (1, 60, 0.8f);
        player.processor.prepareToPlay (newRate, block);
        EXPECT_TRUE (silent (player.render (block))) << newRate;
    }
}

// A bypass keeps the framework's meaning, silence and no notes played, and leaves nothing behind:
// a letter sounding when it began, an editor key queued just before or pressed during it, or a
// host note sent during it stays unheard after it ends.
TEST (LexiphonProcessor, NothingFromBeforeOrDuringABypassSoundsAfterIt)
{
    // What might leak through the bypass. Each case sets up one source alone, so a failure names
    // its cause.
    enum class Source
    {
        sounding,
        editorKeyBefore,
        editorKeyDuring,
        hostNoteDuring
    };
    const std::pair<const char*, Source> cases[]{
        {"a letter sounding", Source::sounding},
        {"an editor key queued before", Source::editorKeyBefore},
        {"an editor key pressed while bypassed", Source::editorKeyDuring},
        {"a host note while bypassed", Source::hostNoteDuring},
    };

    for (const auto& [name, source] : cases)
    {
        SCOPED_TRACE (name);
        // Each case starts with a processor that has played nothing.
        Player player;
        if (source == Source::sounding)
        {
            player.render (block, {{0, on (60)}});
            ASSERT_EQ (player.activeVoices(), 1);
        }
        if (source == Source::editorKeyBefore)
            player.processor.keyboardState.noteOn (1, 62, 0.8f);

        // Four bypassed blocks, with the key pressed in the second and the host's note sent in the
        // third, so both have bypassed blocks before and after them.
        for (int b = 0; b < 4; ++b)
        {
            if (source == Source::editorKeyDuring && b == 1)
            {
                // Pressed and let go at once, as a click does, so no key is left down when the
                // bypass ends.
                player.processor.keyboardState.noteOn (1, 64, 0.8f);
                player.processor.keyboardState.noteOff (1, 64, 0.0f);
            }
            std::vector<std::pair<int, juce::MidiMessage>> events;
            if (source == Source::hostNoteDuring && b == 2)
                events.push_back ({10, on (65)});
            EXPECT_TRUE (player.renderBypassed (events)) << "bypassed block " << b;
            // Checked after each block: a sounding letter must be cut by the first one, not held
            // until the bypass ends.
            EXPECT_EQ (player.activeVoices(), 0) << "bypassed block " << b;
        }

        // 40 blocks are 20480 samples, nearly half a second, long enough for something kept back
        // to show.
        EXPECT_TRUE (silent (player.render (block * 40))) << "after the bypass";
        // Without this, a processor that stayed silent for good after a bypass would pass.
        EXPECT_FALSE (silent (player.render (block, {{0, on (60)}}))) << "a note after the bypass plays";
    }
}

// ---------------------------------------------------------------------------
// The letter bank

TEST (LetterBank, LoadsTheAlphabetInOrderOnWhiteKeys)
{
    LexiphonProcessor p;
    ASSERT_EQ (p.synth.getNumSounds(), numLetters);

    // The expected keys come from a separate helper, so noteForLetter is checked against something
    // other than itself.
    const auto keys = whiteKeysFromMiddleC();
    for (int i = 0; i < numLetters; ++i)
    {
        SCOPED_TRACE (i);
        const auto key = keys[static_cast<std::size_t> (i)];
        EXPECT_EQ (noteForLetter (i), key);
        // getSound returns the general sound type. The cast gives null for any other kind of
        // sound, and the assertion stops the test before it is used.
        auto* sound = dynamic_cast<juce::SamplerSound*> (p.synth.getSound (i).get());
        ASSERT_NE (sound, nullptr);
        EXPECT_EQ (sound->getName(), juce::String::charToString (juce::juce_wchar ('A' + i)));
        // Tries all 128 notes, so a letter that also answered to a neighbouring key would be
        // caught.
        for (int n = 0; n < 128; ++n)
            ASSERT_EQ (sound->appliesToNote (n), n == key) << n;
    }
}

TEST (LetterBank, RefusesOutOfRangeLettersAndStillDestroysTheReader)
{
    LexiphonProcessor p;
    // Just below the range, just above it, and the lowest int there is, which a careless
    // calculation with the index would overflow.
    for (int index : {-1, numLetters, std::numeric_limits<int>::min()})
    {
        EXPECT_FALSE (p.loadEmbedded (index)) << index;
        bool destroyed = false;
        // The reader is handed over by unique_ptr, so a refused call owns it too and has to
        // destroy it. The flag is set by the reader's destructor.
        EXPECT_FALSE (p.loadReader (index, std::make_unique<SyntheticReader> (100, rate, nullptr, &destroyed)));
        EXPECT_TRUE (destroyed) << index;
    }
    EXPECT_FALSE (p.loadReader (0, nullptr));
    // None of the refused calls may have taken a sound away.
    EXPECT_EQ (p.synth.getNumSounds(), numLetters);
}

TEST (LetterBank, AcceptsRecordingsUpToThirtySeconds)
{
    // The channel count comes last with a default of 1, so most rows can leave it out.
    struct Case
    {
        const char* name;
        juce::int64 frames;
        double sampleRate;
        bool accepted;
        unsigned int channels = 1;
    };
    // The limit is in time, not frames: 30 s is 1323000 frames at 44.1 kHz but 240000 at 8 kHz.
    const Case cases[]{
        {"no frames", 0, rate, false},
        {"negative length", -5, rate, false},
        {"no sample rate", 1000, 0.0, false},
        {"negative sample rate", 1000, -44100.0, false},
        {"exactly 30 s", 1'323'000, rate, true},
        {"one frame over 30 s", 1'323'001, rate, false},
        {"one frame", 1, rate, true},
        {"30 s at 8 kHz", 240'000, 8000.0, true},
        // short, but 30 s at this rate would overflow the sound's frame count
        {"a rate of a gigahertz", 10, 1.0e9, false},
        {"two channels", 1000, rate, true, 2},
        {"no channels", 1000, rate, false, 0},
        // a WAV header's 0xbb01 channels, as the framework's reader reports it
        {"a channel count past an int", 1000, rate, false, 0xffffbb01u},
    };

    for (const auto& c : cases)
    {
        LexiphonProcessor p;
        // A plain pointer that does not keep the sound alive. It is compared just where the load
        // is refused, as an accepted load may have destroyed that sound.
        auto* before = p.synth.getSound (2).get();
        bool destroyed = false;
        auto reader = std::make_unique<SyntheticReader> (c.frames, c.sampleRate, testsounds::ramp, &destroyed);
        // Set after construction, since the synthetic reader's constructor takes no channel count.
        reader->numChannels = c.channels;
        const bool loaded = p.loadReader (2, std::move (reader));
        EXPECT_EQ (loaded, c.accepted) << c.name;
        // Accepted or refused, the reader must be gone when the call returns.
        EXPECT_TRUE (destroyed) << c.name;
        // An accepted letter replaces the old one, so the count stays the same in both outcomes.
        EXPECT_EQ (p.synth.getNumSounds(), numLetters) << c.name;
        if (!c.accepted)
        {
            EXPECT_EQ (p.synth.getSound (2).get(), before) << c.name << ": the old C must stay";
        }

        // The key plays whatever is on it now.
        p.prepareToPlay (rate, block);
        // Every case plays a block, so an accepted sound of one frame is rendered as well. Just
        // the refused ones are checked for loudness.
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        midi.addEvent (on (64), 0);
        p.processBlock (buffer, midi);
        if (!c.accepted)
        {
            EXPECT_GT (buffer.getMagnitude (0, block), 0.0f) << c.name << ": the old C must still play";
        }
    }
}

TEST (LetterBank, ReloadingALetterReplacesItsSound)
{
    LexiphonProcessor p;
    // Letter 2 is C, on note 64, the third white key from middle C.
    auto* oldC = p.synth.getSound (2).get();
    ASSERT_TRUE (p.loadReader (2, std::make_unique<SyntheticReader> (1000, rate, testsounds::ramp)));
    ASSERT_EQ (p.synth.getNumSounds(), numLetters);

    // The cast to a reference throws if the sound is of another type, so no null check is needed.
    auto nameAt = [&p] (int i) { return dynamic_cast<juce::SamplerSound&> (*p.synth.getSound (i)).getName(); };
    // The old sound is removed and the new one added at the end, so C moves from place 2 to place
    // 25. After a reload, a place in the synthesiser no longer tells the letter.
    auto* newC = p.synth.getSound (25).get();
    EXPECT_NE (newC, oldC);
    EXPECT_EQ (nameAt (25), "C");
    EXPECT_TRUE (newC->appliesToNote (64));
    EXPECT_EQ (nameAt (2), "D") << "the others move up, in order";
    // A second sound on the same key would play along with the new one.
    for (int i = 0; i < 25; ++i)
        EXPECT_FALSE (p.synth.getSound (i)->appliesToNote (64)) << i;

    // Loads the built-in recording back over the synthetic one, which must again replace and not
    // add.
    EXPECT_TRUE (p.loadEmbedded (2));
    EXPECT_EQ (p.synth.getNumSounds(), numLetters);
}

// ---------------------------------------------------------------------------
// Letters as heard

TEST (Letters, NoteSixtyPlaysAExactlyAtTheFixedGain)
{
    const auto a = recording (0);
    // A missing file gives an empty recording, and the loops below would then compare hardly
    // anything.
    ASSERT_FALSE (a.empty());
    Player player;
    // Two blocks more than the letter, so that its end can be seen.
    const auto out = player.render (int (a.size()) + 2 * block, {{0, on (60)}});

    const size_t attack = 45; // 1 ms at 44.1 kHz, and a sample to spare
    for (size_t i = attack; i < a.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], a[i] * 0.65f) << i;
    // Exact zeros right after the last frame, so there may be no release tail.
    for (size_t i = a.size(); i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "the letter stops exactly at its length, " << i;
    EXPECT_EQ (player.activeVoices(), 0);
}

// How many output samples a letter's voice renders before it frees itself.
int soundingLength (int letterIndex, double outRate)
{
    // Renders a single sample per call, so the moment the voice frees itself is known to the
    // sample. The first call carries the note, which is why the length starts at 1.
    Player player (outRate);
    player.render (1, {{0, on (noteForLetter (letterIndex))}});
    int length = 1;
    // Gives up after ten seconds of output, so a voice that never ends makes the test fail and not
    // hang.
    while (player.activeVoices() > 0 && length < 10 * int (outRate))
    {
        player.render (1);
        ++length;
    }
    return length;
}

TEST (Letters, EachWhiteKeyPlaysItsWholeLetter)
{
    for (int i = 0; i < numLetters; ++i)
    {
        const auto frames = double (recording (i).size());
        // A tolerance of one sample, for the place where the voice notices that its recording has
        // ended.
        EXPECT_NEAR (soundingLength (i, rate), frames, 1.0) << char ('A' + i);
    }
}

TEST (Letters, ThreeQuickStrikesOverlap)
{
    const auto c = recording (2);
    Player player;
    const int gap = 1764; // 40 ms
    // The render leaves room for the last strike, which starts at 3528 and needs the whole length
    // of the letter after that.
    const auto out = player.render (int (c.size()) + 3 * gap, {{0, on (64)}, {gap, on (64)}, {2 * gap, on (64)}});
    EXPECT_EQ (player.activeVoices(), 0);

    Player single;
    const auto one = single.render (int (c.size()) + 3 * gap, {{0, on (64)}});
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Builds the expected sum from one strike shifted in time: at sample 2000 it is one[2000]
        // + one[236], as the third strike has not begun.
        float expected = 0.0f;
        for (int k = 0; k < 3; ++k)
            if (i >= size_t (k * gap))
                expected += one[i - size_t (k * gap)];
        // Not exact, since the voices are added up in another order here than in the processor and
        // float sums may round differently.
        ASSERT_NEAR (out[i], expected, 1e-6f) << i;
    }
}

TEST (Letters, OtherRatesResampleRatherThanRepitch)
{
    for (double outRate : {48000.0, 96000.0, 22050.0})
        for (int letter : {0, 21})
        {
            // The length in time stays and the sample count changes: 44100 frames become 48000
            // samples at 48 kHz. Letters 0 and 21 are A and V.
            const auto expected = double (recording (letter).size()) * outRate / rate;
            EXPECT_NEAR (soundingLength (letter, outRate), expected, 1.0) << outRate << " Hz, letter " << letter;
        }
}

TEST (Letters, KeysWithoutALetterStaySilent)
{
    // The letters lie on the white keys from 60 to 103. The list has the neighbours at both ends,
    // three black keys near the start, black key 102 just below the last letter, and the lowest
    // and highest notes.
    for (int note : {59, 61, 63, 66, 102, 104, 0, 127})
    {
        Player player;
        EXPECT_TRUE (silent (player.render (block * 2, {{0, on (note)}}))) << note;
    }
}

// The synthesiser's voices are one-shot: whatever else the host sends, a letter sounds as it does alone.
TEST (Letters, NoteOffsPedalsAndResetsOfTheHostLeaveALetterWhole)
{
    // The reference: the same letter with no other message, over the same number of samples.
    const auto alone = Player().render (block * 40, {{0, on (60)}});
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, juce::MidiMessage>> after;
    };
    // Sample 441 is 10 ms in, while the letter sounds. In the pedal case the key is let go under
    // the pedal, so an ordinary voice would stop when the pedal is lifted at 2000.
    const Case cases[]{
        {"note-off", {{441, juce::MidiMessage::noteOff (1, 60)}}},
        {"all notes off", {{441, juce::MidiMessage::allNotesOff (1)}}},
        {"all sound off", {{441, juce::MidiMessage::allSoundOff (1)}}},
        {"sustain pedal",
            {{100, juce::MidiMessage::controllerEvent (1, 64, 127)}, {441, juce::MidiMessage::noteOff (1, 60)},
                {2000, juce::MidiMessage::controllerEvent (1, 64, 0)}}},
    };
    for (const auto& c : cases)
    {
        auto events = c.after;
        // The list is copied first because the cases are const; then the note itself is put in
        // front.
        events.insert (events.begin(), {0, on (60)});
        // Compares for exact equality, so even a short fade caused by one of the messages would
        // show.
        EXPECT_EQ (Player().render (block * 40, events), alone) << c.name;
    }
}

TEST (Letters, SeventeenNotesLeaveSixteenSounding)
{
    Player player;
    std::vector<std::pair<int, juce::MidiMessage>> events;
    // All 17 are different letters on sample 0, so the last can sound just by taking the voice of
    // another.
    for (int i = 0; i < 17; ++i)
        events.push_back ({0, on (noteForLetter (i))});
    player.render (block, events);
    EXPECT_EQ (player.activeVoices(), 16);

    // A stolen voice is never the newest note's.
    std::set<int> sounding;
    // Collects the notes still held by active voices, to see which ones were kept.
    for (int i = 0; i < player.processor.synth.getNumVoices(); ++i)
        if (auto* voice = player.processor.synth.getVoice (i); voice->isVoiceActive())
            sounding.insert (voice->getCurrentlyPlayingNote());
    EXPECT_EQ (sounding.count (noteForLetter (16)), 1u) << "the newest note must sound";
}

TEST (Letters, MonoOutputCarriesTheLetter)
{
    const auto a = recording (0);
    // A buffer with a single channel. The letter must arrive at the same level as in stereo,
    // neither halved nor doubled.
    Player player (rate, 1);
    const auto out = player.render (int (a.size()), {{0, on (60)}});
    // Starts after the attack and checks every 97th sample, which is enough to tell the right
    // letter at the right level.
    for (size_t i = 100; i < a.size(); i += 97)
        ASSERT_FLOAT_EQ (out[i], a[i] * 0.65f) << i;
}

} // namespace
