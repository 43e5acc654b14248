// The real main and whole-year windows on the screen CTest gives this program (its size through
// the offscreen platform's screen file, its scale through QT_SCALE_FACTOR) in a light or dark
// theme (KX_TEST_THEME): each lies within the screen's available area with every control
// reachable, and every text, read from the window's own pixels, stands out from what is behind
// it at 4.5 : 1 at least.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOption>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWindow>
#include <functional>
#include <map>

#include "history/History.h"
#include "main/KravixTool_Main.h"
#include "main/ProgramStyle.h"
#include "settings/YearPlace.h"
#include "tests/support/FakeExportDialogs.h"
#include "tests/support/PortFakes.h"
#include "windows/EditorControlsQt.h"
#include "windows/HistoryWindow.h"
#include "windows/KravixTool_Info.h"
#include "windows/KravixTool_StatusForm.h"
#include "windows/Theme.h"
#include "windows/YearViewWindow.h"

namespace {

bool DarkTheme() {
    return qgetenv("KX_TEST_THEME") == "dark";
}

// The palette a dark desktop theme gives every window (Adwaita's dark colours).
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(45, 45, 45), text(238, 238, 236), off(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, off);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(80, 80, 80));
    p.setColor(QPalette::Midlight, QColor(66, 66, 66));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(30, 30, 30));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, off);
    return p;
}

// "dark": a dark palette set on the application as a theme sets it; "desktop-dark": the desktop's
// own dark theme (GTK's Adwaita:dark through Qt's gtk3 platform theme), which must have arrived.
class Theme : public ::testing::Environment {
  public:
    void SetUp() override {
        QApplication::setStyle(new ProgramStyle);
        if (DarkTheme()) QApplication::setPalette(DarkPalette());
        if (qgetenv("KX_TEST_THEME") == "desktop-dark") {
            ASSERT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100)
                << "the desktop theme is not dark";
        }
    }
};
const auto* const kTheme = ::testing::AddGlobalTestEnvironment(new Theme);

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The contrast of a text with what is behind it, from the pixels of `area` (logical
// coordinates of the picture): the most frequent colour there is the background, the pixel that
// differs most from it is the text's own colour (antialiased edges lie in between).
struct Reading {
    double contrast = 1;
    QColor text, background;
};
Reading ReadText(const QImage& picture, const QRect& area) {
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels =
        QRect((QPointF(area.topLeft()) * ratio).toPoint(), (QSizeF(area.size()) * ratio).toSize())
            .intersected(picture.rect());
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[picture.pixel(x, y)];
    Reading r;
    if (counts.empty()) return r;
    QRgb background = counts.begin()->first;
    for (const auto& [rgb, n] : counts)
        if (n > counts[background]) background = rgb;
    r.background = QColor(background);
    r.text = r.background;
    for (const auto& [rgb, n] : counts)
        if (ContrastRatio(QColor(rgb), r.background) > r.contrast) {
            r.contrast = ContrastRatio(QColor(rgb), r.background);
            r.text = QColor(rgb);
        }
    return r;
}

std::string Describe(const QWidget* w, const QString& text, const Reading& r) {
    return QStringLiteral("%1 \"%2\": %3 on %4, %5 : 1")
        .arg(QString::fromLatin1(w->metaObject()->className()), text, r.text.name(),
             r.background.name())
        .arg(r.contrast, 0, 'f', 2)
        .toStdString();
}

// Each text of `window`: where it is drawn, in the window's coordinates at the moment of asking,
// and how it is brought into sight (a scroll area scrolls to it, a table to its cell). Disabled
// controls are left out: their faintness is what says they are disabled.
struct TextArea {
    const QWidget* widget;
    QString text;
    std::function<QRect()> where;
    std::function<void()> reveal;
};

// Scrolls `scroll` so that `part` of `w` lies in the middle of its view, as a user would move
// there (not ensureWidgetVisible: for a text box it brings only the text cursor into sight).
void ScrollTo(QScrollArea* scroll, const QWidget* w, const QRect& part) {
    const QRect target(w->mapTo(scroll->widget(), part.topLeft()), part.size());
    const QSize view = scroll->viewport()->size();
    scroll->horizontalScrollBar()->setValue(target.left() -
                                            std::max(0, (view.width() - target.width()) / 2));
    scroll->verticalScrollBar()->setValue(target.top() -
                                          std::max(0, (view.height() - target.height()) / 2));
}

void ScrollIntoSight(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            ScrollTo(scroll, w, w->rect());
            return;
        }
    // Outside every scroll area, but moved by one sideways (the main window's status bar goes
    // with its client): the scroll bar dragged until it is in sight.
    QWidget* window = w->window();
    for (QScrollArea* scroll : window->findChildren<QScrollArea*>()) {
        QScrollBar* bar = scroll->horizontalScrollBar();
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (at.right() >= window->width())
            bar->setValue(bar->value() + at.right() - window->width() + 1);
        else if (at.left() < 0)
            bar->setValue(bar->value() + at.left());
    }
}

std::vector<TextArea> TextsOf(QWidget* window) {
    std::vector<TextArea> out;
    auto add = [&](QWidget* w, const QString& text, std::function<QRect()> local,
                   std::function<void()> reveal = {}) {
        if (text.trimmed().isEmpty()) return;
        out.push_back({w, text,
                       [window, w, local] {
                           const QRect r = local();
                           return QRect(w->mapTo(window, r.topLeft()), r.size());
                       },
                       [w, reveal] {
                           ScrollIntoSight(w);
                           if (reveal) reveal();
                       }});
    };
    auto fixed = [](QRect r) { return [r] { return r; }; };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || w->isWindow()) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull()) add(w, label->text(), fixed(label->contentsRect()));
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            QStyleOptionButton o;
            o.initFrom(box);
            add(w, box->text(),
                fixed(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, box)));
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton o;
            o.initFrom(radio);
            add(w, radio->text(),
                fixed(radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &o, radio)));
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            add(w, button->text(), fixed(button->rect().adjusted(4, 4, -4, -4)));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox o;
            o.initFrom(group);
            o.text = group->title();
            o.subControls = QStyle::SC_GroupBoxLabel;
            add(w, group->title(),
                fixed(group->style()->subControlRect(QStyle::CC_GroupBox, &o,
                                                     QStyle::SC_GroupBoxLabel, group)));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox o;
            o.initFrom(combo);
            add(w, combo->currentText(),
                fixed(combo->style()->subControlRect(QStyle::CC_ComboBox, &o,
                                                     QStyle::SC_ComboBoxEditField, combo)));
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            add(w, edit->text(), fixed(edit->rect().adjusted(2, 2, -2, -2)));
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* a : bar->actions()) add(w, a->text(), fixed(bar->actionGeometry(a)));
        } else if (auto* view = qobject_cast<QTableView*>(w); view && !view->model()->rowCount()) {
            // An empty table: its column headers.
            QHeaderView* header = view->horizontalHeader();
            for (int i = 0; i < header->count(); ++i)
                add(
                    header->viewport(), view->model()->headerData(i, Qt::Horizontal).toString(),
                    [header, i] {
                        return QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i),
                                     header->height())
                            .adjusted(3, 2, -3, -2);
                    },
                    [view, header, i] {
                        // No row to scroll to: the scroll bar, as a user drags it.
                        view->horizontalScrollBar()->setValue(
                            view->horizontalScrollMode() == QAbstractItemView::ScrollPerItem
                                ? header->visualIndex(i)
                                : header->sectionPosition(i));
                    });
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            // The cells, and the headers of their rows and columns, each scrolled into sight.
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c) {
                    QTableWidgetItem* item = table->item(r, c);
                    if (!item) continue;
                    add(
                        table->viewport(), item->text(),
                        [table, item] {
                            return table->visualItemRect(item).adjusted(3, 1, -3, -1);
                        },
                        [table, item] { table->scrollToItem(item); });
                }
            for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()})
                for (int i = 0; i < header->count(); ++i) {
                    const Qt::Orientation o = header->orientation();
                    add(
                        header->viewport(), table->model()->headerData(i, o).toString(),
                        [header, i, o] {
                            const int at = header->sectionViewportPosition(i);
                            return (o == Qt::Horizontal
                                        ? QRect(at, 0, header->sectionSize(i), header->height())
                                        : QRect(0, at, header->width(), header->sectionSize(i)))
                                .adjusted(3, 2, -3, -2);
                        },
                        [table, i, o] {
                            table->scrollTo(table->model()->index(o == Qt::Horizontal ? 0 : i,
                                                                  o == Qt::Horizontal ? i : 0));
                        });
                }
        }
    }
    return out;
}

// Every text of `window` read from the window's own pixels, each brought into sight first.
void ExpectEveryTextReadable(QWidget* window, int atLeast = 10) {
    int checked = 0;
    for (const TextArea& t : TextsOf(window)) {
        SCOPED_TRACE(t.text.toStdString());
        t.reveal();
        QCoreApplication::processEvents();
        // A text wider than the view (a line across the whole window) is read where it begins.
        const QRect area = t.where().intersected(window->rect());
        ASSERT_FALSE(area.isEmpty()) << "not in sight";
        const Reading r = ReadText(window->grab().toImage(), area);
        EXPECT_GE(r.contrast, 4.5) << Describe(t.widget, t.text, r);
        ++checked;
    }
    EXPECT_GE(checked, atLeast) << "too few texts found to speak for the window";
}

void ExpectWithinScreen(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(Available().contains(frame))
        << "window " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " beyond the available area " << Available().width() << "x"
        << Available().height();
}

// A control can be reached: in sight, or brought into sight by the scroll area that holds it
// (one larger than the area: each of its corners in turn), and then inside the window and the
// screen.
void ExpectReachable(QWidget* window, QWidget* control) {
    SCOPED_TRACE(control->objectName().toStdString() + " " + control->metaObject()->className());
    auto seenPart = [&](QScrollArea* scroll, const QRect& part) {
        const QRect seen = scroll ? QRect(scroll->viewport()->mapTo(window, QPoint(0, 0)),
                                          scroll->viewport()->size())
                                  : window->rect();
        const QRect inWindow(control->mapTo(window, part.topLeft()), part.size());
        EXPECT_TRUE(seen.contains(inWindow))
            << "not in sight: " << inWindow.x() << "," << inWindow.y() << " " << inWindow.width()
            << "x" << inWindow.height() << " beyond " << seen.width() << "x" << seen.height()
            << (scroll ? QStringLiteral(" content %1x%2 at %3,%4 bars %5 %6")
                             .arg(scroll->widget()->width())
                             .arg(scroll->widget()->height())
                             .arg(scroll->widget()->x())
                             .arg(scroll->widget()->y())
                             .arg(scroll->horizontalScrollBar()->maximum())
                             .arg(scroll->verticalScrollBar()->maximum())
                             .toStdString()
                       : std::string());
        const QRect global(control->mapToGlobal(part.topLeft()), part.size());
        EXPECT_TRUE(Available().contains(global)) << "beyond the screen";
    };
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            // A control larger than the view: its top left, then its bottom right part.
            const QSize view = scroll->viewport()->size();
            const QSize corner(std::min(control->width(), view.width()),
                               std::min(control->height(), view.height()));
            for (const QRect part :
                 {QRect(QPoint(0, 0), corner), QRect(QPoint(control->width() - corner.width(),
                                                            control->height() - corner.height()),
                                                     corner)}) {
                ScrollTo(scroll, control, part);
                QCoreApplication::processEvents();
                seenPart(scroll, part);
            }
            return;
        }
    ScrollIntoSight(control);
    QCoreApplication::processEvents();
    seenPart(nullptr, control->rect());
}

class Screens : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    EventLog log;
    FakeDriver driver;
    FakeSound sound{log};
};

TEST_F(Screens, TheMainWindowFitsItsScreenAndEveryTextReads) {
    TFrm_KX_Arch window{driver, sound, ProgramPaths::forProgram(dir.path())};
    window.FormCreate();
    window.fitToScreen(true);
    window.show();
    QCoreApplication::processEvents();
    ExpectWithinScreen(&window);
    for (const QString& name :
         {QStringLiteral("Btn_Send2Luminaire"), QStringLiteral("Button_ReadParameters"),
          QStringLiteral("Button_PermanentParametrisation_Start"),
          QStringLiteral("Button_PermanentParametrisation_Stop"), QStringLiteral("Tarnel_Logo"),
          QStringLiteral("rgRedMode"), QStringLiteral("CB_CLFC"), QStringLiteral("PON_Level")})
        ExpectReachable(&window, window.findChild<QWidget*>(name));
    for (int i = 0; i < StatusPanel::Count; ++i) ExpectReachable(&window, window.panel(i));
    ExpectReachable(&window, window.menuBar());

    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "German");
        english ? window.controller().English1Click() : window.controller().Deutsch1Click();
        for (const int mode : {0, 3}) {  // off, and the timer with its time controls
            SCOPED_TRACE(mode);
            window.editorControls().setModeItem(mode);
            QCoreApplication::processEvents();
            ExpectEveryTextReadable(&window);
        }
    }
    // The menus open as windows of their own.
    for (QAction* entry : window.menuBar()->actions()) {
        QMenu* menu = entry->menu();
        SCOPED_TRACE(entry->text().toStdString());
        menu->popup(window.mapToGlobal(QPoint(10, 10)));
        QCoreApplication::processEvents();
        const QImage picture = menu->grab().toImage();
        for (QAction* a : menu->actions()) {
            const Reading r = ReadText(picture, menu->actionGeometry(a).adjusted(20, 2, -4, -2));
            EXPECT_GE(r.contrast, 4.5) << Describe(menu, a->text(), r);
        }
        menu->hide();
    }
}

TEST_F(Screens, TheWholeYearFitsItsScreenReachesItsExportsAndEveryTextReads) {
    FakeExportDialogs dialogs;
    QWidget owner;
    TYearViewWindow window(&owner, std::nullopt, UiLanguage::english(), dialogs);
    window.SetYear(2024);
    window.SetProfile(TECGSettings{0, 254, 127, 63, 24, 48, 12, 12, fwTimer}, 1.0);
    window.show();
    QCoreApplication::processEvents();
    ExpectWithinScreen(&window);
    // The picture is shown, not squeezed below what it needs.
    EXPECT_GE(window.heatMap()->height(), window.heatMap()->minimumHeight());
    QWidget* const controls[] = {window.cb_Place,           window.edt_Watts,
                                 window.heatMap(),          window.tbl_Figures,
                                 window.Button_SetMidnight, window.Button_ExportPng,
                                 window.Button_ExportCsv};
    for (QWidget* control : controls) ExpectReachable(&window, control);

    for (const char* language : {"English", "Deutsch"}) {
        SCOPED_TRACE(language);
        window.SetLanguage(QString::fromLatin1(language));
        QCoreApplication::processEvents();
        ExpectEveryTextReadable(&window);
    }

    // Polar night at Tromso: the words across the stretch read on its colour.
    window.SetPlace(YearPlace{QStringLiteral("Tromso"), 69.6492, 18.9553, "Europe/Oslo"});
    // The virtual midnight's line away from the words, so that only they are read.
    window.SetProfile(TECGSettings{0, 254, 127, 63, 24, 48, 12, 12, fwTimer}, 0.85);
    QCoreApplication::processEvents();
    const auto& nights = window.profile()->nights();
    int first = int(nights.size()) - 1;
    while (first > 0 && nights[size_t(first - 1)].kind == NightKind::PolarNight) --first;
    ASSERT_EQ(nights.back().kind, NightKind::PolarNight);
    YearHeatMap* map = window.heatMap();
    const QImage picture = map->grab().toImage();
    const int x = (map->pointFor(first, 0).x() + map->pointFor(int(nights.size()) - 1, 0).x()) / 2;
    const Reading r = ReadText(picture, QRect(x - 8, map->plotRect().center().y() - 30, 16, 60));
    EXPECT_GE(r.contrast, 4.5) << "polar night: " << r.text.name().toStdString() << " on "
                               << r.background.name().toStdString();
}

// The About window's own white, and the production status on each colour of its verdicts.
TEST_F(Screens, TheAboutAndStatusWindowsRead) {
    QWidget owner;
    owner.resize(900, 700);
    owner.show();
    TFrm_Info about(&owner);
    about.SetLanguage(QStringLiteral("English"));
    about.setInfoText(QStringLiteral("SW Release: 4.02\r\nDate: 20.11.2015"));
    about.setLink(QStringLiteral("https://www.tarnel.example/"), [] {});
    about.show();
    QCoreApplication::processEvents();
    ExpectEveryTextReadable(&about, 3);

    TForm_Status status(&owner);
    for (const QColor& verdict : {QColor(255, 255, 0), QColor(0, 255, 0), QColor(255, 0, 0)}) {
        SCOPED_TRACE(verdict.name().toStdString());
        status.ShowStatus(QStringLiteral("duration parametrisation running"), verdict);
        status.ShowAction(QStringLiteral("read GTIN ..."));
        QCoreApplication::processEvents();
        ExpectWithinScreen(&status);
        ExpectEveryTextReadable(&status, 2);
    }
}

TEST_F(Screens, TheHistoryFitsItsScreenAndEveryTextReads) {
    const std::unique_ptr<IHistory> history =
        openHistory(QStringLiteral("Line 1"), QString(), dir.path());
    FakeExportDialogs dialogs;
    THistoryWindow window(nullptr, *history, UiLanguage::german(), dialogs);
    window.show();
    QCoreApplication::processEvents();
    ExpectWithinScreen(&window);
    // Letters where a number is looked for: the note in red says so.
    window.edt_Filter->setText(QStringLiteral("Leuchte"));
    QCoreApplication::processEvents();
    ExpectEveryTextReadable(&window);
}

}  // namespace
