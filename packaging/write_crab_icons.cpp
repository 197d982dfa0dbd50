// Writes the crab icon at every installed size: OUT-DIR/<n>x<n>/apps/<name>.png.
#include "crab_icon.h"

#include <QDir>
#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: write_crab_icons OUT-DIR ICON-NAME\n", stderr);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : tidepool::CRAB_ICON_SIZES) {
        // Both %2 take the size, so 48 gives OUT-DIR/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        // mkpath also succeeds when the folder exists, so a repeated run writes the icons again.
        // The first failure ends the program and leaves the sizes already written in place.
        if (!QDir().mkpath(folder) ||
            !tidepool::crabIconImage(size).save(folder + QLatin1Char('/') + name + ".png", "PNG")) {
            std::fprintf(stderr, "write_crab_icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
