#include "processor/QuorblixProcessor.h"

void QuorblixProcessor::stopRecording()
{
    thruOn = false;
    captureOn = false;
    liteThruOn = false;
}

void QuorblixProcessor::updateCaptureBars()
{
}

bool QuorblixProcessor::handInCapture()
{
    return false;
}

void QuorblixProcessor::watchCapture()
{
}
