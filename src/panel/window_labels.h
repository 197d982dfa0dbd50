// The labels of the two usage windows, shared by the gauges and the detail sections.
#pragma once

#include <QString>

namespace tidepool {

QString label5h();
QString label7d();

} // namespace tidepool
