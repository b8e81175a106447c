// The trash on Linux: a folder of another file system goes to that file system's own trash, or,
// where it has none, is copied whole into the home trash before the original goes; a trash that
// can't be used leaves everything where it was.

#include "ProcessorTestSupport.h"
#include "processor/DesktopTrash.h"
#include "processor/Platform.h"
#include "support/OtherFileSystemFolder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

// Every entry below a folder by its relative path: what it is and, for files and links, what it
// holds (its size and a hash of its bytes) or points at.
using TreeSnapshot = std::map<std::string, std::string>;

TreeSnapshot snapshot (const juce::File& root)
{
    TreeSnapshot entries;
    const fs::path rootPath (root.getFullPathName().toStdString());
    std::error_code error;

    for (fs::recursive_directory_iterator it (rootPath, error), end; it != end && ! error; it.increment (error))
    {
        const auto relative = it->path().lexically_relative (rootPath).string();
        const auto status = it->symlink_status();

        if (fs::is_symlink (status))
            entries[relative] = "link to " + fs::read_symlink (it->path()).string();
        else if (fs::is_regular_file (status))
        {
            const std::string bytes (std::istreambuf_iterator<char> (std::ifstream (it->path(), std::ios::binary).rdbuf()), {});
            entries[relative] = "file of " + std::to_string (bytes.size()) + " bytes, hash " + std::to_string (std::hash<std::string>() (bytes));
        }
        else if (fs::is_directory (status))
            entries[relative] = "folder";
        else
            entries[relative] = "other";
    }

    return entries;
}

// A preset-like folder: its file, a sound of every byte value, a folder inside a folder, an
// empty folder and a link, so nothing a copy could miss is left out.
void makeNestedFolder (const juce::File& folder)
{
    folder.getChildFile ("Takes/Older/Empty").createDirectory();
    folder.getChildFile ("Beat.quorblix").replaceWithText ("<QUORBLIX/>\r\n");

    juce::MemoryBlock sound;

    for (int i = 0; i < 70000; ++i)
        sound.append (&i, 1);

    folder.getChildFile ("Beat.wav").replaceWithData (sound.getData(), sound.getSize());
    folder.getChildFile ("Takes/take 1.txt").replaceWithText ("first");
    folder.getChildFile ("Takes/Older/take 0.txt").replaceWithText ("older");
    fs::create_symlink ("Beat.wav", fs::path (folder.getChildFile ("Beat link.wav").getFullPathName().toStdString()));
}

juce::StringArray recordLines (const juce::File& trash, const juce::String& name)
{
    juce::StringArray lines;
    trash.getChildFile ("info").getChildFile (name + ".trashinfo").readLines (lines);
    lines.removeEmptyStrings();
    return lines;
}

void expectRecord (const juce::StringArray& lines, const juce::String& path)
{
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("|");
    EXPECT_EQ (lines[0], "[Trash Info]");
    EXPECT_EQ (lines[1], "Path=" + path);
    EXPECT_TRUE (std::regex_match (lines[2].toStdString(), std::regex ("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d"))) << lines[2];
}

class DesktopTrashTest : public ProcessorTest
{
protected:
    DesktopTrashTest() { homeTrash.deleteRecursively(); }

    const juce::File homeTrash = DesktopTrash::getHomeTrashFolder();
    const Platform& platform = Platform::get();
};

TEST_F (DesktopTrashTest, AFolderOnAnotherFileSystemGoesToTheTrashAtItsTop)
{
    OtherFileSystemFolder other;

    if (! other.isAvailable())
        GTEST_SKIP() << "no folder on another file system than HOME at /dev/shm";

    const auto folder = other.getFolder().getChildFile (juce::CharPointer_UTF8 ("Beat \xc3\x84"));
    makeNestedFolder (folder);
    const auto before = snapshot (folder);

    ASSERT_TRUE (platform.moveToTrash (folder));

    EXPECT_FALSE (folder.exists());
    const auto topTrash = OtherFileSystemFolder::getTopTrash();
    EXPECT_EQ (snapshot (topTrash.getChildFile ("files").getChildFile (folder.getFileName())), before);
    expectRecord (recordLines (topTrash, folder.getFileName()), other.recordPathOf ("Beat%20%C3%84"));
    EXPECT_FALSE (homeTrash.getChildFile ("files").exists()) << "nothing crossed to the home trash";

    if (! other.topTrashWasThere())
    {
        struct stat info = {};
        ASSERT_EQ (::lstat (topTrash.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u) << "a trash at a file system's top is its user's alone";
    }
}

TEST_F (DesktopTrashTest, WhereItsFileSystemGivesNoTrashAFolderIsCopiedHomeWholeThenRemoved)
{
    OtherFileSystemFolder other;

    if (! other.isAvailable() || other.topTrashWasThere())
        GTEST_SKIP() << "needs /dev/shm on another file system than HOME, without a trash at its top";

    // A file where the trash at the top would go: that file system gives none.
    ASSERT_TRUE (OtherFileSystemFolder::getTopTrash().replaceWithText ("not a trash"));

    const auto folder = other.getFolder().getChildFile ("Music/QUORBLIX Presets/Beat");
    makeNestedFolder (folder);
    const auto before = snapshot (folder);

    ASSERT_TRUE (platform.moveToTrash (folder));

    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (snapshot (homeTrash.getChildFile ("files/Beat")), before);
    expectRecord (recordLines (homeTrash, "Beat"), folder.getFullPathName().replace (" ", "%20"));
}

TEST_F (DesktopTrashTest, ACopyThatCantBeCompletedRemovesNothing)
{
    OtherFileSystemFolder other;

    if (! other.isAvailable())
        GTEST_SKIP() << "no folder on another file system than HOME at /dev/shm";

    // A pipe can't be copied (reading it would wait for a writer): the copy stops there.
    const auto folder = other.getFolder().getChildFile ("Beat");
    makeNestedFolder (folder);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Takes/Older/pipe").getFullPathName().toRawUTF8(), 0600), 0);
    const auto before = snapshot (folder);

    EXPECT_FALSE (DesktopTrash::moveIntoTrash (folder, { homeTrash, {} }));

    EXPECT_EQ (snapshot (folder), before);
    EXPECT_EQ (homeTrash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (homeTrash.getChildFile ("info").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// Runs as root in the tests, where permissions stop nothing: a file stands where a folder of the
// trash must be made.
TEST_F (DesktopTrashTest, ATrashThatCantBeMadeRemovesNothing)
{
    const auto folder = juce::File ("~/Music/QUORBLIX Presets/Beat");
    makeNestedFolder (folder);
    const auto before = snapshot (folder);

    for (const auto* blocked : { "", "files", "info" })
    {
        SCOPED_TRACE (blocked);
        const auto blocker = juce::String (blocked).isEmpty() ? homeTrash : homeTrash.getChildFile (blocked);
        homeTrash.deleteRecursively();
        blocker.getParentDirectory().createDirectory();
        ASSERT_TRUE (blocker.replaceWithText ("in the way"));

        EXPECT_FALSE (platform.moveToTrash (folder));
        EXPECT_FALSE (platform.moveToTrash (folder.getChildFile ("Beat.wav")));

        EXPECT_EQ (snapshot (folder), before);
    }
}
} // namespace
