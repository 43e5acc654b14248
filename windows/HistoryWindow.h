#pragma once
// The History window: the recorded rows, newest first, with a filter by GTIN or serial number
// and by date, sorting by any column, a CSV export with progress and a cancel, the rows' counts
// and, with a server, the count of rows waiting for it. The rows come from HistoryTableModel and
// the export from HistoryExport, both off the GUI thread; this window only arranges and re-texts
// the controls.

#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "history/HistoryReader.h"
#include "util/ProductionPace.h"
#include "util/UiLanguage.h"
#include "windows/ExportDialogs.h"
#include "windows/Keyboard.h"

class IHistory;
class HistoryTableModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

class THistoryWindow final : public QWidget {
  public:
    // history: where the rows are recorded (the window opens its own connection to read them)
    // and how many wait; language: "English" exactly for English, German otherwise.
    THistoryWindow(QWidget* owner, IHistory& history, const UiLanguage& language,
                   IExportDialogs& dialogs);
    ~THistoryWindow() override;

    void SetLanguage(const UiLanguage& language);
    // Reads the rows again, with those recorded since the window opened.
    void Refresh();
    // Asks for the file and starts the export; it runs on while the window goes on.
    void ExportCsv();
    void CancelExport();
    // The pace of the latest production run, kept up to date while it runs; hidden until a run
    // has started a write.
    void ShowProductionPace(const ProductionPace& pace);
    bool exporting() const { return export_ != nullptr; }

    HistoryTableModel& model() { return *model_; }

    QLabel* lbl_Filter = nullptr;
    QLineEdit* edt_Filter = nullptr;
    QCheckBox* CB_DateRange = nullptr;
    QDateEdit* dt_From = nullptr;
    QDateEdit* dt_To = nullptr;
    QPushButton* Button_Refresh = nullptr;
    QPushButton* Button_ExportCsv = nullptr;
    QPushButton* Button_Close = nullptr;
    QTableView* tbl_History = nullptr;
    QLabel* lbl_Pending = nullptr;
    QLabel* lbl_Error = nullptr;
    QLabel* lbl_FilterNote = nullptr;  // the text is no number: only numbers are searched
    QLabel* lbl_Rows = nullptr;        // "1,234 of 56,789 rows"
    QLabel* lbl_Export = nullptr;      // what the last export wrote
    QLabel* lbl_Pace = nullptr;        // the latest production run's pace
    QProgressBar* pb_Export = nullptr;
    QPushButton* Button_CancelExport = nullptr;

    // The interval of the check for new rows and of the waiting count.
    static constexpr int kPollMs = 2000;

  private:
    void applyFilter();
    void showState();
    void poll();
    void startExport(const QString& path);
    void exportFinished(const HistoryExport::Result& result);
    QString rowsText() const;

    IHistory& history_;
    IExportDialogs& dialogs_;
    UiLanguage language_;
    HistoryTableModel* model_ = nullptr;
    QTimer* pendingTimer_ = nullptr;
    HistoryExport* export_ = nullptr;
    QString exportText_;
    FocusReturn focusReturn_;
    ProductionPace pace_;
};

// The locale of the date pickers: the system's where it speaks the UI language, else the UI
// language with the system's country (German language and locale: "16.11.2026").
QLocale historyDateLocale(const UiLanguage& language, const QLocale& system);
// The locale's short date with the year in four digits.
QString historyDateFormat(const QLocale& locale);
