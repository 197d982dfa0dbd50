// The panel's header: the title, the last-update text and, while loading, the spinner.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace tidepool {

class ActivitySpinner;

class HeaderBand : public QWidget {
    Q_OBJECT
public:
    HeaderBand(const QString& updatedString, bool isLoading, QWidget* parent = nullptr);

    void setHeader(const QString& updatedString, bool isLoading);

private:
    QLabel* updated_;
    ActivitySpinner* spinner_;
};

} // namespace tidepool
