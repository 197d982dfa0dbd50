// One model's line in a detail section.
#include "panel/model_row.h"

#include "panel/panel_style.h"
#include "usage/fmt_tok.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tidepool {

namespace {

// Builds one row from a usage record: a hand-painted dot, the name with the spare width, and the
// token count at the right. The given colour reaches only the dot; the texts take their colours
// from the palette. The row keeps no pointers to its parts and has no setter, so new values need a
// new row.
class Dot : public QWidget {
public:
    Dot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
        setFixedSize(SIDE, SIDE);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default pen would add an outline that reaches past the widget's edge and is cut off
        // there.
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(color_, 0.7));
        painter.drawEllipse(QRectF(0, 0, SIDE, SIDE));
    }

private:
    static constexpr int SIDE = 5;
    QColor color_;
};

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Without this the label would guess the format, and a name containing markup could be shown
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

ModelRow::ModelRow(const ModelUsage& usage, const QColor& color, QWidget* parent)
    : QWidget(parent) {
    setObjectName("modelRow");
    // The local variable hides the member function of the same name even within its own
    // initialiser, hence the explicit this.
    const QFont font = caption2Font(this->font());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new Dot(color, this), 0, Qt::AlignVCenter);
    QLabel* name =
        textLabel(QString::fromStdString(usage.name), font, primaryLabelColor(palette()), this);
    name->setObjectName("modelName");
    // A long name gives way to the token count instead of widening the panel.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    QLabel* tokens = textLabel(QString::fromStdString(fmtTok(usage.tokens)), font,
                               secondaryLabelColor(palette()), this);
    tokens->setObjectName("modelTokens");
    layout->addWidget(tokens);
}

} // namespace tidepool
