// The full editor's window scale and view as the processor keeps them: the view change is a move
// of the user's, logged by the heartbeat; both travel in the saved state.

#include "ProcessorTestSupport.h"

namespace
{
class ViewState : public ProcessorTest
{
protected:
    int countLines (const juce::String& text) const
    {
        const auto texts = readLogTexts();
        return static_cast<int> (std::count (texts.begin(), texts.end(), text));
    }

    QuorblixProcessor processor;
};

TEST_F (ViewState, TheHeartbeatLogsEachChangeOfViewOnce)
{
    EXPECT_FALSE (processor.isAdvanced());
    EXPECT_EQ (processor.getUiScale(), 0.0);

    processor.heartbeat();
    processor.setAdvanced (true);
    processor.heartbeat();
    processor.heartbeat();
    EXPECT_TRUE (processor.isAdvanced());
    EXPECT_EQ (countLines ("Move: ADVANCED view"), 1);

    processor.setAdvanced (false);
    processor.setAdvanced (true);
    processor.heartbeat();
    EXPECT_EQ (countLines ("Move: ADVANCED view"), 1) << "a view left and taken again between two ticks is no change";

    processor.setAdvanced (false);
    processor.heartbeat();
    EXPECT_EQ (countLines ("Move: Simple view"), 1);
}

TEST_F (ViewState, ScaleAndViewTravelInTheSavedState)
{
    processor.setUiScale (1.25);
    processor.setAdvanced (true);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    QuorblixProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (restored.getUiScale(), 1.25);
    EXPECT_TRUE (restored.isAdvanced());

    restored.heartbeat();
    EXPECT_EQ (countLines ("Move: ADVANCED view"), 0) << "a restored view is not the user's move";
}
} // namespace
