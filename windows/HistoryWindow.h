#pragma once
// The History window: the recorded rows, newest first, with a filter by GTIN or serial number
// and by date, sorting by any column, a CSV export and the count of rows waiting for the server.
// The rows come from HistoryTableModel; this window only arranges and re-texts the controls.

#include <QString>
#include <QWidget>

#include "util/UiLanguage.h"

class IHistory;
class HistoryTableModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

// The export's questions; tests answer them without a modal dialog.
class IHistoryDialogs {
  public:
    virtual ~IHistoryDialogs() = default;
    // The file to write, or an empty text when the user cancelled. The dialog itself does not ask
    // about an existing file: the window does, through askYesNo.
    virtual QString askExportFileName(const QString& title, const QString& proposedPath,
                                      const QString& filter) = 0;
    virtual bool askYesNo(const QString& question) = 0;
    virtual void showMessage(const QString& text) = 0;
};

class QtHistoryDialogs final : public IHistoryDialogs {
  public:
    explicit QtHistoryDialogs(QWidget* parent) : parent_(parent) {}
    QString askExportFileName(const QString& title, const QString& proposedPath,
                              const QString& filter) override;
    bool askYesNo(const QString& question) override;
    void showMessage(const QString& text) override;

  private:
    QWidget* parent_;
};

class THistoryWindow final : public QWidget {
  public:
    // history: where the rows are recorded (the window opens its own connection to read them)
    // and how many wait; language: "English" exactly for English, German otherwise.
    THistoryWindow(QWidget* owner, IHistory& history, const UiLanguage& language,
                   IHistoryDialogs& dialogs);
    ~THistoryWindow() override;

    void SetLanguage(const UiLanguage& language);
    // Reads the rows again, with those recorded since the window opened.
    void Refresh();
    void ExportCsv();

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

  private:
    void applyFilter();
    void showState();

    IHistory& history_;
    IHistoryDialogs& dialogs_;
    UiLanguage language_;
    HistoryTableModel* model_ = nullptr;
    QTimer* pendingTimer_ = nullptr;
};
