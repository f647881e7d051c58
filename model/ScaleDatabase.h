#pragma once

#include "ScaleUtils.h"

// Parses the compiled-in scale file and returns its "scales" array: 57 records of
// name, root, adjacent_scales, pitch_classes, pitch_map and scale_class.
// Every call parses afresh, so each caller owns an independent array; a damaged file gives a void value.
juce::var loadScaleDatabase();

// The 12-entry pitch map of the scale with this root (reduced for symmetric classes) and class,
// or a void value when the database holds no such scale.
juce::var findScalePitchMap (int root, ScaleUtils::ScaleClass scaleClass, juce::var scales);
