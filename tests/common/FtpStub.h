#pragma once
// A loopback server standing in for an FTP server that misbehaves, for the FTP check:
// Refuse answers each connection with 421 and closes it (the attempt fails at once, and
// the check pauses before its next one); Silent takes the connection and never says a
// word (the transfer waits on). It counts what it saw, for a test to wait on.

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace vtest {

class FtpStub : public QObject {
public:
    enum class Mode { Refuse, Silent };
    explicit FtpStub(Mode mode) : mode_(mode) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                if (mode_ == Mode::Silent) {
                    held_.emplace_back(s);
                    continue;
                }
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    ++closed;
                    s->deleteLater();
                });
                s->write("421 Service not available\r\n");
                s->disconnectFromHost();
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // The check's parameter string for this server ("127.0.0.1:<port>/x|...").
    QString Parameter(int timeOut, int waitTime, int retry) const {
        return QStringLiteral("127.0.0.1:%1/x|%2|%3|%4|anonymous|").arg(port()).arg(timeOut).arg(waitTime).arg(retry);
    }
    // The check is inside what this server makes it wait on: the pause after a refused
    // attempt, or a transfer the server holds.
    bool CheckWaits() const { return mode_ == Mode::Refuse ? closed >= 1 : connections >= 1; }

    int connections = 0;
    int closed = 0;  // refused connections that have ended

private:
    const Mode mode_;
    QTcpServer server_;
    std::vector<std::unique_ptr<QTcpSocket>> held_;
};

}  // namespace vtest
