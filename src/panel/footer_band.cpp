// The panel's footer.
#include "panel/footer_band.h"

#include "panel/panel_icons.h"
#include "panel/panel_style.h"

#include <QFontInfo>
#include <QHBoxLayout>
#include <QPushButton>

namespace tidepool {

namespace {

// A compact bordered button in the caption text style, its symbol as tall as the text.
QPushButton* smallButton(const QString& text, const QIcon& icon, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    const QFont font = captionFont(parent->font());
    button->setFont(font);
    // QFontInfo reports the pixel size of the font in use, where QFont::pixelSize gives -1 for a
    // font set in points. A size of 11 pixels gives a 12 by 12 icon.
    const int side = QFontInfo(font).pixelSize() + 1;
    button->setIconSize(QSize(side, side));
    // Neither a click nor the Tab key moves the keyboard focus to these buttons.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The dashboard button takes all the spare width and the quit button keeps its own size. Their
// clicks are passed on as the band's own signals, so the owner connects to the band and not to its
// buttons.
FooterBand::FooterBand(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    const QColor symbolColor = palette().color(QPalette::ButtonText);

    QPushButton* dashboard = smallButton(tr("ダッシュボード"), barChartIcon(symbolColor), this);
    dashboard->setObjectName("dashboardButton");
    dashboard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(dashboard, 1);

    QPushButton* quit = smallButton(QString(), powerIcon(symbolColor), this);
    quit->setObjectName("quitButton");
    quit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(quit);

    connect(dashboard, &QPushButton::clicked, this, &FooterBand::dashboardClicked);
    connect(quit, &QPushButton::clicked, this, &FooterBand::quitClicked);
}

} // namespace tidepool
