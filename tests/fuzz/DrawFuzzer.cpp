// Arbitrary bytes as a scene, drawn with the project's patched JUCE and with JUCE 8.0.6's own renderer,
// built from the stock modules in a namespace of their own (LexiphonJuceStock). The patches to the
// renderer promise the same bytes as the framework, so after every operation that draws the two canvases
// must agree pixel for pixel; the first pixel that differs ends the run, and so does an operation that the
// two sides decoded differently.

#include "DrawScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
using namespace lexiphon::drawfuzz;

// Names the first pixel that differs, or returns false when the canvases agree.
bool reportDifference (const Pixels& a, const Pixels& b, const char* operation, int index)
{
    if (a.width != b.width || a.height != b.height || a.bytesPerPixel != b.bytesPerPixel)
    {
        std::fprintf (stderr, "draw fuzzer: the canvases differ in size after operation %d (%s)\n", index, operation);
        return true;
    }

    const auto lineBytes = (size_t) a.width * (size_t) a.pixelStride;
    for (int y = 0; y < a.height; ++y)
    {
        if (a.pixelStride == b.pixelStride &&
            std::memcmp (a.data + y * a.lineStride, b.data + y * b.lineStride, lineBytes) == 0)
            continue;

        for (int x = 0; x < a.width; ++x)
        {
            const auto* pa = a.data + y * a.lineStride + x * a.pixelStride;
            const auto* pb = b.data + y * b.lineStride + x * b.pixelStride;
            for (int c = 0; c < a.bytesPerPixel; ++c)
            {
                if (pa[c] != pb[c])
                {
                    std::fprintf (stderr,
                        "draw fuzzer: pixel (%d, %d) of a %d x %d canvas (%d bytes a pixel) differs after operation %d "
                        "(%s):\n  patched",
                        x, y, a.width, a.height, a.bytesPerPixel, index, operation);
                    for (int i = 0; i < a.bytesPerPixel; ++i)
                        std::fprintf (stderr, " %02x", pa[i]);
                    std::fprintf (stderr, "\n  stock  ");
                    for (int i = 0; i < a.bytesPerPixel; ++i)
                        std::fprintf (stderr, " %02x", pb[i]);
                    std::fprintf (stderr, "\n");
                    return true;
                }
            }
        }
    }
    return false;
}

const char* describe (DrawnBy drawnBy)
{
    switch (drawnBy)
    {
    case DrawnBy::both:
        return "drawn by both";
    case DrawnBy::patchedAlone:
        return "drawn by the patched renderer alone";
    case DrawnBy::nobody:
        break;
    }
    return "a change of state, or not drawn";
}

bool same (const Operation& a, const Operation& b)
{
    if (a.name == nullptr || b.name == nullptr)
        return a.name == b.name;
    return std::strcmp (a.name, b.name) == 0 && a.drawnBy == b.drawnBy && a.changesPixels == b.changesPixels &&
           a.digest == b.digest;
}
} // namespace

// Behind the default quarantine of 256 MB every allocation is handed memory last touched hundreds of scenes
// ago, out of the caches: about a tenth of the fuzzer's time, measured. 16 MB still holds far more than an
// operation frees, and the renderers' temporaries live within one operation. ASAN_OPTIONS still wins.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    patched::initialise();
    stock::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    patched::Scene ours (data, size);
    stock::Scene theirs (data, size);

    // LEXIPHON_DRAW_TRACE=1 lists a scene's operations as they are drawn, for reading a find.
    static const bool trace = std::getenv ("LEXIPHON_DRAW_TRACE") != nullptr;
    int index = 0;
    for (;; ++index)
    {
        const auto operation = ours.step();
        const auto decoded = theirs.step();
        if (trace && operation.name != nullptr)
            std::fprintf (stderr, "%d: %s (%s)\n", index, operation.name, describe (operation.drawnBy));
        // Both sides decode the scene with their own framework's classes: they must agree on every value.
        if (!same (operation, decoded))
        {
            std::fprintf (stderr,
                "draw fuzzer: the two players decoded operation %d differently: %s (%s, %016llx) and %s (%s, "
                "%016llx)\n",
                index, operation.name != nullptr ? operation.name : "the end", describe (operation.drawnBy),
                (unsigned long long) operation.digest, decoded.name != nullptr ? decoded.name : "the end",
                describe (decoded.drawnBy), (unsigned long long) decoded.digest);
            std::abort();
        }
        if (operation.name == nullptr)
            break;
        if (operation.changesPixels && reportDifference (ours.pixels(), theirs.pixels(), operation.name, index))
            std::abort();
    }

    ours.finish();
    theirs.finish();
    if (reportDifference (ours.pixels(), theirs.pixels(), "the layers and states closed at the end", index))
        std::abort();
    return 0;
}
