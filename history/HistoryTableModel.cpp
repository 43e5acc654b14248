#include "history/HistoryTableModel.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include "history/HistorySchema.h"
#include "util/Hilfsfunktionen.h"

namespace {

// The only texts that ever become part of an ORDER BY: column names, never user input.
constexpr const char* kSortColumns[HistoryTableModel::kColumns] = {
    "time_utc", "station", "operation", "gtin", "serial", "result", "message", "eeprom", "verified",
};

bool english(const UiLanguage& language) {
    return language.isEnglish();
}

QString headerText(int column, const UiLanguage& language) {
    static const char* const en[] = {"Time",   "Station", "Operation", "GTIN",    "Serial number",
                                     "Result", "Message", "EEPROM",    "Verified"};
    static const char* const de[] = {"Zeit",     "Station", "Vorgang", "GTIN",   "Seriennummer",
                                     "Ergebnis", "Meldung", "EEPROM",  "Geprüft"};
    return QString::fromUtf8((english(language) ? en : de)[column]);
}

QString operationText(HistoryOperation op, const UiLanguage& language) {
    const bool en = english(language);
    switch (op) {
        case HistoryOperation::Write:
            return en ? QStringLiteral("write") : QStringLiteral("Schreiben");
        case HistoryOperation::Production:
            return en ? QStringLiteral("production") : QStringLiteral("Produktion");
        case HistoryOperation::Read:
            return en ? QStringLiteral("read") : QStringLiteral("Lesen");
    }
    return {};
}

QByteArray csvField(const QString& text) {
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') ||
        field.contains('\n')) {
        field.replace("\"", "\"\"");
        field.prepend('"').append('"');
    }
    return field;
}

QString optionalText(const std::optional<qint64>& v) {
    return v ? QString::number(*v) : QString();
}

}  // namespace

HistoryTableModel::HistoryTableModel(const HistoryTarget& target, const UiLanguage& language,
                                     QObject* parent)
    : QAbstractTableModel(parent),
      target_(target),
      connection_(QStringLiteral("kravix-history-view-%1")
                      .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
      language_(language) {
    usable_ = open(target);
    reload();
}

HistoryTableModel::~HistoryTableModel() {
    removeHistoryConnection(connection_);
}

bool HistoryTableModel::open(const HistoryTarget& target) {
    QSqlDatabase db;
    where_ = target.display();
    if (target.kind == HistoryTarget::Kind::Server) {
        db = addServerConnection(connection_, target);
    } else {
        if (!QFileInfo::exists(target.localFile)) return false;
        db = addSqliteConnection(connection_, target.localFile);
    }
    if (!db.open()) {
        error_ = {target.kind == HistoryTarget::Kind::Server ? HistoryError::Kind::ServerUnreachable
                                                             : HistoryError::Kind::CannotOpen,
                  where_, db.lastError().databaseText().trimmed(), 0};
        return false;
    }
    // Only read here: a database of a newer program is shown by a newer program.
    const int version = readSchemaVersion(db, where_, &error_);
    if (version > kHistorySchemaVersion)
        error_ = {HistoryError::Kind::NewerSchema, where_, {}, version};
    return version >= 1 && version <= kHistorySchemaVersion;
}

void HistoryTableModel::setLanguage(const UiLanguage& language) {
    language_ = language;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

void HistoryTableModel::setFilter(const HistoryFilter& filter) {
    filter_ = filter;
    reload();
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    sortColumn_ = column;
    sortOrder_ = order;
    reload();
}

void HistoryTableModel::refresh() {
    if (!usable_) {
        // The file may have been made since, or the server may answer now.
        removeHistoryConnection(connection_);
        error_ = {};
        usable_ = open(target_);
    }
    reload();
}

bool HistoryTableModel::readFailed(const QString& detail) {
    error_ = {HistoryError::Kind::CannotOpen, where_, detail, 0};
    atEnd_ = true;
    return false;
}

void HistoryTableModel::reload() {
    beginResetModel();
    rows_.clear();
    atEnd_ = !usable_;
    if (usable_) {
        error_ = {};
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        if (q.exec(QStringLiteral("SELECT max(seq) FROM history")) && q.next())
            lastSeq_ = q.value(0).toLongLong();
        else
            readFailed(q.lastError().text());
    }
    endResetModel();
    if (!atEnd_) fetchMore();
}

QString HistoryTableModel::orderBy() const {
    const bool up = sortOrder_ == Qt::AscendingOrder;
    const QString direction = up ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QString sql =
        QStringLiteral(" ORDER BY ") + QLatin1String(kSortColumns[sortColumn_]) + direction;
    // Rows without a value come first going up and last going down, on either database.
    if (sortColumn_ == Gtin || sortColumn_ == Serial || sortColumn_ == Verified)
        sql += up ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST");
    // Equal values in time order: what the indexes on GTIN and serial number hold anyway.
    if (sortColumn_ != Time) sql += QStringLiteral(", time_utc") + direction;
    return sql + QStringLiteral(", seq") + direction;
}

QString HistoryTableModel::commonConditions(QVariantList* values) const {
    QString sql = QStringLiteral("seq <= ?");
    values->append(lastSeq_);
    if (filter_.from.isValid()) {
        sql += QStringLiteral(" AND time_utc >= ?");
        values->append(historyTimeText(filter_.from.startOfDay()));
    }
    if (filter_.to.isValid()) {
        sql += QStringLiteral(" AND time_utc < ?");
        values->append(historyTimeText(filter_.to.addDays(1).startOfDay()));
    }
    return sql;
}

QString HistoryTableModel::selectSql(int limit, qint64 offset, QVariantList* values) const {
    const QString columns = historyColumnList();
    const QString order = orderBy();
    const QString text = filter_.text.trimmed();
    bool isNumber = false;
    const qint64 number = text.toLongLong(&isNumber);
    QString sql;
    if (text.isEmpty()) {
        sql = QStringLiteral("SELECT %1 FROM history WHERE ").arg(columns) +
              commonConditions(values) + order;
    } else if (!isNumber) {
        return QStringLiteral("SELECT %1 FROM history WHERE 1 = 0").arg(columns);
    } else if (limit < 0) {
        values->append(number);
        values->append(number);
        sql = QStringLiteral("SELECT %1 FROM history WHERE (gtin = ? OR serial = ?) AND ")
                  .arg(columns) +
              commonConditions(values) + order;
    } else {
        // One page of each column, merged: each comes straight off its index in the shown
        // order, where "gtin = ? OR serial = ?" would collect and sort every match first.
        QString branches;
        for (const char* column : {"gtin", "serial"}) {
            if (!branches.isEmpty()) branches += QStringLiteral(" UNION ");
            values->append(number);
            branches +=
                QStringLiteral("SELECT * FROM (SELECT seq, %1 FROM history WHERE %2 = ? AND ")
                    .arg(columns, QLatin1String(column)) +
                commonConditions(values) + order +
                QStringLiteral(" LIMIT ?) AS by_%1").arg(QLatin1String(column));
            values->append(qlonglong(offset + limit));
        }
        sql = QStringLiteral("SELECT %1 FROM (%2) AS matches").arg(columns, branches) + order;
    }
    if (limit >= 0) {
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
        values->append(limit);
        values->append(offset);
    }
    return sql;
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_) return;
    QVariantList values;
    const QString sql = selectSql(pageSize_, qint64(rows_.size()), &values);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        readFailed(q.lastError().text());
        return;
    }
    std::vector<HistoryRow> page;
    while (q.next()) page.push_back(historyRowFromQuery(q, 0));
    atEnd_ = int(page.size()) < pageSize_;
    if (page.empty()) return;
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(page.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(page.begin()),
                 std::make_move_iterator(page.end()));
    endInsertRows();
}

bool HistoryTableModel::writeCsv(QIODevice& out, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    QByteArray line;
    for (int c = 0; c < kHistoryColumnCount; ++c) {
        if (c) line += ',';
        line += kHistoryColumns[c];
    }
    line += "\r\n";
    if (out.write(line) != line.size()) return fail(out.errorString());
    if (!usable_) return true;

    QVariantList values;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(selectSql(-1, 0, &values));
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) return fail(q.lastError().text());
    while (q.next()) {
        line.clear();
        for (int c = 0; c < kHistoryColumnCount; ++c) {
            if (c) line += ',';
            const QVariant v = q.value(c);
            if (!v.isNull()) line += csvField(historyValueText(v));
        }
        line += "\r\n";
        if (out.write(line) != line.size()) return fail(out.errorString());
    }
    if (q.lastError().isValid()) return fail(q.lastError().text());
    return true;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const HistoryRow& r = rows_[size_t(index.row())];
    const int column = index.column();
    if (role == Qt::TextAlignmentRole) {
        const bool number = column == Gtin || column == Serial || column == Result;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role == Qt::ToolTipRole && column == Message) return r.message;
    if (role != Qt::DisplayRole) return {};
    switch (column) {
        case Time: {
            const QDateTime local = r.timeUtc.toLocalTime();
            return HF_ShortDateStr(local) + QLatin1Char(' ') + HF_LongTimeStr(local);
        }
        case Station:
            return r.station;
        case Operation:
            return operationText(r.operation, language_);
        case Gtin:
            return optionalText(r.gtin);
        case Serial:
            return optionalText(r.serial);
        case Result:
            return QString::number(r.result);
        case Message:
            return QString(r.message).replace(QLatin1Char('\n'), QLatin1Char(' '));
        case Eeprom:
            return r.eeprom;
        case Verified:
            if (!r.verified) return QString();
            if (english(language_))
                return *r.verified ? QStringLiteral("yes") : QStringLiteral("no");
            return *r.verified ? QStringLiteral("ja") : QStringLiteral("nein");
    }
    return {};
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return QAbstractTableModel::headerData(section, orientation, role);
    // A first click on a column sorts it going up; on the time, newest first.
    if (role == Qt::InitialSortOrderRole)
        return int(section == Time ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    return headerText(section, language_);
}
