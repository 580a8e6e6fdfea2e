#include "model/LoadedDatabase.h"

#include "model/WriteFailures.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// A file's identity: device and inode, and its birth time where the file system keeps
// one, since a deleted file's inode number may be given to the next file made.
struct Identity {
    bool known = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bornSeconds = 0;
    quint32 bornNanoseconds = 0;
    bool operator==(const Identity& o) const {
        return known == o.known && device == o.device && inode == o.inode && bornSeconds == o.bornSeconds &&
               bornNanoseconds == o.bornNanoseconds;
    }
};

Identity identityOf(const QString& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return {};
    Identity id{true, (quint64(st.stx_dev_major) << 32) | st.stx_dev_minor, st.stx_ino, 0, 0};
    if (st.stx_mask & STATX_BTIME) {
        id.bornSeconds = st.stx_btime.tv_sec;
        id.bornNanoseconds = st.stx_btime.tv_nsec;
    }
    return id;
}

struct Loaded {
    QString path;
    Identity identity;
    bool told = false;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

}  // namespace

namespace loadeddb {

void Remember(const QString& path) {
    Loaded& l = loaded();
    const bool wasTold = l.told;
    const QString gonePath = l.path;
    l = Loaded{path, identityOf(path), false};
    // A file is loaded again: what was said about the one that went is over, and the exit
    // no longer says the program's writes stop, since they go to this file now.
    if (wasTold) {
        writefailures::Succeeded(WriteKind::Database);
        writefailures::Settle(WriteKind::Database, ReplacedText(gonePath));
    }
}

void Forget() { loaded() = Loaded{}; }

bool Writable(const QString& path) {
    Loaded& l = loaded();
    if (!l.identity.known || path != l.path) return true;
    const Identity now = identityOf(path);
    if (now == l.identity) return true;
    if (!l.told) {
        l.told = true;
        writefailures::Report(WriteKind::Database, GoneText(path));
    }
    return false;
}

QString GoneText(const QString& path) {
    return QStringLiteral("管理DBが実行中に削除または移動されました。状況・稼動状況・バックアップは書き込みません: ") +
           QDir::toNativeSeparators(path);
}

QString ReplacedText(const QString& path) {
    return QStringLiteral("管理DBが実行中に削除または移動されました。再読込までの間、状況は書き込んでいません: ") +
           QDir::toNativeSeparators(path);
}

}  // namespace loadeddb
