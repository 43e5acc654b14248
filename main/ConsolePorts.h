#pragma once
// The ports for a run without a window: progress and messages become lines on standard error,
// nothing waits for a person, the editor keeps its values without showing them.

#include <QString>
#include <QStringList>
#include <array>

#include "ports/Ports.h"

// How lines reach the terminal or the script: --quiet leaves the progress lines out,
// --timestamps starts each with the time of day.
struct ConsoleOptions {
    bool quiet = false;
    bool timestamps = false;
};
void SetConsoleOptions(const ConsoleOptions& options);
// Opens /dev/null on each of descriptors 0, 1 and 2 that the program was started without, before
// anything else gets one of them (a socket on descriptor 1 would read the program's own output
// back). A line meant for a stream that was closed at start counts as a failed write.
void KeepStandardDescriptorsOpen();
// One of the command line's own errors on standard error, "KravixTool: " first, shown also under
// --quiet; a text of several lines is joined with " | ".
void PrintErrorLine(const QString& text);
// A progress line or a message on standard error; the same line twice in a row is shown once.
void PrintProgressLine(const QString& text);
// One result line on standard output.
void PrintOutputLine(const QString& text);
// Bytes as they are on standard output (--read -); false when they could not all be written.
bool WriteStandardOutput(const QByteArray& bytes);
// Whether a write to standard output or standard error failed (a closed pipe, a full disk): the
// run stops as on a stop request, and what it reports may be lost.
bool ConsoleWriteFailed();
// How many of the program's own error lines have been printed so far.
int ErrorLinesPrinted();

class ConsoleDialogs final : public IDialogs {
  public:
    // An operation's messages are its progress; any other message (start-up, the history, the
    // configuration, the close) is one of the program's own errors, shown also under --quiet.
    void showMessage(const QString& text) override;
    bool operationRunning = false;
    // No one to ask: the production report's save dialog is cancelled (its lines are already in
    // the report file), and nothing is ever opened.
    QString askSaveFileName(const FileDialogRequest&) override { return {}; }
    QString askOpenFileName(const FileDialogRequest&) override { return {}; }
    void openWithDesktop(const QString&, const std::function<void()>&) override {}

    QStringList messages;
};

class ConsoleView final : public IMainView {
  public:
    void setApplicationTitle(const QString&) override {}
    void setPanelWidth(int, int) override {}
    // The connection state (panel 1) and the step under way (panel 7) as progress lines.
    void setPanelText(int panel, const QString& text) override;
    void setStateIcon(StateIcon) override {}
    void setButtonEnabled(MainButton, bool) override {}
    void setButtonVisible(MainButton, bool) override {}
    void setButtonCaption(MainButton, const QString&) override {}
    void setText(UiText, const QString&) override {}
    void showProfile(const ProfileScene&) override {}
    ILogWindow* createLogWindow() override { return &log_; }
    void destroyLogWindow() override {}
    IStatusWindow* createStatusWindow() override { return &status_; }
    void destroyStatusWindow() override {}
    void showAboutWindow(const QString&, const QString&) override {}
    void quitApplication() override {}

  private:
    class QuietLog final : public ILogWindow {
      public:
        void AddLine(bool, const QString&) override {}
    };
    // The status window's lines repeat panel 7: left out.
    class QuietStatus final : public IStatusWindow {
      public:
        void ShowStatus(const QString&, const QColor&) override {}
        void ShowAction(const QString&) override {}
        void SetColor(const QColor&) override {}
        void CloseStatus() override {}
        bool IsActive() const override { return false; }
    };
    QuietLog log_;
    QuietStatus status_;
    QString historyText_;
};

// Holds what the editor sets and never calls back: the record written is the one the command
// line puts into the context.
class ConsoleEditorControls final : public IEditorControls {
  public:
    int sliderPosition(EditorSlider slider) const override { return positions_[size_t(slider)]; }
    void setSliderPosition(EditorSlider slider, int position) override {
        positions_[size_t(slider)] = position;
    }
    void setLevelEditText(EditorSlider, const QString&) override {}
    QString vmHoursText() const override { return QStringLiteral("00"); }
    QString vmMinutesText() const override { return QStringLiteral("30"); }
    void setVmEditsInvalid(bool) override {}
    void setClockLabel(EditorSlider, const QString&) override {}
    bool clfcChecked() const override { return clfc_; }
    void setClfcChecked(bool checked) override { clfc_ = checked; }
    int modeItem() const override { return mode_; }
    void setModeItem(int item) override { mode_ = item; }
    void setModeEnabled(bool) override {}
    void setClfcEnabled(bool) override {}
    void setTimeControlsShown(bool) override {}
    void setReduction1Enabled(bool) override {}
    void setReduction2Enabled(bool) override {}

  private:
    std::array<int, 7> positions_{};
    bool clfc_ = false;
    int mode_ = 0;
};

class SilentSound final : public ISound {
  public:
    void play(bool) override {}
};
