#pragma once

#include "RenderOptions.h"

#include <cstdio>

// How lexiphon-render speaks: one line per message on stderr, the summary on stdout unless
// stdout carries the output itself, and its exit statuses.
namespace Console
{
inline constexpr int failedRun = 1;
inline constexpr int badCommandLine = 2;

inline void say (const juce::String& line)
{
    std::fprintf (stderr, "lexiphon-render: %s\n", line.toRawUTF8());
}

inline int fail (const juce::Result& result, int status = failedRun)
{
    say (result.getErrorMessage());
    return status;
}

inline std::FILE* summaryStream (const RenderOptions& options)
{
    return options.outFile == "-" || options.editorFile == "-" ? stderr : stdout;
}
} // namespace Console
