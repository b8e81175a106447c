// Saved states come from project files that may be damaged, cut short or forged. Thousands of
// random and mutated blocks must never crash, hang, plant a non-finite parameter or stop the
// plug-in playing.

#include "AudioPathFixtures.h"
#include "StateFixtures.h"

#include <vector>

namespace
{
// Values that have broken number readers before: not finite, past the limits of int, not
// numbers at all, or texts of the other keys' grammars.
const char* const nastyValues[] = {
    "nan",
    "inf",
    "-inf",
    "1e999",
    "-1e308",
    "1e-320",
    "2147483647",
    "2147483648",
    "-2147483648",
    "-2147483649",
    "99999999999999999999999",
    "-0",
    "0x7f",
    "",
    " ",
    "abc",
    "1.5",
    "-1",
    "0",
    "1",
    "8",
    "9",
    "256",
    "-256",
    "starter:",
    "starter:-2147483648",
    "starter:99999999999",
    "starter:nan",
    "old:",
    "|||||||",
    ";;;;",
    ":::",
    "4|0,1,2,3||||||",
    "16|15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0|0,300,-1|x|0:4194305|0:40|0:-40|0:1:65",
    "1:0,1,2,3|0.5/2.00/1|nan/inf/3",
    "-7:-1,-2,-3|1e999/1e999/99999999999",
    "C:\\Windows\\..",
    "/",
    ".",
    "..",
};

// Each helper draws from the generator its caller passes in, so one seed steers the whole run.
// Bases come in as const and are copied before damage, which lets a test reuse them for thousands
// of blocks.
class StateFuzz : public LoopFileTest
{
protected:
    // Gives 0 to maxLength letters, both ends included, so empty text is a normal result. Each
    // position of the alphabet is equally likely: a letter listed twice turns up twice as often.
    // The alphabet must not be empty, because nextInt needs a positive limit.
    juce::String randomText (juce::Random& random, const char* alphabet, int maxLength)
    {
        const auto letters = juce::String (alphabet);
        juce::String text;
        const int length = random.nextInt (maxLength + 1);

        for (int i = 0; i < length; ++i)
            text += letters[random.nextInt (letters.length())];

        return text;
    }

    // A value for an attribute: one of the nasty ones, or random text of the state's grammars.
    juce::String randomValue (juce::Random& random)
    {
        switch (random.nextInt (3))
        {
            case 0:
                return nastyValues[random.nextInt (static_cast<int> (std::size (nastyValues)))];
            case 1:
                // The separators of the step and pile texts, long enough to form several fields by
                // chance.
                return randomText (random, "0123456789-:,|;/.", 120);
            default:
                // These letters can spell "nan", "inf" and exponents such as "1e9", which plain
                // digits would not reach.
                return randomText (random, "0123456789-+.eEinfa ", 12);
        }
    }

    // Mutates the tree behind a block: values replaced, keys and children added or taken away.
    juce::MemoryBlock mutateTree (const juce::ValueTree& base, juce::Random& random)
    {
        // A ValueTree is a handle to a shared node, so without createCopy the edits would pile up
        // in the base itself.
        auto tree = base.createCopy();
        const int edits = 1 + random.nextInt (4);

        for (int e = 0; e < edits; ++e)
        {
            // Kinds 0 to 2 replace a property, 3 changes a child, 4 removes or doubles one and 5
            // works on a named key. When earlier edits have left no properties or children, the
            // guards send the draw on to the last branch.
            const int kind = random.nextInt (6);

            if (kind <= 2 && tree.getNumProperties() > 0)
            {
                tree.setProperty (tree.getPropertyName (random.nextInt (tree.getNumProperties())), randomValue (random), nullptr);
            }
            else if (kind == 3 && tree.getNumChildren() > 0)
            {
                // The child is a handle too, so setting its property changes the tree.
                auto child = tree.getChild (random.nextInt (tree.getNumChildren()));
                child.setProperty (random.nextBool() ? "value" : "id", randomValue (random), nullptr);
            }
            else if (kind == 4 && tree.getNumChildren() > 0)
            {
                // The copy is needed because a node can have only one parent. Appending it leaves
                // two children with the same id, a duplicate the reader has to cope with.
                if (random.nextBool())
                    tree.removeChild (random.nextInt (tree.getNumChildren()), nullptr);
                else
                    tree.appendChild (tree.getChild (random.nextInt (tree.getNumChildren())).createCopy(), nullptr);
            }
            else
            {
                // Named keys reach entries the base may lack: setting a missing one adds it, and
                // removing a missing one does nothing.
                const char* keys[] = { "beats", "regionStart", "regionEnd", "pattern", "pile2", "pile", "captureBars", "uiScale", "loopKind", "mixWithTrack", "folder" };
                const auto* key = keys[random.nextInt (static_cast<int> (std::size (keys)))];

                if (random.nextBool())
                    tree.removeProperty (key, nullptr);
                else
                    tree.setProperty (key, randomValue (random), nullptr);
            }
        }

        // Going through XML again keeps the block well formed, so the odd values reach the code
        // that reads them instead of failing at the parser.
        return blockOfTree (tree);
    }

    // Damages the bytes of a block: flipped bytes, a cut, a new length field, inserted bytes.
    juce::MemoryBlock mutateBytes (const juce::MemoryBlock& base, juce::Random& random)
    {
        juce::MemoryBlock block (base);
        // Valid only while the block keeps its size. The two cases that write through it never
        // resize, and the two that resize do not use it.
        auto* bytes = static_cast<char*> (block.getData());

        switch (random.nextInt (4))
        {
            case 0:
                // Runs one to eight times; a start of 3 counts 2, 1, 0. A drawn byte may equal the
                // old one.
                for (int flips = 1 + random.nextInt (8); --flips >= 0;)
                    bytes[random.nextInt (static_cast<int> (block.getSize()))] = static_cast<char> (random.nextInt (256));
                break;
            case 1:
                // The new size is always smaller than the old one and may be 0, which gives an
                // empty block.
                block.setSize (static_cast<size_t> (random.nextInt (static_cast<int> (block.getSize()))));
                break;
            case 2:
            {
                // A block is 4 bytes of mark, 4 of length, the text and a zero. For 109 bytes the
                // last three sizes are 100, the true text length, 101, which takes in the zero,
                // and 102, one past the end.
                const juce::int64 sizes[] = { 0, -1, 1, random.nextInt(), static_cast<juce::int64> (block.getSize()) - 9,
                                              static_cast<juce::int64> (block.getSize()) - 8, static_cast<juce::int64> (block.getSize()) - 7 };
                // The cast wraps negative sizes, so -1 is stored as 4294967295.
                const auto length = static_cast<juce::uint32> (sizes[random.nextInt (static_cast<int> (std::size (sizes)))]);
                std::memcpy (bytes + 4, &length, 4);
                break;
            }
            default:
            {
                // The position is always before an existing byte, so the insertion can split the
                // header or the text but never merely trails the block.
                const int at = random.nextInt (static_cast<int> (block.getSize()));
                const auto inserted = randomText (random, "<>/=\"' QUORBLIXPARAMvalue&;#x0", 40);
                block.insert (inserted.toRawUTF8(), inserted.getNumBytesAsUTF8(), static_cast<size_t> (at));
                break;
            }
        }

        return block;
    }

    juce::MemoryBlock randomBlock (juce::Random& random)
    {
        // From 0 to 299 bytes, uninitialised until the loop below fills them.
        juce::MemoryBlock block (static_cast<size_t> (random.nextInt (300)));

        for (size_t i = 0; i < block.getSize(); ++i)
            static_cast<char*> (block.getData())[i] = static_cast<char> (random.nextInt (256));

        // Most random blocks get past the header, so the rest of the reader sees them too.
        if (block.getSize() >= 8 && random.nextBool())
        {
            std::memcpy (block.getData(), "VC2!", 4);
            // Claims either all the bytes after the header or one fewer, as if a closing zero
            // followed. With exactly 8 bytes, "one fewer" wraps round to 4294967295.
            const auto length = static_cast<juce::uint32> (block.getSize() - 8 - static_cast<size_t> (random.nextInt (2)));
            std::memcpy (static_cast<char*> (block.getData()) + 4, &length, 4);
        }

        return block;
    }
};

// One processor takes all the blocks in turn, so whatever a bad state leaves behind is still there
// when the next arrives.
TEST_F (StateFuzz, RandomAndMutatedBlocksNeverBreakTheProcessor)
{
    // A short, quick-loading loop: most mutated states load it again.
    const auto file = loops.getChildFile ("tiny.wav");
    ASSERT_TRUE (writeSoundFile (file, 1, 8000.0, 2000, burstSamples (8000.0)));

    QuorblixProcessor processor;
    HostRunner host (processor, 48000.0, 256);
    host.head.playing = true;

    ASSERT_TRUE (processor.loadLoopFromFile (file));
    // These edits come before buildStateTree so that the base tree is taken from a processor in
    // use, not one at its defaults.
    processor.toggleStepLock (1);
    processor.setSlicePitch (0, 3);
    processor.heartbeat();
    processor.toggleTolmStar (0);
    processor.setRegion (200, 1800);
    const auto fileState = processor.buildStateTree();

    auto noLoop = fileState.createCopy();
    noLoop.removeProperty ("loop", nullptr);

    // Listing fileState three times makes it the base for about three blocks in four. The entries
    // share one node, which is fine because the mutators work on copies.
    const std::vector<juce::ValueTree> bases { fileState, fileState, fileState, noLoop };

    juce::Random random (0x51a7e);
    constexpr int blocks = 3000;

    for (int i = 0; i < blocks; ++i)
    {
        const auto& base = bases[static_cast<size_t> (random.nextInt (static_cast<int> (bases.size())))];
        // Of ten kinds, 0 to 5 edit the tree, 6 to 8 damage bytes and 9 is pure noise. Only the
        // chosen branch runs and draws numbers.
        const int kind = random.nextInt (10);
        const auto block = kind < 6 ? mutateTree (base, random) : kind < 9 ? mutateBytes (blockOfTree (base), random)
                                                                           : randomBlock (random);

        restoreState (processor, block);

        if (! everyParameterIsFinite (processor))
            FAIL() << "block " << i << " left a parameter that is not finite";

        // Playing after every block would be slow; every twentieth gives 150 rounds of playing.
        if (i % 20 == 0)
        {
            processor.heartbeat();
            const auto output = host.play (512, 256);

            for (int channel = 0; channel < output.getNumChannels(); ++channel)
                for (int s = 0; s < output.getNumSamples(); ++s)
                    if (! std::isfinite (output.getSample (channel, s)))
                        FAIL() << "block " << i << " made the output not finite";
        }
    }

    // Still the plug-in it was: a good state restores and plays.
    restoreState (processor, blockOfTree (fileState));
    // An ASSERT, since the sound check at the end means nothing without a loop.
    ASSERT_NE (processor.getLoop(), nullptr);
    EXPECT_EQ (processor.getStatusText(), "");
    processor.heartbeat();
    const auto output = host.play (48000, 256);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.0f);
}

TEST_F (StateFuzz, ADeeplyNestedBlockIsRefusedWithoutRunningTheStackOut)
{
    QuorblixProcessor processor;
    processor.setParameterValue (ParameterIds::chaos, 40.0f);

    // 300000 tags that are never closed: a parser that calls itself for each level would need as
    // many stack frames.
    const auto text = "<QUORBLIX>" + juce::String::repeatedString ("<a>", 300000);

    // The length field is the true one, so the header gives no reason to refuse the block. Chaos
    // still at 40 shows that nothing of it was applied.
    restoreState (processor, rawStateBlock (text, text.getNumBytesAsUTF8()));
    EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f);
}
} // namespace
