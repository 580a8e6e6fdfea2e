#pragma once
// A scripted SMTP peer on 127.0.0.1 with an ephemeral port, for tests of servers that
// refuse, stay silent, vanish or answer in several lines (a real server cannot be made to
// misbehave on cue). It records the commands and the mail data it got.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace vtest {

inline const QByteArray kSilent = "<silent>";
inline const QByteArray kClose = "<close>";

// One SMTP peer at a time. Replies are looked up by the command's verb ("." for the end
// of the data, "QUIT2" for the second QUIT the server gets); kSilent answers nothing,
// kClose drops the connection.
class ScriptedServer : public QObject {
public:
    explicit ScriptedServer(QByteArray greeting = "220 scripted ready") : mGreeting(std::move(greeting)) {
        mReplies = WellBehaved();
        connect(&mServer, &QTcpServer::newConnection, this, &ScriptedServer::OnConnection);
        mServer.listen(QHostAddress::LocalHost, 0);
    }
    quint16 Port() const { return mServer.serverPort(); }
    void SetReply(const QByteArray& verb, const QByteArray& reply) { mReplies[verb] = reply; }
    // From the next connection on, the server greets and answers as a sound one does.
    void Recover() {
        mGreeting = "220 scripted ready";
        mReplies = WellBehaved();
    }

    QStringList verbs;  // commands in the order received
    QByteArray data;    // the DATA block as received (still dot-stuffed)
    QList<QByteArray> lines;
    int connections = 0;
    int closedConnections = 0;

private:
    static QHash<QByteArray, QByteArray> WellBehaved() {
        return {{"HELO", "250 hello"},    {"MAIL", "250 sender ok"}, {"RCPT", "250 recipient ok"},
                {"DATA", "354 go ahead"}, {".", "250 queued"},       {"QUIT", "221 bye"}};
    }

    void OnConnection() {
        while (QTcpSocket* s = mServer.nextPendingConnection()) {
            ++connections;
            mPeer = s;
            // What an earlier connection left unread is not this one's.
            mBuffer.clear();
            mInData = false;
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                ++closedConnections;
                s->deleteLater();
            });
            connect(s, &QTcpSocket::readyRead, this, [this, s] { OnData(s); });
            Answer(s, mGreeting);
        }
    }
    void Answer(QTcpSocket* s, const QByteArray& reply) {
        if (reply == kSilent) return;
        if (reply == kClose) {
            s->disconnectFromHost();
            return;
        }
        s->write(reply + "\r\n");
    }
    void OnData(QTcpSocket* s) {
        mBuffer += s->readAll();
        qsizetype lf;
        while ((lf = mBuffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = mBuffer.left(lf);
            mBuffer.remove(0, lf + 2);
            if (mInData) {
                if (line != ".") {
                    data += line + "\r\n";
                    continue;
                }
                mInData = false;
                verbs << QStringLiteral(".");
                Answer(s, mReplies.value("."));
                continue;
            }
            lines << line;
            const QByteArray verb = line.split(' ').first().split(':').first().toUpper();
            verbs << QString::fromLatin1(verb);
            // "QUIT2" answers the second QUIT, when given; else "QUIT" answers them all.
            const QByteArray nth = verb + QByteArray::number(verbs.count(QString::fromLatin1(verb)));
            const QByteArray reply = mReplies.value(nth, mReplies.value(verb, "500 unknown"));
            Answer(s, reply);
            if (verb == "DATA" && reply.startsWith("354")) mInData = true;
            if (verb == "QUIT" && reply.startsWith("221")) s->disconnectFromHost();
        }
    }

    QTcpServer mServer;
    QPointer<QTcpSocket> mPeer;
    QByteArray mGreeting;
    QHash<QByteArray, QByteArray> mReplies;
    QByteArray mBuffer;
    bool mInData = false;
};

}  // namespace vtest
