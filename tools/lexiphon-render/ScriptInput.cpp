#include "ScriptInput.h"

#include "Console.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
using Console::badCommandLine;
using Console::fail;

// An hour (the default --max-seconds) of letters at the default --interval is under 6000 characters:
// a text is read up to a bound far beyond that, and a larger one refused before it fills memory.
constexpr size_t maxTextBytes = size_t{1} << 20;
// MIDI's own wire carries 3125 bytes a second, some 11 MiB an hour: room for several such streams.
constexpr size_t maxMidiBytes = size_t{64} << 20;

juce::String describeSize (size_t bytes)
{
    return juce::String (static_cast<juce::int64> (bytes >> 20)) + " MiB";
}

juce::String displayName (const juce::String& argument)
{
    return argument == "-" ? juce::String ("standard input") : argument;
}

enum class Read
{
    whole,
    failed,
    tooLarge
};

// Reads the whole input, or finds it larger than limit having read at most limit + 1 bytes of it.
Read readInput (const juce::String& argument, size_t limit, juce::MemoryBlock& data, juce::String& error)
{
    if (argument == "-")
    {
        // Read as a pipe, not a file: its length is unknown until its end.
        char buffer[65536];

        for (;;)
        {
            if (data.getSize() > limit)
                return Read::tooLarge;

            const auto wanted = std::min (sizeof (buffer), limit + 1 - data.getSize());
            const auto got = ::read (STDIN_FILENO, buffer, wanted);

            if (got == 0)
                return Read::whole;

            if (got < 0 && errno != EINTR)
            {
                error = "cannot read standard input: " + juce::String (std::strerror (errno)).toLowerCase();
                return Read::failed;
            }

            if (got > 0)
                data.append (buffer, static_cast<size_t> (got));
        }
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argument);

    if (!file.existsAsFile())
    {
        error = "cannot read " + file.getFullPathName() + ": " +
                (file.isDirectory() ? "it is a directory" : "no such file");
        return Read::failed;
    }

    if (static_cast<juce::uint64> (file.getSize()) > limit)
        return Read::tooLarge;

    juce::FileInputStream in (file);

    if (!in.openedOk())
    {
        error = "cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage();
        return Read::failed;
    }

    // A file that grows, or a pipe or device by a file's name, is read no further than the bound.
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (limit + 1));
    return data.getSize() > limit ? Read::tooLarge : Read::whole;
}

juce::String textTooLarge (const juce::String& name)
{
    return "--text-file " + name + " is too large: over " + describeSize (maxTextBytes) +
           " (an hour of letters at the default --interval is under 6000 characters)";
}

} // namespace

juce::Result ScriptInput::textFromData (const juce::MemoryBlock& data, const juce::String& name, juce::String& text)
{
    // JUCE's decoder counts in int: a bound that fits one keeps it from reading past the block.
    if (data.getSize() > maxTextBytes)
        return juce::Result::fail (textTooLarge (name));

    if (!juce::CharPointer_UTF8::isValidString (
            static_cast<const char*> (data.getData()), static_cast<int> (data.getSize())))
        return juce::Result::fail ("--text-file " + name + " is not UTF-8 text");

    text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()))
               .trimCharactersAtEnd ("\r\n")
               .replace ("\r\n", " ")
               .replaceCharacters ("\n\r\t", "   ");
    return juce::Result::ok();
}

int ScriptInput::load (const RenderOptions& options, MidiScript& script)
{
    if (options.hasText() || options.hasTextFile())
    {
        auto text = options.text;

        if (options.hasTextFile())
        {
            juce::MemoryBlock data;
            juce::String error;

            const auto name = displayName (options.textFile);
            const auto read = readInput (options.textFile, maxTextBytes, data, error);

            if (read == Read::failed)
                return fail (juce::Result::fail ("--text-file: " + error));

            // Like text that cannot be spelled, a bad command line.
            if (read == Read::tooLarge)
                return fail (juce::Result::fail (textTooLarge (name)), badCommandLine);

            if (auto decoded = textFromData (data, name, text); decoded.failed())
                return fail (decoded, badCommandLine);
        }

        if (auto loaded = MidiScript::fromText (text, options.intervalMs, options.velocity, script); loaded.failed())
            return fail (loaded, badCommandLine);
    }
    else if (options.hasMidiFile())
    {
        juce::MemoryBlock data;
        juce::String error;

        const auto read = readInput (options.midiFile, maxMidiBytes, data, error);

        if (read == Read::failed)
            return fail (juce::Result::fail ("--midi: " + error));

        if (read == Read::tooLarge)
            return fail (juce::Result::fail (
                "--midi " + displayName (options.midiFile) + " is too large: over " + describeSize (maxMidiBytes)));

        const auto name =
            options.midiFile == "-"
                ? juce::String ("standard input")
                : juce::File::getCurrentWorkingDirectory().getChildFile (options.midiFile).getFullPathName();

        if (auto loaded = MidiScript::fromMidiData (data, name, script); loaded.failed())
            return fail (loaded);
    }

    return 0;
}
