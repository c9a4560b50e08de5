/*
 * Declares the options once with CLI11 and turns the arguments into a RenderOptions. Building a
 * CommandLine binds its options to the fields of the RenderOptions passed in, by reference, so
 * that object must outlive it. parse() fills a local object this way, rewords the library's
 * errors, checks the rules that span several options and hands the object over on success.
 * helpText() builds the same declaration over a throwaway object and prints it.
 */
#include "RenderOptions.h"

#include "HelpLayout.h"
#include "HostedPlugin.h"
#include "Letters.h"
#include "OptionValues.h"

#include <cmath>
#include <utility>

namespace
{
using namespace OptionValues;

// The one declaration of the command line: parse() reads through it and helpText() prints it.
struct CommandLine
{
    CLI::App app;
    std::vector<std::string> words; // spelled like --text

    // Each option's callback writes straight into o while CLI11 parses. Value checks that concern
    // one option happen in those callbacks, and those that concern several are left to parse().
    explicit CommandLine (RenderOptions& o)
    {
        using Format = RenderOptions::AudioFormat;
        // A default-constructed copy to quote defaults from, so the help follows a change to the
        // struct.
        const RenderOptions d;
        // The smallest double above zero. number() accepts its lower bound, so passing this
        // instead of 0 refuses 0 and still takes any larger value.
        const auto above0 = std::nextafter (0.0, 1.0);
        auto shown = [] (double value) { return juce::String (juce::roundToInt (value)); };
        // Each value reaches its Store as raw text, so the conversion and the error message are
        // ours and not CLI11's. When an option is repeated the last one counts: --rate 44100
        // --rate 48000 gives 48000.
        auto add = [this] (const char* names, const char* valueName, const char* group, juce::String help, Store store)
        {
            app.add_option_function<std::string> (
                   names, [store] (const std::string& v) { store (juce::String::fromUTF8 (v.c_str())); },
                   help.toStdString())
                ->type_name (valueName)
                ->group (group)
                ->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
        };
        // Without disable_flag_override CLI11 would accept --quiet=false. Here it is an error,
        // which parse() rewords as "takes no value".
        auto flag = [this] (const char* names, bool& target, const char* group, const char* help)
        { app.add_flag (names, target, help)->group (group)->disable_flag_override(); };
        // Kept in a shared pointer because the app holds the formatter while the notes are still
        // to be added below.
        auto help = std::make_shared<HelpLayout> (
            "Usage: lexiphon-render [options] (--text TEXT | --text-file FILE | --midi FILE) -o OUT\n"
            "       lexiphon-render [options] -o OUT [--] WORD...\n"
            "       lexiphon-render --editor FILE.png [--select LETTER] [options]\n\nLoads the " +
            HostedPlugin::expectedName() + " VST3 bundle the way a plug-in host does and renders it offline.\n\n");
        app.formatter (help);
        // Called with no name, this removes CLI11's built-in help flag, which would throw from the
        // parse. Help is an ordinary flag further down, answered by the caller.
        app.set_help_flag();
        // Collects the bare words. The empty group name keeps them out of the printed help, where
        // the usage text covers them.
        app.add_option ("words", words)->group ("");

        const char* play = "What to play";
        add ("--text", "TEXT", play,
            "spell TEXT: each letter A-Z (either case) strikes its key, one every\n--interval; a space is a rest of "
            "one interval. Other characters are refused.\nWords after the options (or after --) are spelled the same "
            "way.",
            [&o] (const juce::String& v) { o.text = v; });
        add ("--text-file", "FILE", play, "spell the text in FILE (- reads standard input); line breaks are spaces",
            fileName ("--text-file", "standard input", o.textFile));
        add ("--midi", "FILE", play,
            "play a Standard MIDI File (- reads standard input): all tracks merged,\ntempo changes honoured, every "
            "channel message sent. Notes off the letter\nkeys (white keys from middle C, " +
                juce::String (numLetters) + " of them) are silent and counted.",
            fileName ("--midi", "standard input", o.midiFile));
        add ("--interval", "MS", play,
            "time between spelled letters in milliseconds (default " + shown (d.intervalMs) + ")",
            number (
                "--interval", o.intervalMs, above0, 600000, 0, "a number of milliseconds above 0 and at most 600000"));
        add ("--velocity", "V", play,
            "velocity of spelled letters, above 0 up to 1 (default " + shown (d.velocity) + "), sent as MIDI's 1-127",
            number ("--velocity", o.velocity, above0, 1, 0, "above 0 and at most 1"));

        const char* audio = "Audio output";
        add ("-o,--out", "FILE", audio,
            "write FILE; its name picks the format: .wav, .flac (16 or 24 bits) or\n.ogg (Ogg Vorbis). - writes a WAV "
            "stream to standard output.",
            [&o, out = fileName ("--out", "a WAV stream", o.outFile, ".wav, .flac or .ogg")] (const juce::String& v)
            {
                // Runs first because it throws on a name with another ending, so the format below
                // is picked from a name already accepted.
                out (v);
                // Case does not matter: TAKE.FLAC selects FLAC. Both .wav and "-" fall through to
                // WAV.
                o.format = v.endsWithIgnoreCase (".flac")  ? Format::flac
                           : v.endsWithIgnoreCase (".ogg") ? Format::ogg
                                                           : Format::wav;
            });
        // A step of 1 makes number() read an integer, so "44100.5" is refused at the point instead
        // of being rounded.
        add ("-r,--rate", "HZ", audio, "sample rate, 8000 to 384000 (default " + shown (d.sampleRate) + ")",
            number ("--rate", o.sampleRate, 8000, 384000, 1, "a whole number from 8000 to 384000"));
        add ("-c,--channels", "N", audio, "1 (mono) or 2 (stereo, default)",
            number ("--channels", o.numChannels, 1, 2, 1, "1 or 2"));
        // Between 16 and 32 a step of 8 leaves 16, 24 and 32. 20 is refused, as it leaves a
        // remainder of 4.
        add ("-b,--bits", "N", audio, "16, 24 (default) or 32 (WAV only: floating point)",
            number ("--bits", o.bitsPerSample, 16, 32, 8, "16, 24 or 32"));
        add ("--gain", "DB", audio, "change the level by DB decibels",
            number ("--gain", o.gainDb, -120, 60, 0, "a number of decibels from -120 to 60"));
        flag ("--normalize", o.normalize, audio,
            "scale the loudest sample to 0 dBFS (to DB with --gain DB); renders twice");
        add ("--block", "N", audio, "samples per processing block, 1 to 65536 (default " + shown (d.blockSize) + ")",
            number ("--block", o.blockSize, 1, 65536, 1, "a whole number from 1 to 65536"));
        // With HUGE_VAL as the upper bound there is no practical limit, and number() still refuses
        // an infinite value by its own test.
        add ("--max-seconds", "S", audio, "refuse to render more than S seconds (default " + shown (d.maxSeconds) + ")",
            number ("--max-seconds", o.maxSeconds, above0, HUGE_VAL, 0, "a number of seconds above 0"));

        // The key must be the very string the options were grouped under, since HelpLayout looks
        // the note up by group name.
        help->notes[audio] =
            "The render ends once the last note or controller has passed and the output has stayed silent\n"
            "for 100 ms, or once the plug-in's reported tail has passed, whichever comes first. A trailing\n"
            "space in the text counts as an event. The peak level is reported on stderr, with the number\n"
            "of samples clipped when it goes over full scale, and a warning when the output is silent.";

        // This whole sentence is the group's name, so it appears as the heading in the help.
        const char* picture =
            "Editor picture (needs an X display; without a desktop use: xvfb-run -a lexiphon-render ...)";
        add ("--editor", "FILE", picture,
            "open the plug-in's editor and save its picture as a PNG (- for standard output)",
            fileName ("--editor", "standard output", o.editorFile, ".png"));
        add ("--select", "LETTER", picture, "click that letter's key in the editor before taking the picture",
            [&o] (const juce::String& v)
            {
                const auto letter = v.trim().toUpperCase();
                // The length is tested before the character is read, so an empty value is refused
                // as well.
                if (letter.length() != 1 || letter[0] < 'A' || letter[0] > 'Z')
                    refuse ("--select takes one letter A-Z, not \"" + v + "\"");
                // "q" becomes "Q", and 'Q' - 'A' gives index 16.
                o.selectedLetter = static_cast<int> (letter[0] - 'A');
            });

        const char* other = "Other";
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        juce::StringArray search;
        // Folders under the user's home are shortened to begin with "~/" for display. The search
        // itself uses the full paths.
        for (const auto& place : HostedPlugin::searchPath())
            search.add (place.isAChildOf (home) ? "~/" + place.getRelativePathFrom (home) : place.getFullPathName());
        add ("--plugin", "PATH", other,
            "the " + HostedPlugin::expectedName() +
                ".vst3 bundle to load, or a folder of bundles to look in.\nWithout it the first of these is used:\n" +
                search.joinIntoString ("\n"),
            [&o] (const juce::String& v)
            {
                if (v.isEmpty())
                    refuse ("--plugin needs a path");
                // A relative path counts from the working directory, while getChildFile returns an
                // absolute path as it is.
                o.pluginBundle = juce::File::getCurrentWorkingDirectory().getChildFile (v);
            });
        flag ("-q,--quiet", o.quiet, other, "print only warnings and errors");
        flag ("--version", o.showVersion, other, "show the version");
        flag ("-h,--help", o.showHelp, other, "show this text");
        // Unknown options are collected instead of thrown, so that parse() can name them in its
        // own words.
        app.allow_extras();
        app.footer (R"(Long options also take the form --name=VALUE, short ones -oVALUE. A regular file is written
under a temporary name beside it and renamed when complete, keeping the permissions of the file
it replaces; a symbolic link's target is written; a device, named pipe or standard output is
sent the file once it is complete, from a spool file in TMPDIR. A failed or interrupted run
(Ctrl-C, SIGTERM, SIGHUP) leaves no partial file and sends nothing. An output that is the same
file as an input is refused. Progress shows on stderr when it is a terminal and the render
takes more than a second.

Exit status: 0 on success; 1 when a file cannot be read or written, the plug-in does not load
or the render fails; 2 for a bad command line, including text that cannot be spelled and
arguments that are not UTF-8; 128 + the signal's number when interrupted.)");
    }
};
} // namespace

juce::Result RenderOptions::parse (const juce::StringArray& arguments, RenderOptions& result)
{
    // Filled in place of result, which stays untouched if anything below fails. It is declared
    // before line, whose callbacks refer to it.
    RenderOptions o;
    CommandLine line (o);
    std::vector<std::string> reversed; // the order CLI11 consumes

    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        // Also runs the callbacks, so a value turned down by refuse() arrives in the same handler.
        // CLI::ValidationError is a kind of ParseError, and its message is passed on unchanged.
        line.app.parse (reversed);
    }
    catch (const CLI::ParseError& error)
    {
        // The library's wording for a missing value or a flag given one, in ours.
        const juce::String what (error.what());
        const auto missing = what.contains (" required ");
        // The option's name stands before the colon in one kind of message and before the first
        // space in the other. The latter comes without dashes: "q" is shown as "-q" and "quiet" as
        // "--quiet".
        const auto name = what.upToFirstOccurrenceOf (missing ? ":" : " ", false, false);
        return juce::Result::fail (missing ? name + " needs a value"
                                   : what.contains ("flag override")
                                       ? (name.length() == 1 ? "-" : "--") + name + " takes no value"
                                       : what);
    }

    // The first leftover is reported without its value: "--foo=3" as "--foo", and "-xyz" as "-x".
    // A bare "--" is a separator and passes.
    for (const juce::String extra : line.app.remaining())
        if (extra != "--")
            return juce::Result::fail (
                "unknown option \"" +
                (extra.startsWith ("--") ? extra.upToFirstOccurrenceOf ("=", false, false) : extra.substring (0, 2)) +
                "\"");

    // Returned before the conflict checks, so --help works beside options that contradict each
    // other. A bad value or unknown option has been refused by now.
    if (o.showHelp || o.showVersion)
        return (result = o, juce::Result::ok());

    // Counts the option instead of looking at its text, so --text "" still counts as given.
    const bool textOption = line.app.count ("--text") > 0, wordsGiven = !line.words.empty();
    o.textGiven = textOption || wordsGiven;
    // Words are joined by one space, which is one rest between them: HELLO WORLD as two arguments
    // plays like a single quoted one.
    o.text = textOption ? o.text : juce::String (CLI::detail::join (line.words, " "));

    // Every message is built whether or not its rule is broken, which is why front() is guarded
    // against an empty list. The sum counts sources: --text with --midi makes 2. The --bits rule
    // asks whether the option was given, as its default value would look the same.
    const std::pair<bool, juce::String> conflicts[] = {
        {textOption && wordsGiven, "unexpected argument \"" + (wordsGiven ? line.words.front() : "") +
                                       "\": the text is already given by --text"},
        {int (o.hasText()) + int (o.hasTextFile()) + int (o.hasMidiFile()) > 1,
            "give one of --text, --text-file or --midi, not more"},
        {o.selectedLetter >= 0 && !o.wantsEditor(), "--select only applies with --editor"},
        {o.wantsAudio() && !o.hasScript(), "--out needs something to play: give --text, --text-file or --midi"},
        {o.textFile == "-" && o.midiFile == "-", "only one input can come from standard input"},
        {o.outFile == "-" && o.editorFile == "-", "--out and --editor cannot both write to standard output"},
        {o.format == AudioFormat::flac && o.bitsPerSample == 32, "FLAC holds 16 or 24 bits, not 32"},
        {o.format == AudioFormat::ogg && line.app.count ("--bits") > 0, "--bits does not apply to Ogg Vorbis"}};

    // The first broken rule in table order gives the message, so the order above decides what the
    // user reads when several apply.
    for (const auto& [broken, message] : conflicts)
        if (broken)
            return juce::Result::fail (message);

    result = o;
    return juce::Result::ok();
}

// LEXIPHON_VERSION has to be a string literal, as it is joined to its neighbours at compile time.
juce::String RenderOptions::versionText()
{
    return "lexiphon-render " LEXIPHON_VERSION " (hosts " + HostedPlugin::expectedName() + " by " +
           HostedPlugin::expectedVendor() + ")\n";
}

juce::String RenderOptions::helpText()
{
    // Gives the options something to refer to. Nothing is parsed, so no callback runs and the
    // object keeps its defaults.
    RenderOptions unused;
    return CommandLine (unused).app.help();
}
