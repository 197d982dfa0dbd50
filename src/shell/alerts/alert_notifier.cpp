// The texts of a usage alert.
#include "shell/alerts/alert_notifier.h"

#include "usage/window_text.h"

namespace tidepool {
namespace {

// The panel's reset line, as a sentence.
QString resetSentence(std::optional<Instant> resetsAt, Instant now) {
    QString text = QString::fromStdString(resetsText(resetsAt, now));
    // Indexing the first character of an empty string is out of range, so an empty reset line
    // passes through as it is.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

} // namespace

AlertNotice alertNoticeFor(const AlertCrossing& crossing, std::optional<Instant> resetsAt,
                           Instant now, const std::string& account) {
    QString window =
        QString::fromStdString(crossing.window == AlertWindow::fiveHours ? label5h() : label7d());
    if (!account.empty()) {
        window = QString::fromStdString(account) + QStringLiteral(" \u00B7 ") + window;
    }
    // arg() replaces only the %1; the percent sign followed by a space is not a placeholder and
    // stays in the text.
    return {window + QStringLiteral(": %1 % used").arg(crossing.levelPercent),
            resetSentence(resetsAt, now),
            crossing.levelPercent >= 100 ? AlertUrgency::critical : AlertUrgency::normal};
}

// Defined out of line so that the abstract class has one source file to hold its virtual table.
AlertNotifier::~AlertNotifier() = default;

} // namespace tidepool
