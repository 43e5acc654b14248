/*
 * Lays out the history table with its filter row, state labels and export buttons, and passes the
 * user's actions on to the model or the export. The filter controls lead to applyFilter, which
 * hands the model a new filter; the model's changed signal and a timer both lead to showState,
 * which rewrites the labels from the model, history_ and exportText_. An export goes from
 * ExportCsv through the dialogs to startExport and ends in exportFinished; export_ is set just in
 * between and bars a second one. language_ and pace_ are kept so that the texts can be built again
 * later.
 */
#include "windows/HistoryWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "history/History.h"
#include "history/HistoryTableModel.h"
#include "windows/AccessibleControls.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"

namespace {

// Numbers are grouped as the window's language does it, whatever the system's locale: 1234 reads
// "1,234" in English and "1.234" in German.
QLocale numberLocale(const UiLanguage& language) {
    return QLocale(language.isEnglish() ? QLocale::English : QLocale::German);
}

// Texts as wide as a column's widest content, so that every column shows whole at the default
// width (the message takes the rest and elides; the time is measured in the system's format).
// What the message keeps at least at the default width (elided); it takes the rest.
constexpr int kMessageMinimumWidth = 200;

// SetLanguage indexes this by column number, so the order must follow the model's columns. An
// empty entry measures zero and leaves the width to the header or, for the time, to the sample
// texts built there.
const char* const kWidestContent[HistoryTableModel::kColumns] = {
    "",
    "Station 12345",
    "production",
    "8888888888888",
    "888888888888",
    "-888",
    "",
    "FE 7F 3F 00 00 00 00 00 40",
    "nein",
};

}  // namespace

// Builds the controls, then the layout, then the connections, and sets the texts last. With
// Qt::Window the widget is a window of its own although owner is its parent, so it is still
// deleted with the owner.
THistoryWindow::THistoryWindow(QWidget* owner, IHistory& history, const UiLanguage& language,
                               IExportDialogs& dialogs)
    : QWidget(owner, Qt::Window),
      history_(history),
      dialogs_(dialogs),
      language_(language),
      focusReturn_(this) {
    // A starting size only: SetLanguage, at the end of this constructor, widens it when the
    // columns need more.
    resize(1180, 600);
    SetAccessibleRole(this, QAccessible::Window);
    SecondaryWindowKeys::install(this);
    FitOnShow(this);

    lbl_Filter = new QLabel(this);
    edt_Filter = new QLineEdit(this);
    lbl_Filter->setBuddy(edt_Filter);
    edt_Filter->setClearButtonEnabled(true);
    lbl_FilterNote = new QLabel(this);
    // Red that reads on the theme's window colour, light or dark.
    const QString warning =
        QStringLiteral("color: %1;").arg(WarningTextOn(palette().color(QPalette::Window)).name());
    lbl_FilterNote->setStyleSheet(warning);
    lbl_FilterNote->hide();
    CB_DateRange = new QCheckBox(this);
    // The pickers start at the last 30 days but stay disabled, and applyFilter ignores them, until
    // the date box is ticked.
    dt_From = new QDateEdit(QDate::currentDate().addDays(-30), this);
    dt_To = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* d : {dt_From, dt_To}) {
        d->setCalendarPopup(true);
        d->setEnabled(false);
    }
    Button_Refresh = new QPushButton(this);
    Button_ExportCsv = new QPushButton(this);
    Button_CancelExport = new QPushButton(this);
    // The cancel button and the progress bar show only during an export: startExport shows them
    // and exportFinished hides them.
    Button_CancelExport->hide();
    pb_Export = new QProgressBar(this);
    pb_Export->hide();
    Button_Close = new QPushButton(this);

    model_ = new HistoryTableModel(history.target(), language, this);
    tbl_History = new QTableView(this);
    tbl_History->setModel(model_);
    tbl_History->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbl_History->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbl_History->setWordWrap(false);
    tbl_History->verticalHeader()->hide();
    // Tab goes on to the controls below; the arrow keys move within the table.
    tbl_History->setTabKeyNavigation(false);
    tbl_History->verticalHeader()->setDefaultSectionSize(tbl_History->fontMetrics().height() + 6);
    QHeaderView* header = tbl_History->horizontalHeader();
    // Set before sorting is enabled, because setSortingEnabled(true) sorts at once by the header's
    // current indicator. In the other order the first sort would not be by time, newest first.
    header->setSortIndicator(HistoryTableModel::Time, Qt::DescendingOrder);
    // This needs the model set above: a header has no sections to configure until its view has a
    // model with columns.
    header->setSectionResizeMode(HistoryTableModel::Message, QHeaderView::Stretch);
    tbl_History->setSortingEnabled(true);  // a header click asks the model, which asks the database

    lbl_Rows = new QLabel(this);
    lbl_Pending = new QLabel(this);
    // Visibility is settled once, from the target's kind; showState goes on writing the text even
    // where the label is hidden.
    lbl_Pending->setVisible(history.target().kind != HistoryTarget::Kind::SqliteFile);
    lbl_Export = new QLabel(this);
    lbl_Pace = new QLabel(this);
    lbl_Pace->hide();
    lbl_Error = new QLabel(this);
    lbl_Error->setWordWrap(true);
    lbl_Error->setStyleSheet(warning);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(lbl_Filter);
    filterRow->addWidget(edt_Filter, 1);
    filterRow->addWidget(CB_DateRange);
    filterRow->addWidget(dt_From);
    // The dash bold: a regular one is a line one pixel thin that antialiasing can leave at half
    // its ink (grey, below 4.5 : 1, as under Windows at 100 % and 125 %).
    auto* dash = new QLabel(QStringLiteral("–"), this);
    QFont dashFont = dash->font();
    dashFont.setBold(true);
    dash->setFont(dashFont);
    filterRow->addWidget(dash);
    filterRow->addWidget(dt_To);
    auto* stateRow = new QHBoxLayout;
    stateRow->addWidget(lbl_Rows);
    stateRow->addWidget(lbl_Pending);
    stateRow->addWidget(lbl_Export, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(pb_Export, 1);
    buttonRow->addWidget(Button_CancelExport);
    buttonRow->addStretch();
    buttonRow->addWidget(Button_Refresh);
    buttonRow->addWidget(Button_ExportCsv);
    buttonRow->addWidget(Button_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(lbl_FilterNote);
    layout->addWidget(lbl_Error);
    layout->addWidget(tbl_History, 1);
    layout->addWidget(lbl_Pace);
    layout->addLayout(stateRow);
    layout->addLayout(buttonRow);

    // Each of these signals runs applyFilter, which reads all the filter controls afresh, so no
    // handler has to know what the others hold. The text filters at every keystroke, without
    // Enter.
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
    connect(Button_CancelExport, &QPushButton::clicked, this, [this] { CancelExport(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });
    connect(model_, &HistoryTableModel::changed, this, [this] { showState(); });

    // Rows are recorded and sent while the window is open (a production run goes on beside it).
    pendingTimer_ = new QTimer(this);
    connect(pendingTimer_, &QTimer::timeout, this, [this] { poll(); });
    // The timer starts with the window object, not when it is first shown, and nothing in this
    // class stops it.
    pendingTimer_->start(kPollMs);

    // Last, because it writes to nearly all the controls, asks the model for its column titles and
    // ends in showState.
    SetLanguage(language);
}

THistoryWindow::~THistoryWindow() = default;

QLocale historyDateLocale(const UiLanguage& language, const QLocale& system) {
    const QLocale::Language wanted = language.isEnglish() ? QLocale::English : QLocale::German;
    // The system locale is returned itself, not rebuilt from language and country, since it can
    // carry date settings the user has changed.
    if (system.language() == wanted) return system;
    // With a German window on a system set to English (United States), this asks for German with
    // the United States; where Qt has no such pair, it picks a country that fits the language.
    return QLocale(wanted, system.territory());
}

QString historyDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // The test keeps a four-digit year from being doubled: "dd.MM.yy" becomes "dd.MM.yyyy", but
    // replacing in "yyyy" would give eight letters.
    if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), "yyyy");
    return format;
}

// Sets every text again, then fits the columns to the new titles. language_ is stored first
// because ShowProductionPace and showState, called further down, read it.
void THistoryWindow::SetLanguage(const UiLanguage& language) {
    language_ = language;
    setWindowTitle(language.pick("History", "Historie"));
    lbl_Filter->setText(language.pick("GTIN or serial number:", "GTIN oder Seriennummer:"));
    edt_Filter->setPlaceholderText(language.pick("all", "alle"));
    lbl_FilterNote->setText(
        language.pick("Only GTIN or serial numbers are searched: enter digits only.",
                      "Gesucht wird nur nach GTIN oder Seriennummer: bitte nur Ziffern "
                      "eingeben."));
    CB_DateRange->setText(language.pick("Date from", "Datum von"));
    dt_From->setAccessibleName(language.pick("Date from", "Datum von"));
    dt_To->setAccessibleName(language.pick("Date to", "Datum bis"));
    // Takes the title set above, so the window title has to be translated first.
    tbl_History->setAccessibleName(windowTitle());
    const QLocale dates = historyDateLocale(language, QLocale::system());
    for (QDateEdit* d : {dt_From, dt_To}) {
        d->setLocale(dates);
        d->setDisplayFormat(historyDateFormat(dates));
    }
    Button_Refresh->setText(language.pick("Refresh", "Aktualisieren"));
    Button_ExportCsv->setText(language.pick("Export CSV…", "CSV exportieren…"));
    Button_CancelExport->setText(language.pick("Cancel export", "Export abbrechen"));
    Button_Close->setText(language.pick("Close", "Schließen"));
    // A mnemonic is part of a control's text, and setText replaces it, so they are assigned anew
    // after the texts of each language.
    AssignMnemonics({lbl_Filter, CB_DateRange, Button_Refresh, Button_ExportCsv,
                     Button_CancelExport, Button_Close});
    // Must come before the width loop, which measures the titles that headerData returns.
    model_->setLanguage(language);
    ShowProductionPace(pace_);

    // Each column as wide as its header or its widest content, whichever is wider.
    QHeaderView* header = tbl_History->horizontalHeader();
    const QFontMetrics table(tbl_History->font());
    const QFontMetrics head(header->font());
    int columns = 0;
    for (int c = 0; c < HistoryTableModel::kColumns; ++c) {
        // The message column stretches over what the others leave, so it gets no width of its own.
        if (c == HistoryTableModel::Message) continue;
        const QString title = model_->headerData(c, Qt::Horizontal).toString();
        // Room for the sort arrow beside the title.
        QString widest = QLatin1String(kWidestContent[c]);
        if (c == HistoryTableModel::Time) {
            // The longest month name and two-digit day, month and hour of the system's format.
            for (int month = 1; month <= 12; ++month) {
                // The sample is made in local time and passed as UTC, so the text shows 22:58:58
                // again; a 12-hour format turns that into 10:58:58, still two digits for the hour.
                const QString t = HistoryTableModel::localTimeText(
                    QDateTime(QDate(2026, month, 28), QTime(22, 58, 58)).toUTC());
                if (table.horizontalAdvance(t) > table.horizontalAdvance(widest)) widest = t;
            }
        }
        // The style's own need for the title (its margins and sort arrow differ from style to
        // style: wider on Windows) or the widest content, whichever is wider.
        const int width =
            std::max({header->sectionSizeHint(c), head.horizontalAdvance(title) + 3 * head.height(),
                      table.horizontalAdvance(widest) + 2 * table.averageCharWidth()});
        // This runs at every language change too, so a width the user has dragged is replaced.
        header->resizeSection(c, width);
        columns += width;
    }
    // Before the window is first shown: wide enough for every column and some of the message,
    // where a style or the system's time format (a 12-hour clock) makes the columns wider.
    if (!isVisible()) {
        // The table's frame on both sides and a vertical scroll bar take room from the columns, so
        // they count towards the window's width.
        const int frame = 2 * tbl_History->frameWidth() +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        const int wanted =
            columns + kMessageMinimumWidth + frame + margins.left() + margins.right();
        // The window only grows here. Columns of 1100 pixels and 200 for the message make 1300
        // before frame and margins, more than the default 1180, so it is widened; a smaller sum
        // leaves the width alone.
        if (width() < wanted) resize(wanted, height());
    }
    showState();
}

// The pace is stored before the early return, so that SetLanguage can build the text again from
// it, or keep the label hidden at zero luminaires.
void THistoryWindow::ShowProductionPace(const ProductionPace& pace) {
    pace_ = pace;
    lbl_Pace->setVisible(pace.luminaires > 0);
    if (pace.luminaires <= 0) return;
    QString text = pace.luminaires == 1 ? language_.pick("Latest production run: 1 luminaire",
                                                         "Letzter Produktionslauf: 1 Leuchte")
                                        : language_
                                              .pick("Latest production run: %1 luminaires",
                                                    "Letzter Produktionslauf: %1 Leuchten")
                                              .arg(pace.luminaires);
    // The rate can be empty; then the text ends after the count, without a trailing comma.
    if (const QString rate = ProductionPaceText(pace, language_); !rate.isEmpty())
        text += QStringLiteral(", ") + rate;
    lbl_Pace->setText(text);
}

// Builds a new filter from the controls each time. With the date box off, from and to keep their
// defaults, so dates picked earlier have no effect.
void THistoryWindow::applyFilter() {
    HistoryFilter filter;
    filter.text = edt_Filter->text();
    if (CB_DateRange->isChecked()) {
        filter.from = dt_From->date();
        filter.to = dt_To->date();
    }
    lbl_FilterNote->setVisible(filter.textIsNotANumber());
    // The filter goes to the model even when the note is shown.
    model_->setFilter(filter);
}

void THistoryWindow::Refresh() {
    model_->refresh();
}

// The waiting count is read from history_ in showState and can change while the model does not, so
// the timer calls showState itself and does not wait for the model's signal.
void THistoryWindow::poll() {
    showState();
    model_->poll();
}

QString THistoryWindow::rowsText() const {
    const QLocale numbers = numberLocale(language_);
    // A negative count means that no result has been read yet; zero is a real result and shows as
    // "0 of ...".
    if (model_->matchingRows() < 0) return language_.pick("Reading…", "Wird gelesen…");
    const QString matching = numbers.toString(model_->matchingRows());
    const QString total = numbers.toString(model_->totalRows());
    QString text;
    if (model_->showsWaitingRows())
        text =
            language_
                .pick("The server does not answer: %1 of %2 rows waiting on this station",
                      "Der Server antwortet nicht: %1 von %2 Zeilen, die auf dieser Station warten")
                .arg(matching, total);
    else
        text = language_.pick("%1 of %2 rows", "%1 von %2 Zeilen").arg(matching, total);
    // Appended to either text above: 12 matches among 3400 rows with 5 new ones read "12 of 3,400
    // rows · 5 new: Refresh shows them" in English.
    if (model_->newRows() > 0)
        text +=
            language_.pick(" · %1 new: Refresh shows them", " · %1 neu: Aktualisieren zeigt sie")
                .arg(numbers.toString(model_->newRows()));
    return text;
}

// The one place that writes the state labels, called after each change and by the timer. It can
// also start a refresh, and the busy() test keeps it from asking again while the model is still
// reading.
void THistoryWindow::showState() {
    // New rows join at the top while the user looks at the top; a deeper page never shifts.
    if (model_->newRows() > 0 && !model_->busy() && tbl_History->verticalScrollBar()->value() == 0)
        model_->refresh();
    lbl_Rows->setText(rowsText());
    lbl_Pending->setText(
        language_.pick("Rows waiting to be sent: %1", "Zeilen, die auf das Senden warten: %1")
            .arg(history_.pendingCount()));
    // The text is kept in a field because this runs every two seconds and must not lose the last
    // export's result. It stays in the language it was written in.
    lbl_Export->setText(exportText_);
    const HistoryError& e = model_->error();
    lbl_Error->setText(e.text(language_));
    lbl_Error->setVisible(e.isError());
}

void THistoryWindow::ExportCsv() {
    // Checked again through the wanted callback below, since an export can start while a dialog is
    // still unanswered.
    if (export_) return;
    const QString proposed =
        ProposedExportPath(QStringLiteral("KravixHistory_%1.csv")
                               .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    // The dialogs answer later; the window may be gone by then.
    const QPointer<THistoryWindow> self(this);
    // The second callback uses self without a test: AskExportFile calls it directly after wanted()
    // has returned true, which includes that the window still exists.
    AskExportFile(
        dialogs_, language_, language_.pick("Export the history", "Historie exportieren"), proposed,
        language_.pick("CSV files (*.csv)", "CSV-Dateien (*.csv)"),
        [self] { return self && !self->export_; },
        [self](const QString& path) { self->startExport(path); });
}

// Expects export_ to be null, as ExportCsv and its wanted callback ensure; a second call during an
// export would lose the pointer to the first.
void THistoryWindow::startExport(const QString& path) {
    // The rows as shown: the same filter, order and source, up to the newest row shown.
    export_ = new HistoryExport(model_->target(), model_->query(), path, this);
    connect(export_, &HistoryExport::progress, this, [this](qint64 rows, qint64 expected) {
        // With an expected count the bar runs from 0 to 1000; without one, the range 0 to 0 makes
        // it a moving busy bar, and the division below is skipped.
        pb_Export->setRange(0, expected > 0 ? 1000 : 0);
        // 2,500 of 10,000 rows give 250 of 1000. The product is computed in 64 bits, and only the
        // small quotient is narrowed to int.
        if (expected > 0) pb_Export->setValue(int(1000 * rows / expected));
        pb_Export->setFormat(
            language_.pick("%1 rows", "%1 Zeilen").arg(numberLocale(language_).toString(rows)));
    });
    connect(export_, &HistoryExport::finished, this,
            [this](const HistoryExport::Result& result) { exportFinished(result); });
    // Busy until the first progress signal brings an expected count.
    pb_Export->setRange(0, 0);
    pb_Export->setValue(0);
    pb_Export->show();
    Button_CancelExport->show();
    // exportFinished enables the button again through the same focusReturn_, so the two calls must
    // stay paired.
    focusReturn_.setEnabled(Button_ExportCsv, false);
    exportText_ =
        language_.pick("Exporting to %1…", "Export nach %1…").arg(QDir::toNativeSeparators(path));
    showState();
}

// Only asks the export to stop. export_ stays set, and the controls stay as they are, until the
// finished signal reaches exportFinished.
void THistoryWindow::CancelExport() {
    if (export_) export_->cancel();
}

void THistoryWindow::exportFinished(const HistoryExport::Result& result) {
    // This runs inside a signal of export_ itself, so deleting it at once would destroy the sender
    // during its own call; deleteLater waits for the event loop.
    export_->deleteLater();
    // Cleared at once, so that exporting() is false and a new export can start before the old
    // object is gone.
    export_ = nullptr;
    pb_Export->hide();
    Button_CancelExport->hide();
    focusReturn_.setEnabled(Button_ExportCsv, true);
    const QString file = QDir::toNativeSeparators(result.path);
    using O = HistoryExport::Result::Outcome;
    switch (result.outcome) {
        case O::Written:
            // Both values go into a single arg() call, so a "%2" within the file's name is not
            // mistaken for a place to fill.
            exportText_ = language_.pick("Exported %1 rows to %2", "%1 Zeilen nach %2 exportiert")
                              .arg(numberLocale(language_).toString(result.rows), file);
            break;
        case O::Empty:
            exportText_ = language_
                              .pick("No rows match: nothing was exported, %1 was not written",
                                    "Keine Zeilen passen: nichts exportiert, %1 nicht geschrieben")
                              .arg(file);
            break;
        case O::Cancelled:
            exportText_ = language_
                              .pick("Export cancelled: %1 was not written",
                                    "Export abgebrochen: %1 nicht geschrieben")
                              .arg(file);
            break;
        case O::Failed:
            // A failure is told in a message instead, so the "Exporting to" text must not stay
            // behind in the label.
            exportText_.clear();
            dialogs_.showMessage(language_
                                     .pick("The history could not be exported to %1: %2",
                                           "Die Historie ließ sich nicht nach %1 exportieren: %2")
                                     .arg(file, result.error));
            break;
    }
    // Shows the new exportText_ now instead of at the next timer tick.
    showState();
}
