// The mail client against a real SMTP server (python3-aiosmtpd on loopback), which
// decodes what it receives with Python's own email package.

#include "SmtpSink.h"
#include "TestSupport.h"
#include "alarms/ClsSMTP.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

const QString kSubject = QStringLiteral("コンピュータ監視の警報");
// Each encoded word is followed by one space on its header line; a decoder keeps the
// one after the last word as text.
const QString kSubjectReceived = kSubject + QLatin1Char(' ');

using vtest::SmtpSink;

// Collects each array element's string form, so a non-array value gives an empty list and
// non-string elements give empty strings; lets whole lists of recipients or header names be
// compared in one QCOMPARE.
QStringList Strings(const QJsonValue& v) {
    QStringList out;
    for (const QJsonValue& e : v.toArray()) out << e.toString();
    return out;
}

}  // namespace

// Sends through ClsSMTP to one shared SmtpSink and checks what the sink decoded. Each test reads
// back its own mail by counting every accepted send in mSent.
class TestSmtpClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Destroys the shared sink after the last test function.
    void cleanupTestCase() { mSink.reset(); }
    void fullSendArrives();
    void bodyRoundTrip_data();
    void bodyRoundTrip();
    void serverFromSenderDomain();
    void datedAndIdentified();
    void boundSocketIsClosedAndReusable();
    void deliveredMailIsNoFailure_data();
    void deliveredMailIsNoFailure();

private:
    // Common settings for every send to the shared sink. The port comes from mSink, so this is
    // only usable after initTestCase has started it.
    void Setup(ClsSMTP& smtp, const QString& server = QStringLiteral("127.0.0.1")) {
        smtp.setTimeout(5000);
        smtp.AddressFrom(QStringLiteral("vantoro@localhost"), QStringLiteral("Vantoro"));
        smtp.setRemoteHostName(server);
        smtp.setRemotePort(mSink->Port());
        smtp.setSubject(kSubject);
    }
    std::unique_ptr<SmtpSink> mSink;
    // Count of mails the shared sink has accepted. Mail() is indexed from 1, so after each
    // successful send the test increments this and reads Mail(mSent) to get that send's mail.
    int mSent = 0;
};

void TestSmtpClient::initTestCase() {
    mSink = std::make_unique<SmtpSink>();
    // A QSKIP in initTestCase skips every test function of the class, since none can run without
    // the server.
    if (!mSink->Start()) QSKIP("python3-aiosmtpd could not be started on loopback");
}

void TestSmtpClient::fullSendArrives() {
    ClsSMTP smtp;
    Setup(smtp);
    QVERIFY(smtp.AddressTo(QStringLiteral("kanri@localhost"), QStringLiteral("管理者 一郎")));
    // A display name containing double quotes checks the quoting; the expected To header below
    // shows them escaped with backslashes inside a quoted string.
    QVERIFY(smtp.AddressTo(QStringLiteral("ops@localhost"), QStringLiteral("Ops \"night\" desk")));
    QVERIFY(smtp.AddressCC(QStringLiteral("cc@localhost"), QStringLiteral("Copy")));
    QVERIFY(smtp.AddressBCC(QStringLiteral("hidden@localhost"), QStringLiteral("Hidden")));
    smtp.Msg(QStringLiteral("サーバー 192.168.1.10 が応答しません"));
    // A lone dot would otherwise end the DATA phase early, and a leading dot would be lost. The
    // received body must show both lines unchanged.
    smtp.Msg(QStringLiteral("."));
    smtp.Msg(QStringLiteral(".hidden file"));

    // The dialogue keeps the event loop running: a timer fires while the mail goes out.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // An interval of 0 fires whenever the event loop gets control, so ticks > 0 proves Send ran
    // the loop instead of blocking it.
    ticker.start(0);
    QVERIFY(smtp.Send());
    ticker.stop();
    ++mSent;
    QCOMPARE(smtp.ErrNumber(), 0);
    QCOMPARE(smtp.ErrStatus(), 0);
    QCOMPARE(smtp.ErrMessage(), QString());
    QVERIFY(ticks > 0);

    const QJsonObject mail = mSink->Mail(mSent);
    QVERIFY(!mail.isEmpty());
    QCOMPARE(mail[QStringLiteral("helo")].toString(), QStringLiteral("vantoro"));
    QCOMPARE(mail[QStringLiteral("mail_from")].toString(), QStringLiteral("vantoro@localhost"));
    // The blind-copy address appears in the envelope recipients, though the header list below
    // names no Bcc.
    QCOMPARE(Strings(mail[QStringLiteral("rcpt_tos")]),
             (QStringList{"kanri@localhost", "ops@localhost", "cc@localhost", "hidden@localhost"}));
    // Exactly these headers, in this order; the blind copy is in no header.
    QCOMPARE(Strings(mail[QStringLiteral("header_names")]),
             (QStringList{"Subject", "From", "To", "cc", "Date", "Message-ID", "MIME-Version", "Content-Type"}));
    QCOMPARE(mail[QStringLiteral("subject")].toString(), kSubjectReceived);
    QCOMPARE(mail[QStringLiteral("from")].toString(), QStringLiteral("\"Vantoro\" <vantoro@localhost>"));
    QCOMPARE(mail[QStringLiteral("to")].toString(),
             QStringLiteral("管理者 一郎 <kanri@localhost>, \"Ops \\\"night\\\" desk\" <ops@localhost>"));
    QCOMPARE(mail[QStringLiteral("cc")].toString(), QStringLiteral("\"Copy\" <cc@localhost>"));
    // The Japanese body makes the client pick iso-2022-jp; the ascii row of bodyRoundTrip shows an
    // all-ASCII body going as us-ascii.
    QCOMPARE(mail[QStringLiteral("charset")].toString(), QStringLiteral("iso-2022-jp"));
    QCOMPARE(mail[QStringLiteral("body")].toString(),
             QStringLiteral("サーバー 192.168.1.10 が応答しません\r\n.\r\n.hidden file\r\n"));
    const QByteArray raw = QByteArray::fromBase64(mail[QStringLiteral("raw_b64")].toString().toLatin1());
    // Every raw byte must be 7-bit and non-NUL, so the headers and body must have arrived fully
    // encoded.
    for (char c : raw) QVERIFY2(static_cast<unsigned char>(c) < 0x80 && c != '\0', "8-bit or NUL byte in the mail");
}

void TestSmtpClient::bodyRoundTrip_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("charset");
    QTest::newRow("ascii") << QStringLiteral("Host down") << QStringLiteral("Host down\r\n") << "us-ascii";
    // The half-width katakana in the input come back as full-width characters, with each voiced
    // mark as a separate ゛, e.g. ﾊﾞ becomes ハ゛.
    QTest::newRow("half-width katakana widened")
        << QStringLiteral("ｻｰﾊﾞｰ ｶﾞ") << QStringLiteral("サーハ゛ー カ゛\r\n") << "iso-2022-jp";
    // 髙 is outside the charset and arrives as the substitute 〓; the rest of the text is kept.
    QTest::newRow("vendor kanji becomes geta")
        << QStringLiteral("髙橋さん") << QStringLiteral("〓橋さん\r\n") << "iso-2022-jp";
    QTest::newRow("bare line feeds become CR LF")
        << QStringLiteral("一行目\n二行目") << QStringLiteral("一行目\r\n二行目\r\n") << "iso-2022-jp";
    // The body already has CR LF line ends and dot lines; it must arrive unchanged apart from one
    // final CR LF.
    QTest::newRow("a dot line and a double dot")
        << QStringLiteral("a\r\n.\r\n..\r\nb") << QStringLiteral("a\r\n.\r\n..\r\nb\r\n") << "us-ascii";
}

void TestSmtpClient::bodyRoundTrip() {
    QFETCH(QString, body);
    QFETCH(QString, received);
    QFETCH(QString, charset);
    ClsSMTP smtp;
    Setup(smtp);
    // The result is not checked here; fullSendArrives covers acceptance of addresses.
    smtp.AddressTo(QStringLiteral("kanri@localhost"), QStringLiteral("管理者"));
    smtp.Msg(body);
    QVERIFY2(smtp.Send(), qPrintable(smtp.ErrMessage()));
    // Pre-increment: this send's mail is the next one the shared sink accepted.
    const QJsonObject mail = mSink->Mail(++mSent);
    QCOMPARE(mail[QStringLiteral("charset")].toString(), charset);
    QCOMPARE(mail[QStringLiteral("body")].toString(), received);
    QCOMPARE(mail[QStringLiteral("subject")].toString(), kSubjectReceived);
}

void TestSmtpClient::serverFromSenderDomain() {
    ClsSMTP smtp;
    smtp.setTimeout(5000);
    smtp.AddressFrom(QStringLiteral("vantoro@127.0.0.1"), QStringLiteral("Vantoro"));
    smtp.setRemoteHostName(QString());  // ignored: the server stays the sender's domain
    QCOMPARE(smtp.RemoteHostName(), QStringLiteral("127.0.0.1"));
    smtp.setRemotePort(mSink->Port());
    // An empty display name is accepted, so the recipient goes without one.
    smtp.AddressTo(QStringLiteral("kanri@localhost"), QString());
    smtp.Msg(QStringLiteral("x"));
    QVERIFY2(smtp.Send(), qPrintable(smtp.ErrMessage()));
    QCOMPARE(mSink->Mail(++mSent)[QStringLiteral("mail_from")].toString(), QStringLiteral("vantoro@127.0.0.1"));
}

// What a mail service expects of every mail, as a standard parser reads it: a Date of
// the moment it was sent, a Message-ID no other mail has, MIME-Version 1.0.
void TestSmtpClient::datedAndIdentified() {
    QList<QJsonObject> mails;
    QList<qint64> before, after;
    for (int i = 0; i < 2; ++i) {
        ClsSMTP smtp;
        Setup(smtp);
        QVERIFY(smtp.AddressTo(QStringLiteral("kanri@localhost"), QStringLiteral("Kanri")));
        smtp.Msg(QStringLiteral("Host down"));
        // Whole-second timestamps around the send bound the Date header. For example, a send
        // starting at second 100 and ending at 101 must carry a Date of 100 or 101.
        before << QDateTime::currentSecsSinceEpoch();
        QVERIFY(smtp.Send());
        after << QDateTime::currentSecsSinceEpoch();
        mails << mSink->Mail(++mSent);
        QVERIFY(!mails.last().isEmpty());
    }
    for (int i = 0; i < 2; ++i) {
        const QJsonValue date = mails[i][QStringLiteral("date")];
        QVERIFY2(date.isDouble(), "no Date a mail parser can read");
        // The header counts whole seconds: the send's second, or the one it ended in.
        QVERIFY2(date.toDouble() >= before[i] && date.toDouble() <= after[i],
                 qPrintable(QStringLiteral("Date %1 outside %2..%3").arg(date.toDouble()).arg(before[i]).arg(after[i])));
        QCOMPARE(mails[i][QStringLiteral("mime_version")].toString(), QStringLiteral("1.0"));
        QVERIFY(mails[i][QStringLiteral("message_id")].toString().endsWith(QStringLiteral("@localhost>")));
    }
    // The two sends may fall in the same second, yet their Message-IDs must still differ.
    QVERIFY(mails[0][QStringLiteral("message_id")].toString() != mails[1][QStringLiteral("message_id")].toString());
}

void TestSmtpClient::boundSocketIsClosedAndReusable() {
    // One socket outlives both ClsSMTP objects. Each send must leave it unconnected, or the next
    // round's connect would find it still in use.
    QTcpSocket socket;
    for (int round = 0; round < 2; ++round) {
        ClsSMTP smtp;
        smtp.SetWinsock(&socket);
        Setup(smtp);
        smtp.AddressTo(QStringLiteral("kanri@localhost"), QString());
        smtp.Msg(QStringLiteral("round %1").arg(round));
        QVERIFY2(smtp.Send(), qPrintable(smtp.ErrMessage()));
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(mSink->Mail(++mSent)[QStringLiteral("body")].toString(), QStringLiteral("round %1\r\n").arg(round));
    }
    // Confirms that no send in this class delivered more or fewer mails than counted.
    QCOMPARE(mSink->MailCount(), mSent);
}


// Once the server has taken the message (250), QUIT trouble does not make it a failed
// mail: QUIT is said once more, and when that fails too only ErrMessage tells.
void TestSmtpClient::deliveredMailIsNoFailure_data() {
    // The number before "SMTP Defined Error" is the last reply code seen. It is 500 when QUIT is
    // refused, and still 250 when the server closed after taking the message.
    QTest::addColumn<QString>("quitMode");
    QTest::addColumn<QString>("message");
    QTest::newRow("QUIT refused") << "refuse"
                                  << "QUIT & Disconnect Failure / 500 SMTP Defined Error: 9006";
    QTest::newRow("closed after 250") << "close"
                                      << "QUIT & Disconnect Failure / 250 SMTP Defined Error: 9006";
}

void TestSmtpClient::deliveredMailIsNoFailure() {
    QFETCH(QString, quitMode);
    QFETCH(QString, message);
    // A separate sink started in the given QUIT mode, so Mail(1) and MailCount refer only to this
    // send, and the shared mSent is untouched.
    SmtpSink sink;
    if (!sink.Start(quitMode)) QSKIP("python3-aiosmtpd could not be started on loopback");
    QTcpSocket socket;
    ClsSMTP smtp;
    smtp.SetWinsock(&socket);
    // A 2 s time-out bounds the wait on a server that closed or refused at QUIT.
    smtp.setTimeout(2000);
    smtp.AddressFrom(QStringLiteral("vantoro@localhost"), QStringLiteral("Vantoro"));
    smtp.setRemoteHostName(QStringLiteral("127.0.0.1"));
    smtp.setRemotePort(sink.Port());
    smtp.setSubject(kSubject);
    smtp.Msg(QStringLiteral("配信済み"));
    QVERIFY(smtp.AddressTo(QStringLiteral("kanri@localhost"), QStringLiteral("管理者")));

    QVERIFY2(smtp.Send(), qPrintable(smtp.ErrMessage()));
    QCOMPARE(smtp.ErrNumber(), 0);
    QCOMPARE(smtp.ErrStatus(), 0);
    // The QUIT trouble shows only in ErrMessage, while ErrNumber and ErrStatus stay 0 and Send
    // returned true.
    QCOMPARE(smtp.ErrMessage(), message);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    // The message that arrived before the QUIT trouble was delivered intact.
    QCOMPARE(sink.Mail(1)[QStringLiteral("body")].toString(), QStringLiteral("配信済み\r\n"));
    QCOMPARE(sink.MailCount(), 1);
}
VANTORO_TEST_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
