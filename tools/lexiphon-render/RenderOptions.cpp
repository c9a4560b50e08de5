#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
// Whole-string parses: "44100x", "" and "1e999" are refused rather than read in part.
bool parseInteger (const juce::String& text, long long& value)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    value = std::strtoll (utf8.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == '\0';
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return false;

    char* end = nullptr;
    errno = 0;
    value = std::strtod (utf8.c_str(), &end);
    return errno == 0 && end != nullptr && *end == '\0' && std::isfinite (value);
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}
} // namespace

juce::File RenderOptions::defaultPluginBundle()
{
#ifdef LEXIPHON_DEFAULT_BUNDLE
    const juce::File built (LEXIPHON_DEFAULT_BUNDLE);

    if (built.exists())
        return built;
#endif
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Lexiphun.vst3");
}

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& result)
{
    RenderOptions options;
    options.pluginBundle = defaultPluginBundle();

    using Fail = juce::Result;

    auto integerIn = [] (const juce::String& name, const juce::String& value, long long low, long long high,
                         int& target) -> juce::Result
    {
        long long parsed = 0;

        if (! parseInteger (value, parsed) || parsed < low || parsed > high)
            return Fail::fail (name + " must be a whole number from " + juce::String (low) + " to "
                               + juce::String (high) + ", not \"" + value + "\"");

        target = static_cast<int> (parsed);
        return juce::Result::ok();
    };

    auto oneOf = [] (const juce::String& name, const juce::String& value, std::initializer_list<int> allowed,
                     int& target) -> juce::Result
    {
        long long parsed = 0;

        if (parseInteger (value, parsed))
            for (auto choice : allowed)
                if (parsed == choice)
                {
                    target = choice;
                    return juce::Result::ok();
                }

        juce::StringArray choices;

        for (auto choice : allowed)
            choices.add (juce::String (choice));

        const auto last = choices[choices.size() - 1];
        choices.remove (choices.size() - 1);
        return Fail::fail (name + " must be " + choices.joinIntoString (", ") + " or " + last + ", not \"" + value
                           + "\"");
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];
        juce::String value;
        bool hasInlineValue = false;

        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }

        if (name == "--help" || name == "-h")
        {
            options.showHelp = true;
            continue;
        }

        static const juce::StringArray valued { "--text", "--midi", "--out", "--editor", "--select", "--plugin",
                                                "--rate", "--block", "--interval", "--velocity", "--channels",
                                                "--bits" };

        if (! valued.contains (name))
            return Fail::fail ("unknown option \"" + name + "\"");

        if (! hasInlineValue)
        {
            if (i + 1 >= arguments.size())
                return Fail::fail (name + " needs a value");

            value = arguments[++i];
        }

        juce::Result outcome = juce::Result::ok();

        if (name == "--text")
        {
            options.text = value;
            options.textGiven = true;
        }
        else if (name == "--midi")
        {
            if (value.isEmpty())
                return Fail::fail ("--midi needs a file name");

            options.midiFile = fileFromArgument (value);
        }
        else if (name == "--out")
        {
            if (value.isEmpty())
                return Fail::fail ("--out needs a file name");

            options.outFile = fileFromArgument (value);
        }
        else if (name == "--editor")
        {
            if (value.isEmpty())
                return Fail::fail ("--editor needs a file name");

            options.editorFile = fileFromArgument (value);
        }
        else if (name == "--plugin")
        {
            if (value.isEmpty())
                return Fail::fail ("--plugin needs a path");

            options.pluginBundle = fileFromArgument (value);
        }
        else if (name == "--select")
        {
            const auto letter = value.trim().toUpperCase();

            if (letter.length() != 1 || letter[0] < 'A' || letter[0] > 'Z')
                return Fail::fail ("--select takes one letter A-Z, not \"" + value + "\"");

            options.selectedLetter = static_cast<int> (letter[0] - 'A');
        }
        else if (name == "--rate")
        {
            int rate = 0;
            outcome = integerIn (name, value, 8000, 384000, rate);
            options.sampleRate = rate;
        }
        else if (name == "--block")
        {
            outcome = integerIn (name, value, 1, 65536, options.blockSize);
        }
        else if (name == "--channels")
        {
            outcome = oneOf (name, value, { 1, 2 }, options.numChannels);
        }
        else if (name == "--bits")
        {
            outcome = oneOf (name, value, { 16, 24, 32 }, options.bitsPerSample);
        }
        else if (name == "--interval")
        {
            double ms = 0.0;

            if (! parseNumber (value, ms) || ms <= 0.0 || ms > 600000.0)
                return Fail::fail ("--interval must be a number of milliseconds above 0 and at most 600000, not \""
                                   + value + "\"");

            options.intervalMs = ms;
        }
        else if (name == "--velocity")
        {
            double velocity = 0.0;

            if (! parseNumber (value, velocity) || velocity <= 0.0 || velocity > 1.0)
                return Fail::fail ("--velocity must be above 0 and at most 1, not \"" + value + "\"");

            options.velocity = static_cast<float> (velocity);
        }

        if (outcome.failed())
            return outcome;
    }

    if (! options.showHelp)
    {
        if (options.hasText() && options.hasMidiFile())
            return Fail::fail ("give either --text or --midi, not both");

        if (options.selectedLetter >= 0 && ! options.wantsEditor())
            return Fail::fail ("--select only applies with --editor");

        if (options.wantsAudio() && ! options.hasScript())
            return Fail::fail ("--out needs something to play: give --text or --midi");

        if (options.wantsAudio() && options.wantsEditor() && options.outFile == options.editorFile)
            return Fail::fail ("--out and --editor name the same file");
    }

    result = options;
    return juce::Result::ok();
}

juce::String RenderOptions::helpText()
{
    return juce::String (R"(Usage: lexiphon-render (--text TEXT | --midi FILE) --out FILE.wav [options]
       lexiphon-render --editor FILE.png [--select LETTER] [options]

Loads the Lexiphun VST3 bundle the way a plug-in host does and renders it offline.

What to play:
  --text TEXT       spell TEXT: each letter A-Z (either case) strikes its key, one every
                    --interval; a space is a rest of one interval. Other characters are refused.
  --midi FILE       play a Standard MIDI File: all tracks merged, tempo changes honoured,
                    every channel message sent (notes, note-offs, controllers, pitch bend).
  --interval MS     time between spelled letters in milliseconds (default 650)
  --velocity V      velocity of spelled letters, above 0 up to 1 (default 1), sent as MIDI's 1-127

Audio output:
  --out FILE        write a WAV file; without it nothing is rendered
  --rate HZ         sample rate, 8000 to 384000 (default 44100)
  --block N         samples per processing block, 1 to 65536 (default 512)
  --channels 1|2    mono or stereo output bus (default 2)
  --bits 16|24|32   sample format; 32 writes floating point (default 24)

  The render ends once the last event has passed and the output has stayed silent for 100 ms,
  or once the plug-in's reported tail has passed after the last event, whichever comes first.
  A trailing space in --text counts as an event.

Editor picture (needs an X display; under no desktop use: xvfb-run -a lexiphon-render ...):
  --editor FILE     open the plug-in's editor and save its picture as a PNG
  --select LETTER   click that letter's key in the editor before taking the picture

Other:
  --plugin PATH     the Lexiphun.vst3 bundle to load (default: the one this build made, else
                    ~/.vst3/Lexiphun.vst3; here that is )" + defaultPluginBundle().getFullPathName() + R"()
  --help, -h        show this text

Options also take the form --name=value. Files are written to a temporary file beside the
target and renamed when complete, so a failed run leaves no partial file. A long render shows
its progress on stderr when stderr is a terminal. Exit status: 0 on success, 1 when the
render or picture fails, 2 for a bad command line.
)").trimEnd()
           + "\n";
}
