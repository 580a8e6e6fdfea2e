#pragma once
// Mail servers that let a wait of an alarm mail run to its time-out, each with the error
// that mail ended with. A check round (and an immediate check) keeps one for its life
// (engine/CheckSession.h): a later alarm mail of the same round to such a server fails at
// once with that same error instead of holding the round for the time-out again. The next
// round starts with an empty record, so the server is tried afresh there.

#include <QHash>
#include <QString>
#include <QtGlobal>

class SilentMailServers {
public:
    // The error record of the mail that waited in vain, as ClsSMTP reports it.
    struct Failure {
        qint32 status = 0;
        qint32 number = 0;
        QString description;
        QString source;
        QString message;
    };

    // Null when the server has not been found silent.
    const Failure* Find(const QString& host, qint32 port) const {
        const auto it = failures_.constFind(Key(host, port));
        return it == failures_.constEnd() ? nullptr : &it.value();
    }
    // The first failure stays: later mails repeat the error the server first caused.
    void Note(const QString& host, qint32 port, const Failure& failure) {
        const QString key = Key(host, port);
        if (!failures_.contains(key)) failures_.insert(key, failure);
    }

private:
    // Host names compare without case, as the name service does.
    static QString Key(const QString& host, qint32 port) {
        return host.toLower() + QLatin1Char(':') + QString::number(port);
    }

    QHash<QString, Failure> failures_;
};
