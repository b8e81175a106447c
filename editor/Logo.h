#pragma once

#include "editor/UiLook.h"

// The product's logo mark: two crossed TOLM shapes behind a die showing five, drawn on a 32 by 32
// grid scaled to size with its top left at (x, y), in the palette's text and background colours.
// The editor's header, its About panel and the alert boxes draw it. Message thread.
void drawLogo (juce::Graphics& g, float x, float y, float size, const UiPalette& palette);
