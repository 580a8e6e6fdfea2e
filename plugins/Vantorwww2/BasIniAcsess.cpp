#include "plugins/Vantorwww2/BasIniAcsess.h"

#include "alarms/Cp932.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringDecoder>

namespace {

QByteArray trimmed(const QByteArray& b) { return b.trimmed(); }

bool validUtf8(const QByteArray& bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);  // decoding happens on the conversion to QString
    Q_UNUSED(text);
    return !utf8.hasError();
}

// The longest start of value of at most limit bytes that does not cut a character.
QByteArray cutAtCharacter(const QByteArray& value, qsizetype limit, bool utf8) {
    if (value.size() <= limit) return value;
    if (utf8) {
        qsizetype n = limit;
        while (n > 0 && (static_cast<unsigned char>(value.at(n)) & 0xC0) == 0x80) --n;
        return value.left(n);
    }
    // CP932: a lead byte takes the next byte with it, whatever that byte is.
    qsizetype n = 0;
    while (n < limit) {
        const qsizetype length = cp932::IsLeadByte(static_cast<unsigned char>(value.at(n))) ? 2 : 1;
        if (n + length > limit) break;
        n += length;
    }
    return value.left(n);
}

}  // namespace

QString ReadIniString(const QString& path, const QString& section, const QString& key, int bufferBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QByteArray all = file.readAll();
    bool utf8 = all.startsWith("\xEF\xBB\xBF");
    if (utf8) all.remove(0, 3);
    // Written on Windows the file is CP932; written by an editor here it is UTF-8. A file
    // that is valid UTF-8 throughout is read so (ASCII reads the same either way); a CP932
    // file with Japanese text is almost never valid UTF-8.
    utf8 = utf8 || validUtf8(all);
    const auto text = [utf8](const QByteArray& bytes) {
        return utf8 ? QString::fromUtf8(bytes) : cp932::ToUnicode(bytes);
    };
    bool inSection = false;
    // Every byte that ends a line, starts a comment or a section, or separates a key is
    // ASCII that no CP932 trail byte takes the form of (trail bytes are 0x40 and up), but
    // "]" (0x5D) is one: a section name is read as text before its end is looked for.
    for (const QByteArray& raw : all.split('\n')) {
        const QByteArray line = trimmed(raw);
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[')) {
            QString name = text(line.mid(1));
            const qsizetype close = name.indexOf(u']');
            if (close >= 0) name.truncate(close);
            // The first section of that name is the one read.
            if (inSection) return QString();
            inSection = name.trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0 || text(trimmed(line.left(eq))).compare(key, Qt::CaseInsensitive) != 0) continue;
        QByteArray value = trimmed(line.mid(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        // The buffer holds bytes: the cut comes before the bytes become text.
        return text(cutAtCharacter(value, std::max(0, bufferBytes - 1), utf8));
    }
    return QString();
}
