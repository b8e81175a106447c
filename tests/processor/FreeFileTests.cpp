// Files made under a name chosen as free: the toolkit's numbering kept, and whatever already
// holds a name (a file, a folder, a link) left exactly as it was.

#include "ProcessorTestSupport.h"
#include "support/NameHolders.h"

#include "processor/FreeFile.h"

namespace
{
class FreeFileTest : public ProcessorTest
{
protected:
    // Empties the folder on every call, so asking for the same name again discards what the
    // previous case or round left there.
    static juce::File freshFolder (const juce::String& name)
    {
        auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("QuorblixFreeFileTests").getChildFile (name);
        folder.deleteRecursively();
        folder.createDirectory();
        return folder;
    }
};

TEST_F (FreeFileTest, NamesAreNumberedAsTheToolkitNumbersAFreeChildFile)
{
    struct Case
    {
        const char* prefix;
        const char* suffix;
        bool brackets;
    };

    // The endings pick different numbering. A plain ending takes the number directly, a final
    // digit gets an underscore first ("Take 7_2"), and a closing bracket turns brackets on
    // whatever the flag says. "Beat (3)" counts on to "Beat (4)", while "(x)" is no number and is
    // kept, with "(2)" after it.
    const Case cases[] = {
        { "Capture 2027-01-04 23.22.42 120 BPM", ".wav", false },
        { "Funk", ".wav", true },
        { "Take 7", ".aif", false },
        { "Beat (3)", ".wav", false },
        { "Beat (x)", ".flac", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefix);
        const auto folder = freshFolder ("numbers");

        // Each name the toolkit would give next, taken in turn.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            // Asked before createNumbered makes the file, since afterwards the toolkit would skip
            // this name. Each file made here stays, which moves the next attempt on by one;
            // attempt 0 is the name without a number.
            const auto expected = folder.getNonexistentChildFile (c.prefix, c.suffix, c.brackets);
            EXPECT_EQ (FreeFile::numberedName (c.prefix, c.suffix, c.brackets, attempt), expected.getFileName()) << attempt;
            EXPECT_EQ (FreeFile::createNumbered (folder, c.prefix, c.suffix, c.brackets), expected) << attempt;
            EXPECT_TRUE (expected.existsAsFile());
            EXPECT_EQ (expected.getSize(), 0);
        }
    }
}

TEST_F (FreeFileTest, ANameAlreadyHeldIsLeftAsItIsAndTheCopyTakesTheNextNumber)
{
    const auto outside = freshFolder ("outside");
    const auto source = outside.getChildFile ("Drums.wav");
    ASSERT_TRUE (source.replaceWithText ("the loop's sound"));

    for (const auto& holder : makeNameHolders (outside))
    {
        SCOPED_TRACE (holder.what);
        // Emptied for each holder, so the name is free to plant and "(2)" is the next one each
        // time.
        const auto folder = freshFolder ("preset");
        const auto taken = folder.getChildFile ("Drums.wav");
        holder.plant (taken);

        // A held name is reported as taken, apart from failed, which below stands for a file that
        // can't be made at all. The holder is checked after this call and again after the copy, as
        // either could have written to it.
        EXPECT_EQ (FreeFile::createNew (taken), FreeFile::Outcome::taken);
        EXPECT_TRUE (holder.isIntact (taken));

        const auto copy = FreeFile::copyUnderFreeName (source, folder, true);
        EXPECT_EQ (copy, folder.getChildFile ("Drums(2).wav"));
        EXPECT_EQ (copy.loadFileAsString(), "the loop's sound");
        EXPECT_TRUE (holder.isIntact (taken));
    }

    // Nothing holds the name: the copy has it. A folder that takes no file gets nothing.
    const auto folder = freshFolder ("preset");
    EXPECT_EQ (FreeFile::copyUnderFreeName (source, folder, true), folder.getChildFile ("Drums.wav"));
    EXPECT_EQ (FreeFile::createNew (folder.getChildFile ("missing/x.wav")), FreeFile::Outcome::failed);
    EXPECT_EQ (FreeFile::copyUnderFreeName (source, folder.getChildFile ("missing"), true), juce::File());
    // With no source to read, the copy returns an empty File and must not leave an empty
    // "gone.wav" behind under the name it would have used.
    EXPECT_EQ (FreeFile::copyUnderFreeName (outside.getChildFile ("gone.wav"), folder, true), juce::File());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
    EXPECT_FALSE (folder.getChildFile ("gone.wav").exists());
}
} // namespace
