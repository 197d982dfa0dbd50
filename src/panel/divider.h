// A one-point separator line between bands of the panel.
#pragma once

#include <QWidget>

namespace tidepool {

class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tidepool
