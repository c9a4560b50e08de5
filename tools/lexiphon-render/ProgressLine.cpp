/*
 * Keeps a single status line on stderr, rewritten in place by a carriage return and cleared by
 * erase(), which the destructor also calls so that no line outlives the object.
 */
#include "ProgressLine.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace
{
constexpr double quietForMs = 1000.0;
constexpr double redrawEveryMs = 100.0;
} // namespace

ProgressLine::ProgressLine (bool allowed)
    : enabled (allowed && ::isatty (STDERR_FILENO) != 0)
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressLine::~ProgressLine()
{
    erase();
}

void ProgressLine::update (double fractionDone)
{
    if (!enabled)
        return;

    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = now - startMs;

    if (elapsed < quietForMs || (shown && now - lastDrawMs < redrawEveryMs) || fractionDone <= 0.0)
        return;

    // The rest is assumed to go at the average pace so far: 3 s elapsed at 0.25 done gives 3 *
    // 0.75 / 0.25 = 9 s.
    const auto secondsLeft = elapsed / 1000.0 * (1.0 - fractionDone) / fractionDone;
    std::fprintf (stderr, "\rlexiphon-render: %3d%% rendered, about %.0f s left\033[K",
        static_cast<int> (fractionDone * 100.0), std::ceil (secondsLeft));
    std::fflush (stderr);
    shown = true;
    lastDrawMs = now;
}

void ProgressLine::erase()
{
    if (!shown)
        return;

    std::fputs ("\r\033[K", stderr);
    std::fflush (stderr);
    shown = false;
}
