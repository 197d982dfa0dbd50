// One model's line in a detail section: a coloured dot, the model's name and its tokens.
#pragma once

#include "usage/records.h"

#include <QColor>
#include <QWidget>

namespace tidepool {

class ModelRow : public QWidget {
    Q_OBJECT
public:
    ModelRow(const ModelUsage& usage, const QColor& color, QWidget* parent = nullptr);
};

} // namespace tidepool
