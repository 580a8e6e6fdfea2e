// The message the mail client builds: header order and contents, display names, the
// charset choice, the envelope, the body's line ends.

#include "TestSupport.h"
#include "alarms/ClsSMTP.h"
#include "alarms/Cp932.h"
#include "alarms/MailEncoding.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// The header block unfolded, one entry per header line.
QList<QByteArray> HeaderLines(const QByteArray& message) {
    // Keeps the header block up to and including the CR LF that ends the last header, dropping the
    // blank line and the body.
    QByteArray head = message.left(message.indexOf("\r\n\r\n") + 2);
    // A CR LF followed by a space is a folded continuation, so replacing it with one space joins
    // the continuation onto the line before it.
    head.replace("\r\n ", " ");
    QList<QByteArray> lines = head.split('\n');
    // Splitting on LF leaves an empty entry after the final LF, and this removes it.
    lines.removeAll(QByteArray());
    for (QByteArray& l : lines) l.chop(1);  // the CR
    return lines;
}

// Returns the first unfolded line whose name matches exactly (case-sensitive, followed by a
// colon), or an empty array when no such header exists; clearKeepsSenderAndSubject relies on that
// empty result for a missing To.
QByteArray Header(const QByteArray& message, const QByteArray& name) {
    for (const QByteArray& l : HeaderLines(message))
        if (l.startsWith(name + ":")) return l;
    return {};
}

}  // namespace

class TestSmtpMessage : public QObject {
    Q_OBJECT
private slots:
    void headersInOrder();
    void dateValue_data();
    void dateValue();
    void messageId_data();
    void messageId();
    void displayName_data();
    void displayName();
    void charsetFollowsTheBody_data();
    void charsetFollowsTheBody();
    void bodyLineEnds_data();
    void bodyLineEnds();
    void clearKeepsSenderAndSubject();
};

// Bcc and cc are added before To, so the order checked below must come from the builder and not
// from the order of the calls.
void TestSmtpMessage::headersInOrder() {
    ClsSMTP smtp;
    smtp.AddressFrom(QStringLiteral("vantoro@mail.test"), QStringLiteral("Vantoro"));
    smtp.setSubject(QStringLiteral("コンピュータ監視の警報"));
    smtp.AddressBCC(QStringLiteral("hidden@mail.test"), QStringLiteral("Hidden"));
    smtp.AddressCC(QStringLiteral("c@mail.test"), QStringLiteral("C"));
    smtp.AddressTo(QStringLiteral("a@mail.test"), QStringLiteral("A"));
    smtp.AddressTo(QStringLiteral("b@mail.test"), QStringLiteral("B"));
    smtp.Msg(QStringLiteral("本文"));
    const QByteArray message = smtp.BuildMessage();

    const QList<QByteArray> lines = HeaderLines(message);
    // Eight lines means Subject, From, To, cc, Date, Message-ID, MIME-Version and Content-Type,
    // with no Bcc header among them.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QByteArray("Subject:  =?ISO-2022-JP?B?GyRCJTMlcyVUJWUhPCU/NEY7ayRON1lKcxsoQg==?= "));
    QCOMPARE(lines[1], QByteArray("From: \"Vantoro\" <vantoro@mail.test>"));
    QCOMPARE(lines[2], QByteArray("To: \"A\" <a@mail.test>, \"B\" <b@mail.test>"));
    QCOMPARE(lines[3], QByteArray("cc: \"C\" <c@mail.test>"));
    QVERIFY2(lines[4].startsWith("Date: "), lines[4].constData());
    QVERIFY2(lines[5].startsWith("Message-ID: <") && lines[5].endsWith("@mail.test>"), lines[5].constData());
    QCOMPARE(lines[6], QByteArray("MIME-Version: 1.0"));
    QCOMPARE(lines[7], QByteArray("Content-Type: text/plain; charset=iso-2022-jp"));
    // The Bcc address travels only in the envelope and must appear nowhere in the message bytes.
    QVERIFY(!message.contains("hidden"));
    // The envelope: To, then cc, then Bcc, whatever order they were added in.
    QCOMPARE(smtp.Recipients(), (QStringList{"a@mail.test", "b@mail.test", "c@mail.test", "hidden@mail.test"}));
    // Building again (a second Send) neither doubles the envelope nor re-encodes the body;
    // the new mail has a Message-ID of its own.
    const QByteArray again = smtp.BuildMessage();
    // Date and Message-ID change from one build to the next, so both are dropped. Splitting the
    // whole message on LF means the body is compared as well as the headers.
    const auto withoutDateAndId = [](const QByteArray& m) {
        QList<QByteArray> kept;
        for (const QByteArray& l : m.split('\n'))
            if (!l.startsWith("Date: ") && !l.startsWith("Message-ID: ")) kept << l;
        return kept;
    };
    QCOMPARE(withoutDateAndId(again), withoutDateAndId(message));
    QVERIFY(Header(again, "Message-ID") != Header(message, "Message-ID"));
    // Still four after the second build, so building does not append the recipients again.
    QCOMPARE(smtp.Recipients().size(), 4);
    // The body is the two-character text as ISO-2022-JP bytes between the escape sequences that
    // switch into and back out of the double-byte set, followed by CR LF.
    QVERIFY(message.endsWith("\r\n\r\n\x1B$B" "K\\J8\x1B(B\r\n"));
}

// The Date header in RFC 5322 form whatever the locale: English names, two-digit day,
// the offset with its sign and minutes (west of UTC, and offsets of half an hour and more).
void TestSmtpMessage::dateValue_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("value");
    // The 999 milliseconds are dropped, not rounded up: the value still reads 09:05:07. An offset
    // of 9 * 3600 seconds prints as +0900.
    QTest::newRow("Tokyo") << QDateTime(QDate(2026, 12, 12), QTime(9, 5, 7, 999), QTimeZone(9 * 3600))
                           << QByteArray("Sat, 12 Dec 2026 09:05:07 +0900");
    QTest::newRow("UTC, first of the month") << QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone(0))
                                             << QByteArray("Fri, 01 Jan 2027 00:00:00 +0000");
    // -(3 * 3600 + 1800) = -12600 seconds, which is minus 3 hours 30 minutes, so -0330. 2028 is a
    // leap year, so 29 February is a valid date.
    QTest::newRow("west of UTC, half an hour") << QDateTime(QDate(2028, 2, 29), QTime(23, 59, 59), QTimeZone(-(3 * 3600 + 1800)))
                                               << QByteArray("Tue, 29 Feb 2028 23:59:59 -0330");
    // 5 * 3600 + 45 * 60 = 20700 seconds, which prints as +0545.
    QTest::newRow("a quarter past") << QDateTime(QDate(2026, 7, 5), QTime(12, 30), QTimeZone(5 * 3600 + 45 * 60))
                                    << QByteArray("Sun, 05 Jul 2026 12:30:00 +0545");
}

void TestSmtpMessage::dateValue() {
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, value);
    // A default-constructed QLocale captures the current default. It is restored before QCOMPARE
    // because a failing compare returns from the slot and would otherwise leave the Japanese
    // locale set for later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QByteArray got = mailenc::DateValue(when);
    QLocale::setDefault(saved);
    QCOMPARE(got, value);
}

// The Message-ID stands at the sender's domain when that is a plain host name, else at
// this machine's name; ids made in the same millisecond still differ.
void TestSmtpMessage::messageId_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("atSenderDomain");
    QTest::newRow("sender's domain") << "vantoro@mail.example.test" << true;
    QTest::newRow("no sender") << "" << false;
    QTest::newRow("domain literal") << "vantoro@[127.0.0.1]" << false;
    QTest::newRow("no domain") << "vantoro@" << false;
}

void TestSmtpMessage::messageId() {
    QFETCH(QString, sender);
    QFETCH(bool, atSenderDomain);
    // 09:05:07.250 at +0900 is 00:05:07.250 UTC, which is why the pattern below expects
    // 20261212000507250: the id starts with the UTC time as year, month, day, hour, minute, second
    // and millisecond.
    const QDateTime when(QDate(2026, 12, 12), QTime(9, 5, 7, 250), QTimeZone(9 * 3600));
    const QByteArray first = mailenc::MessageId(sender, when);
    // Same sender, same instant, so only the two numeric parts after the timestamp can make the
    // ids differ.
    const QByteArray second = mailenc::MessageId(sender, when);
    QVERIFY(first != second);
    // Static, so the pattern is compiled once across all rows. Its host class has no brackets, so
    // a domain literal can never be captured.
    static const QRegularExpression form(QStringLiteral("^<20261212000507250\\.[0-9]+\\.[0-9]+@([A-Za-z0-9.-]+)>$"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(first));
    QVERIFY2(match.hasMatch(), first.constData());
    // The captured host must equal everything after the '@' in the sender.
    if (atSenderDomain)
        QCOMPARE(match.captured(1), sender.mid(sender.indexOf(u'@') + 1));
    else
        QVERIFY(!sender.endsWith(match.captured(1)) || sender.isEmpty());
}

void TestSmtpMessage::displayName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("plain") << QStringLiteral("Ops desk") << QByteArray("To: \"Ops desk\" <a@b.test>");
    // An empty name still produces a quoted empty string ahead of the address.
    QTest::newRow("empty") << QString() << QByteArray("To: \"\" <a@b.test>");
    // Inside the quotes, each quote becomes backslash-quote and each backslash is doubled.
    QTest::newRow("quote and backslash escaped")
        << QStringLiteral("say \"hi\" \\o/") << QByteArray("To: \"say \\\"hi\\\" \\\\o/\" <a@b.test>");
    // Japanese text is encoded words only, never inside quotes; the space and the comma
    // stay inside the word, so the comma cannot split the address list.
    QTest::newRow("japanese with a comma")
        << QStringLiteral("山田, 太郎")
        << "To: " + mailenc::EncodeMimeWord(cp932::FromUnicode(QStringLiteral("山田, 太郎"))) + " <a@b.test>";
    // Each half-width character maps to one full-width character, with the voicing mark kept as
    // its own character instead of being combined with the kana before it.
    QTest::newRow("half-width katakana widened") << QStringLiteral("ｶﾞｽ")
        << "To: " + mailenc::EncodeMimeWord(cp932::FromUnicode(QStringLiteral("カ゛ス"))) + " <a@b.test>";
}

void TestSmtpMessage::displayName() {
    QFETCH(QString, name);
    QFETCH(QByteArray, to);
    ClsSMTP smtp;
    smtp.AddressFrom(QStringLiteral("v@b.test"), QString());
    // AddressTo reports whether the address was taken; each row needs it accepted.
    QVERIFY(smtp.AddressTo(QStringLiteral("a@b.test"), name));
    const QByteArray message = smtp.BuildMessage();
    QCOMPARE(Header(message, "To"), to);
    // An encoded word directly after a quote would mean it had been wrapped in quotes.
    QVERIFY(!Header(message, "To").contains("\"=?"));
}

void TestSmtpMessage::charsetFollowsTheBody_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("charset");
    QTest::newRow("ascii") << QStringLiteral("alarm") << QStringLiteral("host down") << QByteArray("us-ascii");
    QTest::newRow("kanji") << QStringLiteral("alarm") << QStringLiteral("監視") << QByteArray("iso-2022-jp");
    // Half-width katakana alone is enough to need the Japanese charset.
    QTest::newRow("half-width katakana") << QStringLiteral("alarm") << QStringLiteral("ｱ")
                                         << QByteArray("iso-2022-jp");
    // Only the body decides: a Japanese subject travels as encoded words anyway.
    QTest::newRow("japanese subject, ascii body")
        << QStringLiteral("警報") << QStringLiteral("host down") << QByteArray("us-ascii");
    // The euro sign has no CP932 form, so the body is left with ASCII bytes only and the row
    // expects us-ascii.
    QTest::newRow("no CP932 form becomes ?") << QStringLiteral("alarm") << QStringLiteral("5€")
                                             << QByteArray("us-ascii");
}

void TestSmtpMessage::charsetFollowsTheBody() {
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QByteArray, charset);
    ClsSMTP smtp;
    smtp.AddressFrom(QStringLiteral("v@b.test"), QString());
    smtp.setSubject(subject);
    smtp.Msg(body);
    const QByteArray message = smtp.BuildMessage();
    QCOMPARE(Header(message, "Content-Type"), "Content-Type: text/plain; charset=" + charset);
    // Every row must produce seven-bit bytes only, the Japanese ones included, because ISO-2022-JP
    // switches character sets with escape sequences inside the seven-bit range.
    for (char c : message) QVERIFY(static_cast<unsigned char>(c) < 0x80);
}

void TestSmtpMessage::bodyLineEnds_data() {
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QByteArray>("body");
    // Each Msg call becomes one line ending in CR LF.
    QTest::newRow("Msg adds CR LF") << QStringList{"a", "b"} << QByteArray("a\r\nb\r\n");
    // A part that already ends in CR LF gets no second one.
    QTest::newRow("not twice") << QStringList{"a\r\n", "b"} << QByteArray("a\r\nb\r\n");
    // A bare LF and a bare CR each become CR LF, and the final line gets one as well.
    QTest::newRow("bare LF and CR") << QStringList{"a\nb\rc"} << QByteArray("a\r\nb\r\nc\r\n");
    // With no Msg call, the body is still a single CR LF.
    QTest::newRow("no body") << QStringList{} << QByteArray("\r\n");
    // Dot-stuffing happens on the wire, not in the message.
    QTest::newRow("dot line kept") << QStringList{"."} << QByteArray(".\r\n");
}

void TestSmtpMessage::bodyLineEnds() {
    QFETCH(QStringList, parts);
    QFETCH(QByteArray, body);
    ClsSMTP smtp;
    smtp.AddressFrom(QStringLiteral("v@b.test"), QString());
    for (const QString& p : parts) smtp.Msg(p);
    const QByteArray message = smtp.BuildMessage();
    // The four bytes of the blank line are skipped, leaving exactly the body.
    QCOMPARE(message.mid(message.indexOf("\r\n\r\n") + 4), body);
}

void TestSmtpMessage::clearKeepsSenderAndSubject() {
    ClsSMTP smtp;
    smtp.AddressFrom(QStringLiteral("v@host.test"), QStringLiteral("V"));
    smtp.setSubject(QStringLiteral("s"));
    smtp.setRemotePort(2525);
    smtp.AddressTo(QStringLiteral("a@b.test"), QString());
    smtp.Msg(QStringLiteral("old"));
    // Clear drops the recipients and the body and resets the port and host, but keeps the sender
    // and the subject.
    smtp.Clear();
    QCOMPARE(smtp.RemotePort(), 25);
    QCOMPARE(smtp.RemoteHostName(), QString());
    const QByteArray message = smtp.BuildMessage();
    QCOMPARE(Header(message, "From"), QByteArray("From: \"V\" <v@host.test>"));
    // A plain ASCII subject is written as is, not as an encoded word.
    QCOMPARE(Header(message, "Subject"), QByteArray("Subject: s"));
    QCOMPARE(Header(message, "To"), QByteArray());
    QVERIFY(!message.contains("old"));
    QVERIFY(smtp.Recipients().isEmpty());
    // The port is a property, settable by name as well.
    QVERIFY(smtp.setProperty("RemotePort", 2526));
    QCOMPARE(smtp.RemotePort(), 2526);
}

VANTORO_TEST_MAIN(TestSmtpMessage)
#include "tst_smtpmessage.moc"
