#pragma once

#include <juce_graphics/juce_graphics.h>

// Every text in the window is set slightly tighter than the face's own spacing.
inline constexpr float interKerningFactor = -0.005f;

// A font of the face at this height, with the window's letter spacing. Heights are meant in the
// legacy metrics, as every height in the window is. Without a face (one that could not be made
// from its bytes) the font falls back to the default sans-serif face rather than to nothing.
juce::Font makeInterFont (const juce::Typeface::Ptr& face, float height);

// A font of the compiled-in Inter regular or bold face. The first call makes both faces, once
// per process; they are shared by every window and released when the module unloads.
juce::Font getInterFont (float height, bool bold);
