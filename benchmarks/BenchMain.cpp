// Runs the benchmarks, then sets each figure beside its ideal as a ratio: the
// processor's rendering beside the framework's stock sampler and the plain
// mixing loop, the editor's paints beside copying a finished picture (with the
// page faults each paint takes), the construction beside a bare sample
// conversion.

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// letters, sample rate, block size, channels
using RenderKey = std::tuple<long, long, long, long>;

// The console output as usual, remembering each figure for the summary. With
// repetitions, the lowest figure stands: noise on a shared machine only adds.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    // The library colours only the reporter it makes itself; this one colours a terminal only.
    SummaryReporter()
        : ConsoleReporter (isatty (STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            remember (run);
        ConsoleReporter::ReportRuns (runs);
    }

    void printSummary() const
    {
        std::printf ("\nSummary (lowest of the repetitions; CPU time unless marked wall)\n");
        printPaint ("full paint of the face", "Editor/PaintFace/scale:1", "Editor/IdealBlit/oneKey:0/scale:1");
        printShare ("the case's blurred shadow", "Editor/CaseShadow/oneKey:0", "Editor/PaintFace/scale:1");
        printFaster ("the blur alone", "Editor/CaseShadowBlur/original:0", "Editor/CaseShadowBlur/original:1");
        printShare ("the panel's grain", "Editor/PaintPanelGrain/oneKey:0", "Editor/PaintFace/scale:1");
        printShare ("the segment readout", "Editor/DrawSegmentLetter", "Editor/PaintFace/scale:1");
        printPaint (
            "- off the message thread", "Editor/PaintFaceOffMessageThread", "Editor/IdealBlit/oneKey:0/scale:1");
        printPaint ("full paint at scale 2", "Editor/PaintFace/scale:2", "Editor/IdealBlit/oneKey:0/scale:2");
        printPaint ("repaint of one key", "Editor/RepaintOneKey", "Editor/IdealBlit/oneKey:1/scale:1");
        printShare ("the case's blurred shadow", "Editor/CaseShadow/oneKey:1", "Editor/RepaintOneKey");
        printShare ("the panel's grain", "Editor/PaintPanelGrain/oneKey:1", "Editor/RepaintOneKey");
        printPlain ("opening the editor", "Editor/Open", "us, without a window", 1.0e-3);
        printVersus (
            "constructing a processor", "Startup/ConstructProcessor", "Startup/IdealConvertRecordings", "ms", 1.0e-6);
        printMemory();
        printScan();
        printRender();
    }

private:
    void remember (const Run& run)
    {
        if (run.run_type != Run::RT_Iteration || run.error_occurred)
            return;

        const auto name = run.benchmark_name();
        const double toNs = 1.0e9 / benchmark::GetTimeUnitMultiplier (run.time_unit);
        keepLowest (cpuTimes[name], run.GetAdjustedCPUTime() * toNs);
        keepLowest (realTimes[name], run.GetAdjustedRealTime() * toNs);
        for (const auto& [counterName, counter] : run.counters)
            counters[name + "@" + counterName] = counter.value;

        // Faults are not noise that only adds, so the highest of the repetitions stands.
        if (const auto faults = run.counters.find (bench::minorFaultsCounter); faults != run.counters.end())
            highestFaults[name] = std::max (highestFaults[name], faults->second.value);

        // Render/<engine>/letters:L/rate:R/block:B/channels:C/...
        if (name.rfind ("Render/", 0) != 0)
            return;

        const auto engineEnd = name.find ('/', 7);
        const auto counter = run.counters.find (bench::perSampleCounter);
        if (engineEnd == std::string::npos || counter == run.counters.end())
            return;

        const auto engine = name.substr (7, engineEnd - 7);
        keepLowest (renderFigures[renderKey (name)][engine], counter->second.value * 1.0e9);
    }

    static void keepLowest (double& slot, double value) { slot = slot > 0.0 ? std::min (slot, value) : value; }

    static long argument (const std::string& name, const std::string& argName)
    {
        const auto at = name.find ("/" + argName + ":");
        return at == std::string::npos ? 0 : std::stol (name.substr (at + argName.size() + 2));
    }

    static RenderKey renderKey (const std::string& name)
    {
        return {
            argument (name, "letters"), argument (name, "rate"), argument (name, "block"), argument (name, "channels")};
    }

    // The figure of the first benchmark whose name starts with the given one, whatever options follow it.
    static double lookup (const std::map<std::string, double>& times, const std::string& benchmark)
    {
        for (auto it = times.lower_bound (benchmark); it != times.end() && it->first.rfind (benchmark, 0) == 0; ++it)
            if (it->first.size() == benchmark.size() || it->first[benchmark.size()] == '/')
                return it->second;
        return 0.0;
    }

    void printVersus (
        const char* what, const std::string& figure, const std::string& ideal, const char* unit, double scale) const
    {
        const auto own = lookup (cpuTimes, figure);
        const auto least = lookup (cpuTimes, ideal);
        if (own > 0.0 && least > 0.0)
            std::printf ("  %-26s %10.3f %s, ideal %9.3f %s, ratio %7.1f\n", what, own * scale, unit, least * scale,
                unit, own / least);
    }

    // A paint beside its ideal copy, with the minor page faults of each paint in steady state.
    void printPaint (const char* what, const std::string& figure, const std::string& ideal) const
    {
        const auto own = lookup (cpuTimes, figure);
        const auto least = lookup (cpuTimes, ideal);
        if (own > 0.0 && least > 0.0)
            std::printf ("  %-26s %10.3f us, ideal %9.3f us, ratio %7.1f, %7.1f minor faults a paint\n", what,
                own * 1.0e-3, least * 1.0e-3, own / least, lookup (highestFaults, figure));
    }

    void printShare (const char* what, const std::string& part, const std::string& whole) const
    {
        const auto partTime = lookup (cpuTimes, part);
        const auto wholeTime = lookup (cpuTimes, whole);
        if (partTime > 0.0 && wholeTime > 0.0)
            std::printf (
                "    %-24s %10.3f us, %4.1f %% of it\n", what, partTime * 1.0e-3, 100.0 * partTime / wholeTime);
    }

    void printFaster (const char* what, const std::string& figure, const std::string& before) const
    {
        const auto own = lookup (cpuTimes, figure);
        const auto old = lookup (cpuTimes, before);
        if (own > 0.0 && old > 0.0)
            std::printf ("    %-24s %10.3f us, the original algorithm %.3f us, %.1fx faster\n", what, own * 1.0e-3,
                old * 1.0e-3, old / own);
    }

    void printPlain (const char* what, const std::string& figure, const char* unit, double scale) const
    {
        if (const auto time = lookup (cpuTimes, figure); time > 0.0)
            std::printf ("  %-26s %10.3f %s\n", what, time * scale, unit);
    }

    void printMemory() const
    {
        const auto heap = lookup (counters, "Memory/ProcessorHeap/iterations:1@heap_bytes");
        const auto samples = lookup (counters, "Memory/ProcessorHeap/iterations:1@sample_bytes");
        const auto recordings = lookup (counters, "Memory/ProcessorHeap/iterations:1@recording_bytes");
        if (heap > 0.0 && samples > 0.0 && recordings > 0.0)
            std::printf ("  %-26s %10.0f bytes of heap, %.2fx the %.0f bytes of the recordings; the decoded "
                         "samples are %.0f bytes of it\n",
                "one processor instance", heap, heap / recordings, recordings, samples);
    }

    void printScan() const
    {
        const auto fresh = lookup (realTimes, "Startup/ScanBundleFresh");
        const auto load = lookup (realTimes, "Startup/LoadBinaryFresh");
        const auto fork = lookup (realTimes, "Startup/ForkBaseline");
        if (fresh > 0.0 && fork > 0.0)
            std::printf ("  %-26s %10.3f ms wall in a fresh process (%.3f ms less %.3f ms of fork and reap)\n",
                "scanning the bundle", (fresh - fork) * 1.0e-6, fresh * 1.0e-6, fork * 1.0e-6);
        if (load > 0.0 && fork > 0.0)
            std::printf ("  %-26s %10.3f ms wall of it is the dynamic loader and static initialisers\n", "",
                (load - fork) * 1.0e-6);
    }

    static std::string format (double value, int decimals)
    {
        if (!std::isfinite (value) || value <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    static double geometricMean (const std::vector<double>& values)
    {
        double logSum = 0.0;
        for (auto v : values)
            logSum += std::log (v);
        return std::exp (logSum / static_cast<double> (values.size()));
    }

    static double engineFigure (const std::map<std::string, double>& byEngine, const char* engine)
    {
        const auto it = byEngine.find (engine);
        return it == byEngine.end() ? 0.0 : it->second;
    }

    void printRender() const
    {
        if (renderFigures.empty())
            return;

        std::printf ("\nRendering, ns of CPU per output sample frame\n");
        std::printf ("%7s %6s %5s %4s %9s %9s %9s %9s %9s %10s\n", "letters", "rate", "block", "ch", "Lexiphon",
            "stock", "ideal", "vs stock", "vs ideal", "ns/voice");

        std::map<long, std::vector<double>> stockRatios, idealRatios;

        for (const auto& [key, byEngine] : renderFigures)
        {
            const auto [letters, rate, block, channels] = key;
            const auto own = engineFigure (byEngine, bench::engineLexiphon);
            const auto stock = engineFigure (byEngine, bench::engineStock);
            const auto ideal = engineFigure (byEngine, bench::engineIdeal);

            std::printf ("%7ld %6ld %5ld %4ld %9s %9s %9s %9s %9s %10s\n", letters, rate, block, channels,
                format (own, 2).c_str(), format (stock, 2).c_str(), format (ideal, 2).c_str(),
                format (own / stock, 2).c_str(), format (own / ideal, 2).c_str(),
                letters > 0 ? format (own / static_cast<double> (letters), 2).c_str() : "-");

            if (own > 0.0 && stock > 0.0 && ideal > 0.0 && letters > 0)
            {
                stockRatios[letters].push_back (own / stock);
                idealRatios[letters].push_back (own / ideal);
            }
        }

        for (const auto& [letters, ratios] : stockRatios)
            std::printf ("%2ld sounding, geometric mean over rates, blocks and layouts: %.2fx the stock sampler, "
                         "%.2fx the ideal loop\n",
                letters, geometricMean (ratios), geometricMean (idealRatios.at (letters)));
    }

    std::map<RenderKey, std::map<std::string, double>> renderFigures;
    std::map<std::string, double> cpuTimes, realTimes, counters, highestFaults;
};
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
