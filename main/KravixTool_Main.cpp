/*
 * Builds the main window and connects it with the controller that does the work. Clicks and menu
 * choices go to MainController's methods; the controller answers through the view methods here,
 * which set texts, icons, panels and buttons. The constructor only lays out and connects, and
 * start-up is the separate call FormCreate. The log, status, history and year windows are made
 * when they are wanted, so their pointers are tested before use. Changed captions end in
 * refreshMnemonics, which deals out the Alt+letters anew.
 */
#include "main/KravixTool_Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "main/ProgramStyle.h"
#include "main/QtDialogs.h"
#include "settings/DesignFont.h"
#include "util/Hilfsfunktionen.h"
#include "windows/AccessibleControls.h"
#include "windows/EditorControlsQt.h"
#include "windows/HistoryWindow.h"
#include "windows/Keyboard.h"
#include "windows/KravixTool_Info.h"
#include "windows/KravixTool_StatusForm.h"
#include "windows/LogForm.h"
#include "windows/ProfileGraphWidget.h"
#include "windows/ScreenFit.h"
#include "windows/Theme.h"
#include "windows/YearViewWindow.h"

namespace {
constexpr int kClientWidth = 962;
// The status bar is part of this height: the client widget gets 720 - 19 = 701 pixels, and the
// menu bar comes on top.
constexpr int kClientHeight = 720;
constexpr int kStatusBarHeight = 19;
// Indexed by StateIcon's value, so the order has to follow that enumeration, as does the word
// table in setStateIcon.
const char* const kStateIcons[] = {":/icons/state_blue.png", ":/icons/state_green.png",
                                   ":/icons/state_grey.png", ":/icons/state_red.png",
                                   ":/icons/state_yellow.png"};

// The status panels touch each other: they lie in one row without spacing over the whole bar,
// as the bar's own layout leaves gaps between its widgets and a margin at the left.
// In a window narrower than its design the panels keep the design's width and scroll sideways
// with the client above them, as one client area.
class PanelStatusBar final : public QStatusBar {
  public:
    // The panels' widget is a child of the bar but is not added to the bar's layout; place() alone
    // gives it its position and size.
    PanelStatusBar(QWidget* parent, int designWidth)
        : QStatusBar(parent), panels(new QWidget(this)), designWidth_(designWidth) {
        auto* row = new QHBoxLayout(panels);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }
    QWidget* const panels;

    void setOffset(int offset) {
        offset_ = offset;
        place();
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QStatusBar::resizeEvent(event);
        place();
    }

  private:
    void place() {
        // With a bar 800 wide, a design of 962 and an offset of 100, the panels lie at x = -100
        // and stay 962 wide. From 962 upwards the offset is ignored and the panels fill the bar.
        const int w = std::max(width(), designWidth_);
        panels->setGeometry(width() < designWidth_ ? -offset_ : 0, 0, w, height());
    }
    int designWidth_;
    int offset_ = 0;
};
// In front with the keyboard, as the window the user just asked for: now, and again once the
// menu it was chosen from has closed, as a closing menu hands the keyboard back to its window.
void BringToFront(QWidget* window) {
    window->raise();
    window->activateWindow();
    // A delay of 0 runs this when control is back in the event loop. The window is the timer's
    // context object, so nothing runs if it has been deleted by then.
    QTimer::singleShot(0, window, [window] {
        if (QApplication::activeModalWidget()) return;  // a box that came meanwhile keeps it
        window->raise();
        window->activateWindow();
    });
}

}  // namespace

// Stands in for the status form: whoever holds it can call it at once, while the real form is
// built only when there is something to show. It reads the form's pointer from the owner at each
// call and keeps no copy, so it stays right when destroyStatusWindow has deleted the form.
class TFrm_KX_Arch::StatusWindowOnDemand final : public IStatusWindow {
  public:
    explicit StatusWindowOnDemand(TFrm_KX_Arch& owner) : owner_(owner) {}
    void ShowStatus(const QString& status, const QColor& color) override {
        built().ShowStatus(status, color);
    }
    void ShowAction(const QString& action) override { built().ShowAction(action); }
    void SetColor(const QColor& color) override { built().SetColor(color); }
    // Closing and asking for the state do not build the form: without one there is nothing to
    // close, and it counts as not active.
    void CloseStatus() override {
        if (owner_.Form_Status) owner_.Form_Status->CloseStatus();
    }
    bool IsActive() const override { return owner_.Form_Status && owner_.Form_Status->IsActive(); }

  private:
    // Builds the form on the first call and returns the same one afterwards. The dialogs learn of
    // it as the window on top; destroyStatusWindow takes that back.
    TForm_Status& built() {
        if (!owner_.Form_Status) {
            owner_.Form_Status = new TForm_Status(&owner_);
            owner_.dialogs_->setOnTopWindow(owner_.Form_Status);
        }
        return *owner_.Form_Status;
    }
    TFrm_KX_Arch& owner_;
};

// The order matters: the client comes before the widgets placed on it, and the dialogs and the
// editor before the controller, which is handed both. The menus and buttons must exist before
// refreshMnemonics reads their texts.
TFrm_KX_Arch::TFrm_KX_Arch(IKravixDriver& driver, ISound& sound, const ProgramPaths& paths) {
    setWindowTitle(QStringLiteral("Kravix Tool"));
    setWindowIcon(QIcon(ResourcePng(":/icons/program.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(DesignFont(QStringLiteral("Tahoma"), 8));
    // White as designed, with the text colours that go with it, whatever the desktop's theme.
    setPalette(LightWindowPalette());
    setAutoFillBackground(true);

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    // At design size the client fills the area exactly; on a screen too small for the design
    // (a laptop at 150 %) the window shrinks to the screen and the client scrolls inside it.
    auto* scroll = ScrollingHolder(client_, this, false);
    setCentralWidget(scroll);
    focusReturn_ = std::make_unique<FocusReturn>(client_);

    dialogs_ = std::make_unique<QtDialogs>(this);
    editor_ = std::make_unique<EditorControlsQt>(client_);
    controller_ = std::make_unique<MainController>(
        MainControllerPorts{driver, *this, *editor_, *dialogs_, sound, paths});
    // The editor and the controller need each other: the controller is constructed with the
    // editor, and only then can the editor be given the controller's parameter editor.
    editor_->setEditor(&controller_->parameterEditor());
    // The pace can change with no History window open; showHistoryWindow therefore passes the
    // current pace to a new window itself.
    controller_->PaceChanged = [this] {
        if (historyWindow_) historyWindow_->ShowProductionPace(controller_->productionPace());
    };

    Datei1 = menuBar()->addMenu(QStringLiteral("File"));
    ffnen2 = makeAction(Datei1, QStringLiteral("Open"), &MainController::ffnen2Click);
    Speichern1 = makeAction(Datei1, QStringLiteral("Save"), &MainController::Speichern1Click);
    History1 = Datei1->addAction(QStringLiteral("History…"));
    // History and the whole year open windows that belong to this class, so they are handled here
    // and not by a method of the controller.
    connect(History1, &QAction::triggered, this, [this] { showHistoryWindow(); });
    YearView1 = Datei1->addAction(QStringLiteral("Whole year…"));
    connect(YearView1, &QAction::triggered, this, [this] { showYearView(); });
    Beenden1 = makeAction(Datei1, QStringLiteral("Close"), &MainController::Beenden1Click);
    mnuLanguage = menuBar()->addMenu(QStringLiteral("Language"));
    Deutsch1 = makeAction(mnuLanguage, QStringLiteral("Deutsch"), &MainController::Deutsch1Click);
    English1 = makeAction(mnuLanguage, QStringLiteral("English"), &MainController::English1Click);
    Hilfe1 = menuBar()->addMenu(QStringLiteral("Help"));
    Bedienungsanleitung1 = makeAction(Hilfe1, QStringLiteral("operating instructions"),
                                      &MainController::Bedienungsanleitung1Click);
    About1 = makeAction(Hilfe1, QStringLiteral("about"), &MainController::About1Click);
    // The platform's own keys for these commands, beside the menus' Alt+letter.
    ffnen2->setShortcut(QKeySequence::Open);
    Speichern1->setShortcut(QKeySequence::Save);
    Beenden1->setShortcut(QKeySequence::Quit);
    Bedienungsanleitung1->setShortcut(QKeySequence::HelpContents);

    logo_ = new QLabel(client_);
    logo_->setObjectName(QStringLiteral("Tarnel_Logo"));
    logo_->setGeometry(685, 9, 268, 67);
    logo_->setPixmap(ResourcePng(":/images/logo.png"));
    logo_->setScaledContents(true);
    logo_->setAccessibleName(QStringLiteral("Tarnel"));
    logo_->setAccessibleDescription(QStringLiteral("Tarnel logo"));

    graph_ = new ProfileGraphWidget(client_);

    buttons_[int(MainButton::Send2Luminaire)] = makeButton(
        QStringLiteral("write parameter"), 369, 624, 173, &MainController::Btn_Send2LuminaireClick);
    buttons_[int(MainButton::ReadParameters)] =
        makeButton(QStringLiteral("read parameter"), 369, 660, 173,
                   &MainController::Button_ReadParametersClick);
    buttons_[int(MainButton::PermanentStart)] =
        makeButton(QStringLiteral("permanent parametrisation start"), 580, 624, 173,
                   &MainController::Button_PermanentParametrisation_StartClick);
    buttons_[int(MainButton::PermanentStop)] =
        makeButton(QStringLiteral("permanent parametrisation stop"), 580, 660, 173,
                   &MainController::Button_PermanentParametrisation_StopClick);
    buttons_[int(MainButton::EnduranceTest)] = makeButton(
        QStringLiteral("Dorvik Dauertest"), 8, 660, 129, &MainController::Btn_EnduranceTestClick);
    buttons_[int(MainButton::EnduranceEnd)] = makeButton(QStringLiteral("Beenden"), 168, 660, 129,
                                                         &MainController::Btn_EnduranceEndClick);
    // Hidden from the start; they appear only through setButtonVisible.
    buttons_[int(MainButton::EnduranceTest)]->hide();
    buttons_[int(MainButton::EnduranceEnd)]->hide();
    // Names by index, so their order has to be that of MainButton's values; a button added there
    // needs its name here and a higher loop bound.
    const char* const buttonNames[] = {"Btn_Send2Luminaire",
                                       "Button_ReadParameters",
                                       "Button_PermanentParametrisation_Start",
                                       "Button_PermanentParametrisation_Stop",
                                       "Btn_EnduranceTest",
                                       "Btn_EnduranceEnd"};
    for (int i = 0; i < 6; ++i) buttons_[i]->setObjectName(QString::fromLatin1(buttonNames[i]));
    refreshMnemonics();

    auto* bar = new PanelStatusBar(this, kClientWidth);
    setStatusBar(bar);
    // The bar lies outside the scrolled area, so it has to be told of each sideways move to keep
    // its panels under the client.
    connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, bar,
            [bar](int offset) { bar->setOffset(offset); });
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(kStatusBarHeight);
    for (int i = 0; i < StatusPanel::Count; ++i) {
        panels_[i] = new QLabel(bar->panels);
        panels_[i]->setFrameShape(QFrame::Panel);
        panels_[i]->setFrameShadow(QFrame::Sunken);
        // Only panel 7 has a stretch factor and takes the width the others leave; this is why
        // setPanelWidth gives the progress panel a minimum and not a fixed width.
        static_cast<QHBoxLayout*>(bar->panels->layout())->addWidget(panels_[i], i == 7 ? 1 : 0);
    }
    panels_[7]->setMinimumWidth(50);

    // Width held, height within a few pixels: the window is not resizable by the user.
    adjustSize();
    // The layout's own hint wins if it is wider than 962. The height is the menu bar's plus 720,
    // so a menu bar of 22 pixels gives 742.
    designSize_ = QSize(sizeHint().width() < kClientWidth ? kClientWidth : sizeHint().width(),
                        menuBar()->sizeHint().height() + kClientHeight);
    setFixedSize(designSize_);
}

// Sizes the window for the screen it is on. It starts from designSize_ and not from the present
// size, so a window that was shrunk on a small screen regains its full size on a larger one.
void TFrm_KX_Arch::fitToScreen(bool centre) {
    const QSize room = AvailableWindowSize(this);
    // A scroll bar takes room from the other direction: one that appears may call the other.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // Example: a design of 962 x 742, room for 970 x 700 and scroll bars of 17. The height does
    // not fit, so a vertical bar is needed; 962 + 17 = 979 exceeds 970, so a horizontal one
    // follows, and the size is cut to 970 x 700. With room for 1000 x 700 the vertical bar alone
    // is enough: 979 x 700.
    bool vertical = designSize_.height() > room.height();
    const bool horizontal = designSize_.width() + (vertical ? bar : 0) > room.width();
    vertical = vertical || designSize_.height() + (horizontal ? bar : 0) > room.height();
    const QSize size = QSize(designSize_.width() + (vertical ? bar : 0),
                             designSize_.height() + (horizontal ? bar : 0))
                           .boundedTo(room);
    setFixedSize(size);
    PlaceOnScreen(this, centre);
}

void TFrm_KX_Arch::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored; the window then keeps its place.
    if (event->spontaneous()) return;
    fitToScreen(false);
    // The native window handle is there only once the window is being shown, so the connection
    // cannot be made in the constructor. The flag keeps a later show from connecting a second
    // time, which would fit the window twice for one change of screen.
    if (QWindow* handle = windowHandle(); handle && !screenWatched_) {
        screenWatched_ = true;
        connect(handle, &QWindow::screenChanged, this, [this] { fitToScreen(false); });
    }
}

TFrm_KX_Arch::~TFrm_KX_Arch() {
    // The History window reads the history the controller owns: it goes first.
    delete historyWindow_;
    // The year view's callbacks use the editor and the controller, so it goes before them too.
    // Deleting a null pointer does nothing, so neither window needs to be open.
    delete yearView_;
    // Takes back the endWaits(true) that closeForAbsentUser gave the clock.
    HF_Clock().endWaits(false);
}

void TFrm_KX_Arch::FormCreate() {
    controller_->FormCreate();
}

// Makes a button on the client, 25 pixels high, whose click calls the given controller method and
// then returns the keyboard focus to it.
QPushButton* TFrm_KX_Arch::makeButton(const QString& caption, int left, int top, int width,
                                      void (MainController::*handler)()) {
    auto* b = new QPushButton(caption, client_);
    b->setGeometry(left, top, width, 25);
    connect(b, &QPushButton::clicked, this, [this, b, handler] {
        // The handler may run a long operation during which the button can be deleted; the
        // QPointer is null then, and the test below stops before the focus is touched.
        const QPointer<QPushButton> pressed(b);
        (controller_.get()->*handler)();
        // The window may be closing once a long operation has returned.
        if (pressed && !controller_->isClosed()) focusReturn_->returnTo(pressed);
    });
    return b;
}

// The menu's counterpart of makeButton: the same call into the controller, without returning any
// focus.
QAction* TFrm_KX_Arch::makeAction(QMenu* menu, const QString& text,
                                  void (MainController::*handler)()) {
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this,
            [this, handler] { (controller_.get()->*handler)(); });
    return action;
}

QPushButton* TFrm_KX_Arch::button(MainButton which) const {
    return buttons_[int(which)];
}

void TFrm_KX_Arch::setApplicationTitle(const QString& title) {
    // The program's name as the desktop lists it. Not the display name: Qt would append that to
    // every window's caption and put it into the empty caption of the log window.
    QApplication::setApplicationName(title);
}

void TFrm_KX_Arch::setPanelWidth(int panel, int width) {
    if (panel == StatusPanel::Progress)
        panels_[panel]->setMinimumWidth(width);
    else
        panels_[panel]->setFixedWidth(width);
}

void TFrm_KX_Arch::setPanelText(int panel, const QString& text) {
    panels_[panel]->setText(text);
}

// One index picks both the icon and the words, so the picture and what a screen reader says cannot
// drift apart as long as both tables keep StateIcon's order.
void TFrm_KX_Arch::setStateIcon(StateIcon icon) {
    QLabel* panel = panels_[StatusPanel::StateIcon];
    panel->setPixmap(ResourcePng(kStateIcons[int(icon)]));
    // The colour in words, with what the operations mean by it.
    const char* const words[][2] = {{"state: blue", "Zustand: blau"},
                                    {"state: green, ready", "Zustand: grün, bereit"},
                                    {"state: grey", "Zustand: grau"},
                                    {"state: red, failed", "Zustand: rot, fehlgeschlagen"},
                                    {"state: yellow, working", "Zustand: gelb, in Arbeit"}};
    panel->setAccessibleDescription(
        controller_->context().Language.pick(words[int(icon)][0], words[int(icon)][1]));
}

// Goes through focusReturn_, the object makeButton asks to give the focus back, and not straight
// to the button.
void TFrm_KX_Arch::setButtonEnabled(MainButton b, bool enabled) {
    focusReturn_->setEnabled(buttons_[int(b)], enabled);
}

void TFrm_KX_Arch::setButtonVisible(MainButton b, bool visible) {
    buttons_[int(b)]->setVisible(visible);
}

// A new caption may lack the letter the old one used, or want one that a neighbour has, so the
// letters are dealt out again for all.
void TFrm_KX_Arch::setButtonCaption(MainButton b, const QString& caption) {
    buttons_[int(b)]->setText(caption);
    refreshMnemonics();
}

// Gathers the shown texts of menus and buttons in one list, has the letters marked and writes the
// results back by position. Any change to the order of reading needs the same change in the order
// of writing.
void TFrm_KX_Arch::refreshMnemonics() {
    // The menu bar and the buttons share the window's Alt+letters; each menu has its own.
    QList<QMenu*> menus{Datei1, mnuLanguage, Hilfe1};
    QStringList bar;
    for (QMenu* m : menus) bar << ShownText(m->title());
    for (QPushButton* b : buttons_)
        if (b) bar << ShownText(b->text());
    const QStringList marked = WithMnemonics(bar);
    for (int i = 0; i < menus.size(); ++i) menus[i]->setTitle(marked[i]);
    // The menus took the first three places, so the first button gets marked[3]. Null buttons are
    // skipped in both loops alike, which keeps next in step with the list.
    int next = int(menus.size());
    for (QPushButton* b : buttons_)
        if (b) b->setText(marked[next++]);
    for (QMenu* m : menus) {
        QStringList items;
        for (QAction* a : m->actions()) items << ShownText(a->text());
        const QStringList markedItems = WithMnemonics(items);
        for (int i = 0; i < items.size(); ++i) m->actions()[i]->setText(markedItems[i]);
    }
}

void TFrm_KX_Arch::setText(UiText target, const QString& text) {
    setTexts({{target, text}});
}

// Sets all texts first and works out letters and descriptions once at the end. A change of
// language should come as one list, as a call of setText for each text repeats that work every
// time.
void TFrm_KX_Arch::setTexts(const std::vector<std::pair<UiText, QString>>& texts) {
    for (const auto& [target, text] : texts) applyText(target, text);
    // Texts changed: their Alt+letters, and maybe those of the texts beside them.
    refreshMnemonics();
    describeButtons();
}

// Sets one text and leaves the letters to the caller. Some cases also read the language from the
// controller's context, so the context must have been switched before the texts are sent.
void TFrm_KX_Arch::applyText(UiText target, const QString& text) {
    switch (target) {
        case UiText::FileMenu:
            Datei1->setTitle(text);
            break;
        case UiText::FileOpen:
            ffnen2->setText(text);
            break;
        case UiText::FileSave:
            Speichern1->setText(text);
            break;
        // The menu entry's new text also serves as the sign that the language changed, so an open
        // History window is switched along with it; the year view works the same way below.
        case UiText::FileHistory:
            History1->setText(text);
            if (historyWindow_) historyWindow_->SetLanguage(controller_->context().Language);
            break;
        case UiText::FileYearView:
            YearView1->setText(text);
            if (yearView_) yearView_->SetLanguage(controller_->context().Language);
            break;
        case UiText::FileExit:
            Beenden1->setText(text);
            break;
        case UiText::HelpMenu:
            Hilfe1->setTitle(text);
            break;
        case UiText::HelpAbout:
            About1->setText(text);
            break;
        case UiText::LanguageMenu:
            mnuLanguage->setTitle(text);
            break;
        case UiText::HelpUserGuide:
            Bedienungsanleitung1->setText(text);
            break;
        case UiText::WriteButton:
            buttons_[int(MainButton::Send2Luminaire)]->setText(text);
            break;
        case UiText::ProductionStartButton:
            buttons_[int(MainButton::PermanentStart)]->setText(text);
            break;
        case UiText::ProductionStopButton:
            buttons_[int(MainButton::PermanentStop)]->setText(text);
            break;
        case UiText::ReadButton:
            buttons_[int(MainButton::ReadParameters)]->setText(text);
            break;
        case UiText::VirtualMidnightLabel:
            // The label's text is passed in, but the names of the hour and minute fields are not,
            // so they are chosen here by the context's language.
            editor_->setText(target, text);
            if (controller_->context().Language.isEnglish())
                editor_->setVirtualMidnightNames(QStringLiteral("hours"),
                                                 QStringLiteral("minutes"));
            else
                editor_->setVirtualMidnightNames(QStringLiteral("Stunden"),
                                                 QStringLiteral("Minuten"));
            break;
        // Targets that are not a menu entry or a button of this window belong to the editor's
        // controls.
        default:
            editor_->setText(target, text);
            break;
    }
}

// Called after each batch of texts, so the descriptions follow a change of language. The two
// endurance buttons have no entry and get no description.
void TFrm_KX_Arch::describeButtons() {
    // What the caption alone does not say, for a screen reader, in the window's language.
    struct Words {
        MainButton button;
        const char* english;
        const char* german;
    };
    const Words words[] = {
        {MainButton::Send2Luminaire, "Writes the profile into the ECG connected to the box",
         "Schreibt das Profil in das an der Box angeschlossene EVG"},
        {MainButton::ReadParameters, "Reads the profile of the connected ECG into the editor",
         "Liest das Profil des angeschlossenen EVG in den Editor"},
        {MainButton::PermanentStart,
         "Writes the profile into luminaire after luminaire until stopped",
         "Schreibt das Profil in Leuchte um Leuchte, bis sie beendet wird"},
        {MainButton::PermanentStop, "Stops the production run after the luminaire in hand",
         "Beendet die Dauerparametrierung nach der Leuchte, die gerade dran ist"},
    };
    const UiLanguage& language = controller_->context().Language;
    for (const Words& w : words)
        buttons_[int(w.button)]->setAccessibleDescription(language.pick(w.english, w.german));
}

void TFrm_KX_Arch::showProfile(const ProfileScene& scene) {
    graph_->setScene(scene);
    // Every change of the editor repaints the graph: the whole year follows it.
    if (yearView_)
        yearView_->SetProfile(controller_->context().ECGSettings,
                              controller_->parameterEditor().tmid_time);
}

// The window belongs to this class, and the caller gets only a pointer to use; it is no longer
// valid after destroyLogWindow.
ILogWindow* TFrm_KX_Arch::createLogWindow() {
    FormLog = new TFormLog(this, *dialogs_);
    FormLog->show();
    FormLog->DisableCloseButton();
    return FormLog;
}

void TFrm_KX_Arch::destroyLogWindow() {
    delete FormLog;
    FormLog = nullptr;
}

IStatusWindow* TFrm_KX_Arch::createStatusWindow() {
    statusOnDemand_ = std::make_unique<StatusWindowOnDemand>(*this);
    return statusOnDemand_.get();
}

void TFrm_KX_Arch::destroyStatusWindow() {
    dialogs_->setOnTopWindow(nullptr);
    delete Form_Status;
    Form_Status = nullptr;
    statusOnDemand_.reset();
}

// Builds a new window on each call, as a child of this one. A click on its link comes back to the
// controller.
void TFrm_KX_Arch::showAboutWindow(const QString& language, const QString& infoText) {
    auto* info = new TFrm_Info(this);
    info->SetLanguage(language);
    info->setInfoText(infoText);
    info->setLink(controller_->MakerWebAddress, [this] { controller_->lblLinkClick(); });
    info->show();
    BringToFront(info);
}

THistoryWindow* TFrm_KX_Arch::historyWindow() const {
    return historyWindow_;
}

// Opens the History window, or brings the one already open to the front, so there is one at most.
void TFrm_KX_Arch::showHistoryWindow() {
    IHistory* history = controller_->history();
    if (!history) return;  // before start-up has opened it
    if (!historyWindow_) {
        if (!historyDialogs_) historyDialogs_ = std::make_unique<QtExportDialogs>(*dialogs_, this);
        historyWindow_ =
            new THistoryWindow(this, *history, controller_->context().Language, *historyDialogs_);
        // The window needs the dialogs in its constructor and the dialogs need the window, so they
        // are joined in two steps. The dialogs object outlives the window and is pointed at each
        // new one.
        historyDialogs_->setWindow(historyWindow_);
        // Closing deletes the window, so the next call builds a fresh one with the language and
        // pace of that moment.
        historyWindow_->setAttribute(Qt::WA_DeleteOnClose);
        historyWindow_->ShowProductionPace(controller_->productionPace());
    }
    historyWindow_->show();
    BringToFront(historyWindow_);
}

void TFrm_KX_Arch::quitApplication() {
    QApplication::quit();
}

// Closes the window with nobody there to answer. close() leads to closeEvent and the controller's
// FormClose, so the dialogs and the clock have to be set before it.
void TFrm_KX_Arch::closeForAbsentUser() {
    dialogs_->answerForAbsentUser();
    // A production run's waits end at once: its closing steps follow without its cycle's pause.
    HF_Clock().endWaits(true);
    close();
}

void TFrm_KX_Arch::closeEvent(QCloseEvent* event) {
    // A controller that is already closed is not asked again, so FormClose does not run a second
    // time. If FormClose returns false, the event is ignored and the window stays open.
    if (controller_->isClosed() || controller_->FormClose()) {
        event->accept();
        QApplication::quit();
    } else {
        event->ignore();
    }
}

TYearViewWindow* TFrm_KX_Arch::yearView() const {
    return yearView_;
}

// Works like showHistoryWindow, but also hands over the current profile at each call, whether the
// window is new or was already open.
void TFrm_KX_Arch::showYearView() {
    MainController& c = *controller_;
    if (!yearView_) {
        if (!yearViewDialogs_)
            yearViewDialogs_ = std::make_unique<QtExportDialogs>(*dialogs_, this);
        yearView_ =
            new TYearViewWindow(this, c.YearViewPlace, c.context().Language, *yearViewDialogs_);
        yearViewDialogs_->setWindow(yearView_);
        yearView_->setAttribute(Qt::WA_DeleteOnClose);
        // A virtual midnight chosen in the year view is set in the editor, not in the year view
        // itself, so the editor remains the one place that holds it.
        yearView_->onSetVirtualMidnight = [this](int hours, int minutes) {
            editor_->setVirtualMidnight(hours, minutes);
        };
        // The captured c refers to the controller itself and not to something local to this
        // function, so the callback stays valid for as long as the controller lives. The place is
        // kept there, so a year view opened later starts with it.
        yearView_->onPlaceChanged = [&c](const YearPlace& place) {
            c.YearViewPlace = place;
            c.YearViewPlaceChosen = true;
        };
    }
    yearView_->SetProfile(c.context().ECGSettings, c.parameterEditor().tmid_time);
    yearView_->show();
    BringToFront(yearView_);
}
