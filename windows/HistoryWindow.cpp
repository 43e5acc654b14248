#include "windows/HistoryWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "history/History.h"
#include "history/HistoryTableModel.h"

namespace {

bool english(const UiLanguage& language) {
    return language.isEnglish();
}

QString tr2(const UiLanguage& language, const char* en, const char* de) {
    return QString::fromUtf8(english(language) ? en : de);
}

}  // namespace

QString QtHistoryDialogs::askExportFileName(const QString& title, const QString& proposedPath,
                                            const QString& filter) {
    QFileDialog dialog(parent_, title, QFileInfo(proposedPath).absolutePath(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // A name typed without one gets the proposed file's suffix (.csv, .png).
    dialog.setDefaultSuffix(QFileInfo(proposedPath).suffix());
    dialog.selectFile(QFileInfo(proposedPath).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

bool QtHistoryDialogs::askYesNo(const QString& question) {
    return QMessageBox::question(parent_, QStringLiteral("Kravix Tool"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtHistoryDialogs::showMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kravix Tool"), text, QMessageBox::Ok,
                    parent_);
    box.exec();
}

THistoryWindow::THistoryWindow(QWidget* owner, IHistory& history, const UiLanguage& language,
                               IHistoryDialogs& dialogs)
    : QWidget(owner, Qt::Window), history_(history), dialogs_(dialogs), language_(language) {
    resize(980, 560);

    lbl_Filter = new QLabel(this);
    edt_Filter = new QLineEdit(this);
    edt_Filter->setClearButtonEnabled(true);
    CB_DateRange = new QCheckBox(this);
    dt_From = new QDateEdit(QDate::currentDate().addDays(-30), this);
    dt_To = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {dt_From, dt_To}) {
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    Button_Refresh = new QPushButton(this);
    Button_ExportCsv = new QPushButton(this);
    Button_Close = new QPushButton(this);

    model_ = new HistoryTableModel(history.target(), language, this);
    tbl_History = new QTableView(this);
    tbl_History->setModel(model_);
    tbl_History->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_History->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_History->setWordWrap(false);
    tbl_History->verticalHeader()->hide();
    tbl_History->verticalHeader()->setDefaultSectionSize(tbl_History->fontMetrics().height() + 6);
    tbl_History->horizontalHeader()->setStretchLastSection(true);
    tbl_History->horizontalHeader()->setSortIndicator(HistoryTableModel::Time, Qt::DescendingOrder);
    tbl_History->setSortingEnabled(true);  // a header click asks the model, which asks the database

    lbl_Pending = new QLabel(this);
    lbl_Error = new QLabel(this);
    lbl_Error->setWordWrap(true);
    lbl_Error->setStyleSheet(QStringLiteral("color: #b00000;"));

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lbl_Filter);
    filterRow->addWidget(edt_Filter, 1);
    filterRow->addWidget(CB_DateRange);
    filterRow->addWidget(dt_From);
    filterRow->addWidget(new QLabel(QStringLiteral("–"), this));
    filterRow->addWidget(dt_To);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(lbl_Pending, 1);
    buttonRow->addWidget(Button_Refresh);
    buttonRow->addWidget(Button_ExportCsv);
    buttonRow->addWidget(Button_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(lbl_Error);
    layout->addWidget(tbl_History, 1);
    layout->addLayout(buttonRow);

    connect(edt_Filter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    connect(CB_DateRange, &QCheckBox::toggled, this, [this](bool on) {
        dt_From->setEnabled(on);
        dt_To->setEnabled(on);
        applyFilter();
    });
    connect(dt_From, &QDateEdit::dateChanged, this, [this] { applyFilter(); });
    connect(dt_To, &QDateEdit::dateChanged, this, [this] { applyFilter(); });
    connect(Button_Refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(Button_ExportCsv, &QPushButton::clicked, this, [this] { ExportCsv(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });

    // Rows may wait or be sent while the window is open (a production run goes on beside it).
    pendingTimer_ = new QTimer(this);
    connect(pendingTimer_, &QTimer::timeout, this, [this] { showState(); });
    pendingTimer_->start(2000);

    SetLanguage(language);
    tbl_History->resizeColumnsToContents();
}

THistoryWindow::~THistoryWindow() = default;

void THistoryWindow::SetLanguage(const UiLanguage& language) {
    language_ = language;
    setWindowTitle(tr2(language, "History", "Historie"));
    lbl_Filter->setText(tr2(language, "GTIN or serial number:", "GTIN oder Seriennummer:"));
    edt_Filter->setPlaceholderText(tr2(language, "all", "alle"));
    CB_DateRange->setText(tr2(language, "Date from", "Datum von"));
    Button_Refresh->setText(tr2(language, "Refresh", "Aktualisieren"));
    Button_ExportCsv->setText(tr2(language, "Export CSV…", "CSV exportieren…"));
    Button_Close->setText(tr2(language, "Close", "Schließen"));
    model_->setLanguage(language);
    showState();
}

void THistoryWindow::applyFilter() {
    HistoryFilter filter;
    filter.text = edt_Filter->text();
    if (CB_DateRange->isChecked()) {
        filter.from = dt_From->date();
        filter.to = dt_To->date();
    }
    model_->setFilter(filter);
    showState();
}

void THistoryWindow::Refresh() {
    model_->refresh();
    showState();
}

void THistoryWindow::showState() {
    lbl_Pending->setText(
        tr2(language_, "Rows waiting to be sent: %1", "Zeilen, die auf das Senden warten: %1")
            .arg(history_.pendingCount()));
    const HistoryError& e = model_->error();
    lbl_Error->setText(e.text(language_));
    lbl_Error->setVisible(e.isError());
}

void THistoryWindow::ExportCsv() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString proposed =
        QDir(folder.isEmpty() ? QDir::homePath() : folder)
            .filePath(QStringLiteral("KravixHistory_%1.csv")
                          .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    const QString path = dialogs_.askExportFileName(
        tr2(language_, "Export the history", "Historie exportieren"), proposed,
        tr2(language_, "CSV files (*.csv)", "CSV-Dateien (*.csv)"));
    if (path.isEmpty()) return;
    if (QFileInfo::exists(path) &&
        !dialogs_.askYesNo(
            tr2(language_, "%1 already exists. Replace it?", "%1 existiert bereits. Ersetzen?")
                .arg(QDir::toNativeSeparators(path))))
        return;

    // The old file stays whole until the new one is complete.
    QSaveFile file(path);
    QString error;
    bool ok = file.open(QIODevice::WriteOnly);
    if (!ok) error = file.errorString();
    if (ok) ok = model_->writeCsv(file, &error);
    if (ok) {
        ok = file.commit();
        if (!ok) error = file.errorString();
    } else {
        file.cancelWriting();
    }
    if (!ok)
        dialogs_.showMessage(tr2(language_, "The history could not be exported to %1: %2",
                                 "Die Historie ließ sich nicht nach %1 exportieren: %2")
                                 .arg(QDir::toNativeSeparators(path), error));
}
