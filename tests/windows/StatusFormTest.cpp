// The status window offscreen: shown once, sized by its status text, coloured, hidden again.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>

#include "windows/KravixTool_StatusForm.h"

namespace {

// Counts how often the watched window is really shown, which isVisible() cannot tell. Returning
// false lets each event go on to the window; true would swallow it.
struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
    }
};

// Gives each test a shown main window and a status window that has not been shown yet. The members
// are built in the order they are declared, so main must stay above form, which takes its address.
// The filter goes in before any ShowStatus call, so the count starts at zero.
struct StatusForm : ::testing::Test {
    StatusForm() {
        main.setGeometry(100, 80, 800, 600);
        main.show();
        form.installEventFilter(&counter);
    }
    // Paints the whole window anew at each call, so the colour is that of the moment.
    QColor colourAt(int x, int y) { return form.grab().toImage().pixelColor(x, y); }

    QWidget main;
    TForm_Status form{&main};
    ShowCounter counter;
};

}  // namespace

TEST_F(StatusForm, StartsHiddenWithItsDesignTexts) {
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsActive());
    EXPECT_EQ(form.Label_Status->text(), "nix");
    EXPECT_EQ(form.Label_Action->text(), "do a nix");
    EXPECT_EQ(form.Label_Status->pos(), QPoint(48, 20));
    EXPECT_EQ(form.Label_Action->pos(), QPoint(48, 56));
    EXPECT_TRUE(form.Label_Status->font().bold());
    EXPECT_EQ(form.Label_Status->font().pointSize(), 16);
    EXPECT_EQ(form.Label_Action->font().pointSize(), 12);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(StatusForm, TwoShowStatusCallsShowItOnceAndFollowTheText) {
    const QFontMetrics fm(form.Label_Status->font());
    // Asserted, not skipped: the width checks below mean nothing if all glyphs are equally wide.
    ASSERT_LT(fm.horizontalAdvance("iiii"), fm.horizontalAdvance("WWWW")) << "no real font";

    form.ShowStatus("duration parametrisation running", QColor(255, 255, 0));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.IsActive());
    EXPECT_EQ(counter.shows, 1);
    const int longWidth = form.width();
    // The window follows its label with a fixed 100 pixels added: a label 300 wide makes a window
    // of 400. The label is placed at x = 48, which leaves 52 on its right.
    EXPECT_EQ(longWidth, form.Label_Status->width() + 100);
    EXPECT_GE(form.Label_Status->width(), fm.horizontalAdvance("duration parametrisation running"));
    EXPECT_EQ(form.height(), 100);
    // This corner lies outside both labels, so it shows the window's own colour.
    EXPECT_EQ(colourAt(2, 2), QColor(255, 255, 0));
    // Centred over the main window.
    EXPECT_LE((form.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);

    form.ShowStatus("OK", QColor(0, 255, 0));
    // The window is already visible; the second call changes text, width and colour without
    // another show event.
    EXPECT_EQ(counter.shows, 1);
    EXPECT_EQ(form.Label_Status->text(), "OK");
    EXPECT_EQ(form.width(), form.Label_Status->width() + 100);
    EXPECT_LT(form.width(), longWidth);
    EXPECT_EQ(form.height(), 100);
    EXPECT_EQ(colourAt(2, 2), QColor(0, 255, 0));
    // The opposite corner, 3 pixels in from the right and from the bottom of the 100 high window:
    // the new colour must fill the window at its new width.
    EXPECT_EQ(colourAt(form.width() - 3, 97), QColor(0, 255, 0));
}

TEST_F(StatusForm, ActionLineChangesNeitherVisibilityNorSize) {
    // On a hidden window the text is only stored; the check after ShowStatus finds it still there.
    form.ShowAction("read GTIN ...");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(counter.shows, 0);

    form.ShowStatus("duration parametrisation running", QColor(255, 255, 0));
    EXPECT_EQ(form.Label_Action->text(), "read GTIN ...");
    const QSize size = form.size();
    // This text is far longer than the status, yet the size must stay, since only the status text
    // sets the width.
    form.ShowAction("WiFi Communication problem -> kravix and Kravix tool has to be restarted");
    EXPECT_EQ(form.size(), size);
    form.ShowAction("");
    EXPECT_EQ(form.Label_Action->text(), "");
}

TEST_F(StatusForm, CloseHidesAndTheNextShowStatusShowsAgain) {
    form.ShowStatus("successful parametrised", QColor(0, 255, 0));
    form.CloseStatus();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsActive());

    form.ShowAction("switch off DALI voltage ...");
    EXPECT_FALSE(form.isVisible());
    form.ShowStatus("duration parametrisation running", QColor(255, 255, 0));
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.IsActive());
    // One show for each ShowStatus that found the window hidden; the ShowAction between them added
    // none.
    EXPECT_EQ(counter.shows, 2);
}

// The window a screen reader finds is named by the verdict it shows, and showing it leaves the
// keyboard where it was. (The alert each verdict raises goes to the platform's bridge, which the
// offscreen platform has not.)
TEST(StatusFormAnnouncements, NamedByItsVerdictAndTheKeyboardStaysWhereItWas) {
    QWidget main;
    // The field stands for whatever the user is typing in when a status appears. It has to have
    // the focus before the first ShowStatus for the last check to prove anything.
    auto* field = new QLineEdit(&main);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    field->setFocus();
    TForm_Status form(&main);

    form.ShowStatus("duration parametrisation running", Qt::yellow);
    form.ShowAction("read GTIN ...");
    // The name has to be this latest status, neither the first one nor the action text set in
    // between.
    form.ShowStatus("successful parametrised", Qt::green);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "successful parametrised");
    // Activation can arrive late through the event loop; the wait gives a window that takes the
    // focus time to show it.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), &main);
    EXPECT_EQ(QApplication::focusWidget(), field);
}
