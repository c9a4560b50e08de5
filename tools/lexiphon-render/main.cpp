#include "EditorSnapshot.h"
#include "HostedPlugin.h"
#include "MidiScript.h"
#include "OfflineHost.h"
#include "OutputFile.h"
#include "ProgressLine.h"
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int failedRun = 1;
constexpr int badCommandLine = 2;
constexpr int examplesShown = 8;

void say (const juce::String& line)
{
    std::fprintf (stderr, "lexiphon-render: %s\n", line.toRawUTF8());
}

int fail (const juce::Result& result, int status = failedRun)
{
    say (result.getErrorMessage());
    return status;
}

// The summary goes to stdout, unless stdout carries the output itself.
std::FILE* summaryStream (const RenderOptions& options)
{
    return options.outFile == "-" || options.editorFile == "-" ? stderr : stdout;
}

juce::String describeLength (double seconds)
{
    const auto whole = static_cast<juce::int64> (std::ceil (seconds));
    juce::String text (whole);
    text << " s";

    if (whole >= 60)
        text << " (" << juce::String (whole / 3600) << ":" << juce::String ((whole / 60) % 60).paddedLeft ('0', 2)
             << ":" << juce::String (whole % 60).paddedLeft ('0', 2) << ")";

    return text;
}

juce::String decibels (float level)
{
    return level > 0.0f ? juce::String (juce::Decibels::gainToDecibels (level, -200.0f), 1) + " dBFS"
                        : juce::String ("-inf dBFS");
}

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

std::unique_ptr<juce::AudioFormatWriter> createWriter (
    const RenderOptions& options, std::unique_ptr<juce::OutputStream> stream)
{
    std::unique_ptr<juce::AudioFormat> format;
    int quality = 0;

    switch (options.format)
    {
    case RenderOptions::AudioFormat::wav:
        format = std::make_unique<juce::WavAudioFormat>();
        break;
    case RenderOptions::AudioFormat::flac:
        format = std::make_unique<juce::FlacAudioFormat>();
        break;
    case RenderOptions::AudioFormat::ogg:
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        // Vorbis quality 0.6, about 192 kbit/s for stereo: transparent for speech.
        quality = std::max (0, format->getQualityOptions().indexOf ("192 kbps"));
        break;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), options.sampleRate, static_cast<unsigned> (options.numChannels),
            options.format == RenderOptions::AudioFormat::ogg ? 16 : options.bitsPerSample, {}, quality));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}

int renderAudio (
    juce::AudioPluginInstance& plugin, const RenderOptions& options, const MidiScript& script, OutputFile& target)
{
    OfflineHost host (plugin, {options.sampleRate, options.blockSize, options.numChannels});

    if (auto prepared = host.prepare(); prepared.failed())
        return fail (prepared);

    auto gain = juce::Decibels::decibelsToGain (static_cast<float> (options.gainDb), -1000.0f);
    ProgressLine progressLine (!options.quiet);
    const auto passes = options.normalize ? 2.0 : 1.0;

    if (options.normalize)
    {
        // The plug-in plays the same notes the same way twice: the first pass only measures.
        const auto measured =
            host.render (script, nullptr, 1.0f, [&] (double done) { progressLine.update (done / passes); });

        if (measured.failed())
            return fail (measured);

        if (host.getPeak() > 0.0f)
            gain /= host.getPeak();

        plugin.reset();
    }

    auto writer = createWriter (options, target.createStream());

    if (writer == nullptr)
        return fail (juce::Result::fail ("cannot write " + target.describe() + " in this format"));

    const auto rendered = host.render (
        script, writer.get(), gain, [&] (double done) { progressLine.update ((passes - 1.0 + done) / passes); });
    host.release();
    // The writer finishes the file (a WAV header, FLAC's stream info) as it goes; commit() checks it.
    writer.reset();
    progressLine.erase();

    if (rendered.failed())
    {
        const auto written = target.checkWrites();
        return fail (written.failed() ? written
                                      : juce::Result::fail (
                                            "cannot write " + target.describe() + ": " + rendered.getErrorMessage()));
    }

    if (auto committed = target.commit(); committed.failed())
        return fail (committed);

    const auto seconds = static_cast<double> (host.getFramesWritten()) / options.sampleRate;
    const auto peak = host.getPeak();
    const bool integerSamples = options.format != RenderOptions::AudioFormat::ogg && options.bitsPerSample != 32;

    if (!options.quiet)
    {
        const auto* formatName = options.format == RenderOptions::AudioFormat::flac  ? "FLAC"
                                 : options.format == RenderOptions::AudioFormat::ogg ? "Ogg Vorbis"
                                                                                     : "WAV";
        std::fprintf (summaryStream (options), "wrote %s: %.3f s, %d Hz, %s, %s%s\n", target.describe().toRawUTF8(),
            seconds, static_cast<int> (options.sampleRate), options.numChannels == 1 ? "mono" : "stereo", formatName,
            options.format == RenderOptions::AudioFormat::ogg
                ? ""
                : (" " + juce::String (options.bitsPerSample) + "-bit" + (options.bitsPerSample == 32 ? " float" : ""))
                      .toRawUTF8());
        say ("peak " + decibels (peak) + " (" + juce::String (peak, 4) + ")");
    }

    if (peak == 0.0f)
        say ("warning: the output is silent");
    else if (host.getSamplesOverFullScale() > 0)
    {
        const auto headroom = juce::String (std::floor (-juce::Decibels::gainToDecibels (peak) * 10.0) / 10.0, 1);

        if (integerSamples)
            say ("warning: " + juce::String (host.getSamplesOverFullScale()) + " samples clipped; try --gain " +
                 headroom + " or --normalize");
        else
            say ("warning: " + juce::String (host.getSamplesOverFullScale()) +
                 " samples over full scale, kept in floating point; try --gain " + headroom + " or --normalize");
    }

    return 0;
}

int takePicture (juce::AudioPluginInstance& plugin, const RenderOptions& options, OutputFile& target)
{
    juce::Image picture;

    if (auto captured = EditorSnapshot::capture (plugin, options.selectedLetter, picture); captured.failed())
        return fail (captured);

    {
        auto stream = target.createStream();

        if (!juce::PNGImageFormat().writeImageToStream (picture, *stream))
        {
            const auto written = target.checkWrites();
            return fail (written.failed()
                             ? written
                             : juce::Result::fail ("cannot write " + target.describe() + ": the PNG encoder failed"));
        }
    }

    if (auto committed = target.commit(); committed.failed())
        return fail (committed);

    if (!options.quiet)
        std::fprintf (summaryStream (options), "wrote %s: %d x %d\n", target.describe().toRawUTF8(), picture.getWidth(),
            picture.getHeight());

    return 0;
}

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
        if (output.path.isEmpty() || output.path == "-")
            continue;

        for (const auto& input : inputs)
            if (input.path.isNotEmpty() && input.path != "-" && OutputFile::sameFile (output.path, input.path))
                return juce::Result::fail (juce::String (output.option) + " " + output.path + " is the same file as " +
                                           input.option + " " + input.path + ": refusing to overwrite an input");
    }

    if (options.wantsAudio() && options.wantsEditor() && OutputFile::sameFile (options.outFile, options.editorFile))
        return juce::Result::fail ("--out and --editor name the same file");

    return juce::Result::ok();
}

int run (const RenderOptions& options)
{
    if (auto distinct = checkOutputsAgainstInputs (options); distinct.failed())
        return fail (distinct, badCommandLine);

    MidiScript script;

    if (options.hasText() || options.hasTextFile())
    {
        auto text = options.text;

        if (options.hasTextFile())
        {
            juce::MemoryBlock data;
            juce::String error;

            if (!readInput (options.textFile, data, error))
                return fail (juce::Result::fail ("--text-file: " + error));

            if (!juce::CharPointer_UTF8::isValidString (
                    static_cast<const char*> (data.getData()), static_cast<int> (data.getSize())))
                return fail (
                    juce::Result::fail ("--text-file " + options.textFile + " is not UTF-8 text"), badCommandLine);

            text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), static_cast<int> (data.getSize()))
                       .trimCharactersAtEnd ("\r\n")
                       .replace ("\r\n", " ")
                       .replaceCharacters ("\n\r\t", "   ");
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

    if (!options.wantsAudio())
    {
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
        return fail (juce::Result::fail ("the render would last more than " + describeLength (script.getEndSeconds()) +
                                         " (its last event comes then), over --max-seconds " +
                                         juce::String (options.maxSeconds) + "; raise --max-seconds to render it"));
    }

    if (const auto& outside = script.getNotesOutsideKeys(); options.wantsAudio() && !outside.empty())
    {
        juce::StringArray examples;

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

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    const auto loaded = options.hasPlugin()
                            ? HostedPlugin::load (options.pluginBundle, options.sampleRate, options.blockSize, plugin)
                            : HostedPlugin::loadFirstOf (
                                  RenderOptions::pluginSearchPath(), options.sampleRate, options.blockSize, plugin);

    if (loaded.failed())
        return fail (loaded);

    if (options.wantsAudio())
    {
        OfflineHost measure (*plugin, {options.sampleRate, options.blockSize, options.numChannels});

        if (const auto longest = measure.getLongestSeconds (script); longest > options.maxSeconds)
            return fail (juce::Result::fail ("the render could last " + describeLength (longest) +
                                             " with the plug-in's sound after the last event, over --max-seconds " +
                                             juce::String (options.maxSeconds) + "; raise --max-seconds to render it"));

        if (const auto status = renderAudio (*plugin, options, script, audioFile); status != 0)
            return status;
    }

    if (options.wantsEditor())
        if (const auto status = takePicture (*plugin, options, pictureFile); status != 0)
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
        say (parsed.getErrorMessage() + " (see --help)");
        return badCommandLine;
    }

    if (options.wantsHelp())
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stdout);
        return 0;
    }

    if (options.wantsVersion())
    {
        std::fputs (RenderOptions::versionText().toRawUTF8(), stdout);
        return 0;
    }

    if (arguments.isEmpty())
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stderr);
        return badCommandLine;
    }

    OutputFile::removeTemporaryFilesOnSignals();
    const juce::ScopedJuceInitialiser_GUI gui;
    return run (options);
}
