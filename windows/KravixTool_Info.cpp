#include "windows/KravixTool_Info.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QStyleOptionFocusRect>

#include "settings/DesignFont.h"
#include "windows/AccessibleControls.h"
#include "windows/Keyboard.h"
#include "windows/Theme.h"

namespace {
constexpr int kClientWidth = 630;
constexpr int kClientHeight = 320;

// Pixel heights, so the window looks the same whatever the system's font scaling.
QFont arial(int pixelHeight, bool bold) {
    QFont font(DesignFace(QStringLiteral("Arial")));
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}
}  // namespace

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::StrongFocus);
    SetAccessibleRole(this, QAccessible::Link);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            activate();
            return;
        default:
            QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    // The keyboard is here: a frame round the address, as round a focused button.
    QPainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
}

TFrm_Info::TFrm_Info(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Info"));
    SetAccessibleRole(this, QAccessible::Dialog);
    SecondaryWindowKeys::install(this);
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    // White as designed, with the text colours that go with it, whatever the desktop's theme.
    setPalette(LightWindowPalette());
    setFont(DesignFont(QStringLiteral("Tahoma"), 8));

    imgLogo = new QLabel(this);
    imgLogo->setGeometry(189, 23, 273, 79);
    imgLogo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    imgLogo->setScaledContents(true);
    imgLogo->setAccessibleName(QStringLiteral("Tarnel"));
    imgLogo->setAccessibleDescription(QStringLiteral("Tarnel logo"));

    lblQM40Tool = new QLabel(QStringLiteral("Kravix Tool"), this);
    lblQM40Tool->setGeometry(176, 119, 286, 44);
    lblQM40Tool->setAlignment(Qt::AlignCenter);
    lblQM40Tool->setFont(arial(37, true));

    lblInfo = new QLabel(QStringLiteral("lblInfo"), this);
    lblInfo->move(40, 184);
    lblInfo->setFont(arial(16, true));
    lblInfo->adjustSize();

    lblLink = new LinkLabel(this);
    lblLink->onActivate = [this] { lblLinkClick(); };
    // Room for the focus frame round the address, which stays where it was designed.
    lblLink->setContentsMargins(2, 2, 2, 2);
    lblLink->move(38, 267);
    QFont linkFont = arial(19, false);
    linkFont.setUnderline(true);
    lblLink->setFont(linkFont);
    QPalette linkPalette = lblLink->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    lblLink->setPalette(linkPalette);
    lblLink->setCursor(Qt::PointingHandCursor);
    lblLink->installEventFilter(this);

    btnExit = new QPushButton(QStringLiteral("Close"), this);
    btnExit->setGeometry(472, 267, 113, 33);
    btnExit->setFont(arial(13, true));
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });
}

void TFrm_Info::SetLanguage(const UiLanguage& ALanguage) {
    if (ALanguage.isEnglish()) {
        btnExit->setText(QStringLiteral("&Close"));
        lblQM40Tool->setText(QStringLiteral("kravix tool"));
    } else {
        btnExit->setText(QStringLiteral("&Schließen"));
        lblQM40Tool->setText(QStringLiteral("Kravix Tool"));
    }
}

void TFrm_Info::setInfoText(const QString& text) {
    lblInfo->setText(text);
    lblInfo->adjustSize();
    // The blanks line the values up for the eye; a screen reader reads each line once, plainly.
    QStringList lines = QString(text)
                            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.simplified();
    lblInfo->setAccessibleName(lines.join(QStringLiteral("; ")));
}

void TFrm_Info::setLink(const QString& address, std::function<void()> onLinkClick) {
    lblLink->setText(address);
    lblLink->adjustSize();
    onLinkClick_ = std::move(onLinkClick);
}

void TFrm_Info::btnExitClick() {
    close();
}

void TFrm_Info::lblLinkClick() {
    // Until setLink has stored a callback, a click does nothing.
    if (onLinkClick_) onLinkClick_();
}

bool TFrm_Info::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblLink && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A press that is dragged off the label before release is no click.
        if (mouse->button() == Qt::LeftButton &&
            lblLink->rect().contains(mouse->position().toPoint())) {
            lblLinkClick();
            // The release is used up here; every other event goes on to the base class, so the
            // label still paints and behaves as usual.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrm_Info::showEvent(QShowEvent* event) {
    // Centred over the owner each time it appears, as the owner may have moved.
    if (QWidget* owner = parentWidget(); owner && !event->spontaneous()) {
        // Spontaneous show events, such as a restore from the taskbar, skip this and leave the
        // window where the user put it. With the owner's centre at (500, 400) and a size of 630 x
        // 320, the window moves to (185, 240).
        const QRect frame = owner->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}
