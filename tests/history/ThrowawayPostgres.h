#pragma once
// A PostgreSQL server of its own for a test or benchmark: initdb into a temporary folder, run
// on a free localhost port, stop and remove at the end. The server refuses to run as root, so
// as root it runs as the unprivileged user postgres. Connections over TCP need a password (the
// role made by addRole); the socket in the folder lets the superuser in for set-up.

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

class ThrowawayPostgres {
  public:
    ThrowawayPostgres();
    ~ThrowawayPostgres();
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

    // Before the first start: the server speaks TLS too, with a self-signed certificate for
    // 127.0.0.1 (serverCertificate() names it).
    void offerTls() { tls_ = true; }
    QString serverCertificate() const;
    // Creates the cluster on the first call, then starts the server. False with a reason when
    // the server cannot be made or started (a missing PostgreSQL installation included).
    bool start(QString* error);
    // A fast shutdown: open connections are cut, as when the server goes away.
    bool stop(QString* error);

    int port() const { return port_; }
    // A login role with a password, and a database it owns.
    bool addRoleAndDatabase(const QString& role, const QString& password, const QString& database,
                            QString* error);
    // Runs statements as the superuser in the database; rows come back one per line, columns
    // separated by '|'.
    bool sql(const QString& database, const QString& statements, QString* rows, QString* error);
    // A password file (mode 0600) holding the role's password for this server.
    QString writePassFile(const QString& role, const QString& password);
    // postgresql://role@127.0.0.1:port/database
    QString url(const QString& role, const QString& database) const;

    // SIGSTOP (freeze) or SIGCONT to the server and all its processes: open connections stay
    // open and nothing answers, as with a server stuck on its disk.
    bool freeze(bool frozen);

    // Holds an exclusive lock on a table from a connection of its own until destroyed.
    class TableLock {
      public:
        TableLock(ThrowawayPostgres& server, const QString& database, const QString& table);
        ~TableLock();
        TableLock(const TableLock&) = delete;
        TableLock& operator=(const TableLock&) = delete;
        bool held() const { return held_; }

      private:
        QString name_;
        bool held_ = false;
    };

  private:
    QSqlDatabase adminConnection(const QString& name, const QString& database) const;
    bool run(const QString& program, const QStringList& args, QString* error);

    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool initialised_ = false;
    bool tls_ = false;
    bool running_ = false;
};

// A TCP port on loopback that takes connections and never answers (the kernel completes the
// handshake; nobody reads).
class SilentListener {
  public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};
