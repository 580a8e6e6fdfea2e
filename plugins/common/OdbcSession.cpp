/*
 * Gives the database checks one ODBC login and one statement, with a way to cancel them from
 * another thread. The constructor sets up the environment and connection handles; Open logs in
 * through SQLDriverConnect, Execute runs one statement and reads its first row, and collect turns
 * the driver's diagnostics into errors_. Around each driver call a CancelScope publishes the
 * handle in OdbcCancel, whose mutex keeps Request and Leave apart, so a cancel either reaches the
 * running call or stops later calls before they start. The destructor logs out, then frees the
 * connection and the environment.
 */
#include "plugins/common/OdbcSession.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>

#include <algorithm>
#include <iterator>

namespace plugin {

namespace {

// SQL_SUCCESS_WITH_INFO counts as success. SQL_NO_DATA does not, so callers that accept it check
// for it themselves.
bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// ODBC passes integer attribute values through the pointer argument of SQLSet*Attr.
SQLPOINTER asPointer(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

// For example, "pa;ss", " x" and "a}" need braces, while "abc" and "" go in bare.
bool needsBraces(const QString& v) {
    if (v.isEmpty()) return false;
    if (v.front().isSpace() || v.back().isSpace()) return true;
    return v.contains(u';') || v.contains(u'{') || v.contains(u'}');
}

// Frees a statement handle on every path out of Execute.
class Statement {
public:
    // If allocation fails the handle stays null, and Execute checks for that through get().
    explicit Statement(SQLHDBC dbc) {
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_))) h_ = SQL_NULL_HSTMT;
    }
    ~Statement() {
        if (h_ != SQL_NULL_HSTMT) {
            // SQL_CLOSE closes a cursor still open from the fetch before the handle is freed.
            SQLFreeStmt(h_, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, h_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT get() const { return h_; }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

}  // namespace

// requested_ is set even when no call is running, so the next Enter refuses and that call is never
// made. Because the mutex is held while cancelling, Leave waits until the cancel returns, so the
// handle cannot be freed in the middle of it.
void OdbcCancel::Request() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (!handle_) return;
    // Both are meant to be called from another thread while the call runs; a driver that
    // cannot cancel answers with an error, and the call ends at its own time-out.
    if (handleType_ == SQL_HANDLE_STMT)
        SQLCancel(static_cast<SQLHSTMT>(handle_));
    else
        SQLCancelHandle(handleType_, static_cast<SQLHANDLE>(handle_));
}

bool OdbcCancel::Requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

bool OdbcCancel::Enter(short handleType, void* handle) {
    std::lock_guard lock(mutex_);
    if (requested_) return false;
    handleType_ = handleType;
    handle_ = handle;
    return true;
}

void OdbcCancel::Leave() {
    std::lock_guard lock(mutex_);
    handle_ = nullptr;
}

namespace {

// Publishes a handle for cancelling for the length of one driver call.
class CancelScope {
public:
    CancelScope(OdbcCancel* cancel, short handleType, void* handle, bool& entered) : cancel_(cancel) {
        // With no OdbcCancel set, calls always run and cannot be cancelled. When Enter refuses,
        // cancel_ is cleared so the destructor does not call Leave.
        entered = !cancel_ || cancel_->Enter(handleType, handle);
        if (!entered) cancel_ = nullptr;
    }
    ~CancelScope() {
        if (cancel_) cancel_->Leave();
    }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    OdbcCancel* cancel_;
};

DbError cancelled() {
    DbError e;
    e.state = QStringLiteral("HY008");
    e.description = QStringLiteral("[Vantoro]cancelled");
    return e;
}

}  // namespace

// For example, "a}b;" becomes "{a}}b;}". Only "}" is doubled, because an opening brace inside
// braces ends nothing.
QString ConnectionValue(const QString& value) {
    if (!needsBraces(value)) return value;
    QString inner = value;
    inner.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return u'{' + inner + u'}';
}

QString ConnectionAttribute(const QString& key, const QString& value) {
    return key + u'=' + ConnectionValue(value);
}

OdbcSession::OdbcSession() {
    SQLHENV env = SQL_NULL_HENV;
    // If a step fails, dbc_ stays null: HasConnection is then false, Open fails with no errors,
    // and close still frees env_ if it was allocated.
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
    env_ = env;
    if (!succeeded(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, asPointer(SQL_OV_ODBC3), 0))) return;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) dbc_ = dbc;
}

OdbcSession::~OdbcSession() { close(); }

// The connection is freed before the environment that owns it. SQLDisconnect is called only after
// a successful login.
void OdbcSession::close() {
    if (dbc_) {
        if (connected_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
        dbc_ = nullptr;
        connected_ = false;
    }
    if (env_) {
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
        env_ = nullptr;
    }
}

void OdbcSession::collect(short handleType, void* handle) {
    errors_.clear();
    if (!handle) return;
    // Diagnostic records are numbered from 1, and the loop ends at the first call that does not
    // succeed, normally SQL_NO_DATA after the last record.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRec(handleType, handle, record, state, &native, text,
                                           static_cast<SQLSMALLINT>(sizeof text), &length);
        if (!succeeded(rc)) break;
        DbError e;
        e.number = native;
        e.state = QString::fromLatin1(reinterpret_cast<const char*>(state));
        // length is the full message length, which may be longer than the buffer. It is clamped to
        // the bytes actually stored, not counting the NUL.
        const int shown = std::clamp<int>(length, 0, static_cast<int>(sizeof text) - 1);
        e.description = QString::fromUtf8(reinterpret_cast<const char*>(text), shown);
        errors_.push_back(e);
    }
}

bool OdbcSession::Open(const QString& connectionString, int loginTimeoutSeconds) {
    errors_.clear();
    // A session logs in only once: a second Open fails and leaves errors_ empty.
    if (!dbc_ || connected_) return false;
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    const SQLULEN timeout = static_cast<SQLULEN>(std::max(1, loginTimeoutSeconds));
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, asPointer(timeout), 0);
    QByteArray in = connectionString.toUtf8();
    SQLCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    SQLRETURN rc = SQL_ERROR;
    bool entered = false;
    {
        // The scope closes as soon as the driver returns, so the handle is no longer published
        // before the buffers are wiped.
        const CancelScope scope(cancel_.get(), SQL_HANDLE_DBC, dbc, entered);
        if (entered)
            rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), static_cast<SQLSMALLINT>(in.size()),
                                  out, static_cast<SQLSMALLINT>(sizeof out), &outLength, SQL_DRIVER_NOPROMPT);
    }
    // Both strings hold the password; it does not stay in memory longer than needed.
    in.fill('\0');
    std::fill(std::begin(out), std::end(out), SQLCHAR{0});
    // A cancel asked for before the login means the driver is never called, and the failure reads
    // HY008.
    if (!entered) {
        errors_ = {cancelled()};
        return false;
    }
    if (!succeeded(rc)) {
        collect(SQL_HANDLE_DBC, dbc);
        return false;
    }
    connected_ = true;
    return true;
}

bool OdbcSession::Execute(const QString& sql, int queryTimeoutSeconds) {
    errors_.clear();
    if (!connected_) return false;
    SQLHDBC dbc = static_cast<SQLHDBC>(dbc_);
    Statement stmt(dbc);
    if (stmt.get() == SQL_NULL_HSTMT) {
        collect(SQL_HANDLE_DBC, dbc);
        return false;
    }
    SQLHSTMT h = stmt.get();
    // Attributes a driver does not support leave its own defaults; that is no failure.
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, asPointer(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, asPointer(SQL_CONCUR_READ_ONLY), 0);
    SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, asPointer(static_cast<SQLULEN>(std::max(1, queryTimeoutSeconds))), 0);
    QByteArray text = sql.toUtf8();
    bool entered = false;
    // Declared after stmt, so the scope is destroyed first: the handle is withdrawn from
    // OdbcCancel before Statement frees it.
    const CancelScope scope(cancel_.get(), SQL_HANDLE_STMT, h, entered);
    if (!entered) {
        errors_ = {cancelled()};
        return false;
    }
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
    // SQL_NO_DATA, from a searched update or delete that touched no rows, counts as a pass.
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
        collect(SQL_HANDLE_STMT, h);
        return false;
    }
    // Opening a result positions it on its first row; an error found only then fails too.
    SQLSMALLINT columns = 0;
    // Zero columns means there is no result set, so nothing is fetched. An empty result
    // (SQL_NO_DATA from SQLFetch) also passes.
    if (succeeded(SQLNumResultCols(h, &columns)) && columns > 0) {
        rc = SQLFetch(h);
        if (!succeeded(rc) && rc != SQL_NO_DATA) {
            collect(SQL_HANDLE_STMT, h);
            return false;
        }
    }
    return true;
}

}  // namespace plugin
