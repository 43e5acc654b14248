/*
 * Shows history rows in a Qt table, page by page, while a HistoryReader does the reading. Requests
 * go out with the current ticket_ and query_, and their results come back through answered(),
 * which drops those of an older ticket. A load replaces the rows and fixes lastSeq and waiting in
 * query_; later pages and polls are asked with these. The flags loading_, pagePending_ and
 * pollPending_ tell what is under way and keep a second page or poll from being asked meanwhile.
 */
#include "history/HistoryTableModel.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFont>
#include <QTimeZone>
#include <QTimer>
#include <QVariant>

#include "history/ResultCodes.h"
#include "util/Hilfsfunktionen.h"

namespace {

// sort() passes the table's column number on unchanged as query_.sortColumn, so both lists need
// the same length. Their order has to agree as well, which this does not check.
static_assert(std::size(kHistorySortColumns) == HistoryTableModel::kColumns);

// The computer's time zone by name ("Europe/Berlin"), or by its current offset ("UTC+01:00").
QString localZone() {
    const QString id = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (!id.isEmpty()) return id;
    const int offset = QDateTime::currentDateTime().offsetFromUtc();
    // The sign is set apart from the hours because half an hour west would lose it in the
    // division. An offset of -12600 s gives 3 hours and 1800 s left over, so "UTC-03:30".
    return QStringLiteral("UTC%1%2:%3")
        .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
        .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

QString headerText(int column, const UiLanguage& language) {
    static const char* const en[] = {"Time",   "Station", "Operation", "GTIN",    "Serial number",
                                     "Result", "Message", "EEPROM",    "Verified"};
    static const char* const de[] = {"Zeit",     "Station", "Vorgang", "GTIN",   "Seriennummer",
                                     "Ergebnis", "Meldung", "EEPROM",  "Geprüft"};
    // Both lists follow the order of the column numbers and are not bounds-checked here;
    // headerData() lets only valid sections through.
    const QString text = QString::fromUtf8((language.isEnglish() ? en : de)[column]);
    // The table shows local times; the database and the CSV keep UTC.
    if (column == HistoryTableModel::Time) return text + QStringLiteral(" (%1)").arg(localZone());
    return text;
}

QString operationText(HistoryOperation op, const UiLanguage& language) {
    const bool en = language.isEnglish();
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

QString optionalText(const std::optional<qint64>& v) {
    return v ? QString::number(*v) : QString();
}

}  // namespace

HistoryTableModel::HistoryTableModel(const HistoryTarget& target, const UiLanguage& language,
                                     QObject* parent)
    : QAbstractTableModel(parent),
      target_(target),
      reader_(new HistoryReader(target, this)),
      language_(language) {
    // Connected before the first reload(), so that its answer finds a receiver.
    connect(reader_, &HistoryReader::answered, this,
            [this](const HistoryAnswer& a) { answered(a); });
    reload();
}

HistoryTableModel::~HistoryTableModel() = default;

void HistoryTableModel::setLanguage(const UiLanguage& language) {
    language_ = language;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
    // The rows are stored without any language, so repainting is enough and nothing is read again.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

void HistoryTableModel::setFilter(const HistoryFilter& filter) {
    query_.filter = filter;
    reload();
}

void HistoryTableModel::sort(int column, Qt::SortOrder order) {
    // Qt uses column -1 for "no sorting"; the present order then stays.
    if (column < 0 || column >= kColumns) return;
    query_.sortColumn = column;
    query_.ascending = order == Qt::AscendingOrder;
    // The same rows in another order: the counts stay, only a new first page is read.
    reload(false);
}

void HistoryTableModel::refresh() {
    reload();
}

// Starts a new load and makes the answers still under way worthless. If a sort comes while a
// counting load is open, that load's answer will be dropped along with its counts, so the new load
// has to count in its place. The old rows stay visible until the new ones arrive.
void HistoryTableModel::reload(bool count) {
    // A sort on top of a load still counting keeps asking for the counts.
    count = count || counting_;
    counting_ = count;
    reader_->supersede(++ticket_);
    loading_ = true;
    // Answers to an open page or poll now carry an old ticket and will not clear these flags, so
    // they are cleared here; otherwise no page or poll would be asked again.
    pagePending_ = false;
    pollPending_ = false;
    atEnd_ = true;
    reader_->load(ticket_, query_, pageSize_, count);
    emit changed();
}

void HistoryTableModel::poll() {
    if (loading_ || pollPending_) return;
    pollPending_ = true;
    reader_->poll(ticket_, query_);
}

bool HistoryTableModel::waitUntilLoaded(int milliseconds) {
    // Sleeps until the answer's event comes: the reader's thread keeps the processor. A view
    // that asks for its next page while the answer is handled makes the model busy again: wait
    // for that one too.
    const QDeadlineTimer deadline(milliseconds);
    while (busy() && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        // reload() emits changed at the start of a load too, so the slot looks at busy() and does
        // not quit on the signal alone. With the loop as receiver, connection and timer end
        // together with it.
        connect(this, &HistoryTableModel::changed, &loop, [&] {
            if (!busy()) loop.quit();
        });
        loop.exec();
    }
    return !busy();
}

void HistoryTableModel::answered(const HistoryAnswer& a) {
    if (a.ticket != ticket_) return;
    switch (a.kind) {
        case HistoryAnswer::Kind::Load: {
            loading_ = false;
            error_ = a.error;
            query_.lastSeq = a.lastSeq;
            query_.waiting = a.waiting;
            // A negative number means the load did not count, as after a sort: the earlier counts
            // stay.
            if (a.matching >= 0) {
                matching_ = a.matching;
                total_ = a.total;
            }
            counting_ = false;
            newRows_ = 0;
            beginResetModel();
            rows_ = a.rows;
            // A page that is not full is the last one. With a page size of 200, 199 rows end the
            // view, while exactly 200 cost one more request that comes back empty. An error beside
            // waiting rows concerns the server, so paging through the local rows goes on. Set
            // before endResetModel(), since views may ask for more as soon as the reset ends.
            atEnd_ = int(rows_.size()) < pageSize_ || (a.error.isError() && !a.waiting);
            endResetModel();
            break;
        }
        case HistoryAnswer::Kind::Page: {
            pagePending_ = false;
            if (a.error.isError() && !a.waiting) {
                error_ = a.error;
                // The rows already shown stay, and the view stops asking for a page that would
                // fail again.
                atEnd_ = true;
                break;
            }
            atEnd_ = int(a.rows.size()) < pageSize_;
            if (a.rows.empty()) break;
            const int first = int(rows_.size());
            // Qt wants the last row inclusive: 50 rows after 200 are 200 to 249. An empty page
            // would give a last row before the first, hence the break above.
            beginInsertRows({}, first, first + int(a.rows.size()) - 1);
            rows_.insert(rows_.end(), a.rows.begin(), a.rows.end());
            endInsertRows();
            break;
        }
        case HistoryAnswer::Kind::Poll:
            pollPending_ = false;
            // The server went away or came back: show what is there now.
            if (a.waiting != query_.waiting) {
                reload();
                // reload() has already emitted changed.
                return;
            }
            // A repeated error of the same kind keeps the first text, and a poll without an error
            // leaves error_ standing until the next load.
            if (a.error.kind != error_.kind && a.error.isError()) error_ = a.error;
            newRows_ = std::max<qint64>(0, a.matching);
            break;
    }
    emit changed();
}

bool HistoryTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !atEnd_ && !loading_;
}

void HistoryTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || atEnd_ || loading_ || pagePending_) return;
    pagePending_ = true;
    // The offset is the number of rows held, so only one page may be under way: a second request
    // would ask for the same rows and they would be inserted twice.
    reader_->fetch(ticket_, query_, qint64(rows_.size()), pageSize_);
}

QString HistoryTableModel::localTimeText(const QDateTime& utc) {
    const QDateTime local = utc.toLocalTime();
    return HF_ShortDateStr(local) + QLatin1Char(' ') + HF_LongTimeStr(local);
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
    // Comes before the other tooltips and returns for each column, so a waiting row's result cell
    // shows the note and not the code's name.
    if (query_.waiting) {
        // Rows that have not reached the server yet look different and say why.
        if (role == Qt::FontRole) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        if (role == Qt::ToolTipRole) {
            const QString note = language_.isEnglish()
                                     ? QStringLiteral("Waiting on this station for the server")
                                     : QStringLiteral("Wartet auf dieser Station auf den Server");
            return column == Message ? note + QStringLiteral(": ") + r.message : note;
        }
    }
    if (role == Qt::ToolTipRole && column == Message) return r.message;
    // The code stays the cell's text (it sorts and reads as the column stored); its name, as the
    // command line prints it, comes with it.
    if (role == Qt::ToolTipRole && column == Result) {
        const ResultCodeEntry* entry = findResultCode(r.result);
        return entry ? QString::fromLatin1(entry->name) : QVariant();
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
        case Time:
            return localTimeText(r.timeUtc);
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
            // Works on a copy, to keep the cell on one line; the tooltip still has the line
            // breaks.
            return QString(r.message).replace(QLatin1Char('\n'), QLatin1Char(' '));
        case Eeprom:
            return r.eeprom;
        case Verified:
            // Not recorded is a third state beside yes and no, shown as an empty cell.
            if (!r.verified) return QString();
            if (language_.isEnglish())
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
