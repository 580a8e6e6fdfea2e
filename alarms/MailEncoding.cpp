/*
 * Turns CP932 text into the 7-bit pieces of a mail. NormalizeText widens half-width katakana and
 * reports whether a Japanese charset is needed. ConvertToJis walks the text, switching escapes and
 * mapping each double-byte pair through SjisToJis. EncodeHeaderWords and EncodeMimePhrase cut
 * non-ASCII text into encoded words kept within kFoldWidth, and FoldHeaderLines then breaks header
 * lines at spaces. Every walker steps by CharLength, so a lead byte and its trail always move
 * together. The only shared state is the katakana table, built once, and the Message-ID counter.
 */
#include "alarms/MailEncoding.h"

#include "alarms/Cp932.h"

#include <QCoreApplication>
#include <QList>
#include <QSysInfo>

#include <array>
#include <atomic>

namespace mailenc {

namespace {

// Length in bytes of the character starting at i: 2 for a lead byte with its trail.
int CharLength(const QByteArray& text, qsizetype i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A lead byte that is the last byte counts as one byte, so no walker reads past the end.
    return (cp932::IsLeadByte(b) && i + 1 < text.size()) ? 2 : 1;
}

bool IsHigh(const QByteArray& text, qsizetype i) {
    return static_cast<unsigned char>(text[i]) >= 0x80;
}

// Full-width forms of the half-width katakana 0xA1..0xDF, as CP932 bytes.
const std::array<QByteArray, 63>& WideKatakana() {
    // Built on first use; entry b - 0xA1 is the CP932 form of the wide character, e.g. byte 0xB1
    // gives index 16, the full-width 'ア'.
    static const std::array<QByteArray, 63> table = [] {
        static const char16_t wide[63] = {
            u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ',
            u'ョ', u'ッ', u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ',
            u'サ', u'シ', u'ス', u'セ', u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ',
            u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ', u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ',
            u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ', u'ン', u'゛', u'゜'};
        std::array<QByteArray, 63> bytes;
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = cp932::FromUnicode(QStringView(&wide[i], 1));
        return bytes;
    }();
    return table;
}

// JIS X 0208 code of "〓", written where a character has no row.
constexpr char kGetaLead = 0x22;
constexpr char kGetaTrail = 0x2E;

}  // namespace

bool HasNonAscii(const QByteArray& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

bool NormalizeText(QByteArray& text) {
    bool found = false;
    QByteArray out;
    // Doubled because each widened katakana byte becomes two bytes.
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        const int len = CharLength(text, i);
        const auto b = static_cast<unsigned char>(text[i]);
        if (len == 2) {
            found = true;
            out.append(text.mid(i, 2));
        } else if (b >= 0xA1 && b <= 0xDF) {
            found = true;
            out.append(WideKatakana()[b - 0xA1]);
        } else if (b >= 0x80) {
            // Reached by 0x80, 0xA0, 0xFD-0xFF, and by a lead byte left without a trail at the
            // very end.
            out.append('.');
        } else {
            out.append(static_cast<char>(b));
        }
        i += len;
    }
    text = out;
    return found;
}

void SjisToJis(unsigned char& lead, unsigned char& trail) {
    int r;
    // Worked example: lead 0x82 (130) and trail 0xA0 (160) give r = 1 and c = 96; row is 3, and
    // since c > 94 it becomes c = 2 and row 4; the result is lead 0x24 and trail 0x22.
    if (lead >= 129 && lead <= 159) {
        r = lead - 129;
    } else if (lead >= 224 && lead <= 239) {
        r = lead - 193;
    } else {
        lead = trail = 0;
        return;
    }
    int c;
    if (trail >= 64 && trail <= 126) {
        c = trail - 63;
    } else if (trail >= 128 && trail <= 252) {
        c = trail - 64;
    } else {
        lead = trail = 0;
        return;
    }
    // Each Shift-JIS lead byte covers two JIS rows; a trail past the 94th cell falls in the
    // second, even row.
    int row = 2 * r + 1;
    if (c > 94) {
        c -= 94;
        ++row;
    }
    lead = static_cast<unsigned char>(row + 32);
    trail = static_cast<unsigned char>(c + 32);
}

QByteArray ConvertToJis(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 8);
    bool jis = false;
    for (qsizetype i = 0; i < text.size();) {
        const int len = CharLength(text, i);
        if (IsHigh(text, i)) {
            if (!jis) {
                out.append(kEscJis);
                jis = true;
            }
            // A single high byte (not normalised first) has no lead: it falls to 0, 0 too.
            unsigned char lead = len == 2 ? static_cast<unsigned char>(text[i]) : 0;
            // For a single byte this is the byte itself; its zero lead makes SjisToJis return 0,
            // 0.
            unsigned char trail = static_cast<unsigned char>(text[i + len - 1]);
            SjisToJis(lead, trail);
            if (lead == 0 || trail == 0) {
                lead = kGetaLead;
                trail = kGetaTrail;
            }
            out.append(static_cast<char>(lead));
            out.append(static_cast<char>(trail));
        } else {
            if (jis) {
                out.append(kEscAscii);
                jis = false;
            }
            out.append(text[i]);
        }
        i += len;
    }
    // Closes an open JIS run, so the output always ends in ASCII.
    if (jis) out.append(kEscAscii);
    return out;
}

QByteArray Base64Encode(const QByteArray& bytes) { return bytes.toBase64(); }

QByteArray EncodeMimeWord(const QByteArray& run) {
    return "=?ISO-2022-JP?B?" + Base64Encode(ConvertToJis(run)) + "?=";
}

QByteArray EncodeHeaderWords(const QByteArray& header) {
    QByteArray out;
    QByteArray run;
    qsizetype runChars = 0;
    bool inRun = false;
    for (qsizetype i = 0; i < header.size();) {
        const int len = CharLength(header, i);
        if (IsHigh(header, i)) {
            if (!inRun) {
                // The space keeps the encoded word apart from the ASCII before it, since an
                // encoded word must stand as a word of its own.
                out.append(' ');
                inRun = true;
            }
            // The run's ISO-2022-JP size with this character: two bytes each plus the
            // two escapes; flush first when the word would reach 75 characters.
            const qsizetype n = 2 * runChars + 8;
            const qsizetype q = (n + 2) / 3;
            // 16 is the length of "=?ISO-2022-JP?B?", 4 * q is the Base64 length and 2 is "?=".
            // With runChars 17: n = 42, q = 14 and 74 < 75, so the 18th character joins. With
            // runChars 18: n = 44, q = 15 and 78 >= 75, so the word is flushed first, which caps a
            // word at 18 characters.
            if (16 + 4 * q + 2 >= kFoldWidth) {
                out.append(EncodeMimeWord(run));
                out.append(' ');
                run.clear();
                runChars = 0;
            }
            run.append(header.mid(i, len));
            ++runChars;
        } else {
            // The first ASCII byte after a run closes it, and the word is written out before that
            // byte.
            if (inRun) {
                out.append(EncodeMimeWord(run));
                out.append(' ');
                run.clear();
                runChars = 0;
                inRun = false;
            }
            out.append(header[i]);
        }
        i += len;
    }
    if (inRun) {
        out.append(EncodeMimeWord(run));
        out.append(' ');
    }
    return out;
}

QByteArray FoldHeaderLines(const QByteArray& header) {
    QByteArray out;
    qsizetype pos = 0;
    while (pos < header.size()) {
        qsizetype end = header.indexOf("\r\n", pos);
        // A last line with no CR LF still gets one at its end; a block that ends in CR LF adds no
        // empty line.
        const qsizetype next = end < 0 ? header.size() : end + 2;
        if (end < 0) end = header.size();
        // Splitting at single spaces keeps the empty words between double spaces, so rejoining
        // with one space restores the text exactly.
        const QList<QByteArray> words = header.mid(pos, end - pos).split(' ');
        QByteArray line = words.first();
        for (qsizetype w = 1; w < words.size(); ++w) {
            // E.g. a 70-character line plus a 5-character word makes 76 > 75, so the word starts a
            // continuation line. The CR LF and a space take the place of the one space between
            // them.
            if (line.size() + words[w].size() + 1 > kFoldWidth) {
                out.append(line);
                out.append("\r\n ");
                line = words[w];
            } else {
                line.append(' ');
                line.append(words[w]);
            }
        }
        out.append(line);
        out.append("\r\n");
        pos = next;
    }
    return out;
}

QByteArray EncodeMimePhrase(const QByteArray& text) {
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out.append(' ');
        out.append(EncodeMimeWord(chunk));
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const int len = CharLength(text, i);
        // Measures the real ISO-2022-JP size, escapes included, by converting the candidate, where
        // EncodeHeaderWords uses arithmetic. A single character that alone exceeds the width still
        // goes into a word, because flush does nothing on an empty chunk.
        const QByteArray candidate = chunk + text.mid(i, len);
        const qsizetype q = (ConvertToJis(candidate).size() + 2) / 3;
        if (16 + 4 * q + 2 > kFoldWidth) flush();
        chunk.append(text.mid(i, len));
        i += len;
    }
    flush();
    return out;
}

QByteArray DateValue(const QDateTime& when) {
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // In minutes, e.g. UTC+9 gives 540 and "+0900", and UTC-3:30 gives -210, shown as 210 and
    // written "-0330".
    const int offset = when.offsetFromUtc() / 60;
    const int shown = offset < 0 ? -offset : offset;
    // Qt numbers days from Monday as 1 to Sunday as 7, hence the - 1.
    return QByteArray(days[d.dayOfWeek() - 1]) + ", " + QByteArray::number(d.day()).rightJustified(2, '0') + ' ' +
           months[d.month() - 1] + ' ' + QByteArray::number(d.year()) + ' ' +
           t.toString(QStringLiteral("hh:mm:ss")).toLatin1() + ' ' + (offset < 0 ? '-' : '+') +
           QByteArray::number(shown / 60).rightJustified(2, '0') + QByteArray::number(shown % 60).rightJustified(2, '0');
}

namespace {

// A name that may stand after the "@" of a Message-ID as it is: letters, digits, "-" and
// inner dots.
bool PlainHostName(const QByteArray& name) {
    // Rejects empty labels: an empty name, a dot at either end, or two dots in a row.
    if (name.isEmpty() || name.startsWith('.') || name.endsWith('.') || name.contains("..")) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    return true;
}

}  // namespace

QByteArray MessageId(const QString& senderAddress, const QDateTime& when) {
    // Atomic, so two mails made in the same millisecond by this process still get different IDs.
    static std::atomic<quint64> counter{0};
    QByteArray domain;
    const qsizetype at = senderAddress.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) domain = senderAddress.mid(at + 1).toLatin1();
    // Falls back when the sender address has no "@" or its domain is not a plain host name.
    if (!PlainHostName(domain)) domain = QSysInfo::machineHostName().toLatin1();
    if (!PlainHostName(domain)) domain = "localhost";
    return '<' + when.toUTC().toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1() + '.' +
           QByteArray::number(QCoreApplication::applicationPid()) + '.' + QByteArray::number(++counter) + '@' + domain +
           '>';
}

}  // namespace mailenc
