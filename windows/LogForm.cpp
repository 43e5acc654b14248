#include "windows/LogForm.h"

#include <QDir>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <cstdlib>

#include "util/Hilfsfunktionen.h"
#include "util/TextFile.h"

#if defined(KX_HAVE_XCB)
#include <xcb/xcb.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {
constexpr int kLineHeight = 14;

#if defined(KX_HAVE_XCB)
// Asks the X server for the number behind a name, creating it if it does not exist yet. This waits
// for the reply; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The reply is allocated by xcb and belongs to the caller; free accepts the null of a failed
    // request.
    std::free(reply);
    return atom;
}
#endif

// On its way to the window system Qt gives an untitled window the application's name; the
// caption of this window stays empty.
void ClearNativeCaption(QWidget* window) {
#if defined(KX_HAVE_XCB)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;  // another platform, or offscreen
    const xcb_atom_t name = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    // Replacing with zero elements leaves the property in place but empty, which overrides the
    // name Qt wrote.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), name,
                        utf8, 8, 0, nullptr);
    // xcb only queues the request; without the flush it could stay in the buffer until some later
    // traffic.
    xcb_flush(connection);
#elif defined(Q_OS_WIN)
    SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
#else
    Q_UNUSED(window);
#endif
}
}  // namespace

// Every row is as wide as the horizontal extent: the list then scrolls to the end of the widest
// line instead of cutting it short, whichever line happens to be measured for the layout.
class LogRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes effect when the view next asks for a size hint, so it is set before the model changes.
    void setRowWidth(int width) { width_ = width; }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {width_, kLineHeight};
    }

  private:
    int width_ = 0;
};

LogLines::LogLines(std::function<int(const QString&)> measure) : measure_(std::move(measure)) {}

QString LogLines::add(bool addDateTime, const QString& text, const QDateTime& now) {
    QString line = text;
    if (addDateTime)
        line =
            HF_ShortDateStr(now) + QLatin1Char(';') + HF_LongTimeStr(now) + QLatin1Char(';') + text;
    lines_.append(line);
    // Only the new line is measured: the widest so far is kept, so a long log stays cheap.
    widest_ = std::max(widest_, measure_(line));
    // The finished line goes back to the caller, so the list shows exactly the text that is saved.
    return line;
}

void LogLines::clear() {
    lines_.clear();
    // Without this reset the next lines would keep the width of a line that is gone.
    widest_ = 0;
}

QByteArray LogLines::fileContents() const {
    return CrLfLinesInSystemCodePage(lines_);
}

TFormLog::TFormLog(QWidget* owner, IDialogs& dialogs)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dialogs_(dialogs),
      lines_([this](const QString& line) {
          // Runs only when a line is added, not here: ListBox_Log is still null while the members
          // are initialised, so no line may be added before the constructor has created the list.
          return ListBox_Log->fontMetrics().horizontalAdvance(line);
      }) {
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
    ListBox_Log->setFont(QFont(QStringLiteral("Courier New"), 8));
    rows_ = new LogRowDelegate(ListBox_Log);
    ListBox_Log->setItemDelegate(rows_);
    // The view may measure one row and use that size for all, which holds because the delegate
    // gives every row the same size.
    ListBox_Log->setUniformItemSizes(true);
    ListBox_Log->setTextElideMode(Qt::ElideNone);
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
    // The width goes in before the row, so the layout caused by the insertion already sees it. A
    // widest line of 300 pixels gives rows of 310.
    rows_->setRowWidth(lines_.horizontalExtent());
    // The count before the insertion is the new row's index: with 5 rows present, the new one is
    // row 5.
    const int row = model_->rowCount();
    model_->insertRows(row, 1);
    const QModelIndex index = model_->index(row);
    model_->setData(index, line);
    ListBox_Log->scrollTo(index, QAbstractItemView::PositionAtBottom);
}

bool TFormLog::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Qt writes the caption whenever it makes the native window, which it may make anew.
    if (event->type() == QEvent::WinIdChange && internalWinId()) ClearNativeCaption(this);
    return handled;
}

void TFormLog::Clear() {
    lines_.clear();
    rows_->setRowWidth(0);
    model_->setStringList({});
}

void TFormLog::SaveToFile() {
    FileDialogRequest request;
    request.title = QStringLiteral("Save the log-file");
    request.directory = QDir::currentPath();
    request.filter = QStringLiteral("Text file|*.txt");
    request.defaultSuffix = QStringLiteral("txt");
    // Without a nested event loop: an operation under way goes on while the dialog is open.
    const QPointer<TFormLog> self(this);
    dialogs_.chooseSaveFileName(request, [self](const QString& path) {
        if (!self || path.isEmpty()) return;
        QString error;
        if (!WriteFileAtomically(path, self->lines_.fileContents(), &error))
            self->dialogs_.tell(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), error));
    });
}

// The title bar is requested without a close button, so hiding this one leaves the user no button
// to close the window with.
void TFormLog::DisableCloseButton() {
    Button_Close->hide();
}
void TFormLog::EnableCloseButton() {
    Button_Close->show();
}
