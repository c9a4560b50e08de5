#include "EditorSnapshot.h"
#include "HostedPlugin.h"
#include "MidiScript.h"
#include "OfflineHost.h"
#include "OutputFile.h"
#include "RenderOptions.h"

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr int failedRun = 1;
constexpr int badCommandLine = 2;
// Renders shorter than this finish before a progress line would be worth reading.
constexpr double progressAfterSeconds = 3.0;

void say (std::FILE* stream, const juce::String& line)
{
    std::fprintf (stream, "lexiphon-render: %s\n", line.toRawUTF8());
}

int fail (const juce::Result& result)
{
    say (stderr, result.getErrorMessage());
    return failedRun;
}

int renderAudio (juce::AudioPluginInstance& plugin, const RenderOptions& options, const MidiScript& script,
                 OutputFile& target)
{
    OfflineHost host (plugin, { options.sampleRate, options.blockSize, options.numChannels });

    if (auto prepared = host.prepare(); prepared.failed())
        return fail (prepared);

    juce::WavAudioFormat wav;
    auto stream = target.releaseStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), options.sampleRate, static_cast<unsigned> (options.numChannels), options.bitsPerSample, {}, 0));

    if (writer == nullptr)
        return fail (juce::Result::fail ("cannot write a " + juce::String (options.bitsPerSample) + "-bit WAV file"));

    stream.release(); // the writer owns it now

    OfflineHost::Progress progress;
    const bool showProgress = isatty (STDERR_FILENO) != 0 && script.getEndSeconds() >= progressAfterSeconds;

    if (showProgress)
        progress = [lastEvent = script.getEndSeconds()] (double seconds)
        { std::fprintf (stderr, "\rlexiphon-render: %.1f s rendered (last event at %.1f s)", seconds, lastEvent); };

    const auto rendered = host.render (script, *writer, progress);
    host.release();
    writer.reset();

    if (showProgress)
        std::fprintf (stderr, "\n");

    if (rendered.failed())
        return fail (rendered);

    if (auto committed = target.commit(); committed.failed())
        return fail (committed);

    std::printf ("wrote %s: %.3f s, %d Hz, %s, %d-bit%s\n", target.getTarget().getFullPathName().toRawUTF8(),
                 static_cast<double> (host.getFramesWritten()) / options.sampleRate,
                 static_cast<int> (options.sampleRate), options.numChannels == 1 ? "mono" : "stereo",
                 options.bitsPerSample, options.bitsPerSample == 32 ? " float" : "");
    return 0;
}

int takePicture (juce::AudioPluginInstance& plugin, const RenderOptions& options, OutputFile& target)
{
    juce::Image picture;

    if (auto captured = EditorSnapshot::capture (plugin, options.selectedLetter, picture); captured.failed())
        return fail (captured);

    {
        auto stream = target.releaseStream();

        const auto written = juce::PNGImageFormat().writeImageToStream (picture, *stream);
        stream->flush();

        if (! written || stream->getStatus().failed())
            return fail (juce::Result::fail ("writing " + target.getTarget().getFullPathName() + " failed"));
    }

    if (auto committed = target.commit(); committed.failed())
        return fail (committed);

    std::printf ("wrote %s: %d x %d\n", target.getTarget().getFullPathName().toRawUTF8(), picture.getWidth(),
                 picture.getHeight());
    return 0;
}

int run (const RenderOptions& options)
{
    MidiScript script;

    if (options.hasText())
    {
        if (auto loaded = MidiScript::fromText (options.text, options.intervalMs, options.velocity, script); loaded.failed())
            return fail (loaded);
    }
    else if (options.hasMidiFile())
    {
        if (auto loaded = MidiScript::fromMidiFile (options.midiFile, script); loaded.failed())
            return fail (loaded);
    }

    if (! options.wantsAudio())
    {
        if (! options.wantsEditor())
        {
            say (stderr, "nothing rendered: give --out FILE.wav to write the audio (see --help)");
            return badCommandLine;
        }

        if (options.hasScript())
            say (stderr, "no --out given: nothing rendered, only the editor's picture taken");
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

    if (auto loaded = HostedPlugin::load (options.pluginBundle, options.sampleRate, options.blockSize, plugin);
        loaded.failed())
        return fail (loaded);

    if (options.wantsAudio())
        if (const auto status = renderAudio (*plugin, options, script, audioFile); status != 0)
            return status;

    if (options.wantsEditor())
        if (const auto status = takePicture (*plugin, options, pictureFile); status != 0)
            return status;

    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    RenderOptions options;

    if (const auto parsed = RenderOptions::parse (arguments, options); parsed.failed())
    {
        say (stderr, parsed.getErrorMessage() + " (see --help)");
        return badCommandLine;
    }

    if (options.wantsHelp())
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stdout);
        return 0;
    }

    if (arguments.isEmpty())
    {
        std::fputs (RenderOptions::helpText().toRawUTF8(), stderr);
        return badCommandLine;
    }

    const juce::ScopedJuceInitialiser_GUI gui;
    return run (options);
}
