// The time-of-day texts through QDateTime in local time.
#include "model/time_of_day.h"

#include <QDateTime>
#include <QLocale>

#include <chrono>

namespace tidepool {
namespace {

QDateTime localDateTime(Instant instant) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    // Without a zone argument it is local time on every Qt 6 release, with no deprecated form.
    return QDateTime::fromMSecsSinceEpoch(milliseconds);
}

} // namespace

QString clockText(Instant instant) {
    return localDateTime(instant).toString(QStringLiteral("HH:mm"));
}

QString dayAndClockText(Instant instant, Instant now) {
    const QDateTime local = localDateTime(instant);
    if (local.date() == localDateTime(now).date()) {
        return local.toString(QStringLiteral("HH:mm"));
    }
    // The C locale, so that the weekday stays English like the rest of the line.
    return QLocale::c().toString(local, QStringLiteral("ddd HH:mm"));
}

} // namespace tidepool
