#include "OutputFile.h"

OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
}

// The temporary file dies with this object unless it was renamed over the target.
OutputFile::~OutputFile() = default;

juce::Result OutputFile::open()
{
    const auto path = target.getFullPathName();
    const auto folder = target.getParentDirectory();

    if (target.isDirectory())
        return juce::Result::fail ("cannot write " + path + ": it is a directory");

    if (! folder.isDirectory())
        return juce::Result::fail ("cannot write " + path + ": no directory " + folder.getFullPathName());

    temporary = std::make_unique<juce::TemporaryFile> (target, juce::TemporaryFile::useHiddenFile);
    stream = std::make_unique<juce::FileOutputStream> (temporary->getFile());

    if (stream->failedToOpen())
    {
        const auto reason = stream->getStatus().getErrorMessage();
        stream.reset();
        temporary.reset();
        return juce::Result::fail ("cannot write " + path + (reason.isNotEmpty() ? ": " + reason : juce::String()));
    }

    return juce::Result::ok();
}

juce::Result OutputFile::commit()
{
    stream.reset();

    if (temporary == nullptr || ! temporary->overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot move the finished file to " + target.getFullPathName());

    return juce::Result::ok();
}
