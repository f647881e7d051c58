#pragma once

// The ids under which the host automates and saves the four parameters.
namespace ParamIDs
{
    inline constexpr auto mode = "MODE";
    inline constexpr auto interrupt = "INTERRUPT";
    inline constexpr auto root = "ROOT";
    inline constexpr auto scaleClass = "SCALE_CLASS";
}
