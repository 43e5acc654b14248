#include "windows/LogForm.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>

#include "util/Hilfsfunktionen.h"
#include "util/TextFile.h"

LogLines::LogLines(std::function<int(const QString&)> measure) : measure_(std::move(measure)) {}

QString LogLines::add(bool addDateTime, const QString& text, const QDateTime& now) {
    QString line = text;
    if (addDateTime)
        line =
            HF_ShortDateStr(now) + QLatin1Char(';') + HF_LongTimeStr(now) + QLatin1Char(';') + text;
    lines_.append(line);
    // Only the new line is measured: the widest so far is kept, so a long log stays cheap.
    widest_ = std::max(widest_, measure_(line));
    return line;
}

void LogLines::clear() {
    lines_.clear();
    widest_ = 0;
}

QByteArray LogLines::fileContents() const {
    return CrLfLinesInSystemCodePage(lines_);
}

TFormLog::TFormLog(QWidget* owner, IDialogs& dialogs)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint),
      dialogs_(dialogs),
      listFont_(QStringLiteral("Courier New"), 8),
      metrics_(listFont_),
      lines_([this](const QString& line) { return metrics_.horizontalAdvance(line); }) {
    setWindowTitle(QString());
    setFixedSize(637, 518);
    move(0, 0);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    model_ = new QStringListModel(this);
    ListBox_Log = new QListView(this);
    ListBox_Log->setGeometry(0, 0, 637, 481);
    ListBox_Log->setModel(model_);
    ListBox_Log->setFont(listFont_);
    ListBox_Log->setUniformItemSizes(true);
    ListBox_Log->setFrameShape(QFrame::NoFrame);
    ListBox_Log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox_Log->setStyleSheet(QStringLiteral("QListView { background: black; color: lime; }"));

    Button_Clear = new QPushButton(QStringLiteral("clear"), this);
    Button_Clear->setGeometry(352, 487, 75, 25);
    Button_SaveToFile = new QPushButton(QStringLiteral("save to file"), this);
    Button_SaveToFile->setGeometry(444, 487, 75, 25);
    Button_Close = new QPushButton(QStringLiteral("close"), this);
    Button_Close->setGeometry(533, 487, 79, 25);
    connect(Button_Clear, &QPushButton::clicked, this, [this] { Clear(); });
    connect(Button_SaveToFile, &QPushButton::clicked, this, [this] { SaveToFile(); });
    connect(Button_Close, &QPushButton::clicked, this, [this] { close(); });
}

void TFormLog::AddLine(bool AddDateTime, const QString& aText) {
    const QString line = lines_.add(AddDateTime, aText, HF_Clock().now());
    const int row = model_->rowCount();
    model_->insertRows(row, 1);
    const QModelIndex index = model_->index(row);
    model_->setData(index, line);
    ListBox_Log->scrollTo(index, QAbstractItemView::PositionAtBottom);
}

void TFormLog::Clear() {
    lines_.clear();
    model_->setStringList({});
}

void TFormLog::SaveToFile() {
    FileDialogRequest request;
    request.title = QStringLiteral("Save the log-file");
    request.directory = QDir::currentPath();
    request.filter = QStringLiteral("Text file|*.txt");
    request.defaultSuffix = QStringLiteral("txt");
    const QString path = dialogs_.askSaveFileName(request);
    if (path.isEmpty()) return;
    QString error;
    if (!WriteFileAtomically(path, lines_.fileContents(), &error))
        dialogs_.showMessage(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
}

void TFormLog::DisableCloseButton() {
    Button_Close->hide();
}
void TFormLog::EnableCloseButton() {
    Button_Close->show();
}
