/*
 * Runs the renderer as a command-line program. main() checks and parses the arguments, answers
 * help and version itself and hands anything else to run(). run() goes from cheap checks to costly
 * work: it compares paths, loads the script, opens the outputs, loads the plug-in, renders the
 * audio and then takes the picture. The first step that fails ends the run with its exit status,
 * so later steps can rely on the earlier ones.
 */
#include "AudioRender.h"
#include "Console.h"
#include "EditorPicture.h"
#include "EditorSnapshot.h"
#include "HostedPlugin.h"
#include "ScriptInput.h"

#include <cstring>

namespace
{
using Console::badCommandLine;
using Console::fail;
using Console::say;

constexpr int examplesShown = 8;

// An output that is also an input would be destroyed before it was read through.
juce::Result checkOutputsAgainstInputs (const RenderOptions& options)
{
    struct Named
    {
        const char* option;
        juce::String path;
    };

    const Named outputs[] = {{"--out", options.outFile}, {"--editor", options.editorFile}};
    const Named inputs[] = {{"--midi", options.midiFile}, {"--text-file", options.textFile},
        {"--plugin", options.hasPlugin() ? options.pluginBundle.getFullPathName() : juce::String()}};

    for (const auto& output : outputs)
    {
        // An empty path means the option was not given, and - is a stream with no file to compare.
        if (output.path.isEmpty() || output.path == "-")
            continue;

        for (const auto& input : inputs)
            if (input.path.isNotEmpty() && input.path != "-" && OutputFile::sameFile (output.path, input.path))
                return juce::Result::fail (juce::String (output.option) + " " + output.path + " is the same file as " +
                                           input.option + " " + input.path + ": refusing to overwrite an input");
    }

    // Two outputs of - cannot get here, as RenderOptions::parse() has refused them.
    if (options.wantsAudio() && options.wantsEditor() && OutputFile::sameFile (options.outFile, options.editorFile))
        return juce::Result::fail ("--out and --editor name the same file");

    return juce::Result::ok();
}

int run (const RenderOptions& options)
{
    if (auto distinct = checkOutputsAgainstInputs (options); distinct.failed())
        return fail (distinct, badCommandLine);

    MidiScript script;

    // Loaded even when only a picture is wanted, so a text that cannot be spelled is reported in
    // that case too.
    if (const auto status = ScriptInput::load (options, script); status != 0)
        return status;

    if (!options.wantsAudio())
    {
        // Text alone, as in lexiphon-render HELLO, parses without error but asks for no output, so
        // it ends here as a bad command line.
        if (!options.wantsEditor())
        {
            say ("nothing rendered: give --out FILE.wav to write the audio (see --help)");
            return badCommandLine;
        }

        if (options.hasScript())
            say ("no --out given: nothing rendered, only the editor's picture taken");
    }
    else if (script.getEndSeconds() > options.maxSeconds)
    {
        // The last event's time is the least the render can take, which is enough to refuse a long
        // script before the plug-in is loaded. checkLength() looks at the length again once there
        // is a plug-in.
        return fail (juce::Result::fail ("the render would last more than " +
                                         AudioRender::describeLength (script.getEndSeconds()) +
                                         " (its last event comes then), over --max-seconds " +
                                         juce::String (options.maxSeconds) + "; raise --max-seconds to render it"));
    }

    if (const auto& outside = script.getNotesOutsideKeys(); options.wantsAudio() && !outside.empty())
    {
        juce::StringArray examples;

        // Collects up to 8 different note numbers. Repeats are left out of the examples but not
        // out of the count: 61, 61, 63 would be announced as 3 notes, e.g. 61, 63.
        for (auto note : outside)
            if (examples.size() < examplesShown)
                examples.addIfNotAlreadyThere (juce::String (note));

        say ("warning: " + juce::String (static_cast<int> (outside.size())) +
             (outside.size() == 1 ? " note" : " notes") + " outside the letter keys, e.g. " +
             examples.joinIntoString (", ") + (outside.size() > static_cast<size_t> (examples.size()) ? " ..." : ""));
    }

    // Everything that can be checked is checked before the plug-in is loaded and anything rendered.
    OutputFile audioFile (options.outFile);
    OutputFile pictureFile (options.editorFile);

    if (options.wantsAudio())
        if (auto opened = audioFile.open(); opened.failed())
            return fail (opened);

    if (options.wantsEditor())
    {
        if (auto opened = pictureFile.open(); opened.failed())
            return fail (opened);

        if (auto display = EditorSnapshot::checkDisplay(); display.failed())
            return fail (display);
    }

    // One instance serves both the render and the picture, so it has to live until run() returns.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    // A path given with --plugin is the one place tried; the search path is not a fallback for it.
    const auto loaded =
        options.hasPlugin()
            ? HostedPlugin::load (options.pluginBundle, options.sampleRate, options.blockSize, plugin)
            : HostedPlugin::loadFirstOf (HostedPlugin::searchPath(), options.sampleRate, options.blockSize, plugin);

    if (loaded.failed())
        return fail (loaded);

    if (options.wantsAudio())
    {
        // The block ends the AudioRender's life before the editor is opened on the same plug-in.
        AudioRender render (*plugin, options);

        if (auto length = render.checkLength (script); length.failed())
            return fail (length);

        if (const auto status = render.run (script, audioFile); status != 0)
            return status;
    }

    if (options.wantsEditor())
        if (const auto status = EditorPicture (*plugin, options).run (pictureFile); status != 0)
            return status;

    return 0;
}

// Arguments reach us as bytes; JUCE would quietly turn invalid UTF-8 into other characters.
juce::Result readArguments (int argc, char* argv[], juce::StringArray& arguments)
{
    for (int i = 1; i < argc; ++i)
    {
        const auto length = static_cast<int> (std::strlen (argv[i]));

        if (!juce::CharPointer_UTF8::isValidString (argv[i], length))
        {
            // Names the option before the bad bytes when there is one: after --text the message
            // speaks of "the value of --text". An option containing = already has its value, so
            // the bad argument is then given by its position. The previous argument passed the
            // check in the last round and can be decoded.
            const juce::String previous = i > 1 ? juce::String::fromUTF8 (argv[i - 1]) : juce::String();
            return juce::Result::fail (
                (previous.startsWith ("-") && !previous.containsChar ('=') ? "the value of " + previous
                                                                           : "argument " + juce::String (i)) +
                " is not valid UTF-8 text");
        }

        arguments.add (juce::String::fromUTF8 (argv[i], length));
    }

    return juce::Result::ok();
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    RenderOptions options;

    if (auto readArgs = readArguments (argc, argv, arguments); readArgs.failed())
        return fail (readArgs, badCommandLine);

    if (const auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
    {
        // Uses say() instead of fail() to add the pointer to --help.
        say (parsed.getErrorMessage() + " (see --help)");
        return badCommandLine;
    }

    if (options.showHelp)
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stdout);
        return 0;
    }

    if (options.showVersion)
    {
        std::fputs (RenderOptions::versionText().toRawUTF8(), stdout);
        return 0;
    }

    // An empty command line parses without error, so it is caught here. The help goes to stderr,
    // unlike the help asked for above, which leaves standard output empty for a program reading
    // it.
    if (arguments.isEmpty())
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stderr);
        return badCommandLine;
    }

    // Set up before run() opens an output, so that an interruption finds the clean-up in place
    // from the first temporary file on.
    OutputFile::removeTemporaryFilesOnSignals();
    // Has to outlive the plug-in and its editor, which are gone when run() returns. Help and
    // version were answered above without starting JUCE's GUI side.
    const juce::ScopedJuceInitialiser_GUI gui;
    return run (options);
}
