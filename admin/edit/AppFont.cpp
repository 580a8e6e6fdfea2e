/*
 * Makes the first installed face of kJapaneseFaces, tried under its English then its Japanese
 * name, the application's font.
 */
#include "admin/edit/AppFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

QString UseJapaneseFace() {
    const QStringList installed = QFontDatabase::families();
    for (const JapaneseFace& face : kJapaneseFaces) {
        for (const QString& family : {QString::fromLatin1(face.english), QString::fromUtf8(face.japanese)}) {
            if (!installed.contains(family)) continue;
            // Starts from the current application font, so only the family changes and the size
            // stays.
            QFont font = QApplication::font();
            font.setFamilies({family});
            QApplication::setFont(font);
            return family;
        }
    }
    return {};
}
