#include "main/ProgramStyle.h"

#include <qdrawutil.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QStyleOption>
#include <algorithm>

QPixmap ResourcePng(const char* resource) {
    QImageReader reader(QString::fromLatin1(resource), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

ProgramStyle::ProgramStyle()
    : groupBoxFrame_(
          ResourcePng(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png")) {}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    // Fusion draws a group box's frame from its picture, loaded at the first paint by file name
    // alone: Qt then loads every image-format plug-in (and the JPEG library) to ask whether one
    // of them claims the file. The same picture, read as the PNG it is, drawn where Fusion puts
    // it: below the title, or at the top of a box with neither title nor check box.
    if (element == PE_FrameGroupBox && !groupBoxFrame_.isNull() && fusion()) {
        constexpr int kTopMargin = 3;
        const auto* box = qobject_cast<const QGroupBox*>(widget);
        const bool bare = box && !box->isCheckable() && box->title().isEmpty();
        const int top = bare ? kTopMargin
                             : std::max(pixelMetric(PM_ExclusiveIndicatorHeight),
                                        option->fontMetrics.height()) +
                                   kTopMargin;
        qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6),
                          groupBoxFrame_);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool ProgramStyle::fusion() const {
    return baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

void ProgramStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    // Fusion marks a menu title only while its menu is open: after Alt alone the keyboard is on
    // the menu bar and nothing shows it. The title the keyboard is on is drawn as an open one.
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuBarItem && item && fusion() && (option->state & State_Selected) &&
        !(option->state & State_Sunken)) {
        QStyleOptionMenuItem marked(*item);
        marked.state |= State_Sunken;
        QProxyStyle::drawControl(element, &marked, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ProgramStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    // Fusion draws no focus frame round a slider: the one that has the keyboard looks like all
    // the others.
    if (control == CC_Slider && fusion() && (option->state & State_HasFocus)) {
        QStyleOptionFocusRect frame;
        frame.QStyleOption::operator=(*option);
        frame.rect = option->rect.adjusted(1, 1, -1, -1);
        // Also before the first Tab: the slider that has the keyboard at start-up shows it.
        frame.state |= State_KeyboardFocusChange;
        QProxyStyle::drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
    }
}

QIcon ProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                 const QWidget* widget) const {
    if (standardIcon != SP_ToolBarHorizontalExtensionButton)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const bool rtl = (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) ==
                     Qt::RightToLeft;
    QIcon icon;
    for (const char* size : {"8", "16", "32"}) {
        const QByteArray file =
            QByteArray(":/qt-project.org/styles/commonstyle/images/toolbar-ext-h-") +
            (rtl ? "rtl-" : "") + size + ".png";
        const QPixmap pixmap = ResourcePng(file.constData());
        if (!pixmap.isNull()) icon.addPixmap(pixmap);
    }
    return icon;
}
