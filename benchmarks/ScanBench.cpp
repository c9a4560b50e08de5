// What a host's plug-in scan costs: loading the bundle through the VST3 SDK's
// own hosting code, reading its factory and class infos, and unloading it.

#include "public.sdk/source/vst/hosting/module.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{
const std::string bundlePath = LEXIPHON_BUNDLE_PATH;

// Whether the plug-in's binary is mapped into this process.
bool bundleMapped()
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;
    while (std::getline (maps, line))
        if (line.find ("Lexiphun.so") != std::string::npos)
            return true;
    return false;
}

bool scanOnce()
{
    std::string error;
    auto module = VST3::Hosting::Module::create (bundlePath, error);
    if (module == nullptr)
        return false;

    const auto& factory = module->getFactory();
    std::size_t seen = factory.info().vendor().size();
    for (const auto& info : factory.classInfos())
        seen += info.name().size() + info.category().size() + info.subCategoriesString().size();
    benchmark::DoNotOptimize (seen);
    return seen > 0;
}

// Runs the work in a forked child, as hosts that scan out of process do; the
// child starts without the bundle, so every scan maps, relocates and
// initialises it afresh. Returns false when the child failed.
template <typename Work>
bool inChild (Work&& work)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit (work() ? 0 : 1);

    int status = 0;
    return waitpid (child, &status, 0) == child && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void scanBundleFresh (benchmark::State& state)
{
    if (bundleMapped())
    {
        state.SkipWithError ("the bundle is already mapped: a child would find it loaded");
        return;
    }

    for (auto _ : state)
        if (!inChild (scanOnce))
        {
            state.SkipWithError ("the child could not load the bundle or read its factory");
            break;
        }
}

// The dynamic loader's share of a fresh scan: mapping and relocating the
// binary and running its static initialisers, without the module's entry.
void loadBinaryFresh (benchmark::State& state)
{
    const auto binary = bundlePath + "/Contents/x86_64-linux/Lexiphun.so";
    for (auto _ : state)
        if (!inChild ([&binary] { return dlopen (binary.c_str(), RTLD_LAZY | RTLD_LOCAL) != nullptr; }))
        {
            state.SkipWithError ("the child could not open the binary");
            break;
        }
}

// What forking and reaping the child costs by itself, to take away from the scan.
void forkBaseline (benchmark::State& state)
{
    for (auto _ : state)
        inChild ([] { return true; });
}

// Later scans in a process that already loaded the bundle once: the binary
// stays mapped after its unload, so these pay only for the module's entry and
// exit and the factory.
void scanBundleAgain (benchmark::State& state)
{
    if (!scanOnce())
    {
        state.SkipWithError ("cannot load the bundle");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (scanOnce());

    state.counters["stays_mapped"] = bundleMapped() ? 1.0 : 0.0;
}
} // namespace

// The fresh scans must run before anything maps the bundle into this process.
BENCHMARK (forkBaseline)->Name ("Startup/ForkBaseline")->Unit (benchmark::kMillisecond)->MinTime (0.3)->UseRealTime();
BENCHMARK (scanBundleFresh)
    ->Name ("Startup/ScanBundleFresh")
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0)
    ->UseRealTime();
BENCHMARK (loadBinaryFresh)
    ->Name ("Startup/LoadBinaryFresh")
    ->Unit (benchmark::kMillisecond)
    ->MinTime (1.0)
    ->UseRealTime();
BENCHMARK (scanBundleAgain)->Name ("Startup/ScanBundleAgain")->Unit (benchmark::kMillisecond)->MinTime (0.3);
