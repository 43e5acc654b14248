/*
 * Drives a TFrm_Info window through its own widgets and checks what a user would see and be able
 * to do. Each test builds a fresh window, so nothing carries over from one to the next. A link's
 * target is a callback that merely counts, and mouse or key events are sent straight to the
 * widgets. Closing is expected to hide the window and keep the object, so that the same one can be
 * shown again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

#include "windows/AccessibleControls.h"
#include "windows/KravixTool_Info.h"

TEST(InfoWindow, LanguageSetsButtonAndTitle) {
    struct Case {
        const char* language;
        const char* button;
        const char* title;
    };
    // One window runs through the rows in order, so "Deutsch" must also replace the texts that
    // "English" left behind.
    const Case cases[] = {
        {"English", "Close", "kravix tool"},
        {"Deutsch", "Schließen", "Kravix Tool"},
        {"english", "Schließen", "Kravix Tool"},  // only the exact "English" is English
        {"", "Schließen", "Kravix Tool"},
    };
    TFrm_Info info(nullptr);
    for (const Case& k : cases) {
        info.SetLanguage(QString::fromUtf8(k.language));
        // The ß takes two bytes in UTF-8; without fromUtf8 a Latin-1 reading would give two
        // characters and the comparison would fail.
        EXPECT_EQ(ShownText(info.btnExit->text()), QString::fromUtf8(k.button)) << k.language;
        EXPECT_EQ(info.lblQM40Tool->text(), QString::fromUtf8(k.title)) << k.language;
    }
}

TEST(InfoWindow, LayoutLogoAndWhiteBackground) {
    TFrm_Info info(nullptr);
    EXPECT_EQ(info.windowTitle(), "Info");
    EXPECT_TRUE(info.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(info.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // With this attribute set, closing would delete the window, and showing it a second time would
    // use a dead object.
    EXPECT_FALSE(info.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(info.size(), QSize(630, 320));
    EXPECT_EQ(info.imgLogo->geometry(), QRect(189, 23, 273, 79));
    EXPECT_EQ(info.lblQM40Tool->geometry(), QRect(176, 119, 286, 44));
    EXPECT_EQ(info.lblInfo->pos(), QPoint(40, 184));
    // The address where it was designed; the frame round it when focused lies outside.
    EXPECT_EQ(info.lblLink->pos() + info.lblLink->contentsRect().topLeft(), QPoint(40, 269));
    EXPECT_EQ(info.btnExit->geometry(), QRect(472, 267, 113, 33));
    // pixelSize() is -1 for a font set in points, so these checks also hold the sizes to pixels,
    // like the fixed geometry above.
    EXPECT_EQ(info.lblQM40Tool->font().pixelSize(), 37);
    EXPECT_TRUE(info.lblQM40Tool->font().bold());
    EXPECT_EQ(info.lblInfo->font().pixelSize(), 16);
    EXPECT_EQ(info.btnExit->font().pixelSize(), 13);

    // The logo comes from the program's embedded resources.
    ASSERT_FALSE(info.imgLogo->pixmap().isNull());
    // grab() paints the window without its being shown. Both sample points lie clear of the child
    // widgets: x = 620 is right of the button, which ends at 472 + 113 = 585.
    const QImage shot = info.grab().toImage();
    EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(620, 150), QColor(Qt::white));
}

TEST(InfoWindow, InfoTextIsShownWholeAboveTheLinkAndButton) {
    TFrm_Info info(nullptr);
    const QString text = QStringLiteral(
        "SW Release:                  4.02\r\nHelpFileRelease:          KravixTool_ger.pdf\r\n"
        "Date:                                20.11.2015");
    info.setInfoText(text);
    EXPECT_EQ(info.lblInfo->text(), text);
    const QFontMetrics fm(info.lblInfo->font());
    // Without real fonts every glyph may get the same width, and the size checks would say nothing
    // about the layout.
    if (fm.horizontalAdvance("iiii") < fm.horizontalAdvance("WWWW")) {  // real fonts installed
        EXPECT_GE(info.lblInfo->width(), fm.horizontalAdvance("HelpFileRelease:"));
        // Two line breaks make three lines of text; the 2 pixels are tolerance.
        EXPECT_GE(info.lblInfo->height(), 3 * fm.height() - 2);
        EXPECT_LE(info.lblInfo->geometry().bottom(), info.lblLink->y());
        EXPECT_LE(info.lblInfo->geometry().right(), info.width());
    }
}

TEST(InfoWindow, LinkLooksLikeOneAndAClickRunsTheCallback) {
    TFrm_Info info(nullptr);
    int clicks = 0;
    info.setLink(QStringLiteral("https://lights.example.org/"), [&] { ++clicks; });
    EXPECT_EQ(info.lblLink->text(), "https://lights.example.org/");
    EXPECT_EQ(info.lblLink->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(info.lblLink->font().underline());
    EXPECT_EQ(info.lblLink->font().pixelSize(), 19);
    EXPECT_EQ(info.lblLink->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_GT(info.lblLink->width(), 40);  // sized to the address

    // mouseClick presses and releases in the middle of the label, which makes a complete click.
    QTest::mouseClick(info.lblLink, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(info.lblLink, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    // Pressed on the link but released beside it: no click.
    QTest::mousePress(info.lblLink, Qt::LeftButton);
    // The point counts from the label's own top left corner, so it lies 20 pixels outside on both
    // axes.
    QTest::mouseRelease(info.lblLink, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(clicks, 1);
}

TEST(InfoWindow, OpensCentredOverItsOwnerAndCloseOnlyHides) {
    QMainWindow owner;
    owner.setGeometry(300, 200, 962, 740);
    owner.show();
    // A QPointer turns null when its object is destroyed, which tells a hidden window from a
    // deleted one.
    QPointer<TFrm_Info> info = new TFrm_Info(&owner);
    info->show();
    const QPoint ownerCentre = owner.frameGeometry().center();
    const QPoint infoCentre = info->frameGeometry().center();
    // The horizontal and vertical offsets are added: 2 pixels off each way still passes, 3 and 2
    // do not.
    EXPECT_LE((ownerCentre - infoCentre).manhattanLength(), 4)
        << infoCentre.x() << "," << infoCentre.y();

    QTest::mouseClick(info->btnExit, Qt::LeftButton);
    // ASSERT ends the test here if the window is gone, before the next line would go through a
    // null pointer.
    ASSERT_FALSE(info.isNull());
    EXPECT_FALSE(info->isVisible());
    info->show();  // the same window again
    EXPECT_TRUE(info->isVisible());
    info->close();  // the close box
    ASSERT_FALSE(info.isNull());
    EXPECT_FALSE(info->isVisible());
}

// The keyboard reaches the link with Tab and opens it with Return, as a click does; Escape closes
// the window; it opens with the keyboard in it.
TEST(InfoWindow, TheLinkIsReachedByTabAndOpenedByReturn) {
    TFrm_Info info(nullptr);
    int opened = 0;
    info.setLink(QStringLiteral("https://lights.example.org/"), [&] { ++opened; });
    info.show();
    info.activateWindow();
    // Keyboard focus exists only in an active window; focusWidget() could otherwise stay null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&info));
    // Stops as soon as the link has the focus. The limit of four makes a link outside the tab
    // order fail the test instead of looping for ever.
    for (int i = 0; i < 4 && QApplication::focusWidget() != info.lblLink; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &info,
                        Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), info.lblLink);
    QTest::keyClick(info.lblLink, Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    // Escape goes to the focused link, not to the window, and still has to close the window.
    QTest::keyClick(info.lblLink, Qt::Key_Escape);
    EXPECT_FALSE(info.isVisible());
}
