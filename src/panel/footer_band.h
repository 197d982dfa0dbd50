// The panel's footer: the dashboard button across the row and the quit button beside it.
#pragma once

#include <QWidget>

namespace tidepool {

class FooterBand : public QWidget {
    Q_OBJECT
public:
    explicit FooterBand(QWidget* parent = nullptr);

signals:
    void dashboardClicked();
    void quitClicked();
};

} // namespace tidepool
