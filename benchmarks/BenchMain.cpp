// Runs the benchmarks, then sets each figure beside its ideal as a ratio: the
// processor's rendering beside the framework's stock sampler and the plain
// mixing loop, the editor's paints beside copying a finished picture (with the
// page faults each paint takes), the construction beside a bare sample
// conversion. --markdown=FILE also writes that summary into FILE, with the
// commit the binary was built from, date, machine and load it was measured at;
// it refuses to when the load says the figures are the other work's.

#include "BenchCommit.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
#if defined(__clang__)
// Clang is tested for first because it defines __VERSION__ too, so the other branch would call a
// clang build g++. The text ends up in the header of the Markdown file.
constexpr const char* compiler = "clang " __clang_version__;
#else
constexpr const char* compiler = "g++ " __VERSION__;
#endif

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

    bool ReportContext (const Context& context) override
    {
        // The library reports the context before the first benchmark runs, so this is the load the
        // run started under, without its own work. highestLoad() compares it later with the load
        // at the end.
        loadAtStart = context.cpu_info.load_avg;
        return ConsoleReporter::ReportContext (context);
    }

    // The library hands over each finished benchmark here, its repetitions and their aggregates
    // together; remember() picks out the ones that count.
    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            remember (run);
        ConsoleReporter::ReportRuns (runs);
    }

    // Call this once, after the run and before writeMarkdown(): the lines printed here are also
    // what fills summaryText and goalsMissed. A line whose benchmarks did not run, as under a
    // filter, is left out rather than printed with zeros.
    void printSummary()
    {
        emit ("\nSummary (lowest of the repetitions; CPU time unless marked wall)\n");
        printPaint ("full paint of the face", "Editor/PaintFace/scale:1", "Editor/IdealBlit/oneKey:0/scale:1");
        printShare ("the case's blurred shadow", "Editor/CaseShadow/oneKey:0", "Editor/PaintFace/scale:1");
        printFaster ("the blur alone", "Editor/CaseShadowBlur/original:0", "Editor/CaseShadowBlur/original:1");
        // The indented lines are parts of the paint printed above them. The oneKey:0 variants
        // belong to the full paint and the oneKey:1 variants, clipped to a key, to the repaint of
        // one key further down.
        printShare ("the panel's grain", "Editor/PaintPanelGrain/oneKey:0", "Editor/PaintFace/scale:1");
        printShare ("the segment readout", "Editor/DrawSegmentLetter", "Editor/PaintFace/scale:1");
        printPaint (
            "- off the message thread", "Editor/PaintFaceOffMessageThread", "Editor/IdealBlit/oneKey:0/scale:1");
        printPaint ("full paint at scale 2", "Editor/PaintFace/scale:2", "Editor/IdealBlit/oneKey:0/scale:2");
        printPaint ("repaint of one key", "Editor/RepaintOneKey", "Editor/IdealBlit/oneKey:1/scale:1");
        printShare ("the case's blurred shadow", "Editor/CaseShadow/oneKey:1", "Editor/RepaintOneKey");
        printShare ("the panel's grain", "Editor/PaintPanelGrain/oneKey:1", "Editor/RepaintOneKey");
        // Stored times are in nanoseconds, so 1.0e-3 gives microseconds here and 1.0e-6 gives
        // milliseconds in the next call.
        printPlain ("opening the editor", "Editor/Open", "us, without a window", 1.0e-3);
        printVersus (
            "constructing a processor", "Startup/ConstructProcessor", "Startup/IdealConvertRecordings", "ms", 1.0e-6);
        printMemory();
        printScan();
        printGoals();
        printRender();
    }

    // Over half the cores busy on average, the paints share caches, memory and often a core with other
    // work, and their times are marked as noise; over one a core, every core has a queue and nothing
    // is written.
    static double cores() { return static_cast<double> (std::max (1L, sysconf (_SC_NPROCESSORS_ONLN))); }
    double highestLoad() const
    {
        // The load is read afresh on every call, and front() is the one-minute average. The larger
        // of start and now counts, so other work that came or went during the run still shows. A
        // load that cannot be read counts as 0 and so neither marks nor refuses anything.
        const auto now = loadNow();
        return std::max (loadAtStart.empty() ? 0.0 : loadAtStart.front(), now.empty() ? 0.0 : now.front());
    }
    // The comparison is strict: on 8 cores a load of 8.0 is still written and 8.1 is refused.
    bool loadRefused() const { return highestLoad() > cores(); }

    // The summary as printed, under the command and where it was measured.
    bool writeMarkdown (const std::string& path, const std::string& command) const
    {
        // Opening the file empties it, so main() asks loadRefused() first; a refused run leaves an
        // earlier summary as it was.
        std::ofstream out (path);
        out << "# Benchmarks: each figure beside its ideal\n\n"
            << "Written by `" << command << "`\n"
            << "from a binary built at commit " << LEXIPHON_BENCH_COMMIT << ", on " << utcNow() << " (" << machine()
            << ", built by " << compiler << "; load average " << loadAverage (loadAtStart) << " at the start, "
            << loadAverage (loadNow()) << " at the end).\n"
            << "Generated: run the command again rather than editing it; `benchmarks/README.md` says what each "
               "figure means and its goal.\n\n";
        // On 8 cores a load of 4.5 puts this warning above the figures, while 4.0 does not.
        if (highestLoad() > cores() / 2.0)
            out << "**NOISE: the load average (" << format (highestLoad(), 1) << ") was over half of the " << cores()
                << " cores: other work shared the machine, and these times and ratios are not "
                   "to be trusted.**\n\n";
        if (!goalsMissed.empty())
            out << "**Goals missed: " << goalsMissed << ".**\n\n";
        // No line break follows the opening fence because summaryText begins with one, from the
        // first emit() of printSummary(). If that text started otherwise, its first words would
        // land on the fence line.
        out << "```text" << summaryText << "```\n";
        // A file that could not be opened leaves the stream failed and the output above does
        // nothing, so this one check reports it.
        return out.good();
    }

private:
    // Printed as it always was, and kept for the Markdown file.
    __attribute__ ((format (printf, 2, 3))) void emit (const char* pattern, ...)
    {
        va_list args;
        va_start (args, pattern);
        std::vector<char> text (512);
        const auto length = std::vsnprintf (text.data(), text.size(), pattern, args);
        va_end (args);
        if (length < 0)
            return;
        // vsnprintf returns the length without the terminating zero, so a text of exactly 512
        // characters does not fit in 512 bytes either; the buffer then grows to 513.
        if (static_cast<size_t> (length) >= text.size())
        {
            text.resize (static_cast<size_t> (length) + 1);
            // The first vsnprintf has used up the argument list, so it must be started again
            // before the second pass.
            va_start (args, pattern);
            std::vsnprintf (text.data(), text.size(), pattern, args);
            va_end (args);
        }
        // Only the characters are appended, without the terminating zero or the unused rest of the
        // buffer.
        summaryText.append (text.data(), static_cast<size_t> (length));
        std::fputs (text.data(), stdout);
    }

    static std::string utcNow()
    {
        const auto now = std::time (nullptr);
        std::tm utc{};
        gmtime_r (&now, &utc);
        char text[32];
        std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M UTC", &utc);
        return text;
    }

    // Takes the first "model name" line of /proc/cpuinfo, since the cores repeat it. Where the
    // kernel writes no such line, the model stays "an unknown CPU".
    static std::string machine()
    {
        std::ifstream cpuinfo ("/proc/cpuinfo");
        std::string model = "an unknown CPU";
        for (std::string line; std::getline (cpuinfo, line);)
            if (line.rfind ("model name", 0) == 0 && line.find (':') != std::string::npos)
            {
                // The 2 skips the colon and the space after it.
                model = line.substr (line.find (':') + 2);
                break;
            }
        return std::to_string (sysconf (_SC_NPROCESSORS_ONLN)) + " cores, " + model + ", " + affinity();
    }

    // The CPUs the run was allowed on: one or two when pinned with taskset.
    static std::string affinity()
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        if (sched_getaffinity (0, sizeof (set), &set) != 0)
            return "CPUs unknown";
        // A mask that covers at least as many CPUs as are online restricts nothing. A run allowed
        // on CPUs 2 and 3 of 8 goes on to give "pinned to CPU 2,3".
        if (CPU_COUNT (&set) >= sysconf (_SC_NPROCESSORS_ONLN))
            return "not pinned";
        std::string cpus;
        for (std::size_t cpu = 0; cpu < static_cast<std::size_t> (CPU_SETSIZE); ++cpu)
            if (CPU_ISSET (cpu, &set))
                cpus += (cpus.empty() ? "" : ",") + std::to_string (cpu);
        return "pinned to CPU " + cpus;
    }

    static std::vector<double> loadNow()
    {
        double load[3]{};
        const auto count = getloadavg (load, 3);
        // getloadavg returns how many averages it filled in, or -1 on failure; the max turns the
        // failure into an empty vector, which callers read as unknown.
        return std::vector<double> (load, load + std::max (count, 0));
    }

    static std::string loadAverage (const std::vector<double>& load)
    {
        return load.empty() ? "unknown" : format (load.front(), 1);
    }

    void remember (const Run& run)
    {
        // Aggregates such as the mean, median and standard deviation arrive as runs too. Letting
        // them in would put a standard deviation into keepLowest() as if it were a time, and a run
        // that failed has no figure worth keeping.
        if (run.run_type != Run::RT_Iteration || run.error_occurred)
            return;

        const auto name = run.benchmark_name();
        // The adjusted times are in the benchmark's own unit, and the multiplier is the number of
        // those units in a second. For microseconds it is 1e6, so toNs is 1000 and 12.5 us is
        // stored as 12500.
        const double toNs = 1.0e9 / benchmark::GetTimeUnitMultiplier (run.time_unit);
        keepLowest (cpuTimes[name], run.GetAdjustedCPUTime() * toNs);
        keepLowest (realTimes[name], run.GetAdjustedRealTime() * toNs);
        // The key joins both names, as in "Memory/ProcessorHeap/iterations:1@heap_bytes", which
        // printMemory() looks up. Unlike the times, the last repetition stands here.
        for (const auto& [counterName, counter] : run.counters)
            counters[name + "@" + counterName] = counter.value;

        // Faults are not noise that only adds, so the highest of the repetitions stands.
        if (const auto faults = run.counters.find (bench::minorFaultsCounter); faults != run.counters.end())
            highestFaults[name] = std::max (highestFaults[name], faults->second.value);

        // Render/<engine>/letters:L/rate:R/block:B/channels:C/...
        if (name.rfind ("Render/", 0) != 0)
            return;

        // The 7 is the length of "Render/", so the search finds the slash that ends the engine's
        // name.
        const auto engineEnd = name.find ('/', 7);
        const auto counter = run.counters.find (bench::perSampleCounter);
        if (engineEnd == std::string::npos || counter == run.counters.end())
            return;

        // "Render/StockSampler/letters:16/rate:48000/block:512/channels:2" gives the engine
        // "StockSampler" under the key (16, 48000, 512, 2), so the three engines meet in one row
        // per case.
        const auto engine = name.substr (7, engineEnd - 7);
        keepLowest (renderFigures[renderKey (name)][engine], counter->second.value * 1.0e9);
    }

    // A slot fresh from the map is 0.0 and means no figure yet. Repetitions of 120, 115 and 130
    // leave 120, then 115, then 115.
    static void keepLowest (double& slot, double value) { slot = slot > 0.0 ? std::min (slot, value) : value; }

    static long argument (const std::string& name, const std::string& argName)
    {
        // The slash and the colon keep the search to a whole argument name; they are also the 2
        // added below to reach the number, where stol stops at the next slash. An argument that is
        // absent reads as 0.
        const auto at = name.find ("/" + argName + ":");
        return at == std::string::npos ? 0 : std::stol (name.substr (at + argName.size() + 2));
    }

    // The order here must match RenderKey. The map sorts by it, so the table comes out by letters,
    // then rate, block and channels.
    static RenderKey renderKey (const std::string& name)
    {
        return {
            argument (name, "letters"), argument (name, "rate"), argument (name, "block"), argument (name, "channels")};
    }

    // The figure of the first benchmark whose name starts with the given one, whatever options follow it.
    static double lookup (const std::map<std::string, double>& times, const std::string& benchmark)
    {
        // The map is sorted, so the names sharing a prefix stand together from lower_bound on. The
        // next character must be a slash or the end: "Editor/PaintFace/scale:1" finds
        // "Editor/PaintFace/scale:1/min_time:0.500", but "Editor/CaseShadow" passes over
        // "Editor/CaseShadowBlur/original:0".
        for (auto it = times.lower_bound (benchmark); it != times.end() && it->first.rfind (benchmark, 0) == 0; ++it)
            if (it->first.size() == benchmark.size() || it->first[benchmark.size()] == '/')
                return it->second;
        // Zero stands for a benchmark that did not run, which is why callers test for figures
        // above zero before dividing.
        return 0.0;
    }

    // The scale turns nanoseconds into the unit named; the ratio is taken from the unscaled times.
    void printVersus (
        const char* what, const std::string& figure, const std::string& ideal, const char* unit, double scale)
    {
        const auto own = lookup (cpuTimes, figure);
        const auto least = lookup (cpuTimes, ideal);
        if (own > 0.0 && least > 0.0)
            emit ("  %-26s %10.3f %s, ideal %9.3f %s, ratio %7.1f\n", what, own * scale, unit, least * scale, unit,
                own / least);
    }

    // A paint beside its ideal copy, with the minor page faults of each paint in steady state.
    void printPaint (const char* what, const std::string& figure, const std::string& ideal)
    {
        const auto own = lookup (cpuTimes, figure);
        const auto least = lookup (cpuTimes, ideal);
        if (own > 0.0 && least > 0.0)
            emit ("  %-26s %10.3f us, ideal %9.3f us, ratio %7.1f, %7.1f minor faults a paint\n", what, own * 1.0e-3,
                least * 1.0e-3, own / least, lookup (highestFaults, figure));
    }

    // The part is timed by a benchmark of its own, not inside the whole, so the shares are
    // estimates and need not add up. A part of 300 us beside a whole of 1200 us prints 25.0 %.
    void printShare (const char* what, const std::string& part, const std::string& whole)
    {
        const auto partTime = lookup (cpuTimes, part);
        const auto wholeTime = lookup (cpuTimes, whole);
        if (partTime > 0.0 && wholeTime > 0.0)
            emit ("    %-24s %10.3f us, %4.1f %% of it\n", what, partTime * 1.0e-3, 100.0 * partTime / wholeTime);
    }

    void printFaster (const char* what, const std::string& figure, const std::string& before)
    {
        const auto own = lookup (cpuTimes, figure);
        const auto old = lookup (cpuTimes, before);
        if (own > 0.0 && old > 0.0)
            emit ("    %-24s %10.3f us, the original algorithm %.3f us, %.1fx faster\n", what, own * 1.0e-3,
                old * 1.0e-3, old / own);
    }

    void printPlain (const char* what, const std::string& figure, const char* unit, double scale)
    {
        if (const auto time = lookup (cpuTimes, figure); time > 0.0)
            emit ("  %-26s %10.3f %s\n", what, time * scale, unit);
    }

    void printMemory()
    {
        const auto heap = lookup (counters, "Memory/ProcessorHeap/iterations:1@heap_bytes");
        const auto samples = lookup (counters, "Memory/ProcessorHeap/iterations:1@sample_bytes");
        const auto recordings = lookup (counters, "Memory/ProcessorHeap/iterations:1@recording_bytes");
        if (heap > 0.0 && samples > 0.0 && recordings > 0.0)
            emit ("  %-26s %10.0f bytes of heap, %.2fx the %.0f bytes of the recordings; the decoded "
                  "samples are %.0f bytes of it\n",
                "one processor instance", heap, heap / recordings, recordings, samples);
    }

    // The cost of fork and reap is in both of the other figures, so it is taken off each. With 30
    // ms fresh, 12 ms to load and 1 ms of fork, the lines say 29 ms and 11 ms.
    void printScan()
    {
        const auto fresh = lookup (realTimes, "Startup/ScanBundleFresh");
        const auto load = lookup (realTimes, "Startup/LoadBinaryFresh");
        const auto fork = lookup (realTimes, "Startup/ForkBaseline");
        if (fresh > 0.0 && fork > 0.0)
            emit ("  %-26s %10.3f ms wall in a fresh process (%.3f ms less %.3f ms of fork and reap)\n",
                "scanning the bundle", (fresh - fork) * 1.0e-6, fresh * 1.0e-6, fork * 1.0e-6);
        if (load > 0.0 && fork > 0.0)
            emit ("  %-26s %10.3f ms wall of it is the dynamic loader and static initialisers\n", "",
                (load - fork) * 1.0e-6);
    }

    static std::string format (double value, int decimals)
    {
        // printRender() divides without checking and relies on this: a missing engine has the
        // figure 0, so its ratios come out as zero, infinity or not a number, and each prints as a
        // dash.
        if (!std::isfinite (value) || value <= 0.0)
            return "-";
        char text[32];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    // The values must be positive and at least one, or the logarithm or the division fails;
    // printRender() stores only such ratios. Ratios of 2 and 8 average to 4, so being twice as
    // slow and twice as fast cancel out.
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

    // The goals of benchmarks/README.md, each said met or missed.
    void goal (const char* what, double figure, double bound, const char* unit)
    {
        // A negative figure is ratio()'s sign that a benchmark did not run; such a goal is neither
        // met nor missed.
        if (figure < 0.0)
            return;
        // The bound itself is a miss: 13.0 against a goal under 13 prints MISSED, though 12.96 is
        // met and also prints as 13.0.
        const bool met = figure < bound;
        emit ("  %-44s %7.1f%s, goal under %.0f%s: %s\n", what, figure, unit, bound, unit, met ? "met" : "MISSED");
        if (!met)
            goalsMissed += (goalsMissed.empty() ? "" : "; ") + std::string (what);
    }

    double ratio (const std::string& figure, const std::string& ideal) const
    {
        const auto own = lookup (cpuTimes, figure), least = lookup (cpuTimes, ideal);
        // Absence is -1 and not lookup()'s 0, because goal() would count a 0 as met.
        return own > 0.0 && least > 0.0 ? own / least : -1.0;
    }

    void printGoals()
    {
        // Without a full paint at scale 1 the whole section is left out. The check also covers the
        // fault goal below, whose figure comes straight from lookup(): the paint's time and its
        // fault count are recorded from the same run.
        if (lookup (cpuTimes, "Editor/PaintFace/scale:1") <= 0.0)
            return;
        emit ("\nGoals (benchmarks/README.md)\n");
        goal ("full paint of the face, scale 1",
            ratio ("Editor/PaintFace/scale:1", "Editor/IdealBlit/oneKey:0/scale:1"), 13.0, "x");
        goal ("full paint of the face, scale 2",
            ratio ("Editor/PaintFace/scale:2", "Editor/IdealBlit/oneKey:0/scale:2"), 13.0, "x");
        goal ("repaint of one key", ratio ("Editor/RepaintOneKey", "Editor/IdealBlit/oneKey:1/scale:1"), 8.0, "x");
        goal ("minor faults of a steady full paint, scale 1", lookup (highestFaults, "Editor/PaintFace/scale:1"), 16.0,
            "");
    }

    void printRender()
    {
        if (renderFigures.empty())
            return;

        emit ("\nRendering, ns of CPU per output sample frame\n");
        emit ("%7s %6s %5s %4s %9s %9s %9s %9s %9s %10s\n", "letters", "rate", "block", "ch", "Lexiphon", "stock",
            "ideal", "vs stock", "vs ideal", "ns/voice");

        // Ratios are grouped by the number of letters, so each mean covers the 18 combinations of
        // three rates, three block sizes and two layouts when nothing is filtered out.
        std::map<long, std::vector<double>> stockRatios, idealRatios;

        for (const auto& [key, byEngine] : renderFigures)
        {
            const auto [letters, rate, block, channels] = key;
            const auto own = engineFigure (byEngine, bench::engineLexiphon);
            const auto stock = engineFigure (byEngine, bench::engineStock);
            const auto ideal = engineFigure (byEngine, bench::engineIdeal);

            // The figures are passed as strings so that a dash keeps its column where an engine is
            // missing.
            emit ("%7ld %6ld %5ld %4ld %9s %9s %9s %9s %9s %10s\n", letters, rate, block, channels,
                format (own, 2).c_str(), format (stock, 2).c_str(), format (ideal, 2).c_str(),
                format (own / stock, 2).c_str(), format (own / ideal, 2).c_str(),
                letters > 0 ? format (own / static_cast<double> (letters), 2).c_str() : "-");

            // Only rows with all three engines enter the means, so both means cover the same
            // cases. Rows with no letters measure an idle block and stay out.
            if (own > 0.0 && stock > 0.0 && ideal > 0.0 && letters > 0)
            {
                stockRatios[letters].push_back (own / stock);
                idealRatios[letters].push_back (own / ideal);
            }
        }

        // Both maps are filled in the same step above, so at() finds every count of letters that
        // stockRatios holds.
        for (const auto& [letters, ratios] : stockRatios)
            emit ("%2ld sounding, geometric mean over rates, blocks and layouts: %.2fx the stock sampler, "
                  "%.2fx the ideal loop\n",
                letters, geometricMean (ratios), geometricMean (idealRatios.at (letters)));
    }

    // For each case, the lowest nanoseconds per sample frame of each engine, by engine name.
    std::map<RenderKey, std::map<std::string, double>> renderFigures;
    // Keyed by the full benchmark name with its arguments, and counters by that name, "@" and the
    // counter's name. The times are in nanoseconds.
    std::map<std::string, double> cpuTimes, realTimes, counters, highestFaults;
    std::vector<double> loadAtStart;
    std::string summaryText, goalsMissed;
};
} // namespace

int main (int argc, char** argv)
{
    // The benchmarks build editors and JUCE components need its message manager, so this comes
    // first and, as a local of main(), outlives the whole run.
    const juce::ScopedJuceInitialiser_GUI gui;

    // The command as given, and --markdown=FILE taken out before the library reads the rest.
    std::string command = argc > 0 ? argv[0] : "lexiphon-bench", markdown;
    // Arguments to keep are moved down over those taken out; kept is the next free slot and never
    // passes i. "bench --markdown=out.md --benchmark_filter=Editor" leaves two arguments for the
    // library, while command still holds all three.
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i)
    {
        const std::string arg = argv[i];
        command += " " + arg;
        if (arg == "--commit")
        {
            std::printf ("%s\n", LEXIPHON_BENCH_COMMIT);
            return 0;
        }
        if (arg.rfind ("--markdown=", 0) == 0)
            markdown = arg.substr (11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    benchmark::Initialize (&argc, argv);
    // Initialize has removed the flags it knows, so anything still here is a mistyped option, and
    // the run stops before spending time on it.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    // The summary has been printed by now, so a refusal costs only the file. Without --markdown
    // the load does not affect the exit status.
    if (!markdown.empty() && reporter.loadRefused())
    {
        std::fprintf (stderr,
            "lexiphon-bench: the load average reached %.1f on %.0f cores, more than one a core: the figures are "
            "the other work's, %s is not written\n",
            reporter.highestLoad(), SummaryReporter::cores(), markdown.c_str());
        return 1;
    }
    if (!markdown.empty() && !reporter.writeMarkdown (markdown, command))
    {
        std::fprintf (stderr, "lexiphon-bench: cannot write %s\n", markdown.c_str());
        return 1;
    }
    // Missed goals do not change the exit status; they show only in the summary and the Markdown
    // file.
    return 0;
}
