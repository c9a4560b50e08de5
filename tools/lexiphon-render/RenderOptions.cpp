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

struct OptionName
{
    const char* longName;
    char shortName;
    bool takesValue;
};

constexpr OptionName optionNames[] = {
    {"--text", 0, true},
    {"--text-file", 0, true},
    {"--midi", 0, true},
    {"--out", 'o', true},
    {"--editor", 0, true},
    {"--select", 0, true},
    {"--plugin", 0, true},
    {"--rate", 'r', true},
    {"--block", 0, true},
    {"--interval", 0, true},
    {"--velocity", 0, true},
    {"--channels", 'c', true},
    {"--bits", 'b', true},
    {"--gain", 0, true},
    {"--normalize", 0, false},
    {"--max-seconds", 0, true},
    {"--quiet", 'q', false},
    {"--help", 'h', false},
    {"--version", 0, false},
};

const OptionName* findOption (const juce::String& name)
{
    for (const auto& option : optionNames)
        if (name == option.longName || (option.shortName != 0 && name.length() == 2 && name[0] == '-' &&
                                           name[1] == static_cast<juce::juce_wchar> (option.shortName)))
            return &option;

    return nullptr;
}

juce::String homeRelative (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return file.isAChildOf (home) ? "~/" + file.getRelativePathFrom (home) : file.getFullPathName();
}
} // namespace

juce::Array<juce::File> RenderOptions::pluginSearchPath()
{
    juce::Array<juce::File> path;
#if defined(LEXIPHON_DEFAULT_BUNDLE) && defined(LEXIPHON_BUILD_DIR)
    // An installed copy of the program must not pick up a bundle from wherever it was built.
    if (juce::File::getSpecialLocation (juce::File::currentExecutableFile).isAChildOf (juce::File (LEXIPHON_BUILD_DIR)))
        path.add (juce::File (LEXIPHON_DEFAULT_BUNDLE));
#endif
    const auto name = juce::String (LEXIPHON_PRODUCT_NAME) + ".vst3";
    path.add (
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3").getChildFile (name));
    path.add (juce::File ("/usr/local/lib/vst3").getChildFile (name));
    path.add (juce::File ("/usr/lib/vst3").getChildFile (name));
    return path;
}

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& result)
{
    RenderOptions options;
    using Fail = juce::Result;

    auto integerIn = [] (const juce::String& name, const juce::String& value, long long low, long long high,
                         int& target) -> juce::Result
    {
        long long parsed = 0;

        if (!parseInteger (value, parsed) || parsed < low || parsed > high)
            return Fail::fail (name + " must be a whole number from " + juce::String (low) + " to " +
                               juce::String (high) + ", not \"" + value + "\"");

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
        return Fail::fail (
            name + " must be " + choices.joinIntoString (", ") + " or " + last + ", not \"" + value + "\"");
    };

    juce::StringArray words; // spelled like --text
    bool optionsEnded = false;
    bool bitsGiven = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];

        if (optionsEnded || name == "-" || !name.startsWithChar ('-'))
        {
            words.add (name);
            continue;
        }

        if (name == "--")
        {
            optionsEnded = true;
            continue;
        }

        juce::String value;
        bool hasInlineValue = false;

        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasInlineValue = true;
        }
        else if (!name.startsWith ("--") && name.length() > 2)
        {
            // -oFILE, as getopt reads it.
            value = name.substring (2);
            name = name.substring (0, 2);
            hasInlineValue = true;
        }

        const auto* option = findOption (name);

        if (option == nullptr)
            return Fail::fail ("unknown option \"" + name + "\"");

        // Messages name the option as the user wrote it, with its long form beside a short one.
        const juce::String longName (option->longName);

        if (!option->takesValue)
        {
            if (hasInlineValue)
                return Fail::fail (longName + " takes no value");

            if (longName == "--help")
                options.showHelp = true;
            else if (longName == "--version")
                options.showVersion = true;
            else if (longName == "--quiet")
                options.quiet = true;
            else if (longName == "--normalize")
                options.normalize = true;

            continue;
        }

        if (!hasInlineValue)
        {
            if (i + 1 >= arguments.size())
                return Fail::fail (longName + " needs a value");

            value = arguments[++i];
        }

        juce::Result outcome = juce::Result::ok();

        auto fileName = [&] (juce::String& target, const char* what)
        {
            if (value.isEmpty())
                outcome = Fail::fail (longName + " needs " + what);
            else
                target = value;
        };

        if (longName == "--text")
        {
            options.text = value;
            options.textGiven = true;
        }
        else if (longName == "--text-file")
            fileName (options.textFile, "a file name, or - for standard input");
        else if (longName == "--midi")
            fileName (options.midiFile, "a file name, or - for standard input");
        else if (longName == "--out")
            fileName (options.outFile, "a file name, or - for standard output");
        else if (longName == "--editor")
            fileName (options.editorFile, "a file name, or - for standard output");
        else if (longName == "--plugin")
        {
            if (value.isEmpty())
                return Fail::fail ("--plugin needs a path");

            options.pluginBundle = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (longName == "--select")
        {
            const auto letter = value.trim().toUpperCase();

            if (letter.length() != 1 || letter[0] < 'A' || letter[0] > 'Z')
                return Fail::fail ("--select takes one letter A-Z, not \"" + value + "\"");

            options.selectedLetter = static_cast<int> (letter[0] - 'A');
        }
        else if (longName == "--rate")
        {
            int rate = 0;
            outcome = integerIn (longName, value, 8000, 384000, rate);
            options.sampleRate = rate;
        }
        else if (longName == "--block")
            outcome = integerIn (longName, value, 1, 65536, options.blockSize);
        else if (longName == "--channels")
            outcome = oneOf (longName, value, {1, 2}, options.numChannels);
        else if (longName == "--bits")
        {
            outcome = oneOf (longName, value, {16, 24, 32}, options.bitsPerSample);
            bitsGiven = true;
        }
        else if (longName == "--interval")
        {
            double ms = 0.0;

            if (!parseNumber (value, ms) || ms <= 0.0 || ms > 600000.0)
                return Fail::fail (
                    "--interval must be a number of milliseconds above 0 and at most 600000, not \"" + value + "\"");

            options.intervalMs = ms;
        }
        else if (longName == "--velocity")
        {
            double velocity = 0.0;

            if (!parseNumber (value, velocity) || velocity <= 0.0 || velocity > 1.0)
                return Fail::fail ("--velocity must be above 0 and at most 1, not \"" + value + "\"");

            options.velocity = static_cast<float> (velocity);
        }
        else if (longName == "--gain")
        {
            double db = 0.0;

            if (!parseNumber (value, db) || db < -120.0 || db > 60.0)
                return Fail::fail ("--gain must be a number of decibels from -120 to 60, not \"" + value + "\"");

            options.gainDb = db;
        }
        else if (longName == "--max-seconds")
        {
            double seconds = 0.0;

            if (!parseNumber (value, seconds) || seconds <= 0.0)
                return Fail::fail ("--max-seconds must be a number of seconds above 0, not \"" + value + "\"");

            options.maxSeconds = seconds;
        }

        if (outcome.failed())
            return outcome;
    }

    if (options.showHelp || options.showVersion)
    {
        result = options;
        return juce::Result::ok();
    }

    if (!words.isEmpty())
    {
        if (options.textGiven)
            return Fail::fail ("unexpected argument \"" + words[0] + "\": the text is already given by --text");

        options.text = words.joinIntoString (" ");
        options.textGiven = true;
    }

    if (static_cast<int> (options.hasText()) + static_cast<int> (options.hasTextFile()) +
            static_cast<int> (options.hasMidiFile()) >
        1)
        return Fail::fail ("give one of --text, --text-file or --midi, not more");

    if (options.selectedLetter >= 0 && !options.wantsEditor())
        return Fail::fail ("--select only applies with --editor");

    if (options.wantsAudio() && !options.hasScript())
        return Fail::fail ("--out needs something to play: give --text, --text-file or --midi");

    if (options.textFile == "-" && options.midiFile == "-")
        return Fail::fail ("only one input can come from standard input");

    if (options.outFile == "-" && options.editorFile == "-")
        return Fail::fail ("--out and --editor cannot both write to standard output");

    if (options.wantsAudio() && options.outFile != "-")
    {
        const auto name = options.outFile.fromLastOccurrenceOf ("/", false, false);
        const auto extension =
            name.containsChar ('.') ? name.fromLastOccurrenceOf (".", true, false).toLowerCase() : juce::String();

        if (extension == ".flac")
            options.format = AudioFormat::flac;
        else if (extension == ".ogg")
            options.format = AudioFormat::ogg;
        else if (extension != ".wav")
            return Fail::fail (
                "--out " + options.outFile + ": the name must end in .wav, .flac or .ogg (or be - for a WAV stream)");
    }

    if (options.format == AudioFormat::flac && options.bitsPerSample == 32)
        return Fail::fail ("FLAC holds 16 or 24 bits, not 32");

    if (options.format == AudioFormat::ogg && bitsGiven)
        return Fail::fail ("--bits does not apply to Ogg Vorbis");

    if (options.wantsEditor() && options.editorFile != "-" && !options.editorFile.endsWithIgnoreCase (".png"))
        return Fail::fail (
            "--editor " + options.editorFile + ": the name must end in .png (or be - for standard output)");

    result = options;
    return juce::Result::ok();
}

juce::String RenderOptions::versionText()
{
    return juce::String ("lexiphon-render ") + LEXIPHON_VERSION + " (hosts " + LEXIPHON_PRODUCT_NAME + " by " +
           LEXIPHON_COMPANY_NAME + ")\n";
}

juce::String RenderOptions::helpText()
{
    juce::StringArray search;

    for (const auto& place : pluginSearchPath())
        search.add ("                    " + homeRelative (place));

    return juce::String (R"(Usage: lexiphon-render [options] (--text TEXT | --text-file FILE | --midi FILE) -o OUT
       lexiphon-render [options] -o OUT [--] WORD...
       lexiphon-render --editor FILE.png [--select LETTER] [options]

Loads the Lexiphun VST3 bundle the way a plug-in host does and renders it offline.

What to play:
  --text TEXT       spell TEXT: each letter A-Z (either case) strikes its key, one every
                    --interval; a space is a rest of one interval. Other characters are refused.
                    Words after the options (or after --) are spelled the same way.
  --text-file FILE  spell the text in FILE (- reads standard input); line breaks are spaces
  --midi FILE       play a Standard MIDI File (- reads standard input): all tracks merged,
                    tempo changes honoured, every channel message sent. Notes off the letter
                    keys (white keys from middle C, 26 of them) are silent and counted.
  --interval MS     time between spelled letters in milliseconds (default 650)
  --velocity V      velocity of spelled letters, above 0 up to 1 (default 1), sent as MIDI's 1-127

Audio output:
  -o, --out FILE    write FILE; its name picks the format: .wav, .flac (16 or 24 bits) or
                    .ogg (Ogg Vorbis). - writes a WAV stream to standard output.
  -r, --rate HZ     sample rate, 8000 to 384000 (default 44100)
  -c, --channels N  1 (mono) or 2 (stereo, default)
  -b, --bits N      16, 24 (default) or 32 (WAV only: floating point)
  --gain DB         change the level by DB decibels
  --normalize       scale the loudest sample to 0 dBFS (to DB with --gain DB); renders twice
  --block N         samples per processing block, 1 to 65536 (default 512)
  --max-seconds S   refuse to render more than S seconds (default 3600)

  The render ends once the last note or controller has passed and the output has stayed silent
  for 100 ms, or once the plug-in's reported tail has passed, whichever comes first. A trailing
  space in the text counts as an event. The peak level is reported on stderr, with the number
  of samples clipped when it goes over full scale, and a warning when the output is silent.

Editor picture (needs an X display; without a desktop use: xvfb-run -a lexiphon-render ...):
  --editor FILE     open the plug-in's editor and save its picture as a PNG (- for standard output)
  --select LETTER   click that letter's key in the editor before taking the picture

Other:
  --plugin PATH     the Lexiphun.vst3 bundle to load, or a folder of bundles to look in.
                    Without it the first of these is used:
)") + search.joinIntoString ("\n") +
           R"(
  -q, --quiet       print only warnings and errors
  --version         show the version
  -h, --help        show this text

Long options also take the form --name=VALUE, short ones -oVALUE. A regular file is written
under a temporary name beside it and renamed when complete, keeping the permissions of the file
it replaces; a symbolic link's target is written; a device or named pipe is written into
directly. A failed or interrupted run (Ctrl-C, SIGTERM, SIGHUP) leaves no partial file. An
output that is the same file as an input is refused. Progress shows on stderr when it is a
terminal and the render takes more than a second.

Exit status: 0 on success; 1 when a file cannot be read or written, the plug-in does not load
or the render fails; 2 for a bad command line, including text that cannot be spelled and
arguments that are not UTF-8; 128 + the signal's number when interrupted.
)";
}
