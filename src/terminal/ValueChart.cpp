#include "terminal/ValueChart.h"

#include <algorithm>
#include <cstdlib>

namespace karvel::terminal {

namespace {

constexpr int HALF_ROWS = 4;  // on each side of the zero line
// The half-block that leans on the zero line: a lower half above it, an upper half below.
constexpr const char* RISING_HALF = "▄";
constexpr const char* HANGING_HALF = "▀";
constexpr const char* FULL = "█";
constexpr const char* ZERO_LINE = "─";

// The cell of a bar `height` half-rows high in the bar row `row` (1 next to the zero line).
const char* barCell(int height, int row, const char* half) {
    if (height >= 2 * row) {
        return FULL;
    }
    return height == 2 * row - 1 ? half : " ";
}

}  // namespace

ValueChart valueChart(const std::vector<int>& values) {
    int top = 1;
    for (const int value : values) {
        top = std::max(top, std::abs(value));
    }
    const std::string xLabel = "X+" + std::to_string(top);
    const std::string oLabel = "O+" + std::to_string(top);
    // The labels fill the gutter: "X+4" and "O+4" are as wide as each other.
    const std::size_t gutter = xLabel.size();
    const std::string blank(gutter, ' ');
    // Gutter, then the axis: a tick where the scale is labelled.
    ValueChart chart;
    chart.rows = {xLabel + " ┤", blank + " │", std::string(gutter - 1, ' ') + "0 ┼", blank + " │",
                  oLabel + " ┤"};
    chart.firstColumn = gutter + 2;
    for (const int value : values) {
        const int height = (std::abs(value) * HALF_ROWS + top - 1) / top;
        const int above = value > 0 ? height : 0;
        const int below = value < 0 ? height : 0;
        chart.rows[0] += barCell(above, 2, RISING_HALF);
        chart.rows[1] += barCell(above, 1, RISING_HALF);
        chart.rows[2] += ZERO_LINE;
        chart.rows[3] += barCell(below, 1, HANGING_HALF);
        chart.rows[4] += barCell(below, 2, HANGING_HALF);
    }
    return chart;
}

}  // namespace karvel::terminal
