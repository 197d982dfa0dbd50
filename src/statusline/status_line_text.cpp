// The status line's text: whole percents, labels, and the estimate's mark.
#include "statusline/status_line_text.h"

#include "usage/percent_text.h"

namespace tidepool {

namespace {

std::string figureText(const char* label, double fraction) {
    return std::string(label) + " " + std::to_string(wholePercent(fraction)) + "%";
}

} // namespace

std::string statusLineText(std::optional<double> pct5h, std::optional<double> pct7d) {
    std::string line;
    if (pct5h) {
        line = figureText("5h", *pct5h);
    }
    if (pct7d) {
        line += (line.empty() ? "" : " \u00B7 ") + figureText("7d", *pct7d);
    }
    return line;
}

std::string estimateLineText(double pct5h, double pct7d) {
    return statusLineText(pct5h, pct7d) + " (est.)";
}

} // namespace tidepool
