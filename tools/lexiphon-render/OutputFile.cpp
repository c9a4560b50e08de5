/*
 * Takes one output from a path to a finished file in three steps: open() chooses a route by what
 * the target is, a writer fills the file through the stream from createStream(), and commit()
 * checks the result and delivers it. A regular target gets a named temporary file that is renamed
 * into place, while other targets get a nameless spool that is copied out. The stream and the
 * OutputFile share one Sink, so the first write error and the furthest byte written outlive the
 * stream. Temporary names also sit in a static table that the signal handler reads, and the order
 * of claiming, unlinking and releasing a slot keeps the two in step.
 */
#include "OutputFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Names of temporary files being written, for the signal handler: plain buffers it may read.
constexpr int maxTemporaryFiles = 4;
char temporaryNames[maxTemporaryFiles][PATH_MAX];
// Nonzero means the name at the same index is complete and may be unlinked. volatile sig_atomic_t
// is the type the language lets a handler read while the interrupted code writes it.
volatile sig_atomic_t temporaryInUse[maxTemporaryFiles]{};

// Makes just two calls, unlink and _exit, both of which POSIX permits in a handler. _exit skips
// destructors and exit handlers, hence the unlinking here. SIGINT, number 2, gives status 130.
extern "C" void removeTemporaryFilesAndExit (int signalNumber)
{
    for (int i = 0; i < maxTemporaryFiles; ++i)
        if (temporaryInUse[i] != 0)
            ::unlink (temporaryNames[i]);

    ::_exit (128 + signalNumber);
}

// Returns the index of the slot now holding path, or -1 when the name and its terminator do not
// fit in PATH_MAX bytes or no slot is free.
int claimSlot (const juce::String& path)
{
    const auto utf8 = path.toStdString();

    if (utf8.size() >= PATH_MAX)
        return -1;

    for (int i = 0; i < maxTemporaryFiles; ++i)
        if (temporaryInUse[i] == 0)
        {
            std::memcpy (temporaryNames[i], utf8.c_str(), utf8.size() + 1);
            // The handler must never see the slot in use before its name is complete.
            std::atomic_signal_fence (std::memory_order_seq_cst);
            temporaryInUse[i] = 1;
            return i;
        }

    return -1;
}

// Clears the flag and leaves the old name in its buffer, to be overwritten by a later claim. A
// slot of -1 is ignored.
void releaseSlot (int slot)
{
    if (slot >= 0)
        temporaryInUse[slot] = 0;
}

// Lower case because the text follows a colon in the middle of a message.
juce::String errorText (int error)
{
    // The only way a shell's file-size limit shows itself, now that its signal is ignored.
    if (error == EFBIG)
        return "file too large: it reached the file-size limit (ulimit -f) or the file system's largest file";

    return juce::String (std::strerror (error)).toLowerCase();
}

// "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x", so the result can be opened as
// a folder in each case.
juce::String parentOf (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash < 0 ? juce::String (".") : slash == 0 ? juce::String ("/") : path.substring (0, slash);
}

juce::String nameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false);
}

// Adds the working directory and nothing else: "." and ".." stay in the path for the system to
// resolve, since dropping them as text could go wrong across symbolic links.
juce::String absolute (const juce::String& path)
{
    if (path.startsWithChar ('/'))
        return path;

    return juce::File::getCurrentWorkingDirectory().getFullPathName() + "/" + path;
}

// The file's folder with its own links resolved, plus its name: one spelling for one place.
juce::String canonical (const juce::String& path)
{
    char buffer[PATH_MAX];

    if (::realpath (path.toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer);

    // realpath fails for a file that does not exist yet, so just its folder is resolved and the
    // name put back.
    if (::realpath (parentOf (path).toRawUTF8(), buffer) != nullptr)
        return juce::String::fromUTF8 (buffer) + "/" + nameOf (path);

    return path;
}
} // namespace

// What the stream handed to a writer does to the file: kept apart from the stream, which the
// writer deletes, so that a failure it met (and a JUCE writer would drop) is still known here.
struct OutputFile::Sink
{
    int fd = -1;
    // Where the next write lands. It can move back below end when a writer returns to its header.
    juce::int64 position = 0;
    juce::int64 end = 0; // one past the furthest byte written
    // The errno of the first failed write. Once set it makes every later write fail, so one lost
    // block cannot be followed by others that seem to succeed.
    int error = 0;

    // Runs when both the OutputFile and the streams have let go. commit() sets fd to -1 after
    // closing it, so the descriptor is not closed twice.
    ~Sink()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool write (const void* data, size_t size)
    {
        if (error != 0)
            return false;

        auto* bytes = static_cast<const char*> (data);

        while (size > 0)
        {
            // pwrite takes the position as an argument, so seeking is a plain assignment. It may
            // write fewer bytes than asked, hence the loop.
            const auto written = ::pwrite (fd, bytes, size, static_cast<off_t> (position));

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                error = errno;
                return false;
            }

            // No progress and no errno: reported as an I/O error, as trying again could loop
            // forever.
            if (written == 0)
            {
                error = EIO;
                return false;
            }

            bytes += written;
            size -= static_cast<size_t> (written);
            position += written;
            // With 1044 bytes written, going back to 4 to write 4 more leaves position at 8 and
            // end at 1044, the size commit() expects.
            end = std::max (end, position);
        }

        return true;
    }
};

namespace
{
class SinkStream final : public juce::OutputStream
{
public:
    explicit SinkStream (std::shared_ptr<OutputFile::Sink> s)
        : sink (std::move (s))
    {
    }

    // Nothing is buffered here: write() has already passed the bytes to the system, and syncing is
    // left to commit().
    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (newPosition < 0)
            return false;

        sink->position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return sink->position; }

    bool write (const void* data, size_t size) override { return sink->write (data, size); }

private:
    std::shared_ptr<OutputFile::Sink> sink;
};

// An unnamed file for the spool: nothing to clean up, whatever ends the program.
int openSpool (juce::String& folderUsed, juce::String& error)
{
    const char* folder = std::getenv ("TMPDIR");

    if (folder == nullptr || *folder == '\0')
        folder = "/tmp";

    folderUsed = juce::String::fromUTF8 (folder);

    // Opened for reading too, since writeSpoolTo() reads the same descriptor back.
    auto fd = ::open (folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);

    // Not every file system supports O_TMPFILE. The fallback unlinks its named file at once, and
    // the open descriptor keeps the data alive.
    if (fd < 0)
    {
        auto pattern = std::string (folder) + "/lexiphon-render-XXXXXX";
        fd = ::mkostemp (pattern.data(), O_CLOEXEC);

        if (fd >= 0)
            ::unlink (pattern.c_str());
    }

    if (fd < 0)
        error = "cannot create a spool file in " + juce::String (folder) + ": " + errorText (errno);

    return fd;
}
} // namespace

OutputFile::OutputFile (juce::String givenArgument)
    : argument (std::move (givenArgument))
{
}

// A slot still claimed means commit() did not get as far as the rename. Unlinking comes before
// releasing: a signal between the two then finds the slot in use and merely tries the unlink
// again.
OutputFile::~OutputFile()
{
    if (slot >= 0)
    {
        ::unlink (temporaryNames[slot]);
        releaseSlot (slot);
    }
}

juce::String OutputFile::describe() const
{
    return isStandardOutput() ? juce::String ("standard output") : (target.isNotEmpty() ? target : absolute (argument));
}

juce::Result OutputFile::fail (const juce::String& why) const
{
    return juce::Result::fail ("cannot write " + describe() + ": " + why);
}

juce::String OutputFile::resolve (const juce::String& path)
{
    auto current = absolute (path);

    // The bound ends a loop of links that point at each other.
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {
        };

        if (::lstat (current.toRawUTF8(), &info) != 0 || !S_ISLNK (info.st_mode))
            return current;

        char buffer[PATH_MAX];
        // readlink adds no terminator, so one byte is kept back for it.
        const auto length = ::readlink (current.toRawUTF8(), buffer, sizeof (buffer) - 1);

        if (length < 0)
            return current;

        buffer[length] = '\0';
        const auto link = juce::String::fromUTF8 (buffer, static_cast<int> (length));
        current = link.startsWithChar ('/') ? link : parentOf (current) + "/" + link;
    }

    return current;
}

bool OutputFile::sameFile (const juce::String& a, const juce::String& b)
{
    if (a == "-" || b == "-")
        return a == b;

    const auto first = resolve (a), second = resolve (b);
    struct stat one
    {
    }, two{};

    // Comparing device and inode also catches hard links, which differ in path. If either file
    // does not exist, the resolved spellings are compared instead.
    if (::stat (first.toRawUTF8(), &one) == 0 && ::stat (second.toRawUTF8(), &two) == 0)
        return one.st_dev == two.st_dev && one.st_ino == two.st_ino;

    return canonical (first) == canonical (second);
}

juce::Result OutputFile::open()
{
    sink = std::make_shared<Sink>();

    if (isStandardOutput())
    {
        direct = true;
        juce::String error;
        sink->fd = openSpool (spoolFolder, error);
        return sink->fd >= 0 ? juce::Result::ok() : fail (error);
    }

    target = resolve (argument);
    // Points into target, which must not be reassigned while path is in use.
    const auto path = target.toRawUTF8();
    struct stat info
    {
    };

    if (::stat (path, &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return fail ("it is a directory");

        // A rename needs permission on the folder, not on the file, so without this check a
        // read-only file would be replaced.
        if (::access (path, W_OK) != 0)
            return fail (errorText (errno));

        if (!S_ISREG (info.st_mode))
        {
            // A device or a pipe takes the bytes as they are, as with the shell's ">".
            direct = true;
            juce::String error;
            sink->fd = openSpool (spoolFolder, error);
            return sink->fd >= 0 ? juce::Result::ok() : fail (error);
        }

        // info now describes the old file, whose owner and mode are copied further down.
        replacing = true;
    }
    else if (errno != ENOENT)
    {
        return fail (errorText (errno));
    }

    const auto folder = parentOf (target);
    struct stat folderInfo
    {
    };

    if (::stat (folder.toRawUTF8(), &folderInfo) != 0 || !S_ISDIR (folderInfo.st_mode))
        return fail ("no directory " + folder);

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // In the target's own folder, because a rename cannot cross file systems.
        const auto name = folder + "/." + nameOf (target) + "." +
                          juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".partial";
        // Claimed before the file is created, so a signal arriving in between finds the name
        // already listed.
        slot = claimSlot (name);

        if (slot < 0)
            return fail ("the path is too long");

        // 0666 less the umask, as the shell's ">" would create it.
        sink->fd = ::open (name.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (sink->fd >= 0)
            break;

        const auto error = errno;
        releaseSlot (slot);
        slot = -1;

        // Just a name already taken is worth another try; other errors would come back.
        if (error != EEXIST)
            return fail (errorText (error));
    }

    if (sink->fd < 0)
        return fail ("cannot find a free temporary name");

    if (replacing)
    {
        // Only root can give a file away; anyone else's copy simply becomes theirs, as a rename does.
        if (::geteuid() == 0)
        {
            // Owner first, mode second: changing the owner can clear the set-user-ID and
            // set-group-ID bits that fchmod then restores.
            const auto given = ::fchown (sink->fd, info.st_uid, info.st_gid);
            juce::ignoreUnused (given);
        }

        // The mask drops the file type: 0100644 becomes 0644. Unlike open(), fchmod is not subject
        // to the umask.
        if (::fchmod (sink->fd, info.st_mode & 07777) != 0)
            return fail (errorText (errno));
    }

    return juce::Result::ok();
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream()
{
    jassert (sink != nullptr);
    return std::make_unique<SinkStream> (sink);
}

juce::Result OutputFile::writeSpoolTo (int fd)
{
    char buffer[1 << 16];
    off_t offset = 0;

    for (;;)
    {
        // Reads from an offset of its own, as the writers' pwrite calls did not move the
        // descriptor's.
        const auto got = ::pread (sink->fd, buffer, sizeof (buffer), offset);

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return fail ("reading the spool file: " + errorText (errno));
        }

        if (got == 0)
            break;

        offset += got;

        // A pipe may accept part of the block, so the rest is offered again until all of got has
        // gone.
        for (ssize_t done = 0; done < got;)
        {
            const auto written = ::write (fd, buffer + done, static_cast<size_t> (got - done));

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return fail (errorText (written < 0 ? errno : EIO));

            done += written;
        }
    }

    if (offset != sink->end)
        return fail ("the spool file holds " + juce::String (static_cast<juce::int64> (offset)) + " bytes, not " +
                     juce::String (sink->end));

    return juce::Result::ok();
}

juce::Result OutputFile::checkWrites() const
{
    // A direct target's bytes go to the spool first: its file system and the file-size limit are the spool's.
    if (sink != nullptr && sink->error != 0)
        return fail ((direct ? "spooling it in " + spoolFolder + ": " : juce::String()) + errorText (sink->error));

    return juce::Result::ok();
}

juce::Result OutputFile::commit()
{
    if (sink == nullptr || sink->fd < 0)
        return fail ("it was never opened");

    if (auto written = checkWrites(); written.failed())
        return written;

    struct stat info
    {
    };

    if (::fstat (sink->fd, &info) != 0)
        return fail (errorText (errno));

    // Every byte a writer reported as written must be in the file.
    if (info.st_size != sink->end)
        return fail ("the file holds " + juce::String (static_cast<juce::int64> (info.st_size)) + " bytes of the " +
                     juce::String (sink->end) + " written");

    if (direct)
    {
        if (isStandardOutput())
            return writeSpoolTo (STDOUT_FILENO);

        // No O_CREAT, since the target was there in open(). Opening a named pipe waits here until
        // a reader opens it.
        const auto fd = ::open (target.toRawUTF8(), O_WRONLY | O_CLOEXEC);

        if (fd < 0)
            return fail (errorText (errno));

        auto written = writeSpoolTo (fd);

        // close can report a late write error, but an earlier failure keeps its own message.
        if (::close (fd) != 0 && written.wasOk())
            written = fail (errorText (errno));

        return written;
    }

    // Data before name: otherwise a crash after the rename could leave the target's name on a file
    // whose bytes had not reached the disk.
    if (::fsync (sink->fd) != 0)
        return fail (errorText (errno));

    const auto closed = ::close (sink->fd);
    // Cleared whatever close returned, so that the Sink's destructor does not close the number
    // again.
    sink->fd = -1;

    if (closed != 0)
        return fail (errorText (errno));

    // On failure the slot stays claimed, and the destructor removes the temporary file.
    if (::rename (temporaryNames[slot], target.toRawUTF8()) != 0)
        return fail (errorText (errno));

    releaseSlot (slot);
    slot = -1;

    // The rename itself lasts only once the folder is synced.
    const auto folder = ::open (parentOf (target).toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folder >= 0)
    {
        ::fsync (folder);
        ::close (folder);
    }

    return juce::Result::ok();
}

void OutputFile::removeTemporaryFilesOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = removeTemporaryFilesAndExit;
    sigemptyset (&action.sa_mask);

    // While the handler runs for one of these signals the other two are held back, so it is not
    // interrupted by itself.
    for (auto signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset (&action.sa_mask, signalNumber);

    for (auto signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction (signalNumber, &action, nullptr);

    // SIGXFSZ would end the program mid-write, leaving the temporary file behind: ignored, the write
    // fails with EFBIG instead and the run ends as any failed write does.
    ::signal (SIGXFSZ, SIG_IGN);
}
