#include "processor/DesktopTrash.h"

#if JUCE_LINUX || JUCE_BSD

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopTrash
{
namespace
{
namespace fs = std::filesystem;

fs::path toPath (const juce::File& file)
{
    return fs::path (file.getFullPathName().toStdString());
}

bool deviceOf (const juce::File& file, dev_t& device)
{
    struct stat info = {};

    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    device = info.st_dev;
    return true;
}

// The device a folder lies on or, while it doesn't exist yet, the device of the nearest folder
// above it: where it will be made.
bool deviceOfPlace (juce::File folder, dev_t& device)
{
    for (;;)
    {
        if (deviceOf (folder, device))
            return true;

        const auto parent = folder.getParentDirectory();

        if (parent == folder)
            return false;

        folder = parent;
    }
}

// The item's path with every link in its folders resolved, so its file system's top directory is
// found above where it really lies. Empty when the folder can't be resolved.
juce::File realPathOf (const juce::File& item)
{
    const std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (item.getParentDirectory().getFullPathName().toRawUTF8(), nullptr),
                                                                 &std::free);

    if (resolved == nullptr)
        return {};

    return juce::File (juce::String (juce::CharPointer_UTF8 (resolved.get()))).getChildFile (item.getFileName());
}

// The highest folder above the item that still lies on the item's device: its mount point.
juce::File findTopDirectory (const juce::File& realItem, dev_t device)
{
    auto top = realItem.getParentDirectory();
    dev_t topDevice {};

    if (! deviceOf (top, topDevice) || topDevice != device)
        return {};

    for (;;)
    {
        const auto up = top.getParentDirectory();
        dev_t upDevice {};

        if (up == top || ! deviceOf (up, upDevice) || upDevice != device)
            return top;

        top = up;
    }
}

// A folder of a trash: made for this user alone when missing. At a file system's top, which
// other users share, one that exists must be a real folder of this user, not a link that could
// lead the files anywhere; the home trash is the user's own to arrange.
bool makeOwnFolder (const juce::File& folder, bool atTop)
{
    const auto path = folder.getFullPathName().toRawUTF8();

    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    if (! atTop)
        return folder.isDirectory();

    struct stat info = {};
    return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid();
}

bool prepareTrash (const juce::File& trash, bool atTop)
{
    return makeOwnFolder (trash, atTop) && makeOwnFolder (trash.getChildFile ("files"), atTop)
           && makeOwnFolder (trash.getChildFile ("info"), atTop);
}

// An administrator's shared trash at a top directory: a sticky folder, not a link.
bool isSharedTrash (const juce::File& folder)
{
    struct stat info = {};
    return ::lstat (folder.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

// The record's Path is written as a URI path: every byte outside the unreserved set is
// percent-escaped, the slashes stay.
juce::String escapeTrashPath (const juce::String& path)
{
    static constexpr const char* keptPunctuation = "-_.!~*'()/";
    juce::String escaped;
    const auto utf8 = path.toRawUTF8();

    for (size_t i = 0; utf8[i] != 0; ++i)
    {
        const auto byte = static_cast<unsigned char> (utf8[i]);

        const bool asciiLetterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');

        if (asciiLetterOrDigit || (byte != 0 && std::strchr (keptPunctuation, byte) != nullptr))
            escaped += static_cast<char> (byte);
        else
            escaped += "%" + juce::String::toHexString (static_cast<int> (byte)).paddedLeft ('0', 2).toUpperCase();
    }

    return escaped;
}

enum class Claim
{
    made,
    nameTaken,
    failed
};

// Claims a record under a name that nothing else holds yet; the exclusive create keeps two
// processes from claiming the same name.
Claim claimRecord (const juce::File& infoFile, const juce::String& content)
{
    const int descriptor = ::open (infoFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

    if (descriptor < 0)
        return errno == EEXIST ? Claim::nameTaken : Claim::failed;

    const auto* bytes = content.toRawUTF8();
    const auto size = content.getNumBytesAsUTF8();
    const bool written = ::write (descriptor, bytes, size) == static_cast<ssize_t> (size);
    ::close (descriptor);

    if (! written)
        infoFile.deleteFile();

    return written ? Claim::made : Claim::failed;
}

// Copies a file, a link or a folder with everything inside to a place that doesn't exist yet.
// Anything else (a pipe, a device) is refused rather than read.
bool copyWhole (const fs::path& from, const fs::path& to)
{
    std::error_code error;
    const auto status = fs::symlink_status (from, error);

    if (error)
        return false;

    if (fs::is_symlink (status))
    {
        fs::copy_symlink (from, to, error);
        return ! error;
    }

    if (fs::is_regular_file (status))
    {
        if (! fs::copy_file (from, to, fs::copy_options::none, error) || error)
            return false;

        std::error_code ignored;
        fs::last_write_time (to, fs::last_write_time (from, ignored), ignored);
        return true;
    }

    if (! fs::is_directory (status) || ! fs::create_directory (to, error) || error)
        return false;

    for (fs::directory_iterator it (from, error), end; it != end && ! error; it.increment (error))
        if (! copyWhole (it->path(), to / it->path().filename()))
            return false;

    if (error)
        return false;

    // The folder's own permissions and time last, so a read-only folder could still be filled.
    std::error_code ignored;
    fs::permissions (to, status.permissions(), ignored);
    fs::last_write_time (to, fs::last_write_time (from, ignored), ignored);
    return true;
}

// True when the copy holds everything the original holds, byte for byte, and nothing else.
bool sameContent (const fs::path& original, const fs::path& copy)
{
    std::error_code error;
    const auto originalStatus = fs::symlink_status (original, error);

    if (error)
        return false;

    const auto copyStatus = fs::symlink_status (copy, error);

    if (error || originalStatus.type() != copyStatus.type())
        return false;

    if (fs::is_symlink (originalStatus))
    {
        const auto target = fs::read_symlink (original, error);
        return ! error && fs::read_symlink (copy, error) == target && ! error;
    }

    if (fs::is_regular_file (originalStatus))
    {
        const auto size = fs::file_size (original, error);

        if (error || fs::file_size (copy, error) != size || error)
            return false;

        const juce::File originalFile (juce::String (juce::CharPointer_UTF8 (original.c_str())));
        return originalFile.hasIdenticalContentTo (juce::File (juce::String (juce::CharPointer_UTF8 (copy.c_str()))));
    }

    if (! fs::is_directory (originalStatus))
        return false;

    size_t entries = 0;

    for (fs::directory_iterator it (original, error), end; it != end && ! error; it.increment (error), ++entries)
        if (! sameContent (it->path(), copy / it->path().filename()))
            return false;

    if (error)
        return false;

    size_t copied = 0;

    for (fs::directory_iterator it (copy, error), end; it != end && ! error; it.increment (error))
        ++copied;

    return ! error && copied == entries;
}

enum class Outcome
{
    moved,
    untouched,    // the item is where it was, and the trash holds nothing of it
    partlyRemoved // the whole item is in the trash, but some of the original could not be removed
};

// Takes the item across file systems: a copy checked against the original, then the original
// removed. A copy that fails or differs is taken away again.
Outcome copyAcross (const juce::File& item, const juce::File& target)
{
    const auto from = toPath (item);
    const auto to = toPath (target);
    std::error_code error;

    // A copy is only worth making when the original can then be removed (not on a read-only
    // file system, say).
    if (fs::exists (fs::symlink_status (to, error)) || ::access (item.getParentDirectory().getFullPathName().toRawUTF8(), W_OK) != 0)
        return Outcome::untouched;

    // Whatever is at the target was made by the copy alone: the name was free and claimed first.
    const auto takeBackTheCopy = [&to]
    {
        std::error_code ignored;
        fs::remove_all (to, ignored);
        return Outcome::untouched;
    };

    if (! copyWhole (from, to) || ! sameContent (from, to))
        return takeBackTheCopy();

    // The whole item is in the trash with its record, so nothing can be lost from here on.
    fs::remove_all (from, error);

    if (! error && ! fs::exists (fs::symlink_status (from, error)))
        return Outcome::moved;

    // Nothing went after all: the trash gives its copy back up rather than hold a double.
    return sameContent (from, to) ? takeBackTheCopy() : Outcome::partlyRemoved;
}

Outcome moveInto (const juce::File& item, const TrashFolder& trash)
{
    // A name in the trash is tried this many times before giving up; collisions past the first
    // few are vanishingly rare.
    constexpr int maxNameAttempts = 1000;

    if (trash.folder == juce::File())
        return Outcome::untouched;

    if (trash.topDirectory == juce::File())
        trash.folder.getParentDirectory().createDirectory();

    if (! prepareTrash (trash.folder, trash.topDirectory != juce::File()))
        return Outcome::untouched;

    // A trash at the top of a file system names its items relative to that top, so the record
    // still holds when the file system is mounted elsewhere; the home trash names full paths.
    auto recordPath = item.getFullPathName();

    if (trash.topDirectory != juce::File())
    {
        const auto realItem = realPathOf (item);

        if (! realItem.isAChildOf (trash.topDirectory))
            return Outcome::untouched;

        recordPath = realItem.getRelativePathFrom (trash.topDirectory);
    }

    const auto content = "[Trash Info]\nPath=" + escapeTrashPath (recordPath) + "\nDeletionDate="
                         + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto filesFolder = trash.folder.getChildFile ("files");
    const auto infoFolder = trash.folder.getChildFile ("info");
    const auto stem = item.getFileNameWithoutExtension();
    const auto extension = item.getFileExtension();

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        const auto name = attempt == 1 ? item.getFileName() : stem + " (" + juce::String (attempt) + ")" + extension;
        const auto target = filesFolder.getChildFile (name);
        const auto infoFile = infoFolder.getChildFile (name + ".trashinfo");

        if (target.exists() || target.isSymbolicLink())
            continue;

        const auto claim = claimRecord (infoFile, content);

        if (claim == Claim::nameTaken)
            continue;

        if (claim == Claim::failed)
            return Outcome::untouched;

        if (::rename (item.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return Outcome::moved;

        const auto outcome = errno == EXDEV ? copyAcross (item, target) : Outcome::untouched;

        if (outcome == Outcome::untouched)
            infoFile.deleteFile();

        return outcome;
    }

    return Outcome::untouched;
}
} // namespace

juce::File getHomeTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File ("~/.local/share/Trash");
}

TrashFolder findTrashFolder (const juce::File& item)
{
    const auto home = getHomeTrashFolder();
    dev_t itemDevice {};
    dev_t homeDevice {};

    if (! deviceOf (item, itemDevice))
        return {};

    if (deviceOfPlace (home, homeDevice) && homeDevice == itemDevice)
        return { home, {} };

    const auto top = findTopDirectory (realPathOf (item), itemDevice);

    if (top == juce::File())
        return {};

    const auto uid = juce::String (static_cast<juce::int64> (::getuid()));

    if (const auto shared = top.getChildFile (".Trash"); isSharedTrash (shared) && prepareTrash (shared.getChildFile (uid), true))
        return { shared.getChildFile (uid), top };

    if (const auto own = top.getChildFile (".Trash-" + uid); prepareTrash (own, true))
        return { own, top };

    return {};
}

bool moveIntoTrash (const juce::File& item, const TrashFolder& trash)
{
    return moveInto (item, trash) == Outcome::moved;
}

bool moveToTrash (const juce::File& item)
{
    const auto own = findTrashFolder (item);
    const auto outcome = moveInto (item, own);

    if (outcome != Outcome::untouched)
        return outcome == Outcome::moved;

    // The item's file system gives no trash of its own: the home trash takes a checked copy.
    const TrashFolder home { getHomeTrashFolder(), {} };

    if (own.folder == home.folder)
        return false;

    return moveInto (item, home) == Outcome::moved;
}
} // namespace DesktopTrash

#endif
