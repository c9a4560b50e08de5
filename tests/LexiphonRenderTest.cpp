// Runs the built lexiphon-render as a child process, as a user would, and checks what it writes.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "FaceHashes.h"
#include "Letters.h"
#include "LexiphonEditor.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

// Drives the command-line renderer from outside and judges it by its exit code, its two output
// streams and the files left in a scratch folder. Each run goes through runCommand, which feeds
// and drains the child's pipes, enforces a deadline and returns a Run. Audio is checked by
// rebuilding it: recordings() loads the letter files once for the whole process, expectedRender
// mixes them at the wanted onsets, and expectMatches and expectSilentEnding compare that with the
// file read back. RenderFolder gives every test its own folder, and its derived fixtures add
// malformed inputs, MIDI writers or a check for an X display. Picture tests also use
// CoveringWindow and PrivateDisplay, which put another window over the editor or start an X server
// for one test.
extern char** environ;

namespace
{
// Multiplied into every expected sample, so it has to equal the gain heard in the tool's output; a
// different value fails the level comparison of each letter.
constexpr float outputGain = 0.65f;

// LEXIPHON_RENDER_TOOL in the environment runs the suite against another build of the tool.
const juce::File renderTool{juce::SystemStats::getEnvironmentVariable ("LEXIPHON_RENDER_TOOL", LEXIPHON_RENDER_TOOL)};
// The expectation is mixed from the recordings in the source tree, so the plug-in under test must
// have been built from the same files.
const juce::File lettersFolder = juce::File (LEXIPHON_SOURCE_DIR).getChildFile ("resources/letters");

// What a child process did. A process killed by a signal or by the deadline has failed,
// whatever it wrote before.
struct Run
{
    int exitCode = -1; // -1 unless it exited
    int signal = 0;    // the signal that ended it, if one did
    bool timedOut = false;
    // Kept as raw bytes because a WAV stream written to standard output is compared byte for byte;
    // the text in output is only for messages.
    std::string standardOutput;
    juce::String output;           // standard output, then standard error, as text
    size_t standardInputTaken = 0; // bytes of RunSettings::standardInput the child read, or the pipe held
    long peakMemoryKiB = 0;        // the child's largest resident set

    // All three conditions count: a child killed by a signal or by the deadline does not pass as
    // any exit code a test asks for.
    bool exited (int code) const noexcept { return exitCode == code && signal == 0 && !timedOut; }
};

// Lets a failed assertion end in "<< run", so the message shows how the child ended and what it
// printed.
std::ostream& operator<< (std::ostream& stream, const Run& run)
{
    return stream << "exit " << run.exitCode << ", signal " << run.signal << (run.timedOut ? ", timed out" : "") << ": "
                  << run.output;
}

struct RunSettings
{
    // Removes DISPLAY from the child's environment altogether, rather than setting it to an empty
    // value.
    bool withoutDisplay = false;
    // When empty, the child's input is closed at once and its first read reports the end of the
    // file.
    std::string standardInput;
    // Counted from just after the child has started; once it has passed, the child gets SIGKILL.
    int timeoutMs = 120000;
    juce::StringPairArray environment; // added or replaced
    // Called every few milliseconds while the child runs, with its process id.
    std::function<void (pid_t)> whileRunning;
};

// posix_spawn and waitpid rather than juce::ChildProcess, which reports a process killed by a
// signal as exit code 0 and reads its output with no deadline.
Run runCommand (
    const juce::File& workingFolder, const std::vector<std::string>& command, const RunSettings& settings = {})
{
    // Returned as it stands when a pipe or the start fails: its exit code of -1 makes a later
    // exited (0) check fail too.
    Run run;
    // In each pair, index 0 is the end to read from and index 1 the end to write to.
    int input[2], output[2], errors[2];

    // With O_CLOEXEC the child keeps only the copies made by dup2 below. Otherwise it would also
    // hold the write end of its own input and never see that input end.
    if (::pipe2 (input, O_CLOEXEC) != 0 || ::pipe2 (output, O_CLOEXEC) != 0 || ::pipe2 (errors, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "pipe: " << std::strerror (errno);
        return run;
    }

    // A child that stops reading its input must not end the test: the write fails instead. The child
    // itself gets the usual default.
    ::signal (SIGPIPE, SIG_IGN);
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    // An ignored signal stays ignored across exec, so without this reset the tool would inherit
    // the SIG_IGN set above and behave differently on a broken pipe than when started by a user.
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, errors[1], STDERR_FILENO);
    // Relative names in the arguments resolve in this folder. The program path should be absolute,
    // since the folder has already changed when the child executes it.
    posix_spawn_file_actions_addchdir_np (&actions, workingFolder.getFullPathName().toRawUTF8());

    // Owns the strings that envp points into, so it has to live until posix_spawn has returned.
    std::vector<std::string> environment;

    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);
        // For an entry without '=', find returns npos and the whole entry is taken as the name.
        const auto name = entry.substr (0, entry.find ('='));

        // Inherited entries that settings replace are dropped here and added once below, so the
        // child never gets two values for such a name.
        if ((settings.withoutDisplay && name == "DISPLAY") || settings.environment.containsKey (name))
            continue;

        environment.push_back (entry);
    }

    for (const auto& name : settings.environment.getAllKeys())
        environment.push_back ((name + "=" + settings.environment[name]).toStdString());

    // Filled only after environment is complete: a later push_back could reallocate the vector and
    // leave the pointers dangling.
    std::vector<char*> argv, envp;

    for (const auto& argument : command)
        argv.push_back (const_cast<char*> (argument.c_str()));

    for (const auto& entry : environment)
        envp.push_back (const_cast<char*> (entry.c_str()));

    argv.push_back (nullptr);
    envp.push_back (nullptr);

    pid_t pid = 0;
    // Returns the error number itself instead of setting errno, which is why the failure message
    // below passes spawned to strerror.
    const auto spawned = ::posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    // The parent's copies of the child's pipe ends have to be closed as well. While one stays open
    // here, reading the outputs never reports their end, and the loop below would run on to the
    // deadline.
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    ::close (input[0]);
    ::close (output[1]);
    ::close (errors[1]);

    if (spawned != 0)
    {
        ::close (input[1]);
        ::close (output[0]);
        ::close (errors[0]);
        ADD_FAILURE() << "cannot start " << command[0] << ": " << std::strerror (spawned);
        return run;
    }

    // The two streams are collected apart and joined at the end, so the order in which lines of
    // one fell between lines of the other is lost.
    std::string errorText;
    size_t inputWritten = 0;
    int inputFd = input[1];

    // Input is written without blocking. With a blocking write, this process could wait for the
    // child to read while the child waits for its own output to be read, and neither would move.
    if (settings.standardInput.empty())
    {
        ::close (inputFd);
        // poll skips negative descriptors and reports no events for them, so -1 marks a closed
        // pipe throughout the loop.
        inputFd = -1;
    }
    else
    {
        ::fcntl (inputFd, F_SETFL, O_NONBLOCK);
    }

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + settings.timeoutMs;
    // The loop ends when both output pipes have reached their end, not at the child's exit, so
    // everything written before the exit is still collected.
    int openOutputs = 2;

    while (openOutputs > 0)
    {
        // Checked on every pass. Since poll waits 5 ms at most, the kill comes only a few
        // milliseconds after the deadline, plus whatever whileRunning takes.
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            run.timedOut = true;
            ::kill (pid, SIGKILL);
            // Output still in the pipes is dropped, but the child is reaped below like any other,
            // and its signal recorded.
            break;
        }

        if (settings.whileRunning != nullptr)
            settings.whileRunning (pid);

        // Rebuilt on every pass because the descriptors turn to -1 as they are closed. The short
        // timeout is also what gives whileRunning its regular calls.
        pollfd fds[3] = {{output[0], POLLIN, 0}, {errors[0], POLLIN, 0}, {inputFd, POLLOUT, 0}};
        ::poll (fds, 3, 5);

        for (int i = 0; i < 2; ++i)
        {
            // A drained pipe whose writer has gone reports POLLHUP without POLLIN. Testing only
            // POLLIN would miss the end of the stream and spin until the deadline.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;

            char buffer[65536];
            const auto got = ::read (fds[i].fd, buffer, sizeof (buffer));

            // Reading once per wake-up is enough: what does not fit the buffer stays in the pipe
            // and wakes the next poll at once.
            if (got > 0)
                (i == 0 ? run.standardOutput : errorText).append (buffer, static_cast<size_t> (got));
            else if (got == 0 || errno != EINTR)
            {
                ::close (fds[i].fd);
                (i == 0 ? output[0] : errors[0]) = -1;
                // Reached at the end of the stream and on any read error but EINTR, so a broken
                // pipe end cannot hold the loop open.
                --openOutputs;
            }
        }

        // POLLERR means the child has closed its input. The write is tried anyway, fails with
        // EPIPE, and the branch below then closes this end.
        if (inputFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0)
        {
            // A write takes only what the pipe has room for. An input of 1 MiB therefore goes in
            // over many passes, each starting at inputWritten.
            const auto written = ::write (
                inputFd, settings.standardInput.data() + inputWritten, settings.standardInput.size() - inputWritten);

            if (written > 0)
                inputWritten += static_cast<size_t> (written);

            // Closing after the last byte tells the child that its input is complete. EAGAIN means
            // only that the pipe is full, so the rest waits for another pass.
            if ((written < 0 && errno != EAGAIN) || inputWritten == settings.standardInput.size())
            {
                ::close (inputFd);
                inputFd = -1;
            }
        }
    }

    // After a timeout the outputs may still be open, and the input is when the child ended without
    // reading all of it.
    for (auto fd : {output[0], errors[0], inputFd})
        if (fd >= 0)
            ::close (fd);

    int status = 0;
    rusage usage{};

    // wait4 rather than waitpid, because it also reports the resource use of this one child. A
    // signal arriving here must not cut the wait short, hence the retry on EINTR.
    while (::wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR)
    {
    }

    run.standardInputTaken = inputWritten;
    // Linux gives ru_maxrss in KiB, the unit that peakMemoryKiB promises.
    run.peakMemoryKiB = usage.ru_maxrss;

    // Only one branch applies: after a signal the exit code stays at -1, and after a normal exit
    // the signal stays 0.
    if (WIFEXITED (status))
        run.exitCode = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        run.signal = WTERMSIG (status);

    run.output = juce::String::fromUTF8 (run.standardOutput.data(), static_cast<int> (run.standardOutput.size())) +
                 juce::String::fromUTF8 (errorText.data(), static_cast<int> (errorText.size()));
    return run;
}

// Takes the arguments as raw bytes, so a test can pass a sequence that is not valid UTF-8, which a
// juce::String is not meant to carry.
Run runToolBytes (
    const juce::File& workingFolder, const std::vector<std::string>& arguments, const RunSettings& settings = {})
{
    std::vector<std::string> command{renderTool.getFullPathName().toStdString()};
    command.insert (command.end(), arguments.begin(), arguments.end());
    return runCommand (workingFolder, command, settings);
}

// The usual way to start the tool: the arguments become UTF-8, and the working folder is normally
// the test's own, where relative output names land.
Run runTool (const juce::File& workingFolder, const juce::StringArray& arguments, const RunSettings& settings = {})
{
    std::vector<std::string> bytes;

    for (const auto& argument : arguments)
        bytes.push_back (argument.toStdString());

    return runToolBytes (workingFolder, bytes, settings);
}

// withoutDisplay has no default here, so a call with two arguments goes to the overload above and
// keeps the inherited DISPLAY.
Run runTool (const juce::File& workingFolder, const juce::StringArray& arguments, bool withoutDisplay)
{
    RunSettings settings;
    settings.withoutDisplay = withoutDisplay;
    return runTool (workingFolder, arguments, settings);
}

// Reads more than WAV: registerBasicFormats also brings the FLAC and Ogg readers that the format
// test relies on. Returns null when no format can read the file, which callers have to check.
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
    // A static local is initialised once, on first use, even if several threads get here together.
    static const auto all = []
    {
        // Sized before loading, so a missing file leaves an empty recording in its place and the
        // other letters keep their index. RenderFolder::SetUp then fails on the empty one.
        std::vector<Recording> loaded (numLetters);

        for (int letter = 0; letter < numLetters; ++letter)
        {
            // Letter 0 is A.wav, and letter 12 is M.wav.
            const auto name = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + letter)) + ".wav";
            auto reader = openWav (lettersFolder.getChildFile (name));

            if (reader == nullptr)
                continue;

            auto& recording = loaded[static_cast<size_t> (letter)];
            recording.sampleRate = reader->sampleRate;
            recording.audio.setSize (
                static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&recording.audio, 0, static_cast<int> (reader->lengthInSamples), 0, true, true);
        }

        return loaded;
    }();
    return all;
}

// Tests derive their intervals from this, so letters stay apart even after a recording is replaced
// by a longer one. It divides by each sample rate and so needs the recordings loaded.
double longestRecordingSeconds()
{
    double longest = 0.0;

    for (const auto& recording : recordings())
        longest = std::max (longest, recording.audio.getNumSamples() / recording.sampleRate);

    return longest;
}

struct Note
{
    // Counted from 0 for A; it is also the index into recordings().
    int letter = 0;
    juce::int64 onset = 0; // output sample
    // MIDI velocity over 127: a note struck at 100 has a gain of about 0.787.
    float velocityGain = 1.0f;
};

// What the render should hold: each note's recording, resampled linearly to the output rate,
// times the output gain, at its onset. Attacks and the last sample or two of each note, where the
// envelope and the end of the data make the exact value a matter of the voice, are masked out.
struct Expected
{
    // Indexed by channel, then by output sample. Samples no note reaches stay 0, so the gaps are
    // compared as silence.
    std::vector<std::vector<float>> channels;
    // One flag per output sample for all channels. Where notes overlap, one note's mask also hides
    // the others at that sample.
    std::vector<bool> masked;
    // One past the last sample at which some channel exceeds 1.0e-4; stays 0 when nothing does.
    juce::int64 audibleEnd = 0;
};

// Works in two passes: the first finds the length needed for all notes, the second adds each note
// into the buffers. A last scan from the back sets audibleEnd.
Expected expectedRender (const std::vector<Note>& notes, double rate, int numChannels)
{
    Expected expected;
    juce::int64 length = 0;

    for (const auto& note : notes)
    {
        const auto& recording = recordings()[static_cast<size_t> (note.letter)];
        const auto ratio = recording.sampleRate / rate;
        // The loop below runs until the position passes sourceLength + 1, slightly beyond the
        // recording. The 4 spare samples cover that while the output rate is at most three times
        // the recording's: from 44100 to 96000 Hz the overrun is about 2.2 samples.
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

            // Runs one source sample past the end, so the output samples around the end of the
            // data are visited and masked.
            if (position > sourceLength + 1)
                break;

            const auto at = static_cast<size_t> (note.onset + n);

            // With both rates at 44100 Hz, attack is 45 + 2 = 47 samples; at 96000 Hz it is 98.
            // The second test also guards the interpolation, which reads data[index + 1]: from
            // sourceLength - 1 on, that would lie past the recording.
            if (n < attack || position >= sourceLength - 1)
            {
                expected.masked[at] = true;
                continue;
            }

            // From 44100 to 96000 Hz the ratio is 0.459375, so output sample 100 falls at 45.9375:
            // index 45, fraction 0.9375. The value is then 0.0625 of sample 45 plus 0.9375 of
            // sample 46.
            const auto index = static_cast<int> (position);
            const auto fraction = static_cast<float> (position - index);

            auto sourceValue = [&] (int channel)
            {
                // A mono recording has only channel 0, so the clamp gives it to both output
                // channels.
                const auto* data = source.getReadPointer (std::min (channel, source.getNumChannels() - 1));
                return data[index] * (1.0f - fraction) + data[index + 1] * fraction;
            };

            for (int channel = 0; channel < numChannels; ++channel)
            {
                // Mono output is the mean of the left and right channels. Their sum would be twice
                // as loud for a recording with equal channels.
                const auto value =
                    numChannels == 1 ? 0.5f * (sourceValue (0) + sourceValue (1)) : sourceValue (channel);
                // Added rather than assigned, because letters closer together than their length
                // overlap and sum.
                expected.channels[static_cast<size_t> (channel)][at] += value * outputGain * note.velocityGain;
            }
        }
    }

    // Goes backwards from length - 1, so the first sample found above the threshold is the last
    // audible one.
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

// Fills result from a finished file and returns false when it cannot be opened or read; after
// false, result may be partly filled, so callers assert on it.
bool readRender (const juce::File& file, Rendered& result)
{
    auto reader = openWav (file);

    if (reader == nullptr)
        return false;

    result.sampleRate = reader->sampleRate;
    // Taken from the file itself, so the tests check the format written and not merely the option
    // given.
    result.bitsPerSample = static_cast<int> (reader->bitsPerSample);
    result.floatingPoint = reader->usesFloatingPointData;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    return reader->read (&result.audio, 0, static_cast<int> (reader->lengthInSamples), 0, true, true);
}

// Compares everything outside the masks, including the silence between and after the letters.
void expectMatches (const Rendered& rendered, const Expected& expected, float tolerance)
{
    // A failed ASSERT leaves only this helper, not the calling test, which goes on to its next
    // check.
    ASSERT_EQ (rendered.audio.getNumChannels(), static_cast<int> (expected.channels.size()));
    // The render may be longer or shorter than the expected buffers, as long as it reaches the
    // last audible sample.
    ASSERT_GE (rendered.audio.getNumSamples(), expected.audibleEnd) << "the render stops before the last letter ends";

    for (int channel = 0; channel < rendered.audio.getNumChannels(); ++channel)
    {
        const auto* samples = rendered.audio.getReadPointer (channel);
        const auto& wanted = expected.channels[static_cast<size_t> (channel)];

        for (int n = 0; n < rendered.audio.getNumSamples(); ++n)
        {
            const auto i = static_cast<size_t> (n);
            // Beyond the expected buffers silence is wanted, so a stray sound in the tail counts
            // as a mismatch.
            const auto target = i < wanted.size() ? wanted[i] : 0.0f;

            if (i < expected.masked.size() && expected.masked[i])
                continue;

            if (std::abs (samples[n] - target) > tolerance)
            {
                ADD_FAILURE() << "channel " << channel << " sample " << n << ": " << samples[n] << ", expected "
                              << target;
                // Stops at the first mismatch: a letter shifted by one sample would otherwise
                // report thousands.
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
    // The channel that sounds longest decides. The threshold of 1.0e-5 lies below one 16-bit step,
    // about 3.1e-5, so in such a file any sample other than 0 counts as sound.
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

    // Float files keep the quietest samples, so the tail has to be exact: 4410 samples at 44100
    // Hz. Integer files may look silent up to 5 ms earlier, which allows 4410 to 4631 samples at
    // that rate.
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

// Base of all the fixtures here. It checks the tool and the recordings first, then creates the
// folder in which the test's runs take place and which is removed afterwards.
class RenderFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (renderTool.existsAsFile()) << renderTool.getFullPathName();
        ASSERT_EQ (static_cast<int> (recordings().size()), numLetters);

        for (const auto& recording : recordings())
            ASSERT_GT (recording.audio.getNumSamples(), 0) << "a letter recording is missing or unreadable";

        // A fresh Uuid for each test keeps test processes running side by side out of each other's
        // folders.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("lexiphon-render-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // By default deleteRecursively does not follow symbolic links. That matters because tests
    // leave links to the plug-in bundle and to devices in the folder.
    void TearDown() override { folder.deleteRecursively(); }

    // Lists files and folders at every depth by their relative path. Tests compare the list before
    // and after a run to show that nothing was added, removed or left behind.
    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;

        // Hidden files count: that is where a temporary file would hide.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getRelativePathFrom (folder));

        // Directory order is arbitrary, so unsorted lists of the same content could compare as
        // different.
        names.sort (false);
        return names;
    }

    // Also the child's working folder, so "out.wav" in the arguments is a file in here.
    juce::File folder;
};

// Spelled text: onsets, letters, levels and the silent ending, across output formats.
struct SpellCase
{
    const char* name;
    juce::StringArray extraArguments;
    double rate;
    int channels;
    // 32 stands for floating point, the smaller depths for integer samples.
    int bits;
    // From 0 to 1, as given to --velocity; the test rounds it to a MIDI step before comparing.
    float velocity;
    // Largest difference allowed per sample. It depends on the format: 8.0e-5 is between two and
    // three 16-bit steps, and resampled output gets 2.0e-4.
    float tolerance;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Failures then show the case's name instead of the raw bytes of the struct.
void PrintTo (const SpellCase& spellCase, std::ostream* stream)
{
    *stream << spellCase.name;
}

class SpellRender : public RenderFolder, public ::testing::WithParamInterface<SpellCase>
{
};

// Renders one short text in each format and checks the file's properties first, then every
// unmasked sample, the silent tail and the folder.
TEST_P (SpellRender, PlacesEachLetterOnItsInterval)
{
    const auto& param = GetParam();
    // Wide enough that letters never overlap, whatever the recordings' lengths.
    const auto intervalMs = std::ceil (longestRecordingSeconds() * 1000.0) + 50.0;
    // Mixes upper and lower case, which must sound the same, and has a space, which takes up an
    // interval without a note.
    const juce::String text = "Hi Jo";

    juce::StringArray arguments{"--text", text, "--out", "out.wav", "--interval", juce::String (intervalMs)};
    arguments.addArray (param.extraArguments);

    const auto run = runTool (folder, arguments);
    ASSERT_TRUE (run.exited (0)) << run;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    EXPECT_EQ (rendered.sampleRate, param.rate);
    EXPECT_EQ (rendered.audio.getNumChannels(), param.channels);
    EXPECT_EQ (rendered.bitsPerSample, param.bits);
    EXPECT_EQ (rendered.floatingPoint, param.bits == 32);

    // MIDI carries velocity in 127 steps.
    const auto velocityGain = static_cast<float> (std::round (param.velocity * 127.0f) / 127.0f);
    // The tool rounds to a whole MIDI step, so 0.5 is played as 64/127, about 0.504; expecting
    // exactly 0.5 would be off by nearly one percent.
    std::vector<Note> notes;

    // The index in the text sets the onset, spaces included: with an interval of 1050 ms, J at
    // index 3 is letter 9 and starts at output sample 138915 at 44100 Hz.
    for (int i = 0; i < text.length(); ++i)
        if (text[i] != ' ')
            notes.push_back ({static_cast<int> (juce::CharacterFunctions::toUpperCase (text[i]) - 'A'),
                std::llround (i * intervalMs / 1000.0 * param.rate), velocityGain});

    expectMatches (rendered, expectedRender (notes, param.rate, param.channels), param.tolerance);
    expectSilentEnding (rendered);
    // The output has to be the only file left, so a temporary file that was not removed fails the
    // test.
    EXPECT_EQ (filesInFolder(), juce::StringArray{"out.wav"});
}

// Rate, channels and bits have to repeat what each case's arguments ask for, or the tool's default
// where they say nothing, since the test compares the file with them. The names become part of the
// test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P (Formats, SpellRender,
    ::testing::Values (SpellCase{"Float44100", {"--bits", "32"}, 44100.0, 2, 32, 1.0f, 2.0e-5f},
        SpellCase{"Defaults24Bit", {}, 44100.0, 2, 24, 1.0f, 2.0e-5f},
        SpellCase{"Pcm16", {"--bits", "16"}, 44100.0, 2, 16, 1.0f, 8.0e-5f},
        SpellCase{"Mono", {"--channels", "1", "--bits", "32"}, 44100.0, 1, 32, 1.0f, 2.0e-5f},
        SpellCase{"Resampled96000", {"--rate", "96000", "--bits", "32"}, 96000.0, 2, 32, 1.0f, 2.0e-4f},
        SpellCase{"MonoResampled22050", {"--rate", "22050", "--channels", "1", "--bits", "32"}, 22050.0, 1, 32, 1.0f,
            2.0e-4f},
        // Onsets fall inside blocks and across their boundaries.
        SpellCase{"OddBlock", {"--block", "97", "--bits", "32"}, 44100.0, 2, 32, 1.0f, 2.0e-5f},
        SpellCase{"HalfVelocity", {"--velocity", "0.5", "--bits", "32"}, 44100.0, 2, 32, 0.5f, 2.0e-5f}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderFolder, DefaultIntervalIs650Milliseconds)
{
    // Gives no --interval, so b is expected at sample 28665, which is 0.65 of 44100.
    const auto run = runTool (folder, {"--text", "ab", "--out", "out.wav", "--bits", "32"});
    ASSERT_TRUE (run.exited (0)) << run;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    // Letters longer than the interval overlap; the expectation sums them.
    expectMatches (rendered, expectedRender ({{0, 0}, {1, std::llround (0.65 * 44100.0)}}, 44100.0, 2), 2.0e-5f);
}

TEST_F (RenderFolder, TrailingRestLengthensTheRender)
{
    const auto intervalMs = std::ceil (longestRecordingSeconds() * 1000.0) + 300.0;
    const auto run = runTool (folder, {"--text", "A   ", "--out", "out.wav", "--interval", juce::String (intervalMs)});
    ASSERT_TRUE (run.exited (0)) << run;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
    // The last of the three rests is at index 3, so the timeline reaches 3 intervals and the 100
    // ms of silence follow. With an interval of 1300 ms that is 171990 + 4410 = 176400 samples.
    EXPECT_EQ (rendered.audio.getNumSamples(), std::llround (3 * intervalMs / 1000.0 * 44100.0) + 4410);
}

// A Standard MIDI File with a tempo change, three tracks, short note-offs, a controller and a
// pitch bend: letters start where the tempo map puts them and play whole.
TEST_F (RenderFolder, MidiFileFollowsTheTempoMapAndKeepsLettersWhole)
{
    constexpr int ticksPerQuarter = 960;
    // The longest recording plus 0.1 s, rounded up to a hundredth of a second so that the tempo is
    // a whole number of microseconds. A recording of 0.873 s gives 0.98 s, a tempo of 980000.
    const auto beatSeconds = std::ceil ((longestRecordingSeconds() + 0.1) * 100.0) / 100.0;
    const auto firstTempo = juce::roundToInt (beatSeconds * 1.0e6);
    // Length of 10 ms in ticks at a given tempo: with 0.98 s per beat, 0.010 / 0.98 * 960 rounds
    // to 10 ticks. The note-offs thus come long before the recordings end.
    const auto tenMsTicks = [] (double secondsPerBeat)
    { return std::round (0.010 / secondsPerBeat * ticksPerQuarter); };

    juce::MidiMessageSequence tempoTrack, melody, accompaniment;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (firstTempo), 0.0);
    // MIDI tempo is microseconds per quarter note, so the doubled value means half speed from the
    // third beat on.
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (2 * firstTempo), 2.0 * ticksPerQuarter);

    auto addNote = [] (juce::MidiMessageSequence& track, int channel, int letter, juce::uint8 velocity, double tick,
                       double offTicks)
    {
        track.addEvent (juce::MidiMessage::noteOn (channel, noteForLetter (letter), velocity), tick);
        track.addEvent (juce::MidiMessage::noteOff (channel, noteForLetter (letter)), tick + offTicks);
    };

    addNote (melody, 1, 11, 127, 0.0, tenMsTicks (beatSeconds)); // L
    // The expected render knows nothing of the controller, the pitch bend or the all-notes-off
    // below, so the comparison passes only if none of them changes a letter's pitch, level or
    // length.
    melody.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 10.0);
    melody.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 20.0);
    addNote (melody, 1, 4, 100, ticksPerQuarter, tenMsTicks (beatSeconds)); // E
    melody.addEvent (juce::MidiMessage::allNotesOff (1), ticksPerQuarter + 40.0);
    // Tick 2880 is three beats in: the first two last one beatSeconds each and the third twice
    // that, so X is expected at 4 * beatSeconds.
    addNote (accompaniment, 2, 23, 127, 3.0 * ticksPerQuarter, tenMsTicks (2 * beatSeconds)); // X

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (tempoTrack);
    file.addTrack (melody);
    file.addTrack (accompaniment);

    {
        // The enclosing block destroys the stream, and with it flushes and closes the file, before
        // the tool opens it.
        juce::FileOutputStream stream (folder.getChildFile ("song.mid"));
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (file.writeTo (stream));
    }

    const auto run = runTool (folder, {"--midi", "song.mid", "--out", "out.wav", "--bits", "32"});
    ASSERT_TRUE (run.exited (0)) << run;

    Rendered rendered;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));

    // Two beats at the first tempo, then one at half speed.
    const auto at = [] (double seconds) { return std::llround (seconds * 44100.0); };
    expectMatches (rendered,
        expectedRender (
            {{11, at (0.0)}, {4, at (beatSeconds), 100.0f / 127.0f}, {23, at (4.0 * beatSeconds)}}, 44100.0, 2),
        2.0e-5f);
    expectSilentEnding (rendered);
}

// Bad input: a one-line message, a non-zero exit and nothing written.
struct BadInput
{
    const char* name;
    juce::StringArray arguments;
    // Only a part of the message, looked up with contains, so the wording around it may change.
    const char* expectedMessage;
    int exitCode; // 2 for anything wrong on the command line, 1 for what fails afterwards
    // Set where the missing X display is itself the error.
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
        // The base class creates the folder, so it has to run before anything is written into it.
        RenderFolder::SetUp();

        // These entries exist before the test lists the folder, so they count as unchanged
        // content. Cases refer to them by name, and renaming one here would turn its case into a
        // "no such file" error.
        folder.getChildFile ("bad.mid").replaceWithText ("MThd but not really a MIDI file");
        folder.getChildFile ("Empty.vst3").createDirectory();
        folder.getChildFile ("NotABundle").createDirectory();
        folder.getChildFile ("Folder.wav").createDirectory();

        // Another vendor's bundle, as the scan sees it: its module description names someone else.
        const juce::File ours (LEXIPHON_BUNDLE_PATH);
        const auto info = ours.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString();
        // If the vendor's name were not in the description, the replace below would change nothing
        // and the foreign bundle would pass for our own.
        ASSERT_TRUE (info.contains ("Kelvaro"));
        const auto foreign = folder.getChildFile ("Foreign.vst3/Contents/Resources/moduleinfo.json");
        ASSERT_TRUE (foreign.create().wasOk());
        ASSERT_TRUE (foreign.replaceWithText (info.replace ("Kelvaro", "Elsewhere Audio")));
    }
};

TEST_P (RejectsBadInput, FailsCleanly)
{
    const auto& param = GetParam();

    // With no DISPLAY set to begin with, removing it would prove nothing, so the case is skipped.
    if (param.withoutDisplay && !juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
        GTEST_SKIP() << "needs a display to take away";

    // Compared with the list after the run, so it has to be taken once SetUp has placed its files.
    const auto before = filesInFolder();
    const auto run = runTool (folder, param.arguments, param.withoutDisplay);

    EXPECT_TRUE (run.exited (param.exitCode)) << run;
    // Only the line break at the end is trimmed, so any other one shows that the message has more
    // than one line.
    const auto message = run.output.trimEnd();
    EXPECT_FALSE (message.containsChar ('\n')) << message;
    EXPECT_TRUE (message.startsWith ("lexiphon-render: ")) << message;
    EXPECT_TRUE (message.contains (param.expectedMessage)) << message;

    // No output, and no temporary file either (hidden ones included).
    EXPECT_EQ (filesInFolder(), before);
}

// Exit code 2 has to win over 1 where both might apply: TextAndMidi names the corrupt bad.mid yet
// expects the command-line error, not the corruption. NoExtensionInDottedFolder shows that a dot
// in a folder's name does not pass for the file's extension, and OutIsAFolder that a good
// extension does not hide a directory.
INSTANTIATE_TEST_SUITE_P (Cases, RejectsBadInput,
    ::testing::Values (
        BadInput{"UnknownOption", {"--text", "A", "--out", "out.wav", "--loud"}, "unknown option \"--loud\"", 2},
        BadInput{"MissingValue", {"--text", "A", "--out", "out.wav", "--rate"}, "--rate needs a value", 2},
        BadInput{"RateZero", {"--text", "A", "--out", "out.wav", "--rate", "0"}, "--rate", 2},
        BadInput{"RateNotANumber", {"--text", "A", "--out", "out.wav", "-r", "44k"}, "--rate", 2},
        BadInput{"BlockZero", {"--text", "A", "--out", "out.wav", "--block", "0"}, "--block", 2},
        BadInput{"NegativeInterval", {"--text", "A", "--out", "out.wav", "--interval", "-5"}, "--interval", 2},
        BadInput{"ThreeChannels", {"--text", "A", "--out", "out.wav", "-c", "3"}, "--channels", 2},
        BadInput{"TwelveBits", {"--text", "A", "--out", "out.wav", "--bits", "12"}, "--bits", 2},
        BadInput{"VelocityZero", {"--text", "A", "--out", "out.wav", "--velocity", "0"}, "--velocity", 2},
        BadInput{"GainNotANumber", {"--text", "A", "--out", "out.wav", "--gain", "loud"}, "--gain", 2},
        BadInput{"MaxSecondsZero", {"--text", "A", "--out", "out.wav", "--max-seconds", "0"}, "--max-seconds", 2},
        BadInput{"Punctuation", {"--text", "HI!", "--out", "out.wav"}, "cannot spell '!' (U+0021): only letters", 2},
        BadInput{"EveryBadCharacterNamed", {"--text", "R2D2?", "--out", "out.wav"},
            "cannot spell '2' (U+0032) or '?' (U+003F)", 2},
        BadInput{"NoLetters", {"--text", "   ", "--out", "out.wav"}, "no letters", 2},
        BadInput{"TextAndMidi", {"--text", "A", "--midi", "bad.mid", "--out", "out.wav"}, "not more", 2},
        BadInput{"NoOut", {"--text", "A"}, "nothing rendered", 2},
        BadInput{"UnknownFormat", {"--text", "A", "--out", "out.mp3"}, ".wav, .flac or .ogg", 2},
        BadInput{"NoExtension", {"--text", "A", "--out", "out"}, ".wav, .flac or .ogg", 2},
        BadInput{"NoExtensionInDottedFolder", {"--text", "A", "--out", "take.wav/out"}, ".wav, .flac or .ogg", 2},
        BadInput{"EmptyOut", {"--text", "A", "--out", ""}, "--out needs a file name", 2},
        BadInput{"FlacFloat", {"--text", "A", "--out", "out.flac", "-b", "32"}, "16 or 24 bits", 2},
        BadInput{"EditorNotPng", {"--editor", "face.jpg"}, ".png", 2},
        BadInput{"FlagWithValue", {"--text", "A", "--out", "out.wav", "--quiet=yes"}, "takes no value", 2},
        BadInput{"MissingMidi", {"--midi", "missing.mid", "--out", "out.wav"}, "no such file", 1},
        BadInput{"InvalidMidi", {"--midi", "bad.mid", "--out", "out.wav"}, "bad.mid is corrupt", 1},
        BadInput{"MidiIsAFolder", {"--midi", "NotABundle", "--out", "out.wav"}, "directory", 1},
        BadInput{
            "MissingBundle", {"--text", "A", "--out", "out.wav", "--plugin", "Missing.vst3"}, "no plug-in bundle", 1},
        BadInput{"EmptyBundle", {"--text", "A", "--out", "out.wav", "--plugin", "Empty.vst3"},
            "no loadable VST3 plug-in", 1},
        BadInput{
            "FolderWithoutBundles", {"--text", "A", "--out", "out.wav", "--plugin", "NotABundle"}, "holds none", 1},
        BadInput{"ForeignBundle", {"--text", "A", "--out", "out.wav", "--plugin", "Foreign.vst3"},
            "by Elsewhere Audio, not Lexiphun by Kelvaro", 1},
        BadInput{"OutInMissingFolder", {"--text", "A", "--out", "nowhere/out.wav"}, "cannot write", 1},
        BadInput{"OutIsAFolder", {"--text", "A", "--out", "Folder.wav"}, "is a directory", 1},
        BadInput{"EditorInMissingFolder", {"--editor", "nowhere/face.png"}, "cannot write", 1},
        BadInput{"SelectWithoutEditor", {"--text", "A", "--out", "out.wav", "--select", "M"}, "--editor", 2},
        BadInput{"SelectNotALetter", {"--editor", "face.png", "--select", "MM"}, "--select", 2},
        BadInput{"EditorWithoutDisplay", {"--editor", "face.png"}, "X display", 1, true}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (RenderFolder, FailedRunLeavesAnExistingFileAlone)
{
    const auto target = folder.getChildFile ("out.wav");
    ASSERT_TRUE (target.replaceWithText ("an earlier render"));

    // The input is missing, so the run has to fail without emptying or replacing the target first.
    const auto run = runTool (folder, {"--midi", "missing.mid", "--out", "out.wav"});

    EXPECT_TRUE (run.exited (1)) << run;
    EXPECT_EQ (target.loadFileAsString(), "an earlier render");
}

// Every option the tool takes, as its users know it: the help lists each on a line of its own, lists
// no other, and a command line giving all of them with a good value is accepted.
TEST_F (RenderFolder, HelpDescribesEveryOption)
{
    struct Option
    {
        // Exactly as the help prints it, short form first; the long form is cut out of it below.
        const char* spelling;
        // Null for a flag, which takes no value; goodValue is then null too.
        const char* valueName;
        const char* goodValue;
    };
    // In the order of the help text, since the two lists are compared element by element. A new
    // option needs an entry at the matching place.
    const Option options[] = {{"--text", "TEXT", "A"}, {"--text-file", "FILE", "words.txt"},
        {"--midi", "FILE", "song.mid"}, {"--interval", "MS", "100"}, {"--velocity", "V", "0.5"},
        {"-o, --out", "FILE", "out.wav"}, {"-r, --rate", "HZ", "48000"}, {"-c, --channels", "N", "1"},
        {"-b, --bits", "N", "16"}, {"--gain", "DB", "-3"}, {"--normalize", nullptr, nullptr}, {"--block", "N", "256"},
        {"--max-seconds", "S", "60"}, {"--editor", "FILE", "face.png"}, {"--select", "LETTER", "B"},
        {"--plugin", "PATH", "Some.vst3"}, {"-q, --quiet", nullptr, nullptr}, {"--version", nullptr, nullptr},
        {"-h, --help", nullptr, nullptr}};

    const auto help = runTool (folder, {"--help"});
    ASSERT_TRUE (help.exited (0)) << help;
    juce::StringArray listed;

    // Option lines are those that start with two spaces and a dash. The text up to the next double
    // space is kept, so "  -o, --out FILE   ..." yields "-o, --out FILE".
    for (const auto& line : juce::StringArray::fromLines (help.output))
        if (line.startsWith ("  -"))
            listed.add (line.substring (2).upToFirstOccurrenceOf ("  ", false, false));

    juce::StringArray expected;
    juce::StringArray everyOption;

    for (const auto& option : options)
    {
        const juce::String spelling (option.spelling);
        expected.add (option.valueName != nullptr ? spelling + " " + option.valueName : spelling);
        // Takes what follows the last space: "-o, --out" gives "--out", and "--text", having no
        // space, is kept whole.
        everyOption.add (spelling.fromLastOccurrenceOf (" ", false, false));

        if (option.goodValue != nullptr)
            everyOption.add (option.goodValue);
    }

    EXPECT_EQ (listed, expected) << help;

    // The command line names files that do not exist and gives --text together with --midi. With
    // --help on it the tool has to exit with 0 all the same, so this checks how options and values
    // are parsed, not a render.
    everyOption.add ("--help");
    const auto all = runTool (folder, everyOption);
    EXPECT_TRUE (all.exited (0)) << all;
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

    // Runs the tool once with the given key clicked and loads the PNG it wrote. A picture that
    // cannot be loaded comes back as a null image, so callers check isValid before using it.
    juce::Image takePicture (const juce::String& letter)
    {
        const auto name = "face-" + letter + ".png";
        const auto run = runTool (folder, {"--editor", name, "--select", letter});
        EXPECT_TRUE (run.exited (0)) << run;
        return juce::ImageFileFormat::loadFrom (folder.getChildFile (name));
    }
};

TEST_F (EditorPicture, ShowsTheEditorAndTheClickedKey)
{
    const auto withA = takePicture ("A");
    const auto withM = takePicture ("M");

    ASSERT_TRUE (withA.isValid());
    ASSERT_TRUE (withM.isValid());
    EXPECT_EQ (withM.getWidth(), LexiphonEditor::width);
    EXPECT_EQ (withM.getHeight(), LexiphonEditor::height);

    // A painted face, not an empty embedding frame.
    std::set<juce::uint32> colours;

    // Looks at every third pixel in both directions, about a ninth of the picture, which is plenty
    // for counting colours.
    for (int y = 0; y < withM.getHeight(); y += 3)
        for (int x = 0; x < withM.getWidth(); x += 3)
            colours.insert (withM.getPixelAt (x, y).getARGB());

    EXPECT_GT (colours.size(), 100u);

    // The click reached the plug-in: its selection marks M's key, which differs from A's picture there.
    const auto keyM = LexiphonEditor::letterButtonBounds (12).expanded (6);
    int differing = 0;

    for (int y = keyM.getY(); y < keyM.getBottom(); ++y)
        for (int x = keyM.getX(); x < keyM.getRight(); ++x)
            if (withA.getPixelAt (x, y) != withM.getPixelAt (x, y))
                ++differing;

    // Asks for more than a few stray pixels, so that only a visible change of the key counts as
    // the click having arrived.
    EXPECT_GT (differing, 20);
}

// Another program's window over an area of the screen, staying above any window raised over it, as a
// window can stay over the editor where no window manager raises the editor. It counts the button
// presses it receives.
class CoveringWindow
{
public:
    // On displayName, or on $DISPLAY when it is null.
    explicit CoveringWindow (juce::Rectangle<int> area, const char* displayName = nullptr)
        : display (XOpenDisplay (displayName))
    {
        // Leaves window at 0 and starts no thread; isShown then returns false, and finish and the
        // destructor have nothing to undo.
        if (display == nullptr)
            return;

        XSetWindowAttributes attributes{};
        // A window manager does not place, decorate or restack an override-redirect window, so the
        // cover stays at the coordinates given.
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel (display, DefaultScreen (display));
        // Both events are needed: presses are what the tests count, and visibility changes tell
        // the watcher that something was raised over the cover.
        attributes.event_mask = ButtonPressMask | VisibilityChangeMask;
        window = XCreateWindow (display, DefaultRootWindow (display), area.getX(), area.getY(),
            static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()), 0,
            CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised (display, window);
        // Waits until the server has handled the requests, so the cover is mapped before the test
        // starts the tool.
        XSync (display, False);
        // Its own thread answers a raise at once, before the tool's next look at the screen.
        watcher = std::thread ([this] { watch(); });
    }

    ~CoveringWindow()
    {
        // The watcher uses the connection, so it has to be joined before the window and the
        // display go away.
        finish();

        if (display != nullptr)
        {
            XDestroyWindow (display, window);
            XCloseDisplay (display);
        }
    }

    bool isShown() const noexcept { return display != nullptr && window != 0; }

    // Stops watching; returns the presses received.
    int finish()
    {
        // May be called more than once: the second call, usually from the destructor, finds no
        // thread to join and returns the same count.
        stopping = true;

        if (watcher.joinable())
            watcher.join();

        // Read only after the join, which makes the watcher's last increment visible here without
        // a lock.
        return presses;
    }

private:
    // Empties the event queue: counts presses and raises the window again whenever it is partly or
    // fully obscured.
    void handlePending()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == ButtonPress)
                ++presses;
            else if (event.type == VisibilityNotify && event.xvisibility.state != VisibilityUnobscured)
                XRaiseWindow (display, window);
        }

        // Sends a raise still in Xlib's buffer before watch goes back to waiting.
        XFlush (display);
    }

    void watch()
    {
        while (!stopping)
        {
            // The 2 ms limit lets the loop notice stopping soon. It also means events Xlib has
            // already read from the socket, which poll cannot see, are handled on the next pass.
            pollfd ready{ConnectionNumber (display), POLLIN, 0};
            ::poll (&ready, 1, 2);
            handlePending();
        }

        // A press already sent is counted.
        XSync (display, False);
        // The round trip just made brings in events the server had sent before it, so a click
        // shortly before finish is not missed.
        handlePending();
    }

    // Used by the constructor, then by the watcher alone until finish has joined it, then by the
    // destructor: two threads never use the connection at the same time.
    Display* display = nullptr;
    Window window = 0;
    std::thread watcher;
    // Set by the test's thread and read by the watcher, hence atomic; presses needs no such care
    // because it is read only after the join.
    std::atomic<bool> stopping{false};
    int presses = 0;
};

// The click is a real one, at the key's place on the screen: over another window, it is refused.
TEST_F (EditorPicture, ClicksNothingWhereAnotherWindowCoversTheKey)
{
    // No window manager moves the editor from the screen's top-left corner.
    CoveringWindow cover (LexiphonEditor::letterButtonBounds (12));
    // Without a cover on the screen the click would succeed, and the checks below would blame the
    // tool.
    ASSERT_TRUE (cover.isShown());

    const auto run = runTool (folder, {"--editor", "face.png", "--select", "M"});
    EXPECT_EQ (cover.finish(), 0) << "the click landed in another program's window";
    EXPECT_TRUE (run.exited (1)) << run;
    EXPECT_TRUE (run.output.contains ("another window covers the editor's key M on the X display: nothing clicked"))
        << run;
    // A refused click must not leave a picture behind, since that would show a key other than the
    // one asked for.
    EXPECT_EQ (filesInFolder(), juce::StringArray());
}

// An X server of the test's own, with or without the Composite extension, through which the tool
// reads the editor's own pixels.
class PrivateDisplay
{
public:
    explicit PrivateDisplay (bool withComposite)
    {
        // The server reports its display number through this pipe.
        int ready[2];

        if (::pipe2 (ready, O_CLOEXEC) != 0)
            return;

        // -displayfd picks a free display and writes its number once the server takes clients; -noreset keeps
        // it taking them when its last client leaves (a reset refuses them for a moment).
        std::vector<std::string> command{
            "Xvfb", "-displayfd", "3", "-screen", "0", "1024x900x24", "-nolisten", "tcp", "-noreset"};

        // Disables the extension in the server, so the tool finds a display that lacks it.
        if (!withComposite)
            command.insert (command.end(), {"-extension", "Composite"});

        // Points into the strings of command, which must not change from here until the server has
        // started.
        std::vector<char*> argv;

        for (auto& argument : command)
            argv.push_back (argument.data());

        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Has to match the number after -displayfd. The copy made by dup2 is not closed on exec,
        // unlike the original.
        posix_spawn_file_actions_adddup2 (&actions, ready[1], 3);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto spawned = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        // The write end has to be closed here too: if the server exits at once, read then reports
        // the end of the pipe instead of leaving the wait to run out.
        posix_spawn_file_actions_destroy (&actions);
        ::close (ready[1]);

        if (spawned != 0)
        {
            // After a failed start pid holds no usable value; 0 keeps the destructor from
            // signalling anything.
            pid = 0;
            ::close (ready[0]);
            return;
        }

        std::string number;

        // Reads byte by byte up to the line break, so "99" and a newline give the name ":99". Each
        // wait is limited to 30 s; on a timeout, an error or an early end, whatever digits have
        // arrived are used.
        for (;;)
        {
            pollfd readable{ready[0], POLLIN, 0};

            if (::poll (&readable, 1, 30000) <= 0)
                break;

            char c = 0;

            if (::read (ready[0], &c, 1) != 1 || c == '\n')
                break;

            number += c;
        }

        ::close (ready[0]);

        if (!number.empty())
            name = ":" + number;
    }

    ~PrivateDisplay()
    {
        // The test matters: kill with a pid of 0 would signal the whole process group of the test.
        // Waiting afterwards reaps the server and makes sure it has ended.
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    // True once a display number has been read, which the server writes only when it accepts
    // clients.
    bool isRunning() const { return !name.empty(); }

    // In the form DISPLAY takes, for the tool's environment and for CoveringWindow.
    std::string name;

private:
    pid_t pid = 0;
};

struct CoverCase
{
    const char* name;
    bool composite;
    juce::Rectangle<int> cover; // in the editor's coordinates: no window manager moves it from the corner
    const char* select;         // the key clicked, away from the cover, or nullptr
};

void PrintTo (const CoverCase& coverCase, std::ostream* stream)
{
    *stream << coverCase.name;
}

// Changes DISPLAY for the child only; the test process keeps its own.
Run runOn (const juce::File& folder, const PrivateDisplay& display, const juce::StringArray& arguments)
{
    RunSettings settings;
    settings.environment.set ("DISPLAY", display.name);
    return runTool (folder, arguments, settings);
}

// The servers are private, yet EditorPicture::SetUp still applies, so these tests are skipped when
// DISPLAY is not set.
class CoveredEditor : public EditorPicture, public ::testing::WithParamInterface<CoverCase>
{
protected:
    // Pixels that differ, outside an area left out.
    static int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> leftOut)
    {
        int differing = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (!leftOut.contains (x, y) && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++differing;

        return differing;
    }
};

// Another program's window over the editor: the picture is still the editor's own, read through Composite;
// a display without it refuses the picture (or, where the cover rose over the editor only after the picture
// was taken, writes the editor's own). Never the other window's pixels with exit 0.
TEST_P (CoveredEditor, PictureIsTheEditorsOwnOrNone)
{
    const auto& param = GetParam();
    // Declared before the covering window and therefore destroyed after it, so the window's
    // connection is closed while the server still runs.
    const PrivateDisplay display (param.composite);
    ASSERT_TRUE (display.isRunning()) << "cannot start Xvfb";

    // The reference is taken before the cover exists, on the same server, so any difference later
    // comes from the cover or the click.
    const auto clean = runOn (folder, display, {"--editor", "clean.png"});
    ASSERT_TRUE (clean.exited (0)) << clean;
    juce::MemoryBlock cleanBytes;
    ASSERT_TRUE (folder.getChildFile ("clean.png").loadFileAsData (cleanBytes));

    CoveringWindow cover (param.cover, display.name.c_str());
    ASSERT_TRUE (cover.isShown()) << display.name;
    juce::StringArray arguments{"--editor", "covered.png"};
    // Stays -1 when no key is clicked; "A" becomes 0, the index letterButtonBounds expects.
    int clicked = -1;

    if (param.select != nullptr)
    {
        arguments.addArray (juce::StringArray{"--select", param.select});
        clicked = param.select[0] - 'A';
    }

    const auto run = runOn (folder, display, arguments);
    const auto covered = folder.getChildFile ("covered.png");

    // With Composite the run has to succeed. Without it both outcomes are allowed, but a run that
    // exits with 0 is held to the same picture checks.
    if (param.composite || run.exited (0))
    {
        ASSERT_TRUE (run.exited (0)) << run;

        if (clicked < 0)
        {
            juce::MemoryBlock coveredBytes;
            ASSERT_TRUE (covered.loadFileAsData (coveredBytes));
            // Without a click nothing in the face changes, so the files have to match byte for
            // byte.
            EXPECT_TRUE (coveredBytes == cleanBytes) << "the picture differs from the editor's own";
        }
        else
        {
            // The clicked key (and the ring around it) shows the click; nothing else changes.
            const auto picture = juce::ImageFileFormat::loadFrom (covered);
            ASSERT_TRUE (picture.isValid());
            // The key and 6 pixels around it are left out because they show the click. One
            // differing pixel elsewhere, such as one of the cover's, fails the test.
            EXPECT_EQ (differingPixels (picture, juce::ImageFileFormat::loadFrom (folder.getChildFile ("clean.png")),
                           LexiphonEditor::letterButtonBounds (clicked).expanded (6)),
                0);
        }
    }
    else
    {
        EXPECT_TRUE (run.exited (1)) << run;
        EXPECT_TRUE (run.output.contains ("another window covers part of the editor on the X display, which lacks "
                                          "the Composite extension"))
            << run;
        // Only the reference picture may remain; the refused run leaves neither covered.png nor a
        // temporary file.
        EXPECT_EQ (filesInFolder(), juce::StringArray{"clean.png"});
    }

    // Checked after either outcome, since a refused run must not have clicked into the cover
    // either.
    EXPECT_EQ (cover.finish(), 0) << "a click landed in another program's window";
}

// The small square lies away from key A, so the click there is possible. The cases that cover the
// whole editor give no key, because a covered key would be refused for that reason instead.
INSTANTIATE_TEST_SUITE_P (Covers, CoveredEditor,
    ::testing::Values (CoverCase{"SquareWithComposite", true, {500, 700, 40, 40}, nullptr},
        CoverCase{"SquareWithCompositeAndClick", true, {500, 700, 40, 40}, "A"},
        CoverCase{"WholeEditorWithComposite", true, {0, 0, LexiphonEditor::width, LexiphonEditor::height}, nullptr},
        CoverCase{"SquareWithoutComposite", false, {500, 700, 40, 40}, nullptr},
        CoverCase{"SquareWithoutCompositeAndClick", false, {500, 700, 40, 40}, "A"},
        CoverCase{
            "WholeEditorWithoutComposite", false, {0, 0, LexiphonEditor::width, LexiphonEditor::height}, nullptr}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// With nothing over it, the editor's own pixels and the screen's are the same picture, byte for byte.
TEST_F (CoveredEditor, SamePictureWithOrWithoutComposite)
{
    // A TEST_F on a fixture that has parameters: it gets none, so GetParam must not be called
    // here.
    std::vector<juce::MemoryBlock> pictures;

    for (const auto composite : {true, false})
    {
        const PrivateDisplay display (composite);
        ASSERT_TRUE (display.isRunning()) << "cannot start Xvfb";
        const auto run = runOn (folder, display, {"--editor", "face.png"});
        ASSERT_TRUE (run.exited (0)) << run;
        // The second run writes the same face.png, so the bytes are loaded before the next server
        // starts.
        pictures.emplace_back();
        ASSERT_TRUE (folder.getChildFile ("face.png").loadFileAsData (pictures.back()));
    }

    // Two empty files would also be equal, so the size is checked first.
    EXPECT_GT (pictures[0].getSize(), 1000u);
    EXPECT_TRUE (pictures[0] == pictures[1]);

    // The face the editor paints for its first selection, as recorded, where this build paints as the recorded one.
    const auto recorded = facehashes::recordedHash ("editor-A");

    // The comparison of the two displays is already done at this point; only the one with the
    // recorded face is skipped.
    if (recorded.isEmpty())
        GTEST_SKIP() << "the recorded faces are of another build setting than " << facehashes::paintingSetting();

    const auto picture = juce::ImageFileFormat::loadFrom (pictures[0].getData(), pictures[0].getSize());
    // Hashes pixels, not the PNG file. The conversion to ARGB gives one pixel layout, whichever
    // format the PNG loader chose.
    EXPECT_EQ (facehashes::pixelHash (picture.convertedToFormat (juce::Image::ARGB)), recorded);
}

class RenderFiles : public RenderFolder
{
protected:
    // Creates missing parent folders, so a name may contain a path. A failed write is recorded,
    // and the file is returned either way.
    juce::File write (const juce::String& name, const void* data, size_t size)
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithData (data, size));
        return file;
    }

    // Takes ints so that characters and numbers can stand in one list; each is cut down to a byte.
    juce::File writeMidi (const juce::String& name, std::initializer_list<int> bytes)
    {
        std::vector<juce::uint8> data;

        for (auto b : bytes)
            data.push_back (static_cast<juce::uint8> (b));

        return write (name, data.data(), data.size());
    }

    // A MIDI file with one track: letter A struck at 0 and released at 480 ticks.
    juce::File writeSong (const juce::String& name)
    {
        return writeMidi (name, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k', 0, 0, 0,
                                    13, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00});
    }

    // Uses lstat, which describes a link itself and not its target. The text holds type and
    // permissions together: a regular file with mode 0640 gives "81a0". Callers that want only the
    // type read it back and mask it with S_IFMT.
    static juce::String modeOf (const juce::File& file)
    {
        // Needs the word struct, because a function named stat exists as well.
        struct stat info
        {
        };
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0
                   ? juce::String::toHexString (static_cast<int> (info.st_mode))
                   : juce::String ("missing");
    }

    static bool isWav (const juce::File& file)
    {
        // openWav accepts other formats too, so the RIFF signature is checked on its own.
        return file.loadFileAsString().startsWith ("RIFF") && openWav (file) != nullptr;
    }
};

// An output that is an input, however it is spelled, is refused before anything is touched.
TEST_F (RenderFiles, RefusesToOverwriteAnInput)
{
    // With this name the output passes the check of its extension, and the run gets as far as
    // comparing the files. The same holds for in.png and words.wav.
    const auto song = writeSong ("song.wav"); // a MIDI file with an audio file's name
    writeSong ("in.png");
    folder.getChildFile ("words.wav").replaceWithText ("HELLO");
    folder.getChildFile ("sub").createDirectory();
    // A relative link target is resolved from the link's own folder, so this leads to song.wav
    // beside it.
    ASSERT_EQ (::symlink ("song.wav", folder.getChildFile ("link.wav").getFullPathName().toRawUTF8()), 0);
    // A hard link has its own path and no link to resolve, so comparing paths cannot reveal it;
    // only the file's identity can.
    ASSERT_EQ (
        ::link (song.getFullPathName().toRawUTF8(), folder.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    // Neither exists yet, but both name one file.
    ASSERT_EQ (::symlink ("pic.wav", folder.getChildFile ("pic.png").getFullPathName().toRawUTF8()), 0);

    const juce::StringArray cases[] = {
        {"--midi", "song.wav", "--out", "song.wav"},
        {"--midi", "song.wav", "--out", "sub/../song.wav"},
        {"--midi", "song.wav", "--out", "link.wav"},
        {"--midi", "link.wav", "--out", "song.wav"},
        {"--midi", "song.wav", "--out", "hard.wav"},
        {"--midi", "in.png", "--editor", "in.png"},
        {"--text-file", "words.wav", "-o", "words.wav"},
        {"--text", "A", "--out", "pic.wav", "--editor", "pic.png"},
    };

    const auto before = filesInFolder();
    const auto songBytes = song.loadFileAsString();

    // All cases share one folder, so each run has to leave it untouched for the next one to mean
    // anything.
    for (const auto& arguments : cases)
    {
        const auto run = runTool (folder, arguments);
        EXPECT_TRUE (run.exited (2)) << arguments.joinIntoString (" ") << ": " << run;
        EXPECT_TRUE (run.output.contains ("same file")) << run;
        EXPECT_EQ (filesInFolder(), before);
        EXPECT_EQ (song.loadFileAsString(), songBytes);
        EXPECT_EQ (folder.getChildFile ("words.wav").loadFileAsString(), "HELLO");
        // The link must still be a link: a tool that renamed its output over it would have turned
        // it into a regular file.
        EXPECT_EQ (modeOf (folder.getChildFile ("link.wav")).getHexValue32() & S_IFMT, S_IFLNK);
    }
}

// A link is followed, a device or pipe written into, an existing file's permissions kept.
TEST_F (RenderFiles, WritesThroughLinksDevicesAndPipes)
{
    // A link to a file elsewhere: the target is replaced, the link stays.
    const auto real = folder.getChildFile ("real/take.wav");
    real.getParentDirectory().createDirectory();
    real.replaceWithText ("an earlier take");
    // Not the mode a new file usually gets, so finding it again below shows that it was taken over
    // from the old file.
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = folder.getChildFile ("link.wav");
    ASSERT_EQ (::symlink ("real/take.wav", link.getFullPathName().toRawUTF8()), 0);

    auto run = runTool (folder, {"--text", "A", "--out", "link.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (isWav (real));
    EXPECT_EQ (modeOf (real), juce::String::toHexString (S_IFREG | 0640));

    // A link to a device: the device is written into and stays a device.
    const auto null = folder.getChildFile ("null.wav");
    ASSERT_EQ (::symlink ("/dev/null", null.getFullPathName().toRawUTF8()), 0);
    run = runTool (folder, {"--text", "A", "--out", "null.wav"});
    EXPECT_TRUE (run.exited (0)) << run;
    EXPECT_TRUE (null.isSymbolicLink());
    // Replacing the target by a rename, as is right for a plain file, would turn the device into a
    // regular file when the test runs as root.
    EXPECT_EQ (modeOf (juce::File ("/dev/null")).getHexValue32() & S_IFMT, S_IFCHR);

    // A device that fails every write: the failure is reported, not a success.
    const auto full = folder.getChildFile ("full.wav");
    // Opening /dev/full succeeds and each write to it fails with ENOSPC, so the error shows up
    // only once data is written.
    ASSERT_EQ (::symlink ("/dev/full", full.getFullPathName().toRawUTF8()), 0);
    run = runTool (folder, {"--text", "A", "--out", "full.wav"});
    EXPECT_TRUE (run.exited (1)) << run;
    EXPECT_TRUE (run.output.contains ("no space left")) << run;
    EXPECT_TRUE (full.isSymbolicLink());

    // A named pipe: a reader gets the whole WAV file, and the pipe stays a pipe.
    const auto fifo = folder.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // Read without blocking, so that a tool which never opens the pipe cannot hang the test.
    const auto readEnd = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (readEnd, 0);
    juce::MemoryBlock received;
    // Set when the tool has ended, so the reader stops even if no writer ever opened the pipe.
    std::atomic<bool> toolEnded{false};
    std::thread reader (
        [&]
        {
            for (;;)
            {
                pollfd ready{readEnd, POLLIN, 0};
                ::poll (&ready, 1, 20);
                char buffer[65536];
                // On a pipe no writer has opened yet, read returns 0 as it does at the end.
                // POLLHUP tells them apart, since it appears only after a writer has come and
                // gone. toolEnded is looked at only when nothing was read, so bytes left in the
                // pipe are still collected.
                const auto got = ::read (readEnd, buffer, sizeof (buffer));

                if (got > 0)
                    received.append (buffer, static_cast<size_t> (got));
                else if ((got == 0 && (ready.revents & POLLHUP) != 0) || toolEnded)
                    break;
            }
        });
    run = runTool (folder, {"--text", "A", "--out", "pipe.wav"});
    toolEnded = true;
    // received belongs to the reader thread until this join and is compared only afterwards.
    reader.join();
    ::close (readEnd);
    EXPECT_TRUE (run.exited (0)) << run;
    EXPECT_EQ (modeOf (fifo).getHexValue32() & S_IFMT, S_IFIFO);

    run = runTool (folder, {"--text", "A", "--out", "file.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    juce::MemoryBlock fromFile;
    ASSERT_TRUE (folder.getChildFile ("file.wav").loadFileAsData (fromFile));
    // More than the 64 KiB a Linux pipe holds by default, so the tool could finish only because
    // the thread was reading meanwhile.
    EXPECT_GT (fromFile.getSize(), 100000u);
    EXPECT_TRUE (received == fromFile);
}

TEST_F (RenderFiles, RefusesAnUnwritableTargetAsTheShellWould)
{
    const auto target = folder.getChildFile ("locked.wav");
    target.replaceWithText ("keep me");
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    // The folder is open to all, so only the file's own permission stands in the way.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);

    // Built by hand and given to runCommand, because the first word may be setpriv instead of the
    // tool.
    std::vector<std::string> command;

    // Root may write to a file whatever its permissions say, so the tool is then started as an
    // unprivileged user. The path is absolute because posix_spawn does not search PATH.
    if (::geteuid() == 0)
        command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

    command.push_back (renderTool.getFullPathName().toStdString());
    for (const auto* argument : {"--text", "A", "--out", "locked.wav"})
        command.push_back (argument);

    const auto before = filesInFolder();
    const auto run = runCommand (folder, command);
    EXPECT_TRUE (run.exited (1)) << run;
    EXPECT_TRUE (run.output.contains ("permission denied")) << run;
    EXPECT_EQ (target.loadFileAsString(), "keep me");
    EXPECT_EQ (filesInFolder(), before);
}

TEST_F (RenderFiles, ReplacedFileKeepsItsPermissions)
{
    const auto target = folder.getChildFile ("out.wav");
    target.replaceWithText ("an earlier render");
    // No common umask gives a new file this mode, which lets others read but not the group, so it
    // can only have come from the earlier file.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0604), 0);

    const auto run = runTool (folder, {"--text", "A", "--out", "out.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_TRUE (isWav (target));
    EXPECT_EQ (modeOf (target), juce::String::toHexString (S_IFREG | 0604));
}

// Runs the tool under a file-size limit in bytes (a multiple of 512), as `(ulimit -f N; lexiphon-render ...)`
// would; with parentIgnoresSignal, from a shell that has also set `trap '' XFSZ`.
Run runWithSizeLimit (const juce::File& folder, juce::int64 limitBytes, bool parentIgnoresSignal,
    const std::vector<std::string>& arguments, const RunSettings& settings = {})
{
    // exec replaces the shell, so the process id, exit code and signals are the tool's own. The
    // tool's path arrives as $0 and its arguments as "$@", which spares quoting them. ulimit -f
    // counts blocks of 512 bytes, so 10240 becomes 20, and a signal ignored by trap stays ignored
    // across exec.
    const auto shell = std::string (parentIgnoresSignal ? "trap '' XFSZ; " : "") + "ulimit -f " +
                       std::to_string (limitBytes / 512) + "; exec \"$0\" \"$@\"";
    std::vector<std::string> command{"/bin/sh", "-c", shell, renderTool.getFullPathName().toStdString()};
    command.insert (command.end(), arguments.begin(), arguments.end());
    return runCommand (folder, command, settings);
}

// Limits early in the file and within its last kilobytes, where the final flush and the header
// rewrite happen: either way, and whether SIGXFSZ reaches the tool or not, one line naming the
// limit, exit 1 and no file.
void expectSizeLimitFails (
    const juce::File& folder, const std::vector<std::string>& arguments, const juce::String& name)
{
    // A run without a limit comes first: it shows that the arguments work and gives the size from
    // which the late limit is computed.
    const auto full = runToolBytes (folder, arguments);
    ASSERT_TRUE (full.exited (0)) << full;
    const auto size = folder.getChildFile (name).getSize();
    // Keeps the early limit of 10240 well inside the file and apart from the late one.
    ASSERT_GT (size, 20000);
    // The folder has to be empty before the limited runs, because the check after each one counts
    // everything in it. Callers therefore must not put files of their own there.
    ASSERT_TRUE (folder.getChildFile (name).deleteFile());

    // The late limit is rounded down to whole blocks: a file of 176444 bytes gives 175420 / 512 *
    // 512 = 175104, so the limit falls 1024 to 1535 bytes before the end.
    for (const auto parentIgnoresSignal : {false, true})
        for (const auto limit : {juce::int64{10240}, (size - 1024) / 512 * 512})
        {
            const auto run = runWithSizeLimit (folder, limit, parentIgnoresSignal, arguments);
            // Tells the four combinations apart in a failure message.
            const auto where = "limit " + std::to_string (limit) + " of " + std::to_string (size) +
                               (parentIgnoresSignal ? ", SIGXFSZ ignored" : "");
            EXPECT_TRUE (run.exited (1)) << where << ": " << run;
            EXPECT_TRUE (run.output.trimEnd().startsWith ("lexiphon-render: ")) << run;
            EXPECT_FALSE (run.output.trimEnd().containsChar ('\n')) << run;
            EXPECT_TRUE (run.output.contains ("file too large: it reached the file-size limit"))
                << where << ": " << run;
            EXPECT_EQ (
                folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no)
                    .size(),
                0)
                << where;
        }
}

TEST_F (RenderFiles, FileSizeLimitFailsTheRun)
{
    expectSizeLimitFails (folder, {"--text", "AB", "--out", "out.wav"}, "out.wav");
}

// A pipe gets the file whole from a spool file in TMPDIR, which the file-size limit bounds as any file: the
// message names the spool, and nothing reaches the pipe or stays behind.
TEST_F (RenderFiles, FileSizeLimitBoundsThePipesSpool)
{
    RunSettings settings;
    // Puts the spool file into the test's folder, where a leftover would show in filesInFolder.
    settings.environment.set ("TMPDIR", folder.getFullPathName());
    const auto run = runWithSizeLimit (folder, 10240, false, {"--text", "HELLO", "-o", "-"}, settings);
    EXPECT_TRUE (run.exited (1)) << run;
    // Not even the header may go out, because whoever reads the pipe could not tell a cut stream
    // from a whole one.
    EXPECT_EQ (run.standardOutput.size(), 0u);
    EXPECT_TRUE (run.output.contains ("cannot write standard output: spooling it in " + folder.getFullPathName() +
                                      ": file too large: it reached the file-size limit"))
        << run;
    EXPECT_EQ (filesInFolder(), juce::StringArray());
}

struct Interruption
{
    const char* name;
    int signal;
};

class InterruptedRender : public RenderFiles, public ::testing::WithParamInterface<Interruption>
{
};

// An interrupted render removes its temporary file and exits as a shell reports it.
TEST_P (InterruptedRender, LeavesNoFile)
{
    bool sent = false;
    RunSettings settings;
    settings.whileRunning = [&] (pid_t pid)
    {
        // Waits for a file to appear, so the signal arrives while the render is under way and
        // there is something to remove. This is asked again every few milliseconds.
        if (!sent && filesInFolder().size() > 0)
        {
            ::kill (pid, GetParam().signal);
            // One signal only; further ones would disturb the clean-up that the test wants to see.
            sent = true;
        }
    };

    // 3000 s of audio: far longer than the test waits.
    const auto run = runTool (folder,
        {"--text", "A     ", "--interval", "600000", "-r", "8000", "-c", "1", "-b", "16", "--block", "16", "--out",
            "long.wav"},
        settings);
    // Stays false if the tool ended before any file appeared, in which case the checks below would
    // say nothing about an interruption.
    EXPECT_TRUE (sent);
    // For SIGINT that is 128 + 2 = 130. exited also requires that the tool ended by itself, so
    // dying from the signal does not pass, although a shell would show the same number.
    EXPECT_TRUE (run.exited (128 + GetParam().signal)) << run;
    EXPECT_EQ (filesInFolder(), juce::StringArray());
}

INSTANTIATE_TEST_SUITE_P (Signals, InterruptedRender,
    ::testing::Values (
        Interruption{"Interrupt", SIGINT}, Interruption{"Terminate", SIGTERM}, Interruption{"HangUp", SIGHUP}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Tiny files that once rendered for hours or went wrong quietly.
struct MidiCase
{
    const char* name;
    std::vector<int> bytes;
    int exitCode;
    // For a render that succeeds this is part of the summary; for one that is refused, part of the
    // error.
    const char* expectedMessage;
};

void PrintTo (const MidiCase& midiCase, std::ostream* stream)
{
    *stream << midiCase.name;
}

class MidiFileCase : public RenderFiles, public ::testing::WithParamInterface<MidiCase>
{
};

TEST_P (MidiFileCase, RendersOrRefusesAsItShould)
{
    const auto& bytes = GetParam().bytes;
    std::vector<juce::uint8> data (bytes.begin(), bytes.end());
    write ("song.mid", data.data(), data.size());

    const auto run = runTool (folder, {"--midi", "song.mid", "--out", "out.wav"});
    EXPECT_TRUE (run.exited (GetParam().exitCode)) << run;
    EXPECT_TRUE (run.output.contains (GetParam().expectedMessage)) << run;

    if (GetParam().exitCode == 0)
    {
        Rendered rendered;
        ASSERT_TRUE (readRender (folder.getChildFile ("out.wav"), rendered));
        // Letter A and the silence after it, not the end-of-track marker hours later.
        EXPECT_LT (rendered.audio.getNumSamples(), 44100 * 3);
        // Makes sure that the letter sounds, as a short silent file would pass the length check as
        // well.
        EXPECT_GT (rendered.audio.getMagnitude (0, rendered.audio.getNumSamples()), 0.1f);
    }
    else
    {
        EXPECT_EQ (filesInFolder(), juce::StringArray{"song.mid"});
    }
}

// Header: format 0, one track, the given division.
#define LEXIPHON_MTHD(divisionHigh, divisionLow) 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, divisionHigh, divisionLow

// The first two cases belong together. An end-of-track marker far away adds nothing to the render,
// so the letter is rendered and the run succeeds. A note-off equally far away does count towards
// the length and is refused by the limit of --max-seconds.
INSTANTIATE_TEST_SUITE_P (Files, MidiFileCase,
    ::testing::Values (
        // 40 bytes: the slowest tempo, A struck, the end of the track 2^28 ticks later.
        MidiCase{"EndOfTrackFarAway",
            {LEXIPHON_MTHD (0, 1), 'M', 'T', 'r', 'k', 0, 0, 0, 18, 0x00, 0xff, 0x51, 0x03, 0xff, 0xff, 0xff, 0x00,
                0x90, 60, 100, 0xff, 0xff, 0xff, 0x7f, 0xff, 0x2f, 0x00},
            0, "wrote"},
        MidiCase{"NoteOffFarAway",
            {LEXIPHON_MTHD (0, 1), 'M', 'T', 'r', 'k', 0, 0, 0, 22, 0x00, 0xff, 0x51, 0x03, 0xff, 0xff, 0xff, 0x00,
                0x90, 60, 100, 0xff, 0xff, 0xff, 0x7f, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00},
            1, "over --max-seconds 3600"},
        MidiCase{"DivisionZero",
            {LEXIPHON_MTHD (0, 0), 'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff,
                0x2f, 0x00},
            1, "corrupt: its time division is 0"},
        MidiCase{"TempoZero",
            {LEXIPHON_MTHD (0x01, 0xe0), 'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xff, 0x51, 0x03, 0, 0, 0, 0x00, 0x90,
                60, 100, 0x60, 0x80, 60, 0, 0x00, 0xff, 0x2f, 0x00},
            1, "corrupt: it sets a tempo of 0"},
        MidiCase{"TrackCutShort", {LEXIPHON_MTHD (0x01, 0xe0), 'M', 'T', 'r', 'k', 0, 0, 0, 40, 0x00, 0x90, 60, 100}, 1,
            "truncated"},
        MidiCase{"HeaderCutShort", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, 1, "truncated"}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

#undef LEXIPHON_MTHD

TEST_F (RenderFiles, RefusesARenderLongerThanMaxSeconds)
{
    const auto run = runTool (folder, {"--text", "A  ", "--interval", "30000", "--max-seconds", "45", "-o", "out.wav"});
    EXPECT_TRUE (run.exited (1)) << run;
    // The last rest is at index 2, so the render would reach 2 * 30 s = 60 s, over the 45 s
    // allowed. The message has to name the length needed.
    EXPECT_TRUE (run.output.contains ("60 s")) << run;
    EXPECT_EQ (filesInFolder(), juce::StringArray());
}

TEST_F (RenderFiles, InvalidUtf8IsABadCommandLine)
{
    // The byte 0xff occurs nowhere in valid UTF-8. It has to go through runToolBytes to reach the
    // tool unchanged.
    const auto run = runToolBytes (folder, {"--text", "HI\xff", "--out", "out.wav"});
    EXPECT_TRUE (run.exited (2)) << run;
    EXPECT_TRUE (run.output.contains ("--text is not valid UTF-8")) << run;

    // The length of 3 leaves out the literal's terminating zero byte.
    folder.getChildFile ("words.txt").replaceWithData ("AB\xfe", 3);
    const auto fromFile = runTool (folder, {"--text-file", "words.txt", "--out", "out.wav"});
    // Text from a file counts as part of the command line, hence exit code 2 here as well.
    EXPECT_TRUE (fromFile.exited (2)) << fromFile;
    EXPECT_TRUE (fromFile.output.contains ("not UTF-8")) << fromFile;
    EXPECT_EQ (filesInFolder(), juce::StringArray{"words.txt"});
}

// What is read as text or MIDI is bounded, and a larger input refused before it is read whole: an
// hour of letters is some thousands of characters, a text of 2 GiB or more once overflowed the decoder.
struct OversizedInput
{
    const char* name;
    const char* option;
    const char* source; // a file's name, or "-" for standard input
    juce::int64 size;   // over 64 MiB, a sparse file of zeros; else "A" and spaces
    int exitCode;       // text is like the command line, a MIDI file like any file that cannot be read
    const char* expectedMessage;
};

void PrintTo (const OversizedInput& input, std::ostream* stream)
{
    *stream << input.name;
}

class OversizedInputCase : public RenderFiles, public ::testing::WithParamInterface<OversizedInput>
{
};

TEST_P (OversizedInputCase, IsRefusedUnread)
{
    const auto& param = GetParam();
    const juce::String source (param.source);
    std::string letters;
    RunSettings settings;

    // truncate extends the new file without writing data, so 3 GiB take up hardly any disk space
    // on a file system with sparse files.
    if (param.size > (juce::int64{64} << 20))
    {
        ASSERT_TRUE (folder.getChildFile (source).create().wasOk());
        ASSERT_EQ (::truncate (folder.getChildFile (source).getFullPathName().toRawUTF8(), param.size), 0);
    }
    else
    {
        // One letter, then rests: at this interval the largest text accepted still plays in about a second.
        letters.assign (static_cast<size_t> (param.size), ' ');
        // With 1 MiB of text the last rest is at index 1048575; times 0.001 ms that is about 1.05
        // s.
        letters[0] = 'A';

        if (source == "-")
            settings.standardInput = letters;
        else
            write (source, letters.data(), letters.size());
    }

    const auto before = filesInFolder();
    const auto run = runTool (folder, {param.option, source, "--interval", "0.001", "-o", "out.wav"}, settings);
    EXPECT_TRUE (run.exited (param.exitCode)) << run;
    EXPECT_TRUE (run.output.contains (param.expectedMessage)) << run;

    // Exactly at the bound the text is still accepted, so the run has to produce a file.
    if (param.exitCode == 0)
    {
        EXPECT_TRUE (isWav (folder.getChildFile ("out.wav")));
        return;
    }

    EXPECT_EQ (filesInFolder(), before);
    // In KiB, so the limit is 1 GiB. Holding a 3 GiB input in memory would go far beyond it.
    EXPECT_LT (run.peakMemoryKiB, 1 << 20) << "the tool read the input into memory";

    if (source == "-")
    {
        // The count includes bytes waiting in the pipe, so it may exceed the 1 MiB bound somewhat.
        // A tool reading to the end would take all 8 MiB.
        EXPECT_LT (run.standardInputTaken, size_t{2} << 20) << "the tool read on past the bound";
    }
}

// Text is tried at the bound and over it, from a file and from standard input, because standard
// input has no size to look up in advance. The sizes are in bytes: 1 << 20 is 1 MiB.
INSTANTIATE_TEST_SUITE_P (Inputs, OversizedInputCase,
    ::testing::Values (OversizedInput{"TextFileOf3GiB", "--text-file", "big.txt", juce::int64{3} << 30, 2,
                           "--text-file big.txt is too large: over 1 MiB"},
        OversizedInput{"TextFileAtTheBound", "--text-file", "words.txt", juce::int64{1} << 20, 0, "wrote"},
        OversizedInput{"StandardInputOverTheBound", "--text-file", "-", juce::int64{8} << 20, 2,
            "--text-file standard input is too large: over 1 MiB"},
        OversizedInput{"StandardInputAtTheBound", "--text-file", "-", juce::int64{1} << 20, 0, "wrote"},
        OversizedInput{"MidiFileOf3GiB", "--midi", "big.mid", juce::int64{3} << 30, 1,
            "--midi big.mid is too large: over 64 MiB"}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Level: the peak and clipped samples are reported, --gain and --normalize change them.
TEST_F (RenderFiles, ReportsPeakAndClipping)
{
    // All 26 keys within a millisecond: far over full scale.
    const juce::StringArray chord{"--text", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "--interval", "0.01"};

    // The float file comes first: it keeps values above 1.0, so the true peak and the number of
    // samples over full scale can be read from it and compared with what the tool reports.
    auto floatArguments = chord;
    floatArguments.addArray ({"-o", "float.wav", "-b", "32"});
    const auto asFloat = runTool (folder, floatArguments);
    ASSERT_TRUE (asFloat.exited (0)) << asFloat;

    Rendered loud;
    ASSERT_TRUE (readRender (folder.getChildFile ("float.wav"), loud));
    const auto peak = loud.audio.getMagnitude (0, loud.audio.getNumSamples());
    ASSERT_GT (peak, 1.0f);
    int over = 0;

    // Each channel's sample counts by itself, so one moment that is too loud in both channels adds
    // 2.
    for (int channel = 0; channel < loud.audio.getNumChannels(); ++channel)
        for (int n = 0; n < loud.audio.getNumSamples(); ++n)
            over += std::abs (loud.audio.getSample (channel, n)) > 1.0f ? 1 : 0;

    EXPECT_TRUE (asFloat.output.contains ("peak " + juce::String (juce::Decibels::gainToDecibels (peak), 1) + " dBFS"))
        << asFloat;
    EXPECT_TRUE (asFloat.output.contains (juce::String (over) + " samples over full scale")) << asFloat;

    auto pcmArguments = chord;
    // Without -b the file has 24-bit integers, which cannot hold values over full scale. The
    // number clipped therefore equals the number over full scale in the float file.
    pcmArguments.addArray ({"-o", "pcm.wav"});
    const auto asPcm = runTool (folder, pcmArguments);
    ASSERT_TRUE (asPcm.exited (0)) << asPcm;
    EXPECT_TRUE (asPcm.output.contains ("warning: " + juce::String (over) + " samples clipped")) << asPcm;

    auto quieter = chord;
    quieter.addArray ({"-o", "quieter.wav", "-b", "32", "--gain", "-6"});
    const auto withGain = runTool (folder, quieter);
    ASSERT_TRUE (withGain.exited (0)) << withGain;
    Rendered softer;
    ASSERT_TRUE (readRender (folder.getChildFile ("quieter.wav"), softer));
    EXPECT_EQ (softer.audio.getNumSamples(), loud.audio.getNumSamples());
    // -6 dB is a factor of about 0.501, applied to the peak of the first render.
    EXPECT_NEAR (softer.audio.getMagnitude (0, softer.audio.getNumSamples()),
        peak * juce::Decibels::decibelsToGain (-6.0f), 1.0e-5f);

    auto normalized = chord;
    normalized.addArray ({"-o", "normal.wav", "--normalize"});
    const auto withNormalize = runTool (folder, normalized);
    ASSERT_TRUE (withNormalize.exited (0)) << withNormalize;
    EXPECT_FALSE (withNormalize.output.contains ("clipped")) << withNormalize;
    Rendered levelled;
    ASSERT_TRUE (readRender (folder.getChildFile ("normal.wav"), levelled));
    // The tolerance of 1.0e-6 is a few 24-bit steps of about 1.2e-7, so full scale itself and the
    // largest positive step both pass.
    EXPECT_NEAR (levelled.audio.getMagnitude (0, levelled.audio.getNumSamples()), 1.0f, 1.0e-6f);
}

TEST_F (RenderFiles, WarnsAboutNotesOffTheKeysAndSilence)
{
    // Notes 48 and 50 three times each, 61 (a black key) once: nothing sounds.
    writeMidi ("low.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 'M', 'T', 'r', 'k', 0, 0, 0, 30,
                              0x00, 0x90, 48, 100, 0x00, 50, 100, 0x10, 48, 100, 0x00, 50, 100, 0x10, 48, 100, 0x00, 50,
                              100, 0x00, 61, 100, 0x60, 0x80, 48, 0, 0x00, 0xff, 0x2f, 0x00});
    const auto run = runTool (folder, {"--midi", "low.mid", "-o", "out.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    // 3 + 3 + 1 makes 7 notes, while the examples name each pitch once.
    EXPECT_TRUE (run.output.contains ("warning: 7 notes outside the letter keys, e.g. 48, 50, 61")) << run;
    EXPECT_TRUE (run.output.contains ("warning: the output is silent")) << run;
}

// Conventions of command-line audio tools.
TEST_F (RenderFiles, SpeaksTheUsualConventions)
{
    auto run = runTool (folder, {"--version"});
    EXPECT_TRUE (run.exited (0)) << run;
    // LEXIPHON_VERSION has to be a string literal, since the compiler joins it to the text before
    // it.
    EXPECT_TRUE (run.output.startsWith ("lexiphon-render " LEXIPHON_VERSION)) << run;

    // Short options, words after -- and --quiet.
    run = runTool (folder, {"-q", "-o", "short.wav", "-r", "22050", "-c", "1", "-b", "16", "--", "A", "B"});
    EXPECT_TRUE (run.exited (0)) << run;
    // output holds both streams, so --quiet has to silence standard error too.
    EXPECT_EQ (run.output, "");
    Rendered shortForm;
    ASSERT_TRUE (readRender (folder.getChildFile ("short.wav"), shortForm));
    EXPECT_EQ (shortForm.sampleRate, 22050.0);
    EXPECT_EQ (shortForm.audio.getNumChannels(), 1);
    EXPECT_EQ (shortForm.bitsPerSample, 16);

    // The same render written with --text: the separate words A and B have to be joined by one
    // space, which gives one rest between them.
    run = runTool (folder, {"--text", "A B", "-r", "22050", "-c", "1", "-b", "16", "-o", "long.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_EQ (
        folder.getChildFile ("short.wav").loadFileAsString(), folder.getChildFile ("long.wav").loadFileAsString());

    // Standard output carries a WAV stream, the summary goes to stderr.
    run = runTool (folder, {"--text", "A B", "-r", "22050", "-c", "1", "-b", "16", "-o", "-"});
    ASSERT_TRUE (run.exited (0)) << run;
    juce::MemoryBlock fileBytes;
    folder.getChildFile ("long.wav").loadFileAsData (fileBytes);
    // Compares the raw bytes in standardOutput; a summary line mixed into the stream would make
    // them differ.
    EXPECT_TRUE (juce::MemoryBlock (run.standardOutput.data(), run.standardOutput.size()) == fileBytes);

    // Standard input: a MIDI file and a long text.
    const auto song = writeSong ("song.mid");
    RunSettings fromStdin;
    juce::MemoryBlock songBytes;
    song.loadFileAsData (songBytes);
    // The size is given because MIDI data contains zero bytes, at which a plain C string would
    // end.
    fromStdin.standardInput.assign (static_cast<const char*> (songBytes.getData()), songBytes.getSize());
    run = runTool (folder, {"--midi", "-", "-o", "piped.wav"}, fromStdin);
    ASSERT_TRUE (run.exited (0)) << run;
    run = runTool (folder, {"--midi", "song.mid", "-o", "direct.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_EQ (
        folder.getChildFile ("piped.wav").loadFileAsString(), folder.getChildFile ("direct.wav").loadFileAsString());

    // The line break between the letters has to act like the space in "A B", and the one at the
    // end must add nothing, because the result is compared with long.wav.
    fromStdin.standardInput = "A\nB\n";
    run = runTool (folder, {"--text-file", "-", "-r", "22050", "-c", "1", "-b", "16", "-o", "text.wav"}, fromStdin);
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_EQ (
        folder.getChildFile ("text.wav").loadFileAsString(), folder.getChildFile ("long.wav").loadFileAsString());
}

TEST_F (RenderFiles, FormatFollowsTheExtension)
{
    Rendered reference;
    auto run = runTool (folder, {"--text", "AB", "-b", "16", "-o", "ref.wav"});
    ASSERT_TRUE (run.exited (0)) << run;
    ASSERT_TRUE (readRender (folder.getChildFile ("ref.wav"), reference));

    run = runTool (folder, {"--text", "AB", "-b", "16", "-o", "out.flac"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_TRUE (folder.getChildFile ("out.flac").loadFileAsString().startsWith ("fLaC"));
    Rendered flac;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.flac"), flac));
    // Has to hold before the loop below, which takes its range from the reference and reads the
    // same index in both files.
    ASSERT_EQ (flac.audio.getNumSamples(), reference.audio.getNumSamples());

    // FLAC is lossless: the same samples as the WAV file.
    for (int channel = 0; channel < 2; ++channel)
        for (int n = 0; n < reference.audio.getNumSamples(); ++n)
            ASSERT_EQ (flac.audio.getSample (channel, n), reference.audio.getSample (channel, n)) << n;

    run = runTool (folder, {"--text", "AB", "-o", "out.ogg", "-r", "48000"});
    ASSERT_TRUE (run.exited (0)) << run;
    EXPECT_TRUE (folder.getChildFile ("out.ogg").loadFileAsString().startsWith ("OggS"));
    Rendered ogg;
    ASSERT_TRUE (readRender (folder.getChildFile ("out.ogg"), ogg));
    EXPECT_EQ (ogg.sampleRate, 48000.0);
    // Vorbis is lossy, so the samples are not compared; the level only shows that there is sound.
    EXPECT_GT (ogg.audio.getMagnitude (0, ogg.audio.getNumSamples()), 0.3f);
}

// --plugin on a folder of bundles says what it found there and why none loaded.
TEST_F (RenderFiles, PluginFolderNamesWhatItFound)
{
    const juce::File ours (LEXIPHON_BUNDLE_PATH);
    const auto plugins = folder.getChildFile ("plugins");
    // Only the bundle's folder gets a new name, the library inside keeps its own. A bundle's
    // library is expected to carry the bundle's name, so this one does not load.
    ASSERT_TRUE (ours.copyDirectoryTo (plugins.getChildFile ("Renamed.vst3")));
    plugins.getChildFile ("Hollow.vst3").createDirectory();

    auto run = runTool (folder, {"--text", "A", "-o", "out.wav", "--plugin", "plugins"});
    EXPECT_TRUE (run.exited (1)) << run;
    EXPECT_TRUE (run.output.contains ("found 2 bundles")) << run;
    EXPECT_TRUE (run.output.contains ("Renamed.vst3: holds no loadable VST3 plug-in: Contents/x86_64-linux holds "
                                      "Lexiphun.so, not Renamed.so"))
        << run;
    EXPECT_TRUE (run.output.contains ("Hollow.vst3: ")) << run;

    // A link under the name that matches the library. The two bundles that cannot be loaded are
    // still there, and they must not keep the tool from using this one.
    ASSERT_EQ (::symlink (ours.getFullPathName().toRawUTF8(),
                   plugins.getChildFile ("Lexiphun.vst3").getFullPathName().toRawUTF8()),
        0);
    run = runTool (folder, {"--text", "A", "-o", "out.wav", "--plugin", "plugins"});
    EXPECT_TRUE (run.exited (0)) << run;
}

// Without --plugin: the build's own bundle only for the program in its build tree, then
// ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3.
TEST_F (RenderFiles, DefaultSearchFollowsTheVst3Locations)
{
    const auto help = runTool (folder, {"--help"});
    ASSERT_TRUE (help.exited (0)) << help;
    const auto bundle = help.output.indexOf (juce::File (LEXIPHON_BUNDLE_PATH).getFullPathName());
    // Starts at "/.vst3", so it matches whether the help writes the home folder out or as "~".
    const auto user = help.output.indexOf ("/.vst3/Lexiphun.vst3");
    const auto local = help.output.indexOf ("/usr/local/lib/vst3/Lexiphun.vst3");
    const auto system = help.output.indexOf ("/usr/lib/vst3/Lexiphun.vst3");
    // indexOf gives -1 for a missing path. Since the first index is at least 0 and each one must
    // exceed the one before, all four have to be present as well as in order.
    EXPECT_TRUE (bundle >= 0 && bundle < user && user < local && local < system) << help;

    // A copy outside the build tree looks in the user's folder first.
    const auto copy = folder.getChildFile ("bin/lexiphon-render");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (renderTool.copyFileTo (copy));
    // Makes sure that the copy can be executed, whatever mode the copying gave it.
    ASSERT_EQ (::chmod (copy.getFullPathName().toRawUTF8(), 0755), 0);
    const auto home = folder.getChildFile ("home");
    ASSERT_TRUE (home.getChildFile (".vst3").createDirectory());
    ASSERT_EQ (::symlink (juce::File (LEXIPHON_BUNDLE_PATH).getFullPathName().toRawUTF8(),
                   home.getChildFile (".vst3/Lexiphun.vst3").getFullPathName().toRawUTF8()),
        0);

    RunSettings withHome;
    // Points the copy at a home folder made for this test, so plug-ins installed for the user
    // running the suite play no part.
    withHome.environment.set ("HOME", home.getFullPathName());
    const auto copyHelp = runCommand (folder, {copy.getFullPathName().toStdString(), "--help"}, withHome);
    EXPECT_FALSE (copyHelp.output.contains (juce::File (LEXIPHON_BUNDLE_PATH).getFullPathName())) << copyHelp;
    EXPECT_TRUE (copyHelp.output.contains ("~/.vst3/Lexiphun.vst3")) << copyHelp;

    // Started through runCommand because runTool would start the tool in its build tree, where its
    // own bundle comes first.
    const auto run =
        runCommand (folder, {copy.getFullPathName().toStdString(), "--text", "A", "-o", "out.wav"}, withHome);
    EXPECT_TRUE (run.exited (0)) << run;
}

TEST_F (EditorPicture, FileSizeLimitFailsThePicture)
{
    // Uses the same helper as the audio files, so the picture too has to be larger than 20000
    // bytes for both limits to fall inside it.
    expectSizeLimitFails (folder, {"--editor", "face.png"}, "face.png");
}

} // namespace
