// Choosing the width guide for the status label.
#include "shell/sni/label_width_guide.h"

#include <algorithm>

namespace tidepool {

// Scans the title once, copying other characters and replacing each digit run, then returns the
// result only if some run had more than three digits.
QString labelWidthGuideFor(const QString& title) {
    QString guide;
    guide.reserve(title.size());
    bool longRun = false;
    qsizetype i = 0;
    while (i < title.size()) {
        if (!title[i].isDigit()) {
            guide.append(title[i]);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < title.size() && title[end].isDigit()) {
            ++end;
        }
        const qsizetype length = end - i;
        longRun = longRun || length > 3;
        guide.append(QChar(u'1'));
        // "1234%·5%" becomes "1000%·100%": four digits give "1" and three zeros, and the single
        // digit is raised to three.
        guide.append(QString(std::max<qsizetype>(length, 3) - 1, QChar(u'0')));
        i = end;
    }
    return longRun ? guide : QString::fromUtf16(DEFAULT_LABEL_WIDTH_GUIDE);
}

} // namespace tidepool
