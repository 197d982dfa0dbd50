// Building the About dialog.
#include "shell/about_dialog.h"

#include "shell/crab/crab_frames.h"
#include "shell/crab/crab_qimage.h"

#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

namespace tidepool {
namespace {

// The dialog's crab is drawn at three times its size in the tray.
constexpr double ABOUT_CRAB_ENLARGEMENT = 3.0;

} // namespace

QMessageBox* createAboutDialog(double scale) {
    auto* box = new QMessageBox();
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowTitle(QStringLiteral("About Tidepool"));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>Tidepool</b>"));
    box->setInformativeText(QStringLiteral("Version %1").arg(QStringLiteral(TIDEPOOL_VERSION)));
    box->setStandardButtons(QMessageBox::Ok);

    QImage crab = crabQImage(crabRelaxedFrames[0], scale * ABOUT_CRAB_ENLARGEMENT);
    crab.setDevicePixelRatio(scale);
    const QPixmap pixmap = QPixmap::fromImage(crab);
    box->setIconPixmap(pixmap);
    box->setWindowIcon(QIcon(pixmap));
    return box;
}

} // namespace tidepool
