// The status item's common base.
#include "shell/status_item.h"

namespace tidepool {

StatusItem::StatusItem(QObject* parent) : QObject(parent) {}

StatusItem::~StatusItem() = default;

} // namespace tidepool
