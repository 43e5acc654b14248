// The production history's costs: the History window's first page on a large history (open,
// filter, sort), and the commit of one row against the production cycle's 3 s wait.
//
// bench_history                                  everything, 1,000 and 1,000,000 rows
// bench_history --benchmark_filter='/1000$|Commit'  the quick run CTest makes
//
// The databases lie in temporary folders on the build's disk (a commit's sync must reach it).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "tests/history/ThrowawayPostgres.h"

namespace {

// The production cycle waits 3 s for the next luminaire; a row's commit comes out of it.
constexpr double kProductionWaitSeconds = 3.0;

struct BigHistory {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-history-XXXXXX")};
    HistoryTarget target;
};

// A history of the given number of rows, made once: a row every 20 s on three stations, with the
// program's own schema and indexes.
BigHistory* historyOf(int rows) {
    static std::map<int, std::unique_ptr<BigHistory>> made;
    auto& slot = made[rows];
    if (slot) return slot.get();
    slot = std::make_unique<BigHistory>();
    openHistory(QStringLiteral("Bench"), QString(), slot->dir.path());  // creates the schema
    slot->target = HistoryTarget::fromSetting(QString(), slot->dir.path());
    const QString name = QStringLiteral("bench-fill-%1").arg(rows);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(slot->target.localFile);
        db.open();
        QSqlQuery q(db);
        db.transaction();
        const bool ok = q.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO history (id, time_utc, station, operation, gtin, serial, eeprom, "
                "result, message, verified) SELECT lower(hex(randomblob(16))), "
                "strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || (i * 20) || ' seconds'), "
                "'Line ' || (i % 3 + 1), CASE i % 10 WHEN 0 THEN 'write' WHEN 1 THEN 'read' "
                "ELSE 'production' END, 4052899000017 + (i % 5) * 7, 100000 + i, "
                "'FE 7F 3F 00 00 00 00 00 40', CASE WHEN i % 50 = 0 THEN -3 ELSE 0 END, "
                "CASE WHEN i % 50 = 0 THEN 'no ECG' ELSE 'OK' END, 1 FROM n")
                .arg(rows));
        db.commit();
        if (!ok) std::fprintf(stderr, "filling failed: %s\n", qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return slot.get();
}

// The first page as the window shows it on opening: connect, check the version, newest first.
void BM_OpenFirstPage(benchmark::State& state) {
    BigHistory* h = historyOf(int(state.range(0)));
    for (auto _ : state) {
        HistoryTableModel model(h->target, QStringLiteral("English"));
        model.waitUntilLoaded(60000);
        if (model.rowCount() != 200) state.SkipWithError("no full first page");
    }
}

// A serial number typed into the filter: the rows of one luminaire.
void BM_FilterSerialFirstPage(benchmark::State& state) {
    const int rows = int(state.range(0));
    HistoryTableModel model(historyOf(rows)->target, QStringLiteral("English"));
    int i = 0;
    for (auto _ : state) {
        model.setFilter({QString::number(100000 + 1 + (i++ * 7919) % rows), {}, {}});
        model.waitUntilLoaded(60000);
        if (model.rowCount() != 1) state.SkipWithError("not one row");
    }
}

// A GTIN typed into the filter: a fifth of all rows match, newest first.
void BM_FilterGtinFirstPage(benchmark::State& state) {
    HistoryTableModel model(historyOf(int(state.range(0)))->target, QStringLiteral("English"));
    for (auto _ : state) {
        model.setFilter({QStringLiteral("4052899000024"), {}, {}});
        model.waitUntilLoaded(60000);
        if (model.rowCount() == 0) state.SkipWithError("no rows");
    }
}

// A week in the middle of the history.
void BM_FilterDateRangeFirstPage(benchmark::State& state) {
    const int rows = int(state.range(0));
    HistoryTableModel model(historyOf(rows)->target, QStringLiteral("English"));
    const QDate middle = QDate(2024, 1, 1).addDays(qint64(rows) * 20 / 2 / 86400);
    for (auto _ : state) {
        model.setFilter({QString(), middle, middle.addDays(6)});
        model.waitUntilLoaded(60000);
        if (model.rowCount() == 0) state.SkipWithError("no rows");
    }
}

// A column without an index: the database sorts every row to find the first page.
void BM_SortByMessageFirstPage(benchmark::State& state) {
    HistoryTableModel model(historyOf(int(state.range(0)))->target, QStringLiteral("English"));
    int i = 0;
    for (auto _ : state) {
        model.sort(HistoryTableModel::Message, i++ % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        model.waitUntilLoaded(60000);
        if (model.rowCount() != 200) state.SkipWithError("no full first page");
    }
}

// A descending sort on the result, EEPROM or verified column: off their indexes.
void BM_SortDescendingFirstPage(benchmark::State& state) {
    HistoryTableModel model(historyOf(int(state.range(0)))->target, QStringLiteral("English"));
    model.waitUntilLoaded(60000);
    int i = 0;
    for (auto _ : state) {
        const int columns[] = {HistoryTableModel::Result, HistoryTableModel::Eeprom,
                               HistoryTableModel::Verified};
        model.sort(columns[i++ % 3], Qt::DescendingOrder);
        model.waitUntilLoaded(60000);
        if (model.rowCount() != 200) state.SkipWithError("no full first page");
    }
}

// The CSV export of every row, on its own thread as the window starts it.
void BM_ExportAll(benchmark::State& state) {
    BigHistory* h = historyOf(int(state.range(0)));
    HistoryQuery all;
    all.lastSeq = std::numeric_limits<qint64>::max();
    for (auto _ : state) {
        HistoryExport job(h->target, all, h->dir.filePath(QStringLiteral("export.csv")));
        HistoryExport::Result result;
        QEventLoop loop;
        QObject::connect(&job, &HistoryExport::finished, [&](const HistoryExport::Result& r) {
            result = r;
            loop.quit();
        });
        loop.exec();
        if (result.rows != state.range(0)) state.SkipWithError("not every row exported");
    }
}

HistoryRow benchRow(qint64 serial) {
    HistoryRow row = HistoryRow::now(HistoryOperation::Production);
    row.gtin = 4052899000017;
    row.serial = serial;
    row.eeprom = QStringLiteral("FE 7F 3F 00 00 00 00 00 40");
    row.message = QStringLiteral("OK");
    row.verified = true;
    return row;
}

// One luminaire's rows: the attempt before the write goes out, then its outcome.
void recordLuminaires(benchmark::State& state, IHistory& history, RecordOutcome expected) {
    qint64 serial = 0;
    for (auto _ : state) {
        const HistoryRow row = benchRow(serial++);
        if (history.recordAttempt(row) != expected || history.record(row) != expected)
            state.SkipWithError("not recorded");
    }
}

void BM_RecordPerLuminaire_SqliteFullSync(benchmark::State& state) {
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-commit-XXXXXX"));
    auto history = openHistory(QStringLiteral("Bench"), QString(), dir.path());
    recordLuminaires(state, *history, RecordOutcome::Stored);
}

enum ServerState { Healthy, Frozen, Locked, Silent };

// The same station recording while its server answers, is frozen (SIGSTOP), has its table
// locked by another client, or is a listener that never answers.
void BM_RecordPerLuminaire_Server(benchmark::State& state) {
    static ThrowawayPostgres server;
    static bool ready = false;
    static QString error;
    if (!ready && error.isEmpty()) {
        const QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (server.start(&error) && server.addRoleAndDatabase(QStringLiteral("kravix"), password,
                                                              QStringLiteral("history"), &error)) {
            qputenv("PGPASSFILE", QFile::encodeName(server.writePassFile("kravix", password)));
            ready = true;
        }
    }
    if (!ready) {
        state.SkipWithError(qPrintable(error));
        for (auto _ : state) {
        }
        return;
    }
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-commit-XXXXXX"));
    QString url = server.url(QStringLiteral("kravix"), QStringLiteral("history"));
    // The schema is made while the server answers, as on a station that ran before.
    {
        auto history = openHistory(QStringLiteral("Bench"), url, dir.path());
        history->record(benchRow(-1));
        history->waitUntilSent(10000);
    }
    SilentListener silent;
    std::unique_ptr<ThrowawayPostgres::TableLock> lock;
    switch (state.range(0)) {
        case Frozen:
            server.freeze(true);
            break;
        case Locked:
            lock = std::make_unique<ThrowawayPostgres::TableLock>(server, QStringLiteral("history"),
                                                                  QStringLiteral("history"));
            break;
        case Silent:
            url = QStringLiteral("postgresql://kravix@127.0.0.1:%1/history").arg(silent.port());
            break;
    }
    auto history = openHistory(QStringLiteral("Bench"), url, dir.path());
    recordLuminaires(state, *history, RecordOutcome::Waiting);
    lock.reset();
    server.freeze(false);
    history.reset();
}

// Collects the mean times to set them side by side at the end.
class Collector final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                seconds[r.benchmark_name()] =
                    r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

BENCHMARK(BM_OpenFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSerialFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterGtinFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterDateRangeFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByMessageFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortDescendingFirstPage)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportAll)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPerLuminaire_SqliteFullSync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordPerLuminaire_Server)
    ->ArgName("server")
    ->Arg(Healthy)
    ->Arg(Frozen)
    ->Arg(Locked)
    ->Arg(Silent)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    std::printf("\nFirst page, 1,000,000 rows against 1,000 rows:\n");
    for (const auto& [name, seconds] : collector.seconds) {
        const std::string suffix = "/1000000";
        if (name.size() <= suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string small = name.substr(0, name.size() - suffix.size()) + "/1000";
        if (!collector.seconds.count(small)) continue;
        std::printf("  %-32s %9.2f ms against %7.2f ms: %6.1f times%s\n",
                    name.substr(0, name.size() - suffix.size()).c_str(), seconds * 1e3,
                    collector.seconds[small] * 1e3, seconds / collector.seconds[small],
                    seconds < 1.0 ? "" : "  (over a second)");
    }
    std::printf(
        "\nRecording one luminaire (attempt and outcome) against the production cycle's "
        "3 s wait:\n");
    static const char* const states[] = {"healthy", "frozen", "locked", "silent"};
    for (const auto& [name, seconds] : collector.seconds) {
        if (name.find("RecordPerLuminaire") == std::string::npos) continue;
        std::string shown = name;
        for (int i = 0; i < 4; ++i)
            if (name.size() > 2 && name[name.size() - 2] == ':' && name.back() == char('0' + i))
                shown = std::string("server ").append(states[i]);
        if (name.find("Sqlite") != std::string::npos) shown = "SQLite file";
        std::printf("  %-20s %9.3f ms: %.3f %% of the wait\n", shown.c_str(), seconds * 1e3,
                    seconds / kProductionWaitSeconds * 100.0);
    }
    return 0;
}
