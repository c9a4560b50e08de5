// What the editor costs on the message thread: opening it, painting the whole
// face at scale 1 and 2, repainting one key (a hover or a press), and the parts
// of the paint that the face's own code draws. The paints also count the minor
// page faults they take in steady state: fresh pages from the kernel on every
// paint cost more than the drawing on some machines.

#include "BenchSupport.h"
#include "Letters.h"
#include "LexiphonEditor.h"
#include "LexiphonProcessor.h"

#include "FrameworkSides.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define LEXIPHON_BENCH_CALLGRIND 1
#endif

#include <cstdio>

#include <memory>
#include <thread>

namespace
{
constexpr int editorWidth = 620, editorHeight = 760;

juce::Image faceImage (int scale = 1)
{
    return juce::Image (juce::Image::ARGB, editorWidth * scale, editorHeight * scale, true, juce::SoftwareImageType());
}

long minorFaults()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Under callgrind started with --collect-atstart=no, the instructions of one cycle of paints (every
// case once) after the untimed ones, once a process: a count that another process's load cannot move.
template <typename Paint>
void collectPaintsForCallgrind ([[maybe_unused]] int cycle, [[maybe_unused]] Paint& paint)
{
#ifdef LEXIPHON_BENCH_CALLGRIND
    static bool collected = false;
    if (!RUNNING_ON_VALGRIND || collected)
        return;
    collected = true;
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < cycle; ++i)
        paint();
    CALLGRIND_TOGGLE_COLLECT;
    std::fprintf (stderr, "lexiphon-bench: callgrind collected %d paints\n", cycle);
#endif
}

// Times paint() and counts its minor page faults per paint after a few untimed paints, so that
// what the first paints set up for good (glyphs, the heap's own growth) is left out. A cycle is the
// number of paints that draw every case once (each key, for a repaint of one key).
template <typename Paint>
void timePaints (benchmark::State& state, Paint&& paint, int cycle = 1)
{
    for (int i = 0; i < 3; ++i)
        paint();
    collectPaintsForCallgrind (cycle, paint);

    const auto before = minorFaults();
    for (auto _ : state)
        paint();
    state.counters[bench::minorFaultsCounter] =
        benchmark::Counter (static_cast<double> (minorFaults() - before), benchmark::Counter::kAvgIterations);
}

void openEditor (benchmark::State& state)
{
    LexiphonProcessor processor;
    for (auto _ : state)
    {
        auto editor = std::make_unique<LexiphonEditor> (processor);
        benchmark::DoNotOptimize (editor.get());
    }
}

// The whole face; at scale 2 through a 2x transform into an image of twice the size, as a HiDPI host
// asks for it.
void paintFace (benchmark::State& state)
{
    LexiphonProcessor processor;
    LexiphonEditor editor (processor);
    const auto scale = static_cast<int> (state.range (0));
    auto image = faceImage (scale);

    timePaints (state,
        [&]
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
            editor.paintEntireComponent (g, true);
        });
}

// The same paint at scale 1 on a thread of its own, where the framework keeps none of the large blocks a
// paint frees for the next one: what each paint costs when they come fresh from the C library.
void paintFaceOffMessageThread (benchmark::State& state)
{
    std::thread painter (
        [&state]
        {
            LexiphonProcessor processor;
            LexiphonEditor editor (processor);
            auto image = faceImage();

            timePaints (state,
                [&]
                {
                    juce::Graphics g (image);
                    editor.paintEntireComponent (g, true);
                });
        });
    painter.join();
}

// The clip a peer hands the editor when one key asks to be repainted.
void repaintOneKey (benchmark::State& state)
{
    LexiphonProcessor processor;
    LexiphonEditor editor (processor);
    auto image = faceImage();
    int key = 0;

    timePaints (
        state,
        [&]
        {
            juce::Graphics g (image);
            g.reduceClipRegion (LexiphonEditor::letterButtonBounds (key));
            editor.paintEntireComponent (g, true);
            key = (key + 1) % numLetters;
        },
        numLetters);
}

// The least a repaint of a face that never changes must do: copy the finished
// picture, whole or clipped to one key, at scale 1, or whole at scale 2.
void blitFinishedFace (benchmark::State& state)
{
    LexiphonProcessor processor;
    LexiphonEditor editor (processor);
    const bool oneKey = state.range (0) != 0;
    const auto scale = static_cast<int> (state.range (1));
    auto finished = faceImage (scale);
    {
        juce::Graphics g (finished);
        g.addTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
        editor.paintEntireComponent (g, true);
    }

    auto image = faceImage (scale);
    int key = 0;

    timePaints (state,
        [&]
        {
            juce::Graphics g (image);
            if (oneKey)
                g.reduceClipRegion (LexiphonEditor::letterButtonBounds (key));
            g.drawImageAt (finished, 0, 0);
            key = (key + 1) % numLetters;
        });
}

// The readout in the display, at the size the face draws it.
void drawSegmentLetter (benchmark::State& state)
{
    auto image = faceImage();
    juce::Graphics g (image);
    int letter = 0;

    for (auto _ : state)
    {
        LexiphonEditor::drawSegmentLetter (g, static_cast<wchar_t> ('A' + letter), {378.0f, 191.0f, 27.0f, 45.0f});
        letter = (letter + 1) % numLetters;
    }
}

// Paints into the finished face, whole or clipped to one key in turn (what a hover or press asks for).
template <typename Paint>
void paintWholeOrOneKey (benchmark::State& state, Paint&& paint)
{
    auto image = faceImage();
    const bool oneKey = state.range (0) != 0;
    int key = 0;

    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (oneKey)
            g.reduceClipRegion (LexiphonEditor::letterButtonBounds (key));
        paint (g);
        key = (key + 1) % numLetters;
    }
}

// The framework's blurred shadow at the size of the face's case, the largest
// single piece of a paint; drawn the way the face draws it, where the opaque
// case covers all of it.
void caseShadow (benchmark::State& state)
{
    juce::Path casePath;
    casePath.addRoundedRectangle (22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 40.0f);
    const juce::DropShadow shadow (juce::Colours::black.withAlpha (0.6f), 18, {0, 9});
    paintWholeOrOneKey (state, [&] (juce::Graphics& g) { shadow.drawForPath (g, casePath); });
}

// The mask that DropShadow::drawForPath blurs for the case: the case's path, moved by the shadow's offset,
// filled into a single-channel image of its area widened by the radius and one.
juce::Image caseShadowMask()
{
    juce::Path casePath;
    casePath.addRoundedRectangle (22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 40.0f);
    const auto area = (casePath.getBounds().getSmallestIntegerContainer() + juce::Point<int> (0, 9)).expanded (19);

    juce::Image mask (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (mask);
    g.setColour (juce::Colours::white);
    g.fillPath (casePath,
        juce::AffineTransform::translation (static_cast<float> (-area.getX()), static_cast<float> (9 - area.getY())));
    return mask;
}

// The blur alone, radius 18 over the case's area: the framework's, or JUCE 8.0.6's stock one built beside it,
// each copying the mask into the result first.
void caseShadowBlur (benchmark::State& state)
{
    const auto mask = caseShadowMask();
    juce::Image blurred (
        juce::Image::SingleChannel, mask.getWidth(), mask.getHeight(), false, juce::SoftwareImageType());
    lexiphon::sides::stock::BoxBlur stockBlur (lexiphon::sides::toBitmap (mask));
    const bool original = state.range (0) != 0;

    for (auto _ : state)
    {
        if (original)
            stockBlur.blur (18);
        else
            juce::ImageEffects::applySingleChannelBoxBlurEffect (18, mask, blurred);
        benchmark::ClobberMemory();
    }
}

// The panel's speckle texture.
void paintPanelGrain (benchmark::State& state)
{
    paintWholeOrOneKey (state, [] (juce::Graphics& g) { LexiphonEditor::paintPanelGrain (g); });
}
} // namespace

BENCHMARK (openEditor)->Name ("Editor/Open")->Unit (benchmark::kMicrosecond)->MinTime (0.3);
BENCHMARK (paintFace)
    ->Name ("Editor/PaintFace")
    ->ArgName ("scale")
    ->Arg (1)
    ->Arg (2)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.5);
BENCHMARK (paintFaceOffMessageThread)
    ->Name ("Editor/PaintFaceOffMessageThread")
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.5);
BENCHMARK (repaintOneKey)->Name ("Editor/RepaintOneKey")->Unit (benchmark::kMicrosecond)->MinTime (0.3);
BENCHMARK (blitFinishedFace)
    ->Name ("Editor/IdealBlit")
    ->ArgNames ({"oneKey", "scale"})
    ->Args ({0, 1})
    ->Args ({1, 1})
    ->Args ({0, 2})
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.2);
BENCHMARK (drawSegmentLetter)->Name ("Editor/DrawSegmentLetter")->Unit (benchmark::kMicrosecond)->MinTime (0.2);
BENCHMARK (caseShadow)
    ->Name ("Editor/CaseShadow")
    ->ArgName ("oneKey")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.3);
BENCHMARK (caseShadowBlur)
    ->Name ("Editor/CaseShadowBlur")
    ->ArgName ("original")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.3);
BENCHMARK (paintPanelGrain)
    ->Name ("Editor/PaintPanelGrain")
    ->ArgName ("oneKey")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (0.3);
