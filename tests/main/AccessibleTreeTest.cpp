// What a screen reader finds: the accessible tree of every window of the real program, offscreen,
// walked as an assistive technology walks it (Qt's accessibility interfaces, which the AT-SPI and
// UI Automation bridges read). Each window must be a frame or dialog named by its title; every
// control that takes the keyboard has a name; every slider reports what the window shows beside
// it; every picture says in words what it shows.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "main/KravixTool_Main.h"
#include "tests/main/ModalScript.h"
#include "tests/support/ControllerHarness.h"
#include "windows/AccessibleControls.h"
#include "windows/EditorControlsQt.h"
#include "windows/HistoryWindow.h"
#include "windows/KravixTool_Info.h"
#include "windows/KravixTool_StatusForm.h"
#include "windows/YearViewWindow.h"

namespace {

// The text a slider's value must read as: the level box under it, the clock label beside it.
const char* const kShownBeside[][2] = {
    {"PON_Level", "edtPON"},     {"Red_Level_1", "edtRed1"},  {"Red_Level_2", "edtRed2"},
    {"scrlTimeA", "lblTimeA_H"}, {"scrlTimeB", "lblTimeB_h"}, {"scrlTimeC", "lblTimeC_h"},
    {"scrlTimeD", "lblTimeD_h"},
};

// The whole walk happens in the constructor, so a TreeWalk is a finished result: faults holds what
// is wrong, the counters what was met. The tests check the counters as well, because a walk that
// reached nothing would have no faults either.
class TreeWalk {
  public:
    // Walks window's tree; each fault names where it was found.
    explicit TreeWalk(QWidget* window) : window_(window) {
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(window);
        if (!top) {
            faults << "no accessible interface";
            return;
        }
        const QAccessible::Role role = top->role();
        // A message box is walked by the same class, hence the third role. The fault prints the
        // role in hexadecimal.
        if (role != QAccessible::Window && role != QAccessible::Dialog &&
            role != QAccessible::AlertMessage)
            faults << QStringLiteral("window role %1, not a frame or dialog").arg(role, 0, 16);
        if (top->text(QAccessible::Name).isEmpty() ||
            top->text(QAccessible::Name) != ShownText(window->windowTitle()))
            faults << QStringLiteral("window named \"%1\", titled \"%2\"")
                          .arg(top->text(QAccessible::Name), window->windowTitle());
        walk(top, QString());
    }

    // One line per fault, each complaint about an element ending with its path from the window
    // down. One element can add several.
    QStringList faults;
    int focusable = 0;
    int sliders = 0;
    int pictures = 0;

  private:
    // Depth first: an element is checked before its children, and its own path becomes the prefix
    // of theirs.
    void walk(QAccessibleInterface* iface, const QString& path) {
        const QAccessible::State state = iface->state();
        // Leaving here skips the children too, so whatever the current mode hides is neither
        // counted nor faulted. The slider counts per mode rest on this, and a window has to be on
        // screen while it is walked.
        if (state.invisible) return;
        const QString name = iface->text(QAccessible::Name);
        QObject* object = iface->object();
        // Each step of the path reads class:objectName "name". Elements without a QObject behind
        // them, as the entries of item views can be, appear as "item".
        const QString here =
            path + QStringLiteral("/%1 \"%2\"")
                       .arg(object ? QString::fromLatin1(object->metaObject()->className()) +
                                         QLatin1Char(':') + object->objectName()
                                   : QStringLiteral("item"),
                            name);
        // A disabled control cannot take the keyboard, so it needs no name here and is left out of
        // the count.
        if (state.focusable && !state.disabled) {
            ++focusable;
            if (name.trimmed().isEmpty()) faults << QStringLiteral("no name: ") + here;
            // Qt marks the Alt letter in a text with '&'. Left in the accessible name, it would be
            // read out as part of it.
            if (name.contains(QLatin1Char('&'))) faults << QStringLiteral("mnemonic read: ") + here;
        }
        // A picture is judged by its description, not its name: the name says which picture it is,
        // the description has to say what it shows.
        if (iface->role() == QAccessible::Graphic) {
            ++pictures;
            if (iface->text(QAccessible::Description).trimmed().isEmpty())
                faults << QStringLiteral("picture without a description: ") + here;
        }
        if (iface->role() == QAccessible::Slider) checkSlider(iface, here);
        for (int i = 0; i < iface->childCount(); ++i)
            if (QAccessibleInterface* child = iface->child(i)) walk(child, here);
    }

    // Compares what a slider reports with the text the window shows for it, using the kShownBeside
    // table. A slider whose object name is not in the table is itself a fault, so a new slider
    // needs a row there.
    void checkSlider(QAccessibleInterface* iface, const QString& here) {
        ++sliders;
        auto* slider = qobject_cast<QSlider*>(iface->object());
        QAccessibleValueInterface* value = iface->valueInterface();
        if (!slider || !value) {
            faults << QStringLiteral("slider without a value: ") + here;
            return;
        }
        for (const auto& pair : kShownBeside) {
            if (slider->objectName() != QLatin1String(pair[0])) continue;
            // The neighbour may be an edit box or a label; reading its "text" property serves
            // both. If it is missing, shown stays empty, and that counts as a fault below even
            // when the slider reads empty too.
            QObject* beside = window_->findChild<QObject*>(QLatin1String(pair[1]));
            const QString shown = beside ? beside->property("text").toString() : QString();
            const QString read = iface->text(QAccessible::Value);
            if (shown.isEmpty() || read != shown)
                faults << QStringLiteral("slider reads \"%1\", the window shows \"%2\": %3")
                              .arg(read, shown, here);
            // An edit box marks a level slider, whose numeric value must equal the number shown.
            // The value of a time slider cannot equal a clock text, so its name must contain the
            // time instead, as in "Reduction 1 start: 22:00". With no neighbour, shown is empty
            // and is contained in any name, so no second fault is added.
            const bool level = qobject_cast<QLineEdit*>(beside) != nullptr;
            if (level && value->currentValue().toString() != shown)
                faults << QStringLiteral("level slider's value %1, shown %2: %3")
                              .arg(value->currentValue().toString(), shown, here);
            if (!level && !iface->text(QAccessible::Name).contains(shown))
                faults << QStringLiteral("time slider's name lacks its time: ") + here;
            // Object names are taken to be unique in the table, so the first match settles it.
            // Leaving the loop without a match leads to the fault below.
            return;
        }
        faults << QStringLiteral("a slider of unknown meaning: ") + here;
    }

    QWidget* window_;
};

// The faults one per line, as the message of a failed expectation.
std::string Faults(const TreeWalk& walk) {
    return walk.faults.join(QLatin1Char('\n')).toStdString();
}

// The real main window on fake ports, made anew for each test and already shown when the test body
// starts.
class AccessibleTree : public ::testing::Test {
  protected:
    AccessibleTree() {
        // Set before FormCreate, so that the form is created under the fake clock.
        HF_SetClock(&p.clock);
        window.FormCreate();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The clock belongs to p, which dies with the fixture; the global pointer to it has to be
    // cleared first.
    ~AccessibleTree() override { HF_SetClock(nullptr); }

    // Null if there is no such radio button. The tests use items 0 to 4; item 3 is the timer mode.
    QRadioButton* mode(int item) {
        return window.findChild<QRadioButton*>(QStringLiteral("rgRedModeItem%1").arg(item));
    }

    // p must stay declared before window: the window is built on its driver and sound, and is
    // destroyed before them.
    FakePorts p;
    TFrm_KX_Arch window{p.driver, p.sound, ProgramPaths::forProgram(p.programDir())};
};

}  // namespace

TEST_F(AccessibleTree, MainWindowInEachModeAndLanguage) {
    for (const bool german : {false, true}) {
        // The switch is made in each German round, and nothing switches back, so English has to
        // come first.
        if (german) window.controller().Deutsch1Click();
        for (int item = 0; item < 5; ++item) {
            SCOPED_TRACE(
                QStringLiteral("mode %1%2").arg(item).arg(german ? ", German" : "").toStdString());
            mode(item)->click();
            const TreeWalk walk(&window);
            EXPECT_TRUE(walk.faults.isEmpty()) << Faults(walk);
            // The four buttons, the level sliders of the mode, its items, the check box; the time
            // controls in timer mode.
            EXPECT_GE(walk.focusable, item == 3 ? 16 : 8);
            // Seven is one slider for each row of kShownBeside: three levels and four times.
            // Outside timer mode the time sliders are hidden and the walk skips them.
            EXPECT_EQ(walk.sliders, item == 3 ? 7 : 3);
            EXPECT_GE(walk.pictures, 2);  // the graph, the logo, the state icon
            // The description of the write button must change language along with the visible
            // texts: "ECG" in English, "EVG" in German.
            const QString write =
                QAccessible::queryAccessibleInterface(window.button(MainButton::Send2Luminaire))
                    ->text(QAccessible::Description);
            EXPECT_TRUE(write.contains(german ? "EVG" : "ECG")) << write.toStdString();
        }
    }
}

TEST_F(AccessibleTree, TheGraphIsDescribedInWordsAndFollowsTheEditor) {
    mode(3)->click();
    auto* graph = window.findChild<QWidget*>(QStringLiteral("TarnelGraphic"));
    ASSERT_NE(graph, nullptr);
    // This interface is fetched before the sliders move and asked again afterwards, so the
    // description must follow the editor and not stay as it was at the first query.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(graph);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Graphic);
    // Reduction 1 from 30 steps before to 60 after the virtual midnight of 00:30 in the boxes.
    auto* a = static_cast<QSlider*>(window.editorControls().widget(EditorSlider::TimeA));
    auto* b = static_cast<QSlider*>(window.editorControls().widget(EditorSlider::TimeB));
    // A step is five minutes, and this slider counts backwards from the virtual midnight: 30 steps
    // are 150 minutes, and 00:30 less 2:30 is 22:00. The next one counts forwards: 60 steps are 5
    // hours, which gives 05:30.
    a->setValue(30);
    b->setValue(60);
    auto* red1 = static_cast<QSlider*>(window.editorControls().widget(EditorSlider::Red1));
    // Level sliders run the other way round: the level is 254 less the position, so position 154
    // means level 100.
    red1->setValue(254 - 100);
    const QString words = iface->text(QAccessible::Description);
    EXPECT_TRUE(words.contains("Reduction by timer")) << words.toStdString();
    EXPECT_TRUE(words.contains("power-on level 254")) << words.toStdString();
    EXPECT_TRUE(words.contains("from 22:00: reduction 1 100")) << words.toStdString();
    EXPECT_TRUE(words.contains("from 05:30: power-on level 254")) << words.toStdString();

    // The slider says the same: level 100, and the clock time beside reduction 1's start.
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(red1);
    EXPECT_EQ(slider->valueInterface()->currentValue().toInt(), 100);
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(a);
    EXPECT_EQ(start->text(QAccessible::Value), "22:00");
    EXPECT_EQ(start->text(QAccessible::Name), "Reduction 1 start: 22:00");
    // The numeric value is the signed distance from the virtual midnight in minutes: 30 steps of 5
    // minutes before it make -150.
    EXPECT_EQ(start->valueInterface()->currentValue().toInt(), -150);
}

TEST_F(AccessibleTree, EveryOtherWindowAndAMessageBox) {
    // The production status window as a run shows it.
    IStatusWindow* shown = window.controller().context().Form_Status;
    ASSERT_NE(shown, nullptr);
    shown->ShowStatus("duration parametrisation running", QColor(255, 255, 0));
    shown->ShowAction("read GTIN ...");
    TForm_Status* status = window.statusWindow();
    ASSERT_NE(status, nullptr);
    {
        const TreeWalk walk(status);
        EXPECT_TRUE(walk.faults.isEmpty()) << Faults(walk);
    }
    shown->CloseStatus();

    window.showHistoryWindow();
    ASSERT_NE(window.historyWindow(), nullptr);
    {
        const TreeWalk walk(window.historyWindow());
        EXPECT_TRUE(walk.faults.isEmpty()) << Faults(walk);
        // A lower bound, so that a walk which misses the window's controls cannot pass as free of
        // faults.
        EXPECT_GE(walk.focusable, 6);
    }

    window.showYearView();
    ASSERT_NE(window.yearView(), nullptr);
    {
        const TreeWalk walk(window.yearView());
        EXPECT_TRUE(walk.faults.isEmpty()) << Faults(walk);
        EXPECT_GE(walk.focusable, 14);
        EXPECT_EQ(walk.pictures, 1);
    }
    // The year's picture in words follows the editor.
    QAccessibleInterface* year =
        QAccessible::queryAccessibleInterface(window.yearView()->heatMap());
    const QString before = year->text(QAccessible::Description);
    EXPECT_TRUE(before.contains("energy 100.0 % of full level")) << before.toStdString();
    // Position 127 is level 127, and 127 of 254 is the 50.0 % expected below.
    static_cast<QSlider*>(window.editorControls().widget(EditorSlider::PON))->setValue(254 - 127);
    const QString after = year->text(QAccessible::Description);
    EXPECT_TRUE(after.contains("energy 50.0 % of full level")) << after.toStdString();

    window.controller().About1Click();
    const QList<TFrm_Info*> infos = window.findChildren<TFrm_Info*>();
    // Exactly one info window must hang below the main window; infos[0] is used from here on.
    ASSERT_EQ(infos.size(), 1);
    {
        const TreeWalk walk(infos[0]);
        EXPECT_TRUE(walk.faults.isEmpty()) << Faults(walk);
    }
    // The release text once per line, without the blanks that line it up for the eye.
    QAccessibleInterface* info = QAccessible::queryAccessibleInterface(infos[0]->lblInfo);
    EXPECT_EQ(info->text(QAccessible::Name),
              "SW Release: 4.02; HelpFileRelease: KravixTool_en.pdf; Date: 20.11.2015");
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(infos[0]->lblLink);
    EXPECT_EQ(link->role(), QAccessible::Link);
    EXPECT_EQ(link->text(QAccessible::Name), window.controller().MakerWebAddress);

    // A message box as every operation shows one.
    QStringList boxFaults;
    // The script must exist before OpenProfileFile, which does not return until its message box is
    // closed. The step walks the box, copies the faults out of the local walk and presses Return
    // to close it.
    ModalScript script({[&](QWidget* modal) {
        const TreeWalk walk(modal);
        boxFaults = walk.faults;
        if (walk.focusable == 0) boxFaults << "its OK button takes no keyboard";
        ModalScript::press(Qt::Key_Return);
    }});
    window.controller().OpenProfileFile(p.dir.filePath("missing.xml"));
    // Without this check a box that never appeared would pass, as boxFaults would simply be empty.
    EXPECT_EQ(script.stepsRun(), 1);
    EXPECT_TRUE(boxFaults.isEmpty()) << boxFaults.join('\n').toStdString();
}

// The Alt+letters the guides list, in both languages, and the platform's keys on the menu items.
TEST_F(AccessibleTree, AltLettersAndKeysAsTheGuidesListThem) {
    // Collects three menu titles, four buttons and the five File entries, in that order. It reads
    // the live texts, so it is called again after the language switch.
    auto texts = [this] {
        QStringList t;
        for (QAction* menu : window.menuBar()->actions()) t << menu->text();
        for (MainButton b : {MainButton::Send2Luminaire, MainButton::ReadParameters,
                             MainButton::PermanentStart, MainButton::PermanentStop})
            t << window.button(b)->text();
        for (QAction* item : window.menuBar()->actions()[0]->menu()->actions()) t << item->text();
        return t;
    };
    EXPECT_EQ(texts(),
              (QStringList{"&File", "&Language", "&help", "&write parameter", "&read parameter",
                           "&permanent parametrisation start", "permanent parametrisation &stop",
                           "&open", "&save", QString::fromUtf8("&History…"),
                           QString::fromUtf8("&Whole year…"), "&exit"}));
    window.controller().Deutsch1Click();
    // Menu titles and buttons share one window, so their letters must differ: D, S, H, P, L, A, U.
    // That is why "Dauerparametrierung Start" takes its a, D being the letter of "Datei". Letters
    // inside the File menu may repeat these, as they count only while it is open.
    EXPECT_EQ(texts(), (QStringList{"&Datei", "&Sprache", "&Hilfe", "schreibe &Parameter",
                                    "&lese Parameter", "D&auerparametrierung Start",
                                    "Da&uerparametrierung Stop", QString::fromUtf8("&öffnen"),
                                    "&speichern", QString::fromUtf8("&Historie…"),
                                    QString::fromUtf8("&Ganzes Jahr…"), "&beenden"}));
    const QList<QAction*> file = window.menuBar()->actions()[0]->menu()->actions();
    // Compared with Qt's standard keys, not with fixed letters, because these differ between
    // platforms. The menus are German by now, so the keys must have survived the switch.
    EXPECT_EQ(file[0]->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(file[1]->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(file[4]->shortcut(), QKeySequence(QKeySequence::Quit));
    const QList<QAction*> help = window.menuBar()->actions()[2]->menu()->actions();
    EXPECT_EQ(help[0]->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // Two empty sequences are equal, so the comparison above would also hold if no help key were
    // set at all.
    EXPECT_FALSE(help[0]->shortcut().isEmpty());
}
