#pragma once
// The main window: menus, logo, operation buttons, the editor, the profile graph and the status
// bar. It forwards every event to MainController and shows what the controller tells it.

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "main/MainController.h"
#include "ports/Ports.h"

class QAction;
class QMenu;
class EditorControlsQt;
class ProfileGraphWidget;
class QtDialogs;
class QtExportDialogs;
class THistoryWindow;
class TYearViewWindow;
class TFormLog;
class FocusReturn;
class TForm_Status;
class TFrm_Info;

class TFrm_KX_Arch final : public QMainWindow, public IMainView {
  public:
    // driver and sound are the program's; the window uses them for its whole life.
    TFrm_KX_Arch(IKravixDriver& driver, ISound& sound, const ProgramPaths& paths);
    ~TFrm_KX_Arch() override;

    // Runs the start-up sequence (configuration, graph, connection to the box).
    void FormCreate();
    MainController& controller() { return *controller_; }
    QPushButton* button(MainButton which) const;
    QLabel* panel(int index) const { return panels_[index]; }
    EditorControlsQt& editorControls() { return *editor_; }
    // A terminate signal (a logout does not wait): the open box is answered as its default
    // button would be and none comes up any more, so the operation under way runs its closing
    // steps (bus off, blink); then the window closes the normal way, the language stored and the
    // driver released.
    void closeForAbsentUser();
    // File > History...: the one History window over the program's history, raised when open.
    void showHistoryWindow();
    THistoryWindow* historyWindow() const;
    // The status window once something has been shown in it; null before.
    TForm_Status* statusWindow() const { return Form_Status; }
    // File > Whole year...: the one whole-year window over the editor's profile, raised when open.
    void showYearView();
    TYearViewWindow* yearView() const;

    // Sized to the design, or to the screen's available area where the design does not fit
    // (the client then scrolls), and moved within that area; centred on it when asked.
    void fitToScreen(bool centre);

    // IMainView
    void setApplicationTitle(const QString& title) override;
    void setPanelWidth(int panel, int width) override;
    void setPanelText(int panel, const QString& text) override;
    void setStateIcon(StateIcon icon) override;
    void setButtonEnabled(MainButton button, bool enabled) override;
    void setButtonVisible(MainButton button, bool visible) override;
    void setButtonCaption(MainButton button, const QString& caption) override;
    void setText(UiText target, const QString& text) override;
    void setTexts(const std::vector<std::pair<UiText, QString>>& texts) override;
    void showProfile(const ProfileScene& scene) override;
    ILogWindow* createLogWindow() override;
    void destroyLogWindow() override;
    IStatusWindow* createStatusWindow() override;
    void destroyStatusWindow() override;
    void showAboutWindow(const QString& language, const QString& infoText) override;
    void quitApplication() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QPushButton* makeButton(const QString& caption, int left, int top, int width,
                            void (MainController::*handler)());
    QAction* makeAction(QMenu* menu, const QString& text, void (MainController::*handler)());
    // Gives the menus, their items and the buttons their Alt+letters from the texts they show.
    void refreshMnemonics();
    // One text, without what depends on all of them.
    void applyText(UiText target, const QString& text);
    void describeButtons();

    std::unique_ptr<QtDialogs> dialogs_;
    std::unique_ptr<EditorControlsQt> editor_;
    std::unique_ptr<MainController> controller_;
    std::unique_ptr<FocusReturn> focusReturn_;
    QWidget* client_ = nullptr;
    QSize designSize_;
    bool screenWatched_ = false;
    ProfileGraphWidget* graph_ = nullptr;
    QLabel* logo_ = nullptr;
    QLabel* panels_[StatusPanel::Count] = {};
    QPushButton* buttons_[6] = {};
    QMenu* Datei1 = nullptr;
    QMenu* mnuLanguage = nullptr;
    QMenu* Hilfe1 = nullptr;
    QAction* ffnen2 = nullptr;
    QAction* Speichern1 = nullptr;
    QAction* History1 = nullptr;
    QAction* YearView1 = nullptr;
    QAction* Beenden1 = nullptr;
    QAction* Deutsch1 = nullptr;
    QAction* English1 = nullptr;
    QAction* Bedienungsanleitung1 = nullptr;
    QAction* About1 = nullptr;
    TFormLog* FormLog = nullptr;
    // The production mode's status window, built at its first use: most sessions never show it,
    // and its construction is start-up time.
    class StatusWindowOnDemand;
    std::unique_ptr<StatusWindowOnDemand> statusOnDemand_;
    TForm_Status* Form_Status = nullptr;
    std::unique_ptr<QtExportDialogs> historyDialogs_;
    QPointer<THistoryWindow> historyWindow_;
    QPointer<TYearViewWindow> yearView_;
    std::unique_ptr<QtExportDialogs> yearViewDialogs_;
};
