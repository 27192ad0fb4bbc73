#pragma once

#include <cstdio>
#include <string>

// The status of a figure beside its goal, the same in every benchmark: the goal (a ratio to the
// reference that the figure may reach at most) and "met", or how many times the goal the figure is.
// "(goal <= 3x: met)", "(goal <= 3x: missed, 1.58x the goal)".
inline std::string GoalStatus(double ratio, double goal)
{
    char text[80];
    if (ratio <= goal)
        std::snprintf(text, sizeof text, "(goal <= %gx: met)", goal);
    else
        std::snprintf(text, sizeof text, "(goal <= %gx: missed, %.2fx the goal)", goal, ratio / goal);
    return text;
}
