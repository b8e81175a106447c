#pragma once

#include "editor/EditorOwner.h"
#include "processor/QuorblixProcessor.h"

// The editor that benchmarked editor parts sit in: the light palette and a processor of the
// benchmark's own; every other question gets the owner's harmless default.
class BenchEditorOwner : public EditorOwner
{
public:
    explicit BenchEditorOwner (QuorblixProcessor& processorToUse) : processor (processorToUse) {}

    bool isDarkMode() const override { return false; }
    QuorblixProcessor& getProcessor() override { return processor; }

    QuorblixProcessor& processor;
};
