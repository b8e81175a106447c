#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The harness's own connection to the X server: synthetic input through XTest, pixels read off
// the root window, the X errors of every connection in the process, and the harness's XDND
// windows (a drop window that takes files like a host's track, and a drag source that drops a
// file onto the editor). Xlib's names stay inside XSession.cpp: its macros clash with the
// toolkit's.
namespace xsession
{
struct ErrorRecord
{
    int requestCode = 0;
    int minorCode = 0;
    int errorCode = 0;
    unsigned long resource = 0;
    std::string request; // the request's name from Xlib's error database
    std::string error;   // the error's text
    bool fromHarness = false;
};

// Turns on Xlib's thread support and installs the error handler; must run before any other
// Xlib call in the process (the toolkit's and the plug-in's included). Gives an error sentence
// or an empty text.
std::string begin();
void end();

std::vector<ErrorRecord> errors();

int screenWidth();
int screenHeight();

// Each of these flushes and waits for the server (XSync).
void motion (int x, int y);
void button (int number, bool down);
bool key (const std::string& keysymName, bool down);
bool isKeysymName (const std::string& name);
void sync();

// With no window manager nobody hands out the keyboard focus: the window under the pointer gets it.
void focusWindowUnderPointer();

// 0xAARRGGBB pixels of the root window's area, row by row; only what is on screen is there.
bool grab (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels);

// The drop window: a top-level window that takes XDND drops of files.
bool openDropWindow (int x, int y, int width, int height);
std::vector<std::string> droppedUris();
std::string dropWindowEvents();

// A drag from a harness window carrying one file's URI, released at the screen point.
// Gives an error sentence or an empty text; the outcome comes by later service() calls.
std::string startFileDrag (const std::string& uri, int x, int y);
std::string fileDragOutcome(); // "", "dropped", "finished", "refused" or "no target"

// Serves the harness's own X events (the drop window, the drag source); call it often.
void service();
} // namespace xsession
