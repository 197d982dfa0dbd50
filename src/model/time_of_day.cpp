// timeOfDayText through QDateTime in local time with one shared pattern.
#include "model/time_of_day.h"

#include <QDateTime>

#include <chrono>

namespace tidepool {
namespace {

const QString& timeOfDayPattern() {
    static const QString pattern = QStringLiteral("HH:mm:ss");
    return pattern;
}

} // namespace

QString timeOfDayText(Instant instant) {
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime).toString(timeOfDayPattern());
}

} // namespace tidepool
