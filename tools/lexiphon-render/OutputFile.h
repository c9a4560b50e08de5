#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// A file written under a temporary name beside its target and renamed over it only when
// complete, so a run that fails or is interrupted never leaves a partial file in its place.
class OutputFile
{
public:
    explicit OutputFile (const juce::File& target);
    ~OutputFile();

    // Opens the temporary file; fails with a message naming the target when it cannot be written.
    juce::Result open();

    // The stream to write; ownership passes to the caller (a format writer takes it).
    std::unique_ptr<juce::FileOutputStream> releaseStream() { return std::move (stream); }

    // Renames the finished temporary file over the target; whoever wrote it must have closed it.
    juce::Result commit();

    const juce::File& getTarget() const noexcept { return target; }

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::FileOutputStream> stream;

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
