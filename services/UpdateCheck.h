#pragma once

#include "services/BackgroundJobs.h"

#include <juce_core/juce_core.h>

// The check for a newer version of the plug-in. Each full editor asks for one when it is built:
// what the last successful check cached applies at once, and when that check is more than a
// day old a background job fetches the maker's update list, keeps this product's entry when it
// names a newer version with an https address, rewrites the cache and has the message thread
// log the result. Nothing is installed: the editors only show the newer version and its page.

// A newer version known to the process; an empty version means none is known.
struct UpdateInfo
{
    juce::String version;
    juce::String url;
    juce::String notes;
};

// What the background job is given; it owns its copy.
struct UpdateJob
{
    juce::String listUrl;
    juce::String productName;
    juce::String currentVersion;
    juce::File cacheFile;
};

// Applies the cached entry and starts a fetch when the last successful one is more than a day
// old and none is running in the process. Message thread; returns at once.
void startUpdateCheck (const juce::String& productName, const juce::String& currentVersion);

// The background job's procedure: fetch, keep the entry, rewrite the cache, post the result.
void runUpdateCheck (const UpdateJob& job, BackgroundJobs::Job& backgroundJob);

// Stores the entry in the process's UpdateInfo when its version is newer than currentVersion
// and its url begins with "https://"; otherwise empties it. Any thread.
void readUpdateEntry (const juce::var& entry, const juce::String& currentVersion);

// Whether `candidate` is a later version than `current`, comparing dot-separated parts by their
// leading digits (a missing, empty or non-numeric part is 0).
bool isNewerVersion (const juce::String& candidate, const juce::String& current);

// A copy of the process's UpdateInfo. Any thread.
UpdateInfo getUpdateInfo();

// Logs what a successful fetch found. Message thread.
void logUpdateResult (const UpdateInfo& info);

// Whether a fetch is running in the process.
bool isUpdateCheckRunning();

// Empties UpdateInfo and clears the running flag, so each test starts as a fresh process does.
void resetUpdateCheckForTests();
