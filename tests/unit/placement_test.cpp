#include <gtest/gtest.h>

#include <ostream>

#include "shell/placement.h"

namespace shell {

std::ostream& operator<<(std::ostream& out, const Origin& origin) {
    return out << "(" << origin.Left << ", " << origin.Top << ")";
}

namespace {

struct PlacementCase {
    const char* Name;
    MonitorArea Monitor;
    int Width, Height;
    Origin Expected;
};

TEST(DialogPlacement, CentredAcrossAThirdOfTheFreeHeightAboveNeverAboveTheTop) {
    const PlacementCase cases[] = {
        {"the open-file dialog on 1024 x 768", {0, 0, 1024, 768}, 565, 387, {229, 127}},
        {"the same on the test display", {0, 0, 1280, 1024}, 565, 387, {357, 212}},
        {"taller than two thirds of the monitor", {0, 0, 1024, 768}, 565, 600, {229, 56}},
        {"as tall as the monitor", {0, 0, 1024, 768}, 565, 768, {229, 0}},
        {"taller than the monitor starts at its top", {0, 0, 1024, 768}, 565, 900, {229, 0}},
        {"a monitor right of and above the primary", {1024, -200, 2048, 568}, 565, 387, {1253, -73}},
        {"taller than that monitor", {1024, -200, 2048, 568}, 565, 900, {1253, -200}},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(ThirdOfTheWayDown(c.Monitor, c.Width, c.Height), c.Expected) << c.Name;
}

}  // namespace

}  // namespace shell
