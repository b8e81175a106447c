#pragma once

#include "editor/UiLook.h"

// The LITE editor's palette: the dark one while the settings key "dark" is on, else the light
// one. Every paint asks, so a switch made in any instance shows at its next paint; the answer is
// kept until the settings file's modification time or size changes, so a paint costs one stat
// of the file rather than reading it. Message thread.
const UiPalette& litePalette();

// Stores "dark" and takes the new value at once.
void setLiteDark (bool dark);
