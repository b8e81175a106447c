#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A fresh folder on another file system than the test's HOME (the tmpfs at /dev/shm), for moves
// between file systems. Moving out of it fills the trash at that file system's top, which every
// test process shares: a test holds a lock on /dev/shm for as long as it uses the folder, so one
// test's clean-up never meets another's move. At the end the folder goes, so does what it put in
// that trash, and the trash itself when the test made it. Skip the test when isAvailable is false.
class OtherFileSystemFolder
{
public:
    OtherFileSystemFolder()
    {
        lock = ::open (topDirectory, O_RDONLY | O_DIRECTORY);

        if (lock < 0 || ::flock (lock, LOCK_EX) != 0)
            return;

        hadTopTrash = getTopTrash().exists();
        std::string pattern = std::string (topDirectory) + "/quorblix-test-XXXXXX";

        if (::mkdtemp (pattern.data()) == nullptr)
            return;

        folder = juce::File (pattern);
        available = deviceOf (folder) != deviceOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    }

    ~OtherFileSystemFolder()
    {
        if (folder != juce::File())
        {
            removeOwnTrashEntries();
            folder.deleteRecursively();
        }

        if (musicSetting != juce::File())
            musicSetting.deleteFile();

        if (! hadTopTrash && getTopTrash().existsAsFile())
            getTopTrash().deleteFile(); // a test's stand-in for a trash that can't be made

        if (! hadTopTrash)
            for (const auto& made : { getTopTrash().getChildFile ("files"), getTopTrash().getChildFile ("info"), getTopTrash() })
                ::rmdir (made.getFullPathName().toRawUTF8()); // only when empty: never another's entries

        if (lock >= 0)
            ::close (lock);
    }

    bool isAvailable() const { return available; }
    bool topTrashWasThere() const { return hadTopTrash; }
    const juce::File& getFolder() const { return folder; }

    // The trash at the top of this file system that a move from the folder fills.
    static juce::File getTopTrash()
    {
        return juce::File (topDirectory).getChildFile (".Trash-" + juce::String (static_cast<juce::int64> (::getuid())));
    }

    // The path a record in the top trash gives for a child of the folder: relative to the top.
    juce::String recordPathOf (const juce::String& childPath) const
    {
        return folder.getFileName() + "/" + childPath;
    }

    // Points the user's Music folder at a "Music" folder inside, as ~/.config/user-dirs.dirs does.
    juce::File useAsMusicFolder()
    {
        const auto music = folder.getChildFile ("Music");
        music.createDirectory();
        musicSetting = juce::File ("~/.config/user-dirs.dirs");
        musicSetting.getParentDirectory().createDirectory();
        musicSetting.replaceWithText ("XDG_MUSIC_DIR=\"" + music.getFullPathName() + "\"\n");
        return music;
    }

private:
    static constexpr const char* topDirectory = "/dev/shm";

    static dev_t deviceOf (const juce::File& file)
    {
        struct stat info = {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_dev : dev_t {};
    }

    // The top trash's items whose record names a path inside the folder.
    void removeOwnTrashEntries() const
    {
        const auto info = getTopTrash().getChildFile ("info");

        for (const auto& record : info.findChildFiles (juce::File::findFiles, false, "*.trashinfo"))
        {
            if (! record.loadFileAsString().contains ("\nPath=" + folder.getFileName() + "/"))
                continue;

            getTopTrash().getChildFile ("files").getChildFile (record.getFileNameWithoutExtension()).deleteRecursively();
            record.deleteFile();
        }
    }

    int lock = -1;
    bool hadTopTrash = false;
    bool available = false;
    juce::File folder;
    juce::File musicSetting;
};
