/*
 * Sets the application font to the first installed face of kJapaneseFaces, changing only the
 * family of the current font.
 */
#include "console/AppFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

QString UseJapaneseFace() {
    const QStringList installed = QFontDatabase::families();
    for (const char* face : kJapaneseFaces) {
        const QString family = QString::fromLatin1(face);
        // Exact, case-sensitive match; list order decides which face wins when both are installed.
        if (!installed.contains(family)) continue;
        QFont font = QApplication::font();
        font.setFamilies({family});
        QApplication::setFont(font);
        return family;
    }
    return {};
}
