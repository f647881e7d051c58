#pragma once

#include "NoteNames.h"

#include <vector>

// Stored spellings are short ASCII texts: a lower-case letter followed by nothing, "s", "f" or "ff"
// ("ss" is understood too). The empty text means the scale does not contain that pitch class.

// Display text of a stored spelling: "cs" gives C#, "bff" gives B double-flat; unknown forms come back upper-cased.
juce::String formatSpelling (const juce::String& spelling);

// The 12 stored spellings of a seven-note scale, indexed by pitch class; 12 empty texts for any
// name that is not exactly (case-sensitively) one of the 48 scale ids.
std::vector<juce::String> getScaleSpellings (const juce::String& scaleName);

// The pitch class as written in that scale, falling back to getDefaultNoteName where the scale
// spells nothing (tones outside it, symmetric scales); the empty text outside 0 to 11.
juce::String getSpelledNoteName (int pitchClass, const juce::String& scaleName);

// Root id, "_" and the class text, as in "cs_harmonic_minor"; the empty text outside 0 to 11.
// The root is not reduced, so symmetric classes give names that spell nothing.
juce::String makeScaleName (int root, const juce::String& classText);
