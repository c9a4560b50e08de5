/*
 * Measures how long a render could last, and plays a script through the plug-in to save the sound
 * as WAV, FLAC or Ogg Vorbis. The length check and the render each set up their own host from the
 * same options, and run does not check the length itself, so that call belongs before it. When
 * normalizing, the script is played twice: the first pass finds the peak, the second writes with a
 * gain corrected by it. The writer must be gone before the target is committed, and only a
 * committed file is reported.
 */
#include "AudioRender.h"

#include "Console.h"
#include "OfflineHost.h"
#include "ProgressLine.h"

#include <cmath>

namespace
{
using Format = RenderOptions::AudioFormat;

juce::String decibels (float level)
{
    // A level of 0 has no logarithm, so it is spelled out. The floor of -200 replaces JUCE's
    // default of -100, which would show quieter peaks as -100 dB. A level of 0.5 gives "-6.0
    // dBFS".
    return level > 0.0f ? juce::String (juce::Decibels::gainToDecibels (level, -200.0f), 1) + " dBFS"
                        : juce::String ("-inf dBFS");
}

// Shared by checkLength and run, so the length is estimated for the same rate, block size and
// channel count as the render.
OfflineHost::Settings settingsFor (const RenderOptions& options)
{
    return {options.sampleRate, options.blockSize, options.numChannels};
}

// Returns null when the format cannot make a writer from these options. The stream is then still
// owned here and is deleted on return.
std::unique_ptr<juce::AudioFormatWriter> createWriter (
    const RenderOptions& options, std::unique_ptr<juce::OutputStream> stream)
{
    std::unique_ptr<juce::AudioFormat> format;
    int quality = 0;

    switch (options.format)
    {
    case Format::wav:
        format = std::make_unique<juce::WavAudioFormat>();
        break;
    case Format::flac:
        format = std::make_unique<juce::FlacAudioFormat>();
        break;
    case Format::ogg:
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        // Vorbis quality 0.6, about 192 kbit/s for stereo: transparent for speech.
        quality = std::max (0, format->getQualityOptions().indexOf ("192 kbps"));
        break;
    }

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), options.sampleRate, static_cast<unsigned> (options.numChannels),
            options.format == Format::ogg ? 16 : options.bitsPerSample, {}, quality));

    if (writer != nullptr)
        stream.release(); // the writer owns it now

    return writer;
}
} // namespace

AudioRender::AudioRender (juce::AudioPluginInstance& pluginToPlay, const RenderOptions& optionsToUse)
    : plugin (pluginToPlay)
    , options (optionsToUse)
{
}

juce::String AudioRender::describeLength (double seconds)
{
    const auto whole = static_cast<juce::int64> (std::ceil (seconds));
    juce::String text (whole);
    text << " s";

    // 3725 seconds become "3725 s (1:02:05)": 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5.
    if (whole >= 60)
        text << " (" << juce::String (whole / 3600) << ":" << juce::String ((whole / 60) % 60).paddedLeft ('0', 2)
             << ":" << juce::String (whole % 60).paddedLeft ('0', 2) << ")";

    return text;
}

juce::Result AudioRender::checkLength (const MidiScript& script) const
{
    OfflineHost measure (plugin, settingsFor (options));

    if (const auto longest = measure.getLongestSeconds (script); longest > options.maxSeconds)
        return juce::Result::fail ("the render could last " + describeLength (longest) +
                                   " with the plug-in's sound after the last event, over --max-seconds " +
                                   juce::String (options.maxSeconds) + "; raise --max-seconds to render it");

    return juce::Result::ok();
}

int AudioRender::run (const MidiScript& script, OutputFile& target)
{
    OfflineHost host (plugin, settingsFor (options));

    if (auto prepared = host.prepare(); prepared.failed())
        return Console::fail (prepared);

    // The low floor keeps very small gains: JUCE's default treats -100 dB and below as silence.
    auto gain = juce::Decibels::decibelsToGain (static_cast<float> (options.gainDb), -1000.0f);
    ProgressLine progressLine (!options.quiet);
    // Scales progress over the whole job: with two passes the first covers 0 to 0.5 and the second
    // 0.5 to 1.
    const auto passes = options.normalize ? 2.0 : 1.0;

    if (options.normalize)
    {
        // The plug-in plays the same notes the same way twice: the first pass only measures.
        const auto measured =
            host.render (script, nullptr, 1.0f, [&] (double done) { progressLine.update (done / passes); });

        if (measured.failed())
            return Console::fail (measured);

        // With --gain -1 (0.891) and a measured peak of 0.5 the gain becomes 1.783, which brings
        // the peak to 0.891. A silent pass leaves the gain alone, as dividing by 0 would make it
        // infinite.
        if (host.getPeak() > 0.0f)
            gain /= host.getPeak();

        // Nothing still sounding from the measuring pass may carry over into the written one.
        plugin.reset();
    }

    // Opened only after the measuring pass, so a failure there ends the run before the target has
    // a stream.
    auto writer = createWriter (options, target.createStream());

    if (writer == nullptr)
        return Console::fail (juce::Result::fail ("cannot write " + target.describe() + " in this format"));

    const auto rendered = host.render (
        script, writer.get(), gain, [&] (double done) { progressLine.update ((passes - 1.0 + done) / passes); });
    host.release();
    // The writer finishes the file (a WAV header, FLAC's stream info) as it goes; commit() checks it.
    writer.reset();
    progressLine.erase();

    if (rendered.failed())
    {
        // A failed write is the likelier root of a failed render and names the cause better, so
        // the target's own error goes first.
        const auto written = target.checkWrites();
        return Console::fail (written.failed() ? written
                                               : juce::Result::fail ("cannot write " + target.describe() + ": " +
                                                                     rendered.getErrorMessage()));
    }

    if (auto committed = target.commit(); committed.failed())
        return Console::fail (committed);

    report (target.describe(), host.getFramesWritten(), host.getPeak(), host.getSamplesOverFullScale());
    return 0;
}

void AudioRender::report (const juce::String& target, juce::int64 frames, float peak, juce::int64 overFullScale) const
{
    if (!options.quiet)
    {
        const auto* formatName = options.format == Format::flac  ? "FLAC"
                                 : options.format == Format::ogg ? "Ogg Vorbis"
                                                                 : "WAV";
        // The temporary strings behind toRawUTF8() live until this whole call ends, so they must
        // stay inside its argument list.
        std::fprintf (Console::summaryStream (options), "wrote %s: %.3f s, %d Hz, %s, %s%s\n", target.toRawUTF8(),
            static_cast<double> (frames) / options.sampleRate, static_cast<int> (options.sampleRate),
            options.numChannels == 1 ? "mono" : "stereo", formatName,
            options.format == Format::ogg
                ? ""
                : (" " + juce::String (options.bitsPerSample) + "-bit" + (options.bitsPerSample == 32 ? " float" : ""))
                      .toRawUTF8());
        Console::say ("peak " + decibels (peak) + " (" + juce::String (peak, 4) + ")");
    }

    // Warnings are printed even with --quiet, which only silences the summary and the peak.
    if (peak == 0.0f)
        Console::say ("warning: the output is silent");
    else if (overFullScale > 0)
    {
        // Rounds towards the larger cut: a peak of 1.19 is 1.511 dB over full scale and gives
        // -1.6, not -1.5.
        const auto headroom = juce::String (std::floor (-juce::Decibels::gainToDecibels (peak) * 10.0) / 10.0, 1);
        const bool integerSamples = options.format != Format::ogg && options.bitsPerSample != 32;

        if (integerSamples)
            Console::say ("warning: " + juce::String (overFullScale) + " samples clipped; try --gain " + headroom +
                          " or --normalize");
        else
            Console::say ("warning: " + juce::String (overFullScale) +
                          " samples over full scale, kept in floating point; try --gain " + headroom +
                          " or --normalize");
    }
}
