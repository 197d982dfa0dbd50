// The bands of the panel.
#include "panel/panel_view.h"

#include "panel/account_rows.h"
#include "panel/detail_section.h"
#include "panel/footer_band.h"
#include "panel/gauge_row.h"
#include "panel/gradient_color.h"
#include "panel/header_band.h"
#include "panel/panel_style.h"
#include "usage/crab_state.h"
#include "usage/window_text.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tidepool {

namespace {

// How much of the window colour stays when the panel is see-through.
constexpr double MATERIAL_OPACITY = 0.92;

// A one-point separator line between bands of the panel.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is looked up at each paint, so a changed palette takes effect with the next
        // repaint.
        painter.fillRect(rect(), separatorColor(palette()));
    }
};

// Both windows' projections take the colour of the higher usage.
void setResetLines(const PanelState& state, DetailSection* detail5h, DetailSection* detail7d) {
    const QColor runsOutColor =
        gradientColor(largerFraction(state.usage.fraction5h, state.usage.fraction7d));
    // Both lines are worded relative to the snapshot's own state.now, not a fresh clock reading,
    // so the two sections agree with each other.
    detail5h->setResetLine(QString::fromStdString(resetsText(state.usage.resets5h, state.now)),
                           QString::fromStdString(runsOutText(state.projected5h, state.now)),
                           runsOutColor);
    detail7d->setResetLine(QString::fromStdString(resetsText(state.usage.resets7d, state.now)),
                           QString::fromStdString(runsOutText(state.projected7d, state.now)),
                           runsOutColor);
}

} // namespace

QColor PanelView::gaugeColor(double fraction) {
    return gradientColor(fraction);
}

PanelView::PanelView(const PanelState& state, QWidget* parent) : QWidget(parent) {
    // The bands are children of this widget, so Qt deletes them with it and the member pointers
    // own nothing. The order they are made in does not place them; the list further down does.
    accountRows_ = new AccountRows(this);
    accountRows_->setObjectName("accountRows");
    accountRows_->setAccounts(state.accounts, state.activeAccount, state.selectedAccount);
    // Signal connected to signal: the index passes through unchanged, so it refers to the accounts
    // last given to setAccounts.
    connect(accountRows_, &AccountRows::accountClicked, this, &PanelView::accountClicked);
    accountDivider_ = new Divider(this);
    // With no accounts this line would separate nothing and sit at the top edge. A hidden widget
    // takes no room in the layout, so the header moves up by its pixel.
    accountDivider_->setVisible(!state.accounts.empty());
    header_ = new HeaderBand(state.updatedString, state.isLoading, this);
    header_->setObjectName("header");
    gaugeRow_ = new GaugeRow(state, this);
    gaugeRow_->setObjectName("gaugeRow");
    detail5h_ = new DetailSection(QString::fromStdString(label5h()), state.usage.fraction5h,
                                  state.usage.w5h, gaugeColor(state.usage.fraction5h), this);
    detail5h_->setObjectName("detail5h");
    detail7d_ = new DetailSection(QString::fromStdString(label7d()), state.usage.fraction7d,
                                  state.usage.w7d, gaugeColor(state.usage.fraction7d), this);
    detail7d_->setObjectName("detail7d");
    // The reset lines are not among the constructor arguments of the detail sections, so they are
    // filled in once both sections exist, as setState does after its setSection calls.
    setResetLines(state, detail5h_, detail7d_);
    footer_ = new FooterBand(this);
    footer_->setObjectName("footer");
    connect(footer_, &FooterBand::dashboardClicked, this, &PanelView::dashboardClicked);
    connect(footer_, &FooterBand::quitClicked, this, &PanelView::quitClicked);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // Fixed width, and a height that follows the bands whenever they change.
    root->setSizeConstraint(QLayout::SetFixedSize);
    // The list order is the order on screen from top to bottom. The plain dividers need no member
    // because nothing changes them later; accountDivider_ is kept since setState shows and hides
    // it.
    const QList<QWidget*> bands = {accountRows_, accountDivider_,   header_,   new Divider(this),
                                   gaugeRow_,    new Divider(this), detail5h_, new Divider(this),
                                   detail7d_,    new Divider(this), footer_};
    // Each band gets the full width, and with no margins on the layout its fixed size makes the
    // panel itself PANEL_WIDTH wide. A band added without this could widen or narrow the whole
    // panel.
    for (QWidget* band : bands) {
        band->setFixedWidth(PANEL_WIDTH);
        root->addWidget(band);
    }
}

// Refreshes the existing widgets in place rather than building new ones, which lets the gauges and
// bars move on from what they show now. It repeats the constructor's steps with the same
// arguments, so a value added to one must be added to the other or the panel would differ between
// its first showing and later updates. The footer takes nothing from the state.
void PanelView::setState(const PanelState& state) {
    accountRows_->setAccounts(state.accounts, state.activeAccount, state.selectedAccount);
    accountDivider_->setVisible(!state.accounts.empty());
    header_->setHeader(state.updatedString, state.isLoading);
    gaugeRow_->setGauges(state);
    detail5h_->setSection(QString::fromStdString(label5h()), state.usage.fraction5h,
                          state.usage.w5h, gaugeColor(state.usage.fraction5h));
    detail7d_->setSection(QString::fromStdString(label7d()), state.usage.fraction7d,
                          state.usage.w7d, gaugeColor(state.usage.fraction7d));
    setResetLines(state, detail5h_, detail7d_);
}

// Passes the call on to the three bands whose figures move, so that the panel shows its final
// values without waiting for the animation clock.
void PanelView::finishAnimations() {
    gaugeRow_->finishAnimations();
    detail5h_->finishAnimations();
    detail7d_->finishAnimations();
}

void PanelView::setTranslucentMaterial(bool translucent) {
    // The flag only selects the fill in paintEvent, so a repaint is enough and no band has to be
    // told.
    translucent_ = translucent;
    update();
}

void PanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor material = palette().color(QPalette::Window);
    // Qt paints a parent before its children, so this background lies under all the bands. The
    // opacity multiplies the palette colour's own alpha: an opaque window colour ends at 0.92.
    painter.fillRect(rect(), translucent_ ? withOpacity(material, MATERIAL_OPACITY) : material);
}

} // namespace tidepool
