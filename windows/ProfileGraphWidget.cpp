#include "windows/ProfileGraphWidget.h"

#include <QPainter>

#include "windows/AccessibleControls.h"

ProfileGraphWidget::ProfileGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TarnelGraphic"));
    // The graph is created at this place and size; later scenes only confirm the size.
    setGeometry(370, 100, TNSBGDyn::kMinWidth, 500);
    // The scene paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetAccessibleRole(this, QAccessible::Graphic);
}

void ProfileGraphWidget::setScene(const ProfileScene& scene) {
    scene_ = scene;
    // Tells a screen reader that listens (a description change) only when the words change.
    if (accessibleName() != scene_.name) setAccessibleName(scene_.name);
    if (accessibleDescription() != scene_.description) setAccessibleDescription(scene_.description);
    if (scene_.width > 0 && scene_.height > 0) resize(scene_.width, scene_.height);
    update();
}

void ProfileGraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (scene_.items.empty()) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    PaintProfileScene(painter, scene_);
}
