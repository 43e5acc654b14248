#pragma once
// Where the history goes, decided from the INI value HistoryDatabase: an SQLite file, or a
// PostgreSQL server whose rows wait in the local file while it does not answer. An address with
// a password is refused: the password comes only from PostgreSQL's own password file or
// environment, so it never stands in the INI file, a log line or a message.

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "history/HistoryError.h"

// The SQLite file used when HistoryDatabase is empty.
inline constexpr const char* kDefaultHistoryFileName = "KravixHistory.db";

struct HistoryTarget {
    enum class Kind {
        SqliteFile,  // rows go into localFile
        Server,      // rows go to the PostgreSQL server, waiting in localFile's outbox
        Refused,     // the value cannot be used: rows wait in localFile's outbox; see refusal
    };
    Kind kind = Kind::SqliteFile;
    QString localFile;  // absolute path
    QString user;       // may be empty: PostgreSQL's default user
    QString host;
    int port = 5432;
    QString database;
    // libpq parameters from the address's query ({"sslmode", "verify-full"}, ...), decoded.
    QList<std::pair<QString, QString>> parameters;
    HistoryError refusal;

    // Every keyword and value the connection is made with, in order: host, port, dbname, user,
    // then programsOwn, then the address's parameters (libpq takes the last value of a keyword).
    QList<std::pair<QString, QString>> libpqKeywords(
        const QList<std::pair<QString, QString>>& programsOwn) const;

    // The file path, or "postgresql://user@host:port/dbname". Never holds a password.
    QString display() const;

    // value: HistoryDatabase as read from the INI file; dataDir: the folder the INI file lives
    // in, where the default file lies and relative paths start.
    static HistoryTarget fromSetting(const QString& value, const QString& dataDir);
};

// keywords as libpq's connection text: keyword='value' separated by blanks, every value quoted
// with its backslashes and quotes escaped, so no value can end early or add a keyword. A value
// can hold neither a NUL nor (Qt's driver turns it into a blank) a ';': the address with one is
// refused before it comes here.
QString libpqConnectionText(const QList<std::pair<QString, QString>>& keywords);
