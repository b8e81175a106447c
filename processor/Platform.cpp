#include "processor/Platform.h"

#include <cstring>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

std::atomic<const Platform*> Platform::standInInUse { nullptr };

const Platform& Platform::get()
{
    static const Platform system;

    if (const auto* standIn = standInInUse.load())
        return *standIn;

    return system;
}

Platform::ScopedStandIn::ScopedStandIn (const Platform& standIn)
{
    standInInUse.store (&standIn);
}

Platform::ScopedStandIn::~ScopedStandIn()
{
    standInInUse.store (nullptr);
}

juce::File Platform::getMusicFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory);
}

juce::File Platform::getCommonDataFolder() const
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

#if JUCE_LINUX || JUCE_BSD
namespace
{
// The freedesktop.org home trash that file managers share: $XDG_DATA_HOME/Trash, which
// defaults to ~/.local/share/Trash, with the files in "files" and one ".trashinfo" per file in
// "info" so that file managers can put them back.
juce::File getHomeTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File ("~/.local/share/Trash");
}

// The trash info's Path is written as a URI path: every byte outside the unreserved set is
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

// Claims a trash info file under a name that nothing else holds yet; the exclusive create keeps
// two processes from claiming the same name.
Claim claimTrashInfo (const juce::File& infoFile, const juce::String& content)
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

bool moveToHomeTrash (const juce::File& file)
{
    // A name in the trash is tried this many times before giving up; collisions past the first
    // few are vanishingly rare.
    constexpr int maxNameAttempts = 1000;

    const auto trash = getHomeTrashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");

    if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
        return false;

    const auto content = "[Trash Info]\nPath=" + escapeTrashPath (file.getFullPathName()) + "\nDeletionDate="
                         + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int attempt = 1; attempt <= maxNameAttempts; ++attempt)
    {
        const auto name = attempt == 1 ? file.getFileName() : stem + " (" + juce::String (attempt) + ")" + extension;
        const auto target = filesFolder.getChildFile (name);
        const auto infoFile = infoFolder.getChildFile (name + ".trashinfo");

        if (target.exists())
            continue;

        const auto claim = claimTrashInfo (infoFile, content);

        if (claim == Claim::nameTaken)
            continue;

        if (claim == Claim::failed)
            return false;

        if (file.moveFileTo (target))
            return true;

        infoFile.deleteFile();
        return false;
    }

    return false;
}
} // namespace
#endif

bool Platform::moveToTrash (const juce::File& file) const
{
    if (! file.exists())
        return true;

#if JUCE_LINUX || JUCE_BSD
    return moveToHomeTrash (file);
#else
    // The system's own trash: an undoable shell delete without dialogs, renaming on collision.
    return file.moveToTrash();
#endif
}
