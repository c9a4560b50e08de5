#pragma once

#include <juce_core/juce_core.h>

// A progress line on stderr for a render that takes a while: only on a terminal, not before the
// render has run a second, redrawn at most ten times a second, and erased when done.
class ProgressLine
{
public:
    explicit ProgressLine (bool allowed);
    ~ProgressLine();

    void update (double fractionDone);
    void erase();

private:
    bool enabled = false;
    bool shown = false;
    double startMs = 0.0;
    double lastDrawMs = 0.0;
};
