#pragma once
// Reading a history database the way an outside tool does: an own connection, plain SQL.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include "history/HistoryRow.h"
#include "tests/support/PortFakes.h"  // PrintTo for QString

// Runs statements (separated by ';') on an SQLite file; rows come back one per line, columns
// separated by '|', NULL for a null. A failure comes back as "ERROR: ...".
inline QString sqliteRows(const QString& file, const QString& statements) {
    const QString name = QStringLiteral("test-reader-") + QUuid::createUuid().toString();
    QStringList out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!db.open()) return QStringLiteral("ERROR: ") + db.lastError().text();
        for (const QString& statement : statements.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (statement.trimmed().isEmpty()) continue;
            QSqlQuery q(db);
            if (!q.exec(statement)) {
                out << QStringLiteral("ERROR: ") + q.lastError().text();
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
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out.join(QLatin1Char('\n'));
}

// The environment a line controller gives the program: no display, the simulated box's scenario
// from folder's scenario.ini, no trace named from outside.
inline QProcessEnvironment lineControllerEnvironment(const QString& folder) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KRAVIX_SIM_TRACE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("KRAVIX_SIM_SCENARIO"), QDir(folder).filePath("scenario.ini"));
    return env;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The rows waiting beside a history file, as lines of the programs' journals.
inline int waitingJournalLines(const QString& databaseFile) {
    const QDir dir(databaseFile + QStringLiteral("-waiting"));
    int lines = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.rows")}, QDir::Files))
        lines += int(fileBytes(dir.filePath(name)).count('\n'));
    return lines;
}
inline bool hasWaitingJournal(const QString& databaseFile) {
    return !QDir(databaseFile + QStringLiteral("-waiting"))
                .entryList({QStringLiteral("*.rows")}, QDir::Files)
                .isEmpty();
}

// A production row of the given serial number with fixed, recognisable values.
inline HistoryRow productionRow(qint64 serial, const QDateTime& timeUtc = {}) {
    HistoryRow row = HistoryRow::now(HistoryOperation::Production);
    if (timeUtc.isValid()) row.timeUtc = timeUtc;
    row.gtin = 4052899000017;
    row.serial = serial;
    row.eeprom = QStringLiteral("FE 7F 3F 00 00 00 00 00 40");
    row.result = 0;
    row.message = QStringLiteral("OK");
    row.verified = true;
    return row;
}

// The database as version 1 of the program wrote it: the tables without the indexes.
inline const char* kVersion1Schema =
    "CREATE TABLE schema_version (version INTEGER NOT NULL);"
    "INSERT INTO schema_version (version) VALUES (1);"
    "CREATE TABLE history (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
    "time_utc TEXT NOT NULL, station TEXT NOT NULL, operation TEXT NOT NULL CHECK (operation IN "
    "('write', 'production', 'read')), gtin INTEGER, serial INTEGER, eeprom TEXT NOT NULL, "
    "result INTEGER NOT NULL, message TEXT NOT NULL, verified INTEGER CHECK (verified IN (0, 1)));"
    "CREATE TABLE outbox (seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, "
    "time_utc TEXT NOT NULL, station TEXT NOT NULL, operation TEXT NOT NULL CHECK (operation IN "
    "('write', 'production', 'read')), gtin INTEGER, serial INTEGER, eeprom TEXT NOT NULL, "
    "result INTEGER NOT NULL, message TEXT NOT NULL, verified INTEGER CHECK (verified IN (0, 1)))";

// Holds the file's write lock from a connection of its own, as another program would.
class FileLock {
  public:
    explicit FileLock(const QString& file) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        held_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~FileLock() { release(); }
    bool held() const { return held_; }
    void release() {
        if (!QSqlDatabase::contains(name_)) return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }

  private:
    QString name_ = QStringLiteral("test-lock-") + QUuid::createUuid().toString();
    bool held_ = false;
};
