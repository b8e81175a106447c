#pragma once

#include "support/TestDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

// Windows on the desktop, for tests that need a component to be showing (a click that must land
// inside it, an alert window, which always opens its own window). The headless X server the
// tests run on has no window manager, so the window-manager atoms the toolkit sets on a new
// window do not exist and the server answers with errors that Xlib's default handler turns into
// an exit. A standalone toolkit application ignores such errors; a plug-in leaves the handler to
// its host, so the tests install the same do-nothing handler themselves. The tests whose windows
// must really show (menus, dialogs, the keyboard focus) skip without a display
// (QUORBLIX_SKIP_WITHOUT_A_DISPLAY).
inline void ignoreXErrorsOfTheHeadlessServer()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    static const bool installed = []
    {
        auto* library = dlopen ("libX11.so.6", RTLD_LAZY);

        if (library == nullptr)
            return false;

        auto* set = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler"));

        if (set != nullptr)
            set ([] (void*, void*)
                 { return 0; });

        return set != nullptr;
    }();

    juce::ignoreUnused (installed);
}
