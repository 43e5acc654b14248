// File > History… on the real main window, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "ecg/TarnelECGInformations.h"
#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "main/KravixTool_Main.h"
#include "windows/AccessibleControls.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"
#include "windows/HistoryWindow.h"

namespace {

QAction* fileMenuAction(TFrm_KX_Arch& window, const QString& text) {
    for (QAction* menu : window.menuBar()->actions())
        if (menu->menu())
            for (QAction* action : menu->menu()->actions())
                if (ShownText(action->text()) == text) return action;
    return nullptr;
}

}  // namespace

TEST(HistoryMenu, OpensOneWindowOverTheProgramsHistoryInTheChosenLanguage) {
    FakePorts p;
    // The window uses the fakes in p, so it is declared after them and destroyed before them.
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
    window.FormCreate();
    IHistory* history = window.controller().history();
    ASSERT_NE(history, nullptr);
    history->record(HistoryRow::now(HistoryOperation::Write));  // a row to be listed

    window.controller().Deutsch1Click();
    // Looked up after the switch to German, when the entry no longer reads "History…".
    QAction* entry = fileMenuAction(window, QString::fromUtf8("Historie…"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    THistoryWindow* shown = window.historyWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), "Historie");
    // The rows must have been loaded before they are counted; the wait has a limit, so a load that
    // never ends fails the test.
    ASSERT_TRUE(shown->model().waitUntilLoaded(10000));
    EXPECT_EQ(shown->tbl_History->model()->rowCount(), 1);

    // The window already open is re-titled by the switch, without being opened again.
    window.controller().English1Click();
    EXPECT_EQ(shown->windowTitle(), "History");
    fileMenuAction(window, QString::fromUtf8("History…"))->trigger();
    EXPECT_EQ(window.historyWindow(), shown);  // raised, not opened twice
}

// A line engineer watches the History window during a run with a half-second cycle: the pace is
// there as the luminaires are written, and stays once the stop button has ended the run.
TEST(HistoryMenu, ShowsThePaceOfTheProductionRunAsItGoes) {
    FakePorts p;
    {
        QFile ini(QDir(p.programDir()).filePath("Kravix_Tool.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nProductionCycleMilliseconds=500\n");
    }
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
    window.FormCreate();
    ASSERT_EQ(window.controller().context().ProductionCycleMs, 500u);
    fileMenuAction(window, QString::fromUtf8("History…"))->trigger();
    THistoryWindow* shown = window.historyWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->lbl_Pace->isVisibleTo(shown));  // no run yet

    // Luminaire k is connected 5 k + 0.2 s into the run and stays until the next one comes.
    const qint64 t0 = p.clock.elapsedMs;
    p.driver.onCall = [&](const std::string& call) {
        const qint64 k = (p.clock.elapsedMs - t0 - 200) / 5000;
        if (call.rfind("KX_SC_", 0) != 0) return;
        p.driver.set("KX_SC_ReadGTIN", k >= 1 ? PremiumPlusECGGTINs1[0] : KX_NO_GTIN);
        p.driver.set("KX_DALI_IsDaliError", k >= 1 ? 0 : 1);
        p.driver.set("KX_SC_ReadSerialNumber", 700 + k);
    };
    QString duringTheRun;
    p.clock.onDelay = [&](quint32) {
        if (p.driver.writes.size() == 2 && duringTheRun.isEmpty())
            duringTheRun = shown->lbl_Pace->text();
        if (p.driver.writes.size() == 3 || p.clock.elapsedMs - t0 > 60000)
            window.button(MainButton::PermanentStop)->click();
    };
    ModalScript script({[](QWidget*) { ModalScript::press(Qt::Key_Escape); }});  // the report
    window.button(MainButton::PermanentStart)->click();

    EXPECT_EQ(script.unexpected, 0);
    EXPECT_EQ(p.driver.writes.size(), 3u);
    // Written at 5.5, 10.5 and 15.5 s, each connected 0.3 s before the poll that found it: the
    // run counts from half-way between the polls.
    EXPECT_EQ(duringTheRun,
              "Latest production run: 2 luminaires, 12.0 luminaires per minute, connection to "
              "write 0.25 s on average");
    EXPECT_TRUE(shown->lbl_Pace->isVisibleTo(shown));
    EXPECT_EQ(shown->lbl_Pace->text(),
              "Latest production run: 3 luminaires, 12.0 luminaires per minute, connection to "
              "write 0.25 s on average");
    window.controller().Deutsch1Click();
    EXPECT_EQ(shown->lbl_Pace->text(),
              QString::fromUtf8("Letzter Produktionslauf: 3 Leuchten, 12.0 Leuchten pro Minute, "
                                "Anschließen bis Schreiben im Mittel 0.25 s"));
}
