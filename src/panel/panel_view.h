// The bands of the panel, drawn from one PanelState: the accounts where there are several, the
// header, gauges, the two detail sections and the footer, with dividers between them.
#pragma once

#include "panel/panel_state.h"

#include <QColor>
#include <QWidget>

#include <cstddef>

namespace tidepool {

class AccountRows;
class DetailSection;
class FooterBand;
class GaugeRow;
class HeaderBand;

class PanelView : public QWidget {
    Q_OBJECT
public:
    explicit PanelView(const PanelState& state, QWidget* parent = nullptr);

    // Shows new values; changed fractions move the arcs and bars with their animations.
    void setState(const PanelState& state);
    void finishAnimations();
    // Lets the host's desktop show through the background where a compositor blends windows.
    void setTranslucentMaterial(bool translucent);

    // The colour of a window's detail section: the usage ramp of its fraction.
    static QColor gaugeColor(double fraction);

    static constexpr int PANEL_WIDTH = 290;

signals:
    void dashboardClicked();
    // The row of state.accounts[index] was clicked.
    void accountClicked(size_t index);
    void quitClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccountRows* accountRows_;
    QWidget* accountDivider_;
    HeaderBand* header_;
    GaugeRow* gaugeRow_;
    DetailSection* detail5h_;
    DetailSection* detail7d_;
    FooterBand* footer_;
    bool translucent_ = false;
};

} // namespace tidepool
