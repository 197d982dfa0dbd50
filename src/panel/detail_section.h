// The detail section of one window: its title and totals, the usage bar, its largest models.
#pragma once

#include "usage/records.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tidepool {

class UsageBar;

class DetailSection : public QWidget {
    Q_OBJECT
public:
    DetailSection(const QString& title, double pct, const WindowData& data, const QColor& color,
                  QWidget* parent = nullptr);

    void setSection(const QString& title, double pct, const WindowData& data, const QColor& color);
    void finishAnimations();

    static constexpr int shownModels = 3;

private:
    void rebuildModelRows(const WindowData& data, const QColor& color);

    QVBoxLayout* layout_;
    QLabel* title_;
    QLabel* totals_;
    UsageBar* bar_;
    std::vector<QWidget*> rows_;
};

// "45K  /  12 msgs": the window's tokens and its assistant messages.
QString detailTotalsText(const WindowData& data);

} // namespace tidepool
