// The status line's text: whole percents, labels, and the estimate's mark.
#include "statusline/status_line_text.h"

#include "usage/percent_text.h"

namespace tidepool {

namespace {

// Joins the figures that are present, each a label with its whole percent; the estimate goes
// through the same function and gets its mark appended.
std::string figureText(const char* label, double fraction) {
    return std::string(label) + " " + std::to_string(wholePercent(fraction)) + "%";
}

} // namespace

std::string statusLineText(std::optional<double> fraction5h, std::optional<double> fraction7d) {
    std::string line;
    if (fraction5h) {
        line = figureText("5h", *fraction5h);
    }
    if (fraction7d) {
        // With the 7d figure alone `line` is still empty, and no separator is put in front.
        line += (line.empty() ? "" : " \u00B7 ") + figureText("7d", *fraction7d);
    }
    return line;
}

std::string estimateLineText(double fraction5h, double fraction7d) {
    return statusLineText(fraction5h, fraction7d) + " (est.)";
}

} // namespace tidepool
