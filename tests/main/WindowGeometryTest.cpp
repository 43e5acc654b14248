// The real main window, offscreen: every control where the window's design puts it, the status
// panels side by side, and the level captions laid out alike in both languages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QProxyStyle>
#include <QSlider>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>

#include "main/KravixTool_Main.h"
#include "main/ProgramStyle.h"
#include "settings/DesignFont.h"
#include "tests/support/ControllerHarness.h"
#include "tests/support/GermanSystemLocale.h"
#include "windows/ProfileGraphWidget.h"

namespace {

// The window is shown and its pending events are handled before a test starts, so that positions
// are read from a finished layout.
class MainWindow : public ::testing::Test {
  protected:
    MainWindow() {
        window.FormCreate();
        window.show();
        QCoreApplication::processEvents();
    }

    // The client area lies below the menu bar; the designed places are counted from its corner.
    QPoint clientOrigin() { return window.centralWidget()->mapTo(&window, QPoint(0, 0)); }
    // Both points are taken in the window's coordinates, so the menu bar's height cancels out:
    // under a bar 22 pixels high, a control at y 646 of the window is at 624 of the client area.
    QRect placeOf(const QWidget* w) {
        return QRect(w->mapTo(&window, QPoint(0, 0)) - clientOrigin(), w->size());
    }
    // Looks a control up by its Qt object name and gives null if there is none, so callers check
    // before they use it.
    QWidget* named(const char* name) {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    }

    // The folder and the fakes stay declared above the window, which is built from them; members
    // are destroyed in reverse order, so the window goes first.
    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound{log};
    TFrm_KX_Arch window{driver, sound, ProgramPaths::forProgram(dir.path())};
};

// A rectangle with no width or height counts as empty in Qt, which is how the test tells that only
// the top left corner is to be compared.
struct Place {
    const char* name;
    QRect rect;  // an empty size: only the place is designed, the control sizes itself
};

// Every control of the main window with its designed place, in pixels of the client area.
const Place kPlaces[] = {
    {"Btn_Send2Luminaire", {369, 624, 173, 25}},
    {"Button_ReadParameters", {369, 660, 173, 25}},
    {"Button_PermanentParametrisation_Start", {580, 624, 173, 25}},
    {"Button_PermanentParametrisation_Stop", {580, 660, 173, 25}},
    {"Btn_EnduranceTest", {8, 660, 129, 25}},
    {"Btn_EnduranceEnd", {168, 660, 129, 25}},
    {"StatusBar1", {0, 701, 962, 19}},
    {"Tarnel_Logo", {685, 9, 268, 67}},
    {"TarnelGraphic", {370, 100, 580, 500}},
    {"PowerOnLevel", {25, 8, 112, 38}},
    {"PON_Level", {70, 41, 33, 196}},
    {"edtPON", {70, 243, 33, 20}},
    {"lbl_redlev1", {143, 8, 114, 38}},
    {"Red_Level_1", {189, 41, 34, 196}},
    {"edtRed1", {189, 243, 34, 20}},
    {"lbl_redlev2", {271, 8, 113, 38}},
    {"Red_Level_2", {312, 41, 34, 194}},
    {"edtRed2", {312, 243, 34, 20}},
    {"rgRedMode", {54, 266, 303, 119}},
    {"CB_CLFC", {407, 68, 216, 17}},
    {"lblTimeA", {8, 399, 0, 0}},
    {"lblTimeB", {8, 463, 0, 0}},
    {"lblTimeC", {8, 528, 0, 0}},
    {"lblTimeD", {8, 594, 0, 0}},
    {"lblTimeA_H", {11, 421, 0, 0}},
    {"lblTimeB_h", {11, 486, 0, 0}},
    {"lblTimeC_h", {11, 549, 0, 0}},
    {"lblTimeD_h", {11, 613, 0, 0}},
    {"scrlTimeA", {96, 421, 250, 45}},
    {"scrlTimeB", {96, 486, 250, 45}},
    {"scrlTimeC", {96, 549, 250, 45}},
    {"scrlTimeD", {96, 613, 250, 45}},
    {"L_virtMidnight", {494, -1, 163, 38}},
    {"ED_VM_hours", {549, 38, 19, 21}},
    {"Label1", {570, 41, 0, 0}},
    {"ED_VM_minutes", {576, 38, 19, 21}},
};

// Lines of text in a picture of a caption on white: runs of rows with ink.
int TextLines(const QImage& image) {
    // A line is counted where an inked row follows a blank one: blank, ink, ink, blank, ink gives
    // 2. A blank row within a line would split it, so each line needs a letter tall enough to
    // bridge gaps such as the one under the dot of an i.
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // Lightness runs from 0 to 255; the limit of 230 keeps near-white pixels from counting as
        // ink. The scan of a row ends at its first dark pixel.
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y).lightness() < 230;
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    return lines;
}

}  // namespace

TEST_F(MainWindow, EveryControlSitsAtItsDesignedPlaceInBothLanguages) {
    EXPECT_EQ(window.centralWidget()->width(), 962);
    // The client area here includes the status bar, which starts at 701 and is 19 high: 701 + 19 =
    // 720.
    EXPECT_EQ(window.height() - clientOrigin().y(), 720) << "client area height";
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "German");
        if (english)
            window.controller().English1Click();
        else
            window.controller().Deutsch1Click();
        // Lets layout work that the language change has queued run before anything is measured.
        QCoreApplication::processEvents();
        for (const Place& p : kPlaces) {
            SCOPED_TRACE(p.name);
            const QWidget* w = named(p.name);
            ASSERT_NE(w, nullptr);
            const QRect actual = placeOf(w);
            if (p.rect.isEmpty())
                EXPECT_EQ(actual.topLeft(), p.rect.topLeft());
            else
                EXPECT_EQ(actual, p.rect);
        }
    }
}

// The history's panel sits at the right end; the progress panel takes what is left.
TEST_F(MainWindow, StatusPanelsTouchAtTheirWidthsAndTheProgressTakesTheRest) {
    // Each left edge is the sum of the widths before it, 25 + 180 = 205 and so on up to 595. The
    // last panel starts at 962 - 230 = 732, which leaves the progress panel 732 - 595 = 137.
    const int lefts[] = {0, 25, 205, 305, 355, 405, 515, 595, 962 - 230};
    const int widths[] = {25, 180, 100, 50, 50, 110, 80, 962 - 230 - 595, 230};
    for (int i = 0; i < StatusPanel::Count; ++i) {
        SCOPED_TRACE(i);
        // A panel's geometry counts from its parent, which need not be the status bar itself, so
        // the parent's offset within the bar is added.
        const QRect place = window.panel(i)->geometry().translated(
            window.panel(i)->parentWidget()->mapTo(window.statusBar(), QPoint(0, 0)));
        EXPECT_EQ(place.left(), lefts[i]);
        EXPECT_EQ(place.width(), widths[i]);
        EXPECT_TRUE(window.panel(i)->isVisible());
    }
}

TEST_F(MainWindow, LevelCaptionsReadAlikeInBothLanguages) {
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "German");
        if (english)
            window.controller().English1Click();
        else
            window.controller().Deutsch1Click();
        QCoreApplication::processEvents();
        std::vector<int> lines;
        for (const char* name : {"PowerOnLevel", "lbl_redlev1", "lbl_redlev2"}) {
            SCOPED_TRACE(name);
            auto* caption = qobject_cast<QLabel*>(named(name));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->font().family(), DesignFace(QStringLiteral("Arial")));
            // QFontInfo describes the font really in use, where the label's own font only tells
            // what was asked for.
            const QFontInfo face(caption->font());
            EXPECT_EQ(face.pixelSize(), 16);
            EXPECT_TRUE(face.bold());
            EXPECT_TRUE(face.italic());
            lines.push_back(TextLines(caption->grab().toImage()));
        }
        // "Power On / Level", "Reduction / Level 1" and "Reduction / Level 2"; the German
        // captions each on one line.
        EXPECT_EQ(lines, std::vector<int>(3, english ? 2 : 1));
    }
}

TEST(StatusBar, BatteryReadsWithAPointUnderAGermanSystemLocale) {
    // Without a decimal comma in the system's locale the check would prove nothing, so the test
    // hands itself by name to a run under a German one and returns. The pattern has to go on
    // matching this test's name.
    if (QLocale::system().decimalPoint() != QLatin1Char(',')) {
        RerunUnderGermanSystemLocale("StatusBar.BatteryReadsWithAPoint*");
        return;
    }
    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound{log};
    driver.set("KX_GetBatteryVoltage", 3704);
    TFrm_KX_Arch window{driver, sound, ProgramPaths::forProgram(dir.path())};
    window.FormCreate();
    EXPECT_EQ(window.panel(6)->text(), "U_Bat=3.70V");
}

// Fusion with the group box's frame left out, to show that a frame is drawn at all.
class NoGroupBoxFrame final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    // Swallows only the group box's frame; the other primitives go on to the base style, so a
    // picture differs from Fusion's by that frame alone.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox)
            QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

TEST(ProgramStyle, FramesAGroupBoxAsFusionDoes) {
    ProgramStyle program;
    ASSERT_EQ(program.baseStyle()->name().toLower(), "fusion");
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Gets a Fusion of its own, because a proxy style takes ownership of its base; sharing the one
    // held above would delete it twice.
    NoGroupBoxFrame unframed(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const bool titled : {true, false}) {
        SCOPED_TRACE(titled ? "with a title" : "without");
        QGroupBox box(titled ? QStringLiteral("Reduction Mode") : QString());
        // The same fixed size for all three pictures, so that they can be compared pixel by pixel.
        box.resize(303, 119);
        box.setStyle(fusion.get());
        const QImage byFusion = box.grab().toImage();
        box.setStyle(&unframed);
        const QImage withoutFrame = box.grab().toImage();
        box.setStyle(&program);
        const QImage byProgram = box.grab().toImage();
        // Equality alone would also hold if neither style drew a frame; the difference from the
        // unframed picture rules that out.
        EXPECT_EQ(byProgram, byFusion);
        EXPECT_NE(byProgram, withoutFrame) << "no frame drawn";
    }
}

// Where the keyboard is can be seen: the focused slider has a frame the others lack, and after Alt
// alone the menu title the keyboard is on is marked.
TEST(ProgramStyle, ShowsWhereTheKeyboardIs) {
    // Declared before the widgets that use it, because setStyle doesn't take ownership and the
    // style has to outlive them.
    ProgramStyle program;
    QWidget window;
    window.setStyle(&program);
    auto* slider = new QSlider(Qt::Vertical, &window);
    slider->setGeometry(10, 10, 33, 196);
    // A style set on a widget isn't passed on to its children, so each slider is given it
    // directly.
    slider->setStyle(&program);
    auto* other = new QSlider(Qt::Vertical, &window);
    other->setGeometry(60, 10, 33, 196);
    other->setStyle(&program);
    window.show();
    window.activateWindow();
    // Keyboard focus takes effect only in an active window; without the wait hasFocus could still
    // be false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The other slider holds the focus for the first picture, so the two pictures of the first
    // slider differ by its focus alone.
    other->setFocus();
    const QImage without = slider->grab().toImage();
    slider->setFocus();
    ASSERT_TRUE(slider->hasFocus());
    EXPECT_NE(slider->grab().toImage(), without);

    QMainWindow main;
    main.setStyle(&program);
    main.menuBar()->setStyle(&program);
    main.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("open"));
    main.setCentralWidget(new QLineEdit);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.centralWidget()->setFocus();
    // Taken while the line edit has the keyboard, as the picture to compare with after Alt.
    const QImage idle = main.menuBar()->grab().toImage();
    // Sends press and release with no key between them, which is what moves the keyboard to the
    // menu bar; Alt with a letter would open a menu instead.
    QTest::keyClick(main.centralWidget(), Qt::Key_Alt);
    // Either sign will do: the bar has the focus itself or one of its titles is active. The
    // picture then has to show it.
    EXPECT_TRUE(main.menuBar()->hasFocus() || main.menuBar()->activeAction());
    EXPECT_NE(main.menuBar()->grab().toImage(), idle)
        << "Alt gave the menu bar the keyboard unseen";
}
