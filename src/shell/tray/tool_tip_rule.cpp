// The tooltip rule for an open panel.
#include "shell/tray/tool_tip_rule.h"

namespace tidepool {

QString shownToolTip(const QString& toolTip, bool panelOpen) {
    return panelOpen ? QString() : toolTip;
}

} // namespace tidepool
