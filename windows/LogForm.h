#pragma once
// The log window of the debug mode: a black console of time-stamped lines that can be cleared
// and saved. LogLines holds the lines and the widest-line extent; TFormLog shows them.

#include <QDateTime>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ports/Ports.h"

class QListView;
class QPushButton;
class QStringListModel;
class LogRowDelegate;

class LogLines {
  public:
    // measure: the pixel width of a line in the list's font.
    explicit LogLines(std::function<int(const QString&)> measure);
    // Appends a line (with "date;time;" in front when addDateTime) and returns it.
    QString add(bool addDateTime, const QString& text, const QDateTime& now);
    void clear();
    const QStringList& lines() const { return lines_; }
    // The widest line's width + 10 pixels, kept up to date line by line.
    int horizontalExtent() const { return widest_ + 10; }
    // Every line followed by CR LF, in the system's 8-bit code page, no byte-order mark.
    QByteArray fileContents() const;

  private:
    std::function<int(const QString&)> measure_;
    QStringList lines_;
    int widest_ = 0;
};

class TFormLog final : public QWidget, public ILogWindow {
  public:
    TFormLog(QWidget* owner, IDialogs& dialogs);
    void AddLine(bool AddDateTime, const QString& aText) override;
    void Clear();
    void SaveToFile();
    void DisableCloseButton();
    void EnableCloseButton();
    const LogLines& logLines() const { return lines_; }

    QListView* ListBox_Log = nullptr;
    QPushButton* Button_Clear = nullptr;
    QPushButton* Button_SaveToFile = nullptr;
    QPushButton* Button_Close = nullptr;

  protected:
    bool event(QEvent* event) override;

  private:
    IDialogs& dialogs_;
    LogLines lines_;
    QStringListModel* model_ = nullptr;
    LogRowDelegate* rows_ = nullptr;
};
