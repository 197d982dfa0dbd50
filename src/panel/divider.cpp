// A one-point separator line between bands of the panel.
#include "panel/divider.h"

#include "panel/panel_style.h"

#include <QPainter>

namespace tidepool {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), separatorColor(palette()));
}

} // namespace tidepool
