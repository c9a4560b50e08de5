// Arbitrary bytes as a stored state, given both to the built bundle through a
// VST3 host's setState and to the processor's setStateInformation directly.
// Neither may crash or leak, and the processor's part of what is saved
// afterwards must be what a fresh instance saves. The wrapper's trailer after
// it carries the host's bypass flag, which a restored state may change.

#include "Plugin.h"
#include "Vst3TestHost.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
constexpr size_t processorStateSize = 71;

void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

// Loading the module is slow, so one instance serves the whole run.
struct Targets
{
    Targets()
        : wrapped (LEXIPHON_BUNDLE_PATH)
    {
        const auto state = wrapped.getState();
        if (state.size() < processorStateSize)
            fail ("a fresh instance saves less than the processor's block");
        expected.assign (state.begin(), state.begin() + processorStateSize);
    }

    vst3test::Instance wrapped;
    LexiphonProcessor direct;
    std::vector<char> expected;
};

Targets& targets()
{
    static Targets instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    targets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& t = targets();

    t.wrapped.setState (data, size);
    const auto saved = t.wrapped.getState();
    if (saved.size() < processorStateSize || !std::equal (t.expected.begin(), t.expected.end(), saved.begin()))
        fail ("the wrapper saved a different processor state after a restore");

    t.direct.setStateInformation (data, static_cast<int> (std::min<size_t> (size, 0x7fffffff)));
    juce::MemoryBlock block;
    t.direct.getStateInformation (block);
    if (block.getSize() != processorStateSize ||
        !std::equal (t.expected.begin(), t.expected.end(), static_cast<const char*> (block.getData())))
        fail ("the processor saved a different state after a restore");

    return 0;
}
