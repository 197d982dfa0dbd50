// What a usage alert says, and where the shell hands it to be shown.
#pragma once

#include "shell/alerts/alert_crossings.h"
#include "system/instant.h"

#include <QString>

#include <optional>
#include <string>

namespace tidepool {

enum class AlertUrgency { normal, critical };

struct AlertNotice {
    QString summary;
    QString body;
    AlertUrgency urgency = AlertUrgency::normal;

    bool operator==(const AlertNotice&) const = default;
};

// The summary names the window as the panel does and the level ("5時間: 80 % used"), led by
// `account` where there is one ("work · 5時間: 80 % used"); the body
// is the panel's reset line for the window ("Resets Wed 09:05 · in 23 h 5 min"), empty when the
// reset is unknown or already past. A level of 100 % or more is critical. Reads the process's
// time zone.
AlertNotice alertNoticeFor(const AlertCrossing& crossing, std::optional<Instant> resetsAt,
                           Instant now, const std::string& account = {});

// Shows notices; the shell makes one at launch and gives it the action that opens the panel.
class AlertNotifier {
public:
    virtual ~AlertNotifier();
    virtual void notify(const AlertNotice& notice) = 0;
};

} // namespace tidepool
