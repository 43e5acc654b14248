// File > History… on the real main window, offscreen.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "main/KravixTool_Main.h"
#include "settings/AccessibleControls.h"
#include "tests/support/Fakes.h"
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
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
    window.FormCreate();
    IHistory* history = window.controller().history();
    ASSERT_NE(history, nullptr);
    history->record(HistoryRow::now(HistoryOperation::Write));  // a row to be listed

    window.controller().Deutsch1Click();
    QAction* entry = fileMenuAction(window, QString::fromUtf8("Historie…"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    THistoryWindow* shown = window.historyWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->windowTitle(), "Historie");
    ASSERT_TRUE(shown->model().waitUntilLoaded(10000));
    EXPECT_EQ(shown->tbl_History->model()->rowCount(), 1);

    window.controller().English1Click();
    EXPECT_EQ(shown->windowTitle(), "History");
    fileMenuAction(window, QString::fromUtf8("History…"))->trigger();
    EXPECT_EQ(window.historyWindow(), shown);  // raised, not opened twice
}
