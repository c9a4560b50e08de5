#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Where one output of a run goes, written so that the user's files come to no harm:
//
// - a regular file (new, or replacing one, whose permissions it keeps) is written under a
//   hidden temporary name beside it, checked, synced and renamed over it only when complete;
// - a symbolic link is followed and its target written as above;
// - a device, a named pipe or standard output ("-") is written into directly, once the whole
//   file is ready, from a spool file in TMPDIR that needs no name on disk: WAV and FLAC writers
//   go back to complete their headers, which a pipe cannot, and a failed run sends nothing.
//
// Every write, flush, sync and close is checked; a failure leaves no file behind.
class OutputFile
{
public:
    // argument is the path as given on the command line, or "-" for standard output.
    explicit OutputFile (juce::String argument);
    ~OutputFile();

    // Resolves the target, refuses what the shell's ">" would refuse, and creates the file to
    // write. Fails with a one-line message naming the target.
    juce::Result open();

    // The stream to write into: a format writer may own and delete it; what happens to it is
    // remembered here and checked by commit().
    std::unique_ptr<juce::OutputStream> createStream();

    // Fails, saying why, when a write into the stream has failed.
    juce::Result checkWrites() const;

    // Checks the written file, then puts it in place. Whoever wrote it must have deleted the stream.
    juce::Result commit();

    // The target's path, or "standard output".
    juce::String describe() const;

    bool isStandardOutput() const noexcept { return argument == "-"; }

    // True when the two paths (each "-" or a path, existing or not) name the same file: the same
    // device and inode, or the same path once links and relative parts are resolved.
    static bool sameFile (const juce::String& a, const juce::String& b);

    // The target, with symbolic links followed: what the rename replaces.
    static juce::String resolve (const juce::String& path);

    // SIGINT, SIGTERM and SIGHUP remove any temporary file still being written and end the
    // program with 128 + the signal's number, as a shell reports an interrupted command. SIGXFSZ
    // is ignored, so that a write over the file-size limit fails and is reported like any other.
    static void removeTemporaryFilesOnSignals();

    struct Sink;

private:
    juce::Result fail (const juce::String& why) const;
    juce::Result writeSpoolTo (int fd);

    juce::String argument;
    juce::String target; // resolved
    std::shared_ptr<Sink> sink;
    bool direct = false; // device, pipe or standard output
    juce::String spoolFolder;
    bool replacing = false;
    int slot = -1; // index of the temporary file's name in the signal handler's table

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};
