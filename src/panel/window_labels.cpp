// The labels of the two usage windows.
#include "panel/window_labels.h"

namespace tidepool {

QString label5h() {
    return QStringLiteral("5時間");
}

QString label7d() {
    return QStringLiteral("7日間");
}

} // namespace tidepool
