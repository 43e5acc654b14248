// Processor time of the production loop against the simulated service box: the real main
// window, driver loader, sound and clock, started and stopped by its own buttons. Only the report
// dialog at the end is answered by this program. It takes wall-clock time, so the long run is made
// by hand:
//
//   bench_production_cpu --seconds 60 --max-cpu-percent 1
//
// Options: --seconds N (how long the run goes before stop is pressed), --max-cpu-percent P (exit
// code 1 when the run used more of one core), --empty (no luminaire ever arrives: the loop only
// polls and waits; otherwise the line brings a new luminaire about every 10 s).

#include <sys/resource.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "driver/KravixDll.h"
#include "main/KravixTool_Main.h"
#include "windows/SignalSound.h"

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    const QCommandLineOption secondsOption("seconds", "length of the run", "N", "60");
    const QCommandLineOption maxOption("max-cpu-percent", "limit for the exit code", "P");
    const QCommandLineOption emptyOption("empty", "no luminaire ever arrives");
    parser.addOptions({secondsOption, maxOption, emptyOption});
    parser.addHelpOption();
    parser.process(app);
    const int seconds = parser.value(secondsOption).toInt();
    const bool empty = parser.isSet(emptyOption);

    QTemporaryDir dir;
    const QString scenario = dir.filePath("scenario.ini");
    // The report lands in a folder of its own; the dialog may keep the proposed name.
    const QString reportDir = dir.filePath("reports");
    const QString reportPath = QDir(reportDir).filePath("report.txt");
    if (!QDir().mkpath(reportDir) ||
        !writeFile(dir.filePath("Kravix_Tool.ini"), "[General]\nLanguage=English\nSound=1\n") ||
        !writeFile(scenario, empty ? "[Line]\nLuminaires=0\n" : "[Line]\nLuminaires=endless\n")) {
        std::fprintf(stderr, "cannot write into %s\n", qPrintable(dir.path()));
        return 2;
    }
    qputenv("KRAVIX_SIM_SCENARIO", QFile::encodeName(scenario));

    KravixDll driver;
    if (!driver.isLoaded()) {
        std::fprintf(stderr, "%s\n", qPrintable(driver.loadError()));
        return 2;
    }
    const ProgramPaths paths = ProgramPaths::forProgram(dir.path());
    SignalSound sound(
        QDir(QCoreApplication::applicationDirPath()).filePath(soundModuleFileName()));
    TFrm_KX_Arch window(driver, sound, paths);
    window.FormCreate();
    window.show();

    // The report dialog gets a file name; a message box (none is expected) is noted and closed.
    QStringList messages;
    bool reportDialogSeen = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* fileDialog = qobject_cast<QFileDialog*>(modal)) {
            reportDialogSeen = true;
            fileDialog->selectFile(reportPath);
            static_cast<QDialog*>(fileDialog)->accept();  // the dialog's own accept, as OK
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            messages << box->text();
            box->accept();
        }
    });
    answerer.start(100);

    double cpu = 0;
    qint64 wallMs = 0;
    QTimer::singleShot(0, [&] {
        const double cpuAtStart = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, [&, cpuAtStart, wall] {
            cpu = processCpuSeconds() - cpuAtStart;
            wallMs = wall.elapsed();
            window.button(MainButton::PermanentStop)->click();
        });
        // The whole run happens inside this click, as it does for the user.
        window.button(MainButton::PermanentStart)->click();
        window.close();
    });
    app.exec();

    int written = -1;
    const QStringList reports = QDir(reportDir).entryList(QDir::Files);
    if (reports.size() == 1) {
        QFile report(QDir(reportDir).filePath(reports[0]));
        if (report.open(QIODevice::ReadOnly)) written = int(report.readAll().count('\n'));
    }
    const double percent = wallMs > 0 ? 100.0 * cpu / (double(wallMs) / 1000.0) : 100.0;
    std::printf(
        "scenario: %s\nwall: %.3f s\nprocess CPU (user+system): %.3f s\n"
        "CPU share: %.3f %% of one core\nluminaires in the report: %d\nmessages: %lld\n",
        empty ? "empty bus" : "production line", double(wallMs) / 1000.0, cpu, percent, written,
        static_cast<long long>(messages.size()));
    for (const QString& m : messages) std::printf("  message: %s\n", qPrintable(m));

    bool ok = wallMs > 0 && reportDialogSeen && messages.isEmpty() && (empty || written > 0);
    if (!ok) std::printf("the run did not go as a production run should\n");
    if (parser.isSet(maxOption) && percent > parser.value(maxOption).toDouble()) {
        std::printf("CPU share above the limit of %s %%\n", qPrintable(parser.value(maxOption)));
        ok = false;
    }
    return ok ? 0 : 1;
}
