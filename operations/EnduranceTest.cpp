// The endurance test: writes a random profile into the connected ECG every few seconds until
// "Beenden" is clicked, and appends one report line per attempt. A debug tool: its texts are
// fixed and English, whatever the language.

#include "operations/EnduranceTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <chrono>
#include <random>

#include "driver/KravixDllApi.h"
#include "ecg/TarnelECGInformations.h"
#include "operations/OperationTexts.h"
#include "util/Hilfsfunktionen.h"
#include "util/RegularFile.h"
#include "util/TextFile.h"

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

// One generator for the whole program run, seeded once from the clock when the program starts.
std::mt19937 g_enduranceGenerator(static_cast<std::mt19937::result_type>(
    std::chrono::system_clock::now().time_since_epoch().count()));

// The highest values drawn: one below the editor's highest level and time.
constexpr int kHighestRandomLevel = kMaxLevel - 1;
constexpr int kHighestRandomTime = kMaxTimeSteps - 1;
constexpr quint32 kCycleWaitMs = 5000;

// Operations that would run their own bus sequence in the middle of a cycle (through the nested
// event loops of the test) and could switch the DALI voltage off under it.
const MainButton kBlockedButtons[] = {MainButton::Send2Luminaire, MainButton::ReadParameters,
                                      MainButton::PermanentStart, MainButton::EnduranceTest};

}  // namespace

QString DefaultEnduranceReportPath() {
#ifdef Q_OS_WIN
    // The user's own temporary folder (%TEMP%, inside the user's profile): a shared C:\Temp may
    // be missing, and anyone can plant a file or a link under a fixed name there.
    return QDir(QDir::tempPath()).filePath(QStringLiteral("KX2EnduranceTest.txt"));
#else
    // Anyone can plant a link under a fixed name in the shared temporary folder: the report goes
    // into a folder no one but this user can write into.
    const auto isPrivate = [](const QByteArray& folder) {
        struct stat st {};
        return folder.startsWith('/') && ::lstat(folder.constData(), &st) == 0 &&
               S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
    };
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (!isPrivate(folder)) {
        const QByteArray perUser =
            QFile::encodeName(QDir::tempPath()) + "/kravix-tool-" + QByteArray::number(::geteuid());
        folder = perUser;
        ::mkdir(folder.constData(), 0700);  // one that was there already is checked the same way
        if (!isPrivate(folder)) {
            // Someone else holds the name: a fresh folder of our own.
            folder = perUser + "-XXXXXX";
            if (!::mkdtemp(folder.data())) return {};
        }
    }
    return QDir(QFile::decodeName(folder)).filePath(QStringLiteral("KX2EnduranceTest.txt"));
#endif
}

bool AppendEnduranceReport(const OperationContext& c, const QString& entry, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QDateTime now = HF_Clock().now();
    QString line = HF_ShortDateStr(now) + QLatin1Char(' ') + HF_LongTimeStr(now) +
                   QLatin1Char(' ') + entry + QStringLiteral("\r\n");

    // Appending keeps an entry's cost flat however long the test has been running.
    QFile file(c.EnduranceReportPath);
#ifdef Q_OS_WIN
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return fail(file.errorString());
#else
    // A link or a device planted under the report's name is refused, never written through.
    const RegularFile opened =
        OpenRegularFile(c.EnduranceReportPath, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW);
    if (opened.notRegular) return fail(QStringLiteral("it is not a regular file"));
    if (opened.fd < 0) {
        if (opened.error == ELOOP) return fail(QStringLiteral("it is a symbolic link"));
        return fail(QString::fromLocal8Bit(std::strerror(opened.error)));
    }
    const int fd = opened.fd;
    if (!file.open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
#endif
    // A last line without its line end (a file edited by hand) must not swallow the new entry.
    if (file.size() > 0 && file.seek(file.size() - 1)) {
        char last = 0;
        if (file.getChar(&last) && last != '\n') line.prepend(QStringLiteral("\r\n"));
    }
    const QByteArray bytes = ToSystemCodePage(line);
    if (file.write(bytes) != bytes.size() || !file.flush()) return fail(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError) return fail(file.errorString());
    return true;
}

void EnduranceTest_End(OperationContext& c) {
    c.stoptest = true;
}

void EnduranceTest_Start(OperationContext& c) {
    // A click that reaches us through another operation's nested event loop starts nothing.
    if (c.isClosed() || c.EnduranceTestRunning || c.ProductionRunning) return;
    c.EnduranceTestRunning = true;
    for (MainButton b : kBlockedButtons) c.view().setButtonEnabled(b, false);
    auto finish = [&c] {
        for (MainButton b : kBlockedButtons) c.view().setButtonEnabled(b, true);
        c.EnduranceTestRunning = false;
        // A close requested during the test happens now that the bus is off.
        c.FinishPendingClose();
    };
    auto code = [&c] { return QString::number(c.driver().KX_GetKXError()); };
    auto text = [&c] { return c.driver().KX_GetKXErrorStr(); };
    auto random = [&c](int highest) {
        if (c.EnduranceRandom) return c.EnduranceRandom(highest);
        return std::uniform_int_distribution<int>(0, highest)(g_enduranceGenerator);
    };

    c.stoptest = false;
    QString U;
    c.SetStateIcon(StateIcon::Yellow);
    c.view().setPanelText(StatusPanel::Progress, QStringLiteral("switch on DALI voltage ..."));
    if (c.driver().KX_SwitchStepUpConverter(1) < 0) {
        c.SetStateIcon(StateIcon::Red);
        c.dialogs().showMessage(c.DriverFailureMessage(true, QLatin1Char(';')));
        finish();
        return;
    }

    QString reportError;
    auto report = [&](const QString& entry) {
        // Decided at the first entry: the folder it may create is made only for a report.
        if (c.EnduranceReportPath.isEmpty()) c.EnduranceReportPath = DefaultEnduranceReportPath();
        return AppendEnduranceReport(c, entry, &reportError);
    };

    // One cycle; false when the report could not be written, which ends the test at once.
    auto runCycle = [&]() -> bool {
        U.clear();
        const TTarnelECGInformations info;
        HF_Clock().processEvents();
        c.SetStateIcon(StateIcon::Yellow);
        c.view().setPanelText(StatusPanel::Progress, QStringLiteral("read battery voltage ..."));
        const int32_t millivolts = c.driver().KX_GetBatteryVoltage();
        if (millivolts < 0) {
            c.SetStateIcon(StateIcon::Red);
            const QString errorCode = code();
            if (!report(QStringLiteral("Get Battery Voltage  ") + errorCode + QLatin1Char(';') +
                        text()))
                return false;
        } else {
            U = HF_VoltsText(millivolts) + QLatin1Char('V');
            c.view().setPanelText(StatusPanel::Battery, QStringLiteral("U_Bat=") + U);
        }

        // The test's own record: the user's profile stays in ECGSettings and the editor, so a
        // later "write parameter" writes what the editor shows.
        TECGSettings drawn{};
        drawn.PON_Level = random(kHighestRandomLevel);
        drawn.Red_Level_1 = random(kHighestRandomLevel);
        drawn.Red_Level_2 = random(kHighestRandomLevel);
        drawn.Time_A = random(kHighestRandomTime);
        drawn.Time_B = random(kHighestRandomTime);
        drawn.Time_C = random(kHighestRandomTime);
        drawn.Time_D = random(kHighestRandomTime);
        drawn.Feature_Word = fwTimer | fwConstantLumen;

        HF_Clock().processEvents();
        c.view().setPanelText(StatusPanel::Progress, QStringLiteral("read GTIN ..."));
        const qint64 gtin = c.driver().KX_SC_ReadGTIN(KX_ECG_ADDRESS);
        if (gtin < 0) {
            const QString errorCode = code();
            if (!report(U + QStringLiteral(";Read GTIN;") + errorCode + QLatin1Char(';') + text()))
                return false;
            c.SetStateIcon(StateIcon::Red);
        }
        HF_Clock().processEvents();

        bool reported = false;
        // Only the maker's ECGs are written, Basic ones included: the test exercises the EEPROM.
        if (info.IsTarnelECGbyGTIN(gtin)) {
            c.view().setButtonCaption(MainButton::Send2Luminaire,
                                      QString::fromLatin1(kPleaseWaitEndurance));
            const EepromWriteImage image = BuildEepromWriteImage(drawn);
            c.view().setPanelText(StatusPanel::Progress, QStringLiteral("parametrisation ..."));
            const int32_t result = c.driver().KX_SC_WriteEepValues(KX_ECG_ADDRESS, 9, image.data(),
                                                                   int32_t(image.size() - 1));
            if (result == 0) {
                c.SetStateIcon(StateIcon::Green);
                reported = report(U + QStringLiteral(";ECG succesfully parameterized!"));
            } else {
                c.SetStateIcon(StateIcon::Red);
                reported = report(U + QStringLiteral(";Error occurred while parameterizing ECG!;") +
                                  text());
            }
        } else {
            c.SetStateIcon(StateIcon::Red);
            reported = report(U + QStringLiteral(";No Tarnel ECG connected!"));
        }
        if (reported) HF_Clock().processEvents();
        // The caption of the current language: the language may have changed during the cycle.
        c.view().setButtonCaption(MainButton::Send2Luminaire, c.Send2LuminaireCaption);
        if (!reported) return false;

        // A stop click is handled during the wait, but the flag is read only after it.
        c.view().setPanelText(StatusPanel::Progress, QStringLiteral("wait a little bit ..."));
        HF_Delay(kCycleWaitMs);
        return true;
    };

    bool reportFailed = false;
    do {
        if (!runCycle()) {
            reportFailed = true;
            break;
        }
    } while (!c.stoptest);

    c.view().setPanelText(StatusPanel::Progress, QStringLiteral("switch off DALI voltage ..."));
    const bool switchOffFailed = c.driver().KX_SwitchStepUpConverter(0) < 0;
    if (switchOffFailed) {
        c.SetStateIcon(StateIcon::Red);
        c.dialogs().showMessage(c.DriverFailureMessage(true));
    }
    if (reportFailed) {
        c.SetStateIcon(StateIcon::Red);
        c.dialogs().showMessage(
            QStringLiteral("Endurance test stopped: the report file %1 could not be written (%2).")
                .arg(QDir::toNativeSeparators(c.EnduranceReportPath), reportError));
    } else if (!switchOffFailed) {
        c.SetStateIcon(StateIcon::Grey);
        // Closing the window asked for the stop: no box that would hold the close up.
        if (!c.closePending()) c.dialogs().showMessage(QStringLiteral("Dauertest beendet"));
    }
    finish();
}
