// Runs the built lexiphon-render as a child process, as a user would, and checks what it writes.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "Letters.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace
{
constexpr float outputGain = 0.65f;

const juce::File renderTool { LEXIPHON_RENDER_TOOL };
const juce::File lettersFolder = juce::File (LEXIPHON_SOURCE_DIR).getChildFile ("resources/letters");

struct Run
{
    int exitCode = -1;
    juce::String output;
};

Run runTool (const juce::File& workingFolder, const juce::StringArray& arguments, bool withoutDisplay = false)
{
    // ChildProcess has no working-directory setting; the shell gives one, and env removes DISPLAY.
    juce::String command = "cd " + workingFolder.getFullPathName().quoted ('\'') + " && exec ";

    if (withoutDisplay)
        command << "env -u DISPLAY ";

    command << renderTool.getFullPathName().quoted ('\'');

    for (const auto& argument : arguments)
        command << " '" << argument.replace ("'", "'\\''") << "'";

    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "/bin/sh", "-c", command },
                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};

    Run run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}

struct Recording
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// The committed recordings, read once: the tests follow whatever the files hold.
const std::vector<Recording>& recordings()
{
    static const auto all = []
    {
        std::vector<Recording> loaded (numLetters);

        for (int letter = 0; letter < numLetters; ++letter)
        {
            const auto name = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letter)) + ".wav";
            auto reader = openWav (lettersFolder.getChildFile (name));

            if (reader == nullptr)
                continue;

            auto& recording = loaded[static_cast<size_t> (letter)];
            recording.sampleRate = reader->sampleRate;
            recording.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&recording.audio, 0, static_cast<int> (reader->lengthInSamples), 0, true, true);
        }

        return loaded;
    }();
    return all;
}

double longestRecordingSeconds()
{
    double longest = 0.0;

    for (const auto& recording : recordings())
        longest = std::max (longest, recording.audio.getNumSamples() / recording.sampleRate);

    return longest;
}

struct Note
{
    int letter = 0;
    juce::int64 onset = 0; // output sample
    float velocityGain = 1.0f;
};

// What the render should hold: each note's recording, resampled linearly to the output rate,
// times the output gain, at its onset. Attacks and the last sample or two of each note, where the
// envelope and the end of the data make the exact value a matter of the voice, are masked out.
struct Expected
{
    std::vector<std::vector<float>> channels;
    std::vector<bool> masked;
    juce::int64 audibleEnd = 0;
};

Expected expectedRender (const std::vector<Note>& notes, double rate, int numChannels)
{
    Expected expected;
    juce::int64 length = 0;

    for (const auto& note : notes)
    {
        const auto& recording = recordings()[static_cast<size_t> (note.letter)];
        const auto ratio = recording.sampleRate / rate;
        length = std::max (length, note.onset + static_cast<juce::int64> (recording.audio.getNumSamples() / ratio) + 4);
    }

    expected.channels.assign (static_cast<size_t> (numChannels), std::vector<float> (static_cast<size_t> (length)));
    expected.masked.assign (static_cast<size_t> (length), false);

    for (const auto& note : notes)
    {
        const auto& recording = recordings()[static_cast<size_t> (note.letter)];
        const auto& source = recording.audio;
        const auto ratio = recording.sampleRate / rate;
        const auto sourceLength = source.getNumSamples();
        // The sampler's 1 ms attack is timed at the recording's rate but stepped once per
        // output sample, so at other output rates it lasts a different number of samples.
        const auto attack = static_cast<juce::int64> (std::ceil (0.001 * std::max (rate, recording.sampleRate))) + 2;

        for (juce::int64 n = 0;; ++n)
        {
            const auto position = static_cast<double> (n) * ratio;

            if (position > sourceLength + 1)
                break;

            const auto at = static_cast<size_t> (note.onset + n);

            if (n < attack || position >= sourceLength - 1)
            {
                expected.masked[at] = true;
                continue;
            }

            const auto index = static_cast<int> (position);
            const auto fraction = static_cast<float> (position - index);

            auto sourceValue = [&] (int channel)
            {
                const auto* data = source.getReadPointer (std::min (channel, source.getNumChannels() - 1));
                return data[index] * (1.0f - fraction) + data[index + 1] * fraction;
            };

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const auto value = numChannels == 1 ? 0.5f * (sourceValue (0) + sourceValue (1)) : sourceValue (channel);
                expected.channels[static_cast<size_t> (channel)][at] += value * outputGain * note.velocityGain;
            }
        }
    }

    for (auto n = length; --n >= 0;)
        if (std::any_of (expected.channels.begin(), expected.channels.end(),
                         [n] (const auto& c) { return std::abs (c[static_cast<size_t> (n)]) > 1.0e-4f; }))
        {
            expected.audibleEnd = n + 1;
            break;
        }

    return expected;
}

struct Rendered
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
};

bool readRender (const juce::File& file, Rendered& result)
{
    auto reader = openWav (file);

    if (reader == nullptr)
        return false;

    result.sampleRate = reader->sampleRate;
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    return reader->read (&result.audio, 0, static_cast<int> (reader->lengthInSamples), 0, true, true);
}

// Compares everything outside the masks, including the silence between and after the letters.
void expectMatches (const Rendered& rendered, const Expected& expected, float tolerance)
{
    ASSERT_EQ (rendered.audio.getNumChannels(), static_cast<int> (expected.channels.size()));
    ASSERT_GE (rendered.audio.getNumSamples(), expected.audibleEnd) << "the render stops before the last letter ends";

    for (int channel = 0; channel < rendered.audio.getNumChannels(); ++channel)
    {
        const auto* samples = rendered.audio.getReadPointer (channel);
        const auto& wanted = expected.channels[static_cast<size_t> (channel)];

        for (int n = 0; n < rendered.audio.getNumSamples(); ++n)
        {
            const auto i = static_cast<size_t> (n);
            const auto target = i < wanted.size() ? wanted[i] : 0.0f;

            if (i < expected.masked.size() && expected.masked[i])
                continue;

            if (std::abs (samples[n] - target) > tolerance)
            {
                ADD_FAILURE() << "channel " << channel << " sample " << n << ": " << samples[n] << ", expected "
                              << target;
                return;
            }
        }
    }
}

// The render ends 100 ms after the output last sounded. The tool judges silence before the
// samples are stored; in integer formats the quietest of them round to zero, so the stored
// file can look silent a little earlier.
void expectSilentEnding (const Rendered& rendered)
{
    juce::int64 audibleEnd = 0;

    for (int channel = 0; channel < rendered.audio.getNumChannels(); ++channel)
        for (int n = rendered.audio.getNumSamples(); --n >= 0;)
            if (std::abs (rendered.audio.getSample (channel, n)) > 1.0e-5f)
            {
                audibleEnd = std::max<juce::int64> (audibleEnd, n + 1);
                break;
            }

    const auto silence = std::llround (0.1 * rendered.sampleRate);
    const auto quietEnd = rendered.audio.getNumSamples() - audibleEnd;

    if (rendered.floatingPoint)
    {
        EXPECT_EQ (quietEnd, silence);
    }
    else
    {
        EXPECT_GE (quietEnd, silence);
        EXPECT_LE (quietEnd, silence + std::llround (0.005 * rendered.sampleRate));
    }
}

class RenderFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (renderTool.existsAsFile()) << renderTool.getFullPathName();
        ASSERT_EQ (static_cast<int> (recordings().size()), numLetters);

        for (const auto& recording : recordings())
            ASSERT_GT (recording.audio.getNumSamples(), 0) << "a letter recording is missing or unreadable";

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("lexiphon-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        // Hidden files count: that is where a temporary file would hide.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    juce::File folder;
};

// Spelled text: onsets, letters, levels and the silent ending, across output formats.
struct SpellCase
{
    const char* name;
    juce::StringArray extraArguments;
    double rate;
    int channels;
    int bits;
    float velocity;
    float tolerance;
};

void PrintTo (const SpellCase& spellCase, std::ostream* stream)
{
    *stream << spellCase.name;
}

class SpellRender : public RenderFolder, public ::testing::WithParamInterface<SpellCase>
{
};

TEST_P (SpellRender, PlacesEachLetterOnItsInterval)
{
    const auto& param = GetParam();
    // Wide enough that letters never overlap, whatever the recordings' lengths.
    const auto intervalMs = std::ceil (longestRecordingSeconds() * 1000.0) + 50.0;
    const juce::String text = "Hi Jo";

    juce::StringArray arguments { "--text", text, "--out", "out.wav", "--interval", juce::String (intervalMs) };
    arguments.addArray (param.extraArguments);

    const auto run = runTool (folder, arguments);
    ASSERT_EQ (run.exitCode, 0) << run.output;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    EXPECT_EQ (rendered.sampleRate, param.rate);
    EXPECT_EQ (rendered.audio.getNumChannels(), param.channels);
    EXPECT_EQ (rendered.bitsPerSample, param.bits);
    EXPECT_EQ (rendered.floatingPoint, param.bits == 32);

    // MIDI carries velocity in 127 steps.
    const auto velocityGain = static_cast<float> (std::round (param.velocity * 127.0f) / 127.0f);
    std::vector<Note> notes;

    for (int i = 0; i < text.length(); ++i)
        if (text[i] != ' ')
            notes.push_back ({ static_cast<int> (juce::CharacterFunctions::toUpperCase (text[i]) - 'A'),
                               std::llround (i * intervalMs / 1000.0 * param.rate), velocityGain });

    expectMatches (rendered, expectedRender (notes, param.rate, param.channels), param.tolerance);
    expectSilentEnding (rendered);
    EXPECT_EQ (filesInFolder(), juce::StringArray { "out.wav" });
}

INSTANTIATE_TEST_SUITE_P (
    Formats, SpellRender,
    ::testing::Values (
        SpellCase { "Float44100", { "--bits", "32" }, 44100.0, 2, 32, 1.0f, 2.0e-5f },
        SpellCase { "Defaults24Bit", {}, 44100.0, 2, 24, 1.0f, 2.0e-5f },
        SpellCase { "Pcm16", { "--bits", "16" }, 44100.0, 2, 16, 1.0f, 8.0e-5f },
        SpellCase { "Mono", { "--channels", "1", "--bits", "32" }, 44100.0, 1, 32, 1.0f, 2.0e-5f },
        SpellCase { "Resampled96000", { "--rate", "96000", "--bits", "32" }, 96000.0, 2, 32, 1.0f, 2.0e-4f },
        SpellCase { "MonoResampled22050", { "--rate", "22050", "--channels", "1", "--bits", "32" }, 22050.0, 1, 32,
                    1.0f, 2.0e-4f },
        // Onsets fall inside blocks and across their boundaries.
        SpellCase { "OddBlock", { "--block", "97", "--bits", "32" }, 44100.0, 2, 32, 1.0f, 2.0e-5f },
        SpellCase { "HalfVelocity", { "--velocity", "0.5", "--bits", "32" }, 44100.0, 2, 32, 0.5f, 2.0e-5f }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderFolder, DefaultIntervalIs650Milliseconds)
{
    const auto run = runTool (folder, { "--text", "ab", "--out", "out.wav", "--bits", "32" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    // Letters longer than the interval overlap; the expectation sums them.
    expectMatches (rendered, expectedRender ({ { 0, 0 }, { 1, std::llround (0.65 * 44100.0) } }, 44100.0, 2), 2.0e-5f);
}

TEST_F (RenderFolder, TrailingRestLengthensTheRender)
{
    const auto intervalMs = std::ceil (longestRecordingSeconds() * 1000.0) + 300.0;
    const auto run = runTool (folder, { "--text", "A   ", "--out", "out.wav", "--interval", juce::String (intervalMs) });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    EXPECT_EQ (rendered.audio.getNumSamples(), std::llround (3 * intervalMs / 1000.0 * 44100.0) + 4410);
}

// A Standard MIDI File with a tempo change, three tracks, short note-offs, a controller and a
// pitch bend: letters start where the tempo map puts them and play whole.
TEST_F (RenderFolder, MidiFileFollowsTheTempoMapAndKeepsLettersWhole)
{
    constexpr int ticksPerQuarter = 960;
    const auto beatSeconds = std::ceil ((longestRecordingSeconds() + 0.1) * 100.0) / 100.0;
    const auto firstTempo = juce::roundToInt (beatSeconds * 1.0e6);
    const auto tenMsTicks = [] (double secondsPerBeat) { return std::round (0.010 / secondsPerBeat * ticksPerQuarter); };

    juce::MidiMessageSequence tempoTrack, melody, accompaniment;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (firstTempo), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (2 * firstTempo), 2.0 * ticksPerQuarter);

    auto addNote = [] (juce::MidiMessageSequence& track, int channel, int letter, juce::uint8 velocity, double tick,
                       double offTicks)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, noteForLetter (letter), velocity), tick);
        track.addEvent (juce::MidiMessage::noteOff (channel, noteForLetter (letter)), tick + offTicks);
    };

    addNote (melody, 1, 11, 127, 0.0, tenMsTicks (beatSeconds));                       // L
    melody.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 10.0);
    melody.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 20.0);
    addNote (melody, 1, 4, 100, ticksPerQuarter, tenMsTicks (beatSeconds));            // E
    melody.addEvent (juce::MidiMessage::allNotesOff (1), ticksPerQuarter + 40.0);
    addNote (accompaniment, 2, 23, 127, 3.0 * ticksPerQuarter, tenMsTicks (2 * beatSeconds)); // X

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (tempoTrack);
    file.addTrack (melody);
    file.addTrack (accompaniment);

    {
        juce::FileOutputStream stream (folder.getChildFile ("song.mid"));
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (file.writeTo (stream));
    }

    const auto run = runTool (folder, { "--midi", "song.mid", "--out", "out.wav", "--bits", "32" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));

    // Two beats at the first tempo, then one at half speed.
    const auto at = [] (double seconds) { return std::llround (seconds * 44100.0); };
    expectMatches (rendered,
                   expectedRender ({ { 11, at (0.0) }, { 4, at (beatSeconds), 100.0f / 127.0f },
                                     { 23, at (4.0 * beatSeconds) } },
                                   44100.0, 2),
                   2.0e-5f);
    expectSilentEnding (rendered);
}

// Bad input: a one-line message, a non-zero exit and nothing written.
struct BadInput
{
    const char* name;
    juce::StringArray arguments;
    const char* expectedMessage;
    bool withoutDisplay = false;
};

void PrintTo (const BadInput& badInput, std::ostream* stream)
{
    *stream << badInput.name;
}

class RejectsBadInput : public RenderFolder, public ::testing::WithParamInterface<BadInput>
{
protected:
    void SetUp() override
    {
        RenderFolder::SetUp();

        folder.getChildFile ("bad.mid").replaceWithText ("MThd but not really a MIDI file");
        folder.getChildFile ("Empty.vst3").createDirectory();
        folder.getChildFile ("NotABundle").createDirectory();

        // Another vendor's bundle, as the scan sees it: its module description names someone else.
        const juce::File ours (LEXIPHON_BUNDLE_PATH);
        const auto info = ours.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
        ASSERT_TRUE (info.contains ("Kelvaro"));
        const auto foreign = folder.getChildFile ("Foreign.vst3/Contents/Resources/moduleinfo.json");
        ASSERT_TRUE (foreign.create().wasOk());
        ASSERT_TRUE (foreign.replaceWithText (info.replace ("Kelvaro", "Elsewhere Audio")));
    }
};

TEST_P (RejectsBadInput, FailsCleanly)
{
    const auto& param = GetParam();

    if (param.withoutDisplay && ! juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        GTEST_SKIP() << "needs a display to take away";

    const auto before = filesInFolder();
    const auto run = runTool (folder, param.arguments, param.withoutDisplay);

    EXPECT_NE (run.exitCode, 0);
    const auto message = run.output.trimEnd();
    EXPECT_FALSE (message.containsChar ('\n')) << message;
    EXPECT_TRUE (message.startsWith ("lexiphon-render: ")) << message;
    EXPECT_TRUE (message.contains (param.expectedMessage)) << message;

    // No output, and no temporary file either (hidden ones included).
    EXPECT_EQ (filesInFolder(), before);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RejectsBadInput,
    ::testing::Values (
        BadInput { "UnknownOption", { "--text", "A", "--out", "out.wav", "--loud" }, "unknown option \"--loud\"" },
        BadInput { "MissingValue", { "--text", "A", "--out", "out.wav", "--rate" }, "--rate needs a value" },
        BadInput { "RateZero", { "--text", "A", "--out", "out.wav", "--rate", "0" }, "--rate" },
        BadInput { "RateNotANumber", { "--text", "A", "--out", "out.wav", "--rate", "44k" }, "--rate" },
        BadInput { "BlockZero", { "--text", "A", "--out", "out.wav", "--block", "0" }, "--block" },
        BadInput { "NegativeInterval", { "--text", "A", "--out", "out.wav", "--interval", "-5" }, "--interval" },
        BadInput { "ThreeChannels", { "--text", "A", "--out", "out.wav", "--channels", "3" }, "--channels" },
        BadInput { "TwelveBits", { "--text", "A", "--out", "out.wav", "--bits", "12" }, "--bits" },
        BadInput { "VelocityZero", { "--text", "A", "--out", "out.wav", "--velocity", "0" }, "--velocity" },
        BadInput { "Punctuation", { "--text", "HI!", "--out", "out.wav" }, "'!'" },
        BadInput { "Digit", { "--text", "R2D2", "--out", "out.wav" }, "'2'" },
        BadInput { "NoLetters", { "--text", "   ", "--out", "out.wav" }, "no letters" },
        BadInput { "TextAndMidi", { "--text", "A", "--midi", "bad.mid", "--out", "out.wav" }, "not both" },
        BadInput { "NoOut", { "--text", "A" }, "nothing rendered" },
        BadInput { "MissingMidi", { "--midi", "missing.mid", "--out", "out.wav" }, "no such file" },
        BadInput { "InvalidMidi", { "--midi", "bad.mid", "--out", "out.wav" }, "not a Standard MIDI File" },
        BadInput { "MidiIsAFolder", { "--midi", "NotABundle", "--out", "out.wav" }, "directory" },
        BadInput { "MissingBundle", { "--text", "A", "--out", "out.wav", "--plugin", "Missing.vst3" },
                   "no plug-in bundle" },
        BadInput { "EmptyBundle", { "--text", "A", "--out", "out.wav", "--plugin", "Empty.vst3" },
                   "no loadable VST3 plug-in" },
        BadInput { "FolderNotABundle", { "--text", "A", "--out", "out.wav", "--plugin", "NotABundle" },
                   "not a VST3 bundle" },
        BadInput { "ForeignBundle", { "--text", "A", "--out", "out.wav", "--plugin", "Foreign.vst3" },
                   "by Elsewhere Audio, not Lexiphun by Kelvaro" },
        BadInput { "OutInMissingFolder", { "--text", "A", "--out", "nowhere/out.wav" }, "cannot write" },
        BadInput { "OutIsAFolder", { "--text", "A", "--out", "NotABundle" }, "is a directory" },
        BadInput { "EditorInMissingFolder", { "--editor", "nowhere/face.png" }, "cannot write" },
        BadInput { "SelectWithoutEditor", { "--text", "A", "--out", "out.wav", "--select", "M" }, "--editor" },
        BadInput { "SelectNotALetter", { "--editor", "face.png", "--select", "MM" }, "--select" },
        BadInput { "EditorWithoutDisplay", { "--editor", "face.png" }, "X display", true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderFolder, FailedRunLeavesAnExistingFileAlone)
{
    const auto target = folder.getChildFile ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    const auto run = runTool (folder, { "--midi", "missing.mid", "--out", "out.wav" });

    EXPECT_NE (run.exitCode, 0);
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
}

TEST_F (RenderFolder, HelpDescribesEveryOption)
{
    const auto run = runTool (folder, { "--help" });
    ASSERT_EQ (run.exitCode, 0);

    for (const auto* option : { "--text", "--midi", "--out", "--rate", "--block", "--channels", "--bits", "--interval",
                                "--velocity", "--editor", "--select", "--plugin" })
        EXPECT_TRUE (run.output.contains (option)) << option;
}

// The editor's picture comes from the X server; the suite runs under xvfb-run -a.
class EditorPicture : public RenderFolder
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: run under xvfb-run -a";

        RenderFolder::SetUp();
    }

    juce::Image takePicture (const juce::String& letter)
    {
        const auto name = "face-" + letter + ".png";
        const auto run = runTool (folder, { "--editor", name, "--select", letter });
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
    }
};

TEST_F (EditorPicture, ShowsTheEditorAndTheClickedKey)
{
    const auto withA = takePicture ("A");
    const auto withM = takePicture ("M");

    ASSERT_TRUE (withA.isValid());
    ASSERT_TRUE (withM.isValid());
    EXPECT_EQ (withM.getWidth(), 620);
    EXPECT_EQ (withM.getHeight(), 760);

    // A painted face, not an empty embedding frame.
    std::set<juce::uint32> colours;

    for (int y = 0; y < withM.getHeight(); y += 3)
        for (int x = 0; x < withM.getWidth(); x += 3)
            colours.insert (withM.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 100u);

    // The click reached the plug-in: its selection marks M's key, which differs from A's picture there.
    const juce::Rectangle<int> keyM { 80 + 67 * (12 % 7) - 6, 396 + 49 * (12 / 7) - 6, 58 + 12, 38 + 12 };
    int differing = 0;

    for (int y = keyM.getY(); y < keyM.getBottom(); ++y)
        for (int x = keyM.getX(); x < keyM.getRight(); ++x)
            if (withA.getPixelAt (x, y) != withM.getPixelAt (x, y))
                ++differing;

    EXPECT_GT (differing, 20);
}
} // namespace
