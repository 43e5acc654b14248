/*
 * Runs a private PostgreSQL server for tests, with its cluster, socket and log in a temporary
 * folder and a loopback port picked at construction. The first start() creates the cluster and
 * later ones reuse it, so data outlives a stop() and start(). Administration goes through the Unix
 * socket as the superuser, while the tests' roles log in over TCP with a password, by way of url()
 * and writePassFile(). freeze(), TableLock and SilentListener imitate a server that hangs, a
 * blocked table and a port that never answers.
 */
#include "tests/history/ThrowawayPostgres.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

namespace {

// Returns the bin folder of the highest installed version, or an empty string, which start() turns
// into an error.
QString findServerBin() {
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    // Compares digits as numbers, so 15 ranks above 9; as plain text 9 would come first.
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(),
              [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) {
        const QString bin = root.filePath(v + QStringLiteral("/bin"));
        // A version folder without initdb cannot create a cluster, so the next lower version is
        // tried.
        if (QFile::exists(bin + QStringLiteral("/initdb"))) return bin;
    }
    return {};
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. A
// result of 0 means failure, and start() checks for it.
int freeLocalPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(s);
    return port;
}

// PostgreSQL's server, initdb and pg_ctl refuse to run as root, so run() and start() switch to the
// user postgres in that case.
bool asRoot() {
    return ::geteuid() == 0;
}

}  // namespace

ThrowawayPostgres::ThrowawayPostgres() : bin_(findServerBin()), port_(freeLocalPort()) {}

ThrowawayPostgres::~ThrowawayPostgres() {
    // dir_ is deleted only after this body ends, so the server has to be gone by then: -w waits
    // for that. The immediate mode skips an orderly shutdown, as the data is about to be deleted
    // anyway.
    if (running_) {
        QString ignored;
        run(bin_ + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            &ignored);
    }
}

// True only if the program ended by itself with code 0. Otherwise *error is set, so the pointer
// must not be null.
bool ThrowawayPostgres::run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    // Puts stderr into the same stream, so readAll() below includes the program's error messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The -- ends runuser's own options; the program's, such as -D, would otherwise be read as
    // runuser's.
    if (asRoot())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"),
                            program} +
                    args);
    else
        p.start(program, args);
    // The 60 seconds must stay above the 30 that pg_ctl is given in start(), or a slow start would
    // be cut off here first.
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        p.kill();
        // Collects the killed process before p is destroyed, since a QProcess must not go away
        // while its program runs.
        p.waitForFinished(5000);
        return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool ThrowawayPostgres::start(QString* error) {
    if (bin_.isEmpty()) {
        *error = QStringLiteral(
            "no PostgreSQL server under /usr/lib/postgresql: install Debian's package "
            "postgresql (scripts/deps.sh does)");
        return false;
    }
    if (!dir_.isValid() || port_ == 0) {
        *error = QStringLiteral("no temporary folder or no free port");
        return false;
    }
    // Done once per object: after a stop() the cluster is still there, and initdb refuses a folder
    // that has content.
    if (!initialised_) {
        if (asRoot()) {
            const passwd* pg = ::getpwnam("postgres");
            if (!pg) {
                *error = QStringLiteral("running as root, but there is no user postgres");
                return false;
            }
            // QTemporaryDir makes the folder accessible to its owner alone, here root, but initdb
            // and the server run as postgres and must create files in it.
            if (::chown(QFile::encodeName(dir_.path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
                *error = QStringLiteral("cannot hand the temporary folder to postgres");
                return false;
            }
        }
        // The C locale keeps sort order and messages the same on every machine, and --no-sync
        // saves the disk flushes that a throwaway cluster does not need.
        if (!run(bin_ + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                  QStringLiteral("--no-sync")},
                 error))
            return false;
        // The superuser through the socket only; everyone else over TCP with a password.
        QFile hba(dir_.filePath(QStringLiteral("data/pg_hba.conf")));
        // Replaces the rules initdb wrote. PostgreSQL takes the first line that matches, so the
        // reject for postgres has to stand above the general TCP line. Truncating keeps the file's
        // owner, so the server can still read it when this runs as root.
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write("local all postgres trust\n"
                      "host all postgres 0.0.0.0/0 reject\n"
                      "host all all 127.0.0.1/32 scram-sha-256\n") < 0) {
            *error = QStringLiteral("cannot write pg_hba.conf: ") + hba.errorString();
            return false;
        }
        hba.close();
        if (tls_) {
            const QString data = dir_.filePath(QStringLiteral("data"));
            // Makes a self-signed certificate for the address clients connect to. -nodes leaves
            // the key without a passphrase, which nobody could type at start-up, and run() makes
            // the files belong to the server's user.
            if (!run(QStringLiteral("openssl"),
                     {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                      QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                      QStringLiteral("-keyout"), data + QStringLiteral("/server.key"),
                      QStringLiteral("-out"), data + QStringLiteral("/server.crt")},
                     error))
                return false;
            // The server refuses a key file that others may read.
            QFile::setPermissions(data + QStringLiteral("/server.key"),
                                  QFile::ReadOwner | QFile::WriteOwner);
            QFile conf(data + QStringLiteral("/postgresql.conf"));
            if (!conf.open(QIODevice::Append) || conf.write("ssl = on\n") < 0) {
                *error = QStringLiteral("cannot switch TLS on: ") + conf.errorString();
                return false;
            }
        }
        // Set only after every step has succeeded, so a half-made cluster is never taken for a
        // finished one.
        initialised_ = true;
    }
    // -w returns once the server accepts connections, at most 30 seconds later. -k puts the socket
    // into the temporary folder, where adminConnection() looks for it, and -l sends the server's
    // output to a log file.
    if (!run(bin_ + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-w"),
              QStringLiteral("-t"), QStringLiteral("30"), QStringLiteral("-l"),
              dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
              QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1")
                  .arg(port_)
                  .arg(dir_.path()),
              QStringLiteral("start")},
             error))
        return false;
    running_ = true;
    return true;
}

// Being self-signed, the certificate is its own root, so a client can verify the server with this
// very file. It exists only after a start() with TLS on.
QString ThrowawayPostgres::serverCertificate() const {
    return dir_.filePath(QStringLiteral("data/server.crt"));
}

// The fast mode disconnects clients and shuts down in order, so the data is ready for the next
// start(). On failure running_ stays true and the destructor tries again.
bool ThrowawayPostgres::stop(QString* error) {
    if (!running_) return true;
    if (!run(bin_ + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")},
             error))
        return false;
    running_ = false;
    return true;
}

// Only registers the connection: the caller opens it and later removes it by name. libpq takes a
// host that begins with a slash as a socket folder, and the port is part of the socket's file
// name.
QSqlDatabase ThrowawayPostgres::adminConnection(const QString& name,
                                                const QString& database) const {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(dir_.path());  // a folder: the server's socket in it
    db.setPort(port_);
    db.setUserName(QStringLiteral("postgres"));
    db.setDatabaseName(database);
    return db;
}

// Suspends or resumes the postmaster and its child processes. Connections stay open but get no
// answer, as with a hung machine. Thaw the server before stop() or the destructor, because a
// suspended process does not act on pg_ctl's signal.
bool ThrowawayPostgres::freeze(bool frozen) {
    QFile pidFile(dir_.filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly)) return false;
    // The first line of postmaster.pid is the process number.
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLong());
    if (postmaster <= 0) return false;
    std::vector<pid_t> pids{postmaster};
    // Linux lists child processes per thread, under /proc/PID/task/TID/children, so each thread's
    // list is read.
    QDir tasks(QStringLiteral("/proc/%1/task").arg(postmaster));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly)) continue;
        // The list is separated by blanks; an empty last part converts to 0 and is dropped.
        for (const QByteArray& child : children.readAll().split(' '))
            if (const long pid = child.trimmed().toLong(); pid > 0) pids.push_back(pid_t(pid));
    }
    // The kill stands before && ok, so one failure does not keep the remaining processes from
    // being signalled.
    bool ok = true;
    // A backend that ended since it was listed (a client that just disconnected) needs no signal.
    for (const pid_t pid : pids)
        ok = (::kill(pid, frozen ? SIGSTOP : SIGCONT) == 0 || errno == ESRCH) && ok;
    return ok;
}

// Holds the lock by leaving a transaction open on a connection of its own. ACCESS EXCLUSIVE blocks
// even plain SELECTs by others, and held_ turns true only if both statements worked.
ThrowawayPostgres::TableLock::TableLock(ThrowawayPostgres& server, const QString& database,
                                        const QString& table)
    : name_(QStringLiteral("throwaway-lock-") + QUuid::createUuid().toString()) {
    QSqlDatabase db = server.adminConnection(name_, database);
    if (!db.open()) return;
    QSqlQuery q(db);
    held_ = q.exec(QStringLiteral("BEGIN")) &&
            q.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
}

ThrowawayPostgres::TableLock::~TableLock() {
    {
        // The false keeps a connection that never opened from being opened now. The block ends the
        // handle's life before removeDatabase, which needs all copies gone.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name_);
}

// Listens but never accepts: the kernel completes the TCP handshake by itself, so a client
// connects and then waits for a reply that never comes.
SilentListener::SilentListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is 0 in the zeroed address, so the kernel picks one; port_ is set only if all three
    // calls succeed.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(socket_, 64) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port_ = ntohs(addr.sin_port);
}

SilentListener::~SilentListener() {
    if (socket_ >= 0) ::close(socket_);
}

// Runs the statements one by one on a fresh superuser connection. Rows come back one per line with
// columns joined by bars, so 1 and NULL give 1|NULL. If the connection cannot be opened, *rows is
// left alone.
bool ThrowawayPostgres::sql(const QString& database, const QString& statements, QString* rows,
                            QString* error) {
    const QString name = QStringLiteral("throwaway-admin-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = adminConnection(name, database);
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            ok = true;
            QStringList out;
            // Splits at every semicolon, even inside a quoted text, so values passed in must not
            // contain one.
            for (const QString& statement :
                 statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (statement.trimmed().isEmpty()) continue;
                QSqlQuery q(db);
                if (!q.exec(statement)) {
                    *error = statement.trimmed() + QStringLiteral(": ") + q.lastError().text();
                    // Stops at the first failure, but earlier statements stay in effect, as each
                    // is committed on its own.
                    ok = false;
                    break;
                }
                while (q.isSelect() && q.next()) {
                    QStringList columns;
                    for (int c = 0; c < q.record().count(); ++c)
                        columns << (q.value(c).isNull() ? QStringLiteral("NULL")
                                                        : q.value(c).toString());
                    out << columns.join(QLatin1Char('|'));
                }
            }
            if (rows) *rows = out.join(QLatin1Char('\n'));
            db.close();
        }
    }
    // Must follow the block above: Qt wants no query or handle to be using a connection when it is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// CREATE DATABASE cannot run inside a transaction, which sending both statements in one string
// would make; sql() sends them separately.
bool ThrowawayPostgres::addRoleAndDatabase(const QString& role, const QString& password,
                                           const QString& database, QString* error) {
    // Names and password come from the test itself, never from outside.
    return sql(QStringLiteral("postgres"),
               QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'; CREATE DATABASE %3 OWNER %1")
                   .arg(role, password, database),
               nullptr, error);
}

// Writes one file per role in libpq's form host:port:database:user:password, where * stands for
// any database. A colon or backslash in the password would need escaping, which is not done here.
QString ThrowawayPostgres::writePassFile(const QString& role, const QString& password) {
    const QString path = dir_.filePath(QStringLiteral("pgpass-") + role);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(port_).arg(role, password).toUtf8());
        f.close();
    }
    // libpq ignores a password file that others may read.
    ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR);
    return path;
}

QString ThrowawayPostgres::url(const QString& role, const QString& database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(role).arg(port_).arg(database);
}
