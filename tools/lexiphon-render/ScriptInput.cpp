#include "ScriptInput.h"

#include "Console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
using Console::badCommandLine;
using Console::fail;

bool readInput (const juce::String& argument, juce::MemoryBlock& data, juce::String& error)
{
    if (argument == "-")
    {
        // Read as a pipe, not a file: its length is unknown until its end.
        char buffer[65536];

        for (;;)
        {
            const auto got = ::read (STDIN_FILENO, buffer, sizeof (buffer));

            if (got == 0)
                return true;

            if (got < 0 && errno != EINTR)
            {
                error = "cannot read standard input: " + juce::String (std::strerror (errno)).toLowerCase();
                return false;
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
        return false;
    }

    juce::FileInputStream in (file);

    if (!in.openedOk())
    {
        error = "cannot read " + file.getFullPathName() + ": " + in.getStatus().getErrorMessage();
        return false;
    }

    in.readIntoMemoryBlock (data);
    return true;
}

} // namespace

juce::Result ScriptInput::textFromData (const juce::MemoryBlock& data, const juce::String& name, juce::String& text)
{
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

            if (!readInput (options.textFile, data, error))
                return fail (juce::Result::fail ("--text-file: " + error));

            if (auto decoded = textFromData (data, options.textFile, text); decoded.failed())
                return fail (decoded, badCommandLine);
        }

        if (auto loaded = MidiScript::fromText (text, options.intervalMs, options.velocity, script); loaded.failed())
            return fail (loaded, badCommandLine);
    }
    else if (options.hasMidiFile())
    {
        juce::MemoryBlock data;
        juce::String error;

        if (!readInput (options.midiFile, data, error))
            return fail (juce::Result::fail ("--midi: " + error));

        const auto name =
            options.midiFile == "-"
                ? juce::String ("standard input")
                : juce::File::getCurrentWorkingDirectory().getChildFile (options.midiFile).getFullPathName();

        if (auto loaded = MidiScript::fromMidiData (data, name, script); loaded.failed())
            return fail (loaded);
    }

    return 0;
}
