// The tooltip text: the update line, then each window's reset time where known.
#include "shell/tray/status_tool_tip.h"

#include "model/stats_model.h"
#include "usage/window_text.h"

namespace tidepool {

namespace {

// Builds the tooltip in one string: the update line, then the resets still ahead and, with several
// accounts, a line for each. Every addition brings its own leading newline, so a part left out
// leaves no blank line. The overload for the model gathers the values and the current time and
// hands them to the other one.
void appendReset(QString& text, const std::string& label, std::optional<Instant> resetsAt,
                 Instant now) {
    // A reset exactly at `now` counts as past and gets no line, just like an absent one.
    if (resetsAt && *resetsAt > now) {
        text += QString::fromStdString("\n" + label + " resets " + dayAndClockText(*resetsAt, now));
    }
}

} // namespace

QString statusToolTipText(const QString& updatedString, std::optional<Instant> resets5h,
                          std::optional<Instant> resets7d, Instant now,
                          const std::vector<AccountUsage>& accounts) {
    QString text = updatedString;
    appendReset(text, label5h(), resets5h, now);
    appendReset(text, label7d(), resets7d, now);
    if (accounts.size() >= 2) {
        for (const AccountUsage& account : accounts) {
            text += QString::fromStdString("\n" + accountLineText(account));
        }
    }
    return text;
}

QString statusToolTipText(const StatsModel& model) {
    return statusToolTipText(model.updatedString(), model.snapshot().resets5h,
                             model.snapshot().resets7d, currentInstant(), model.accounts());
}

} // namespace tidepool
