#include "windows/ProfileGraphWidget.h"

#include <QPainter>

ProfileGraphWidget::ProfileGraphWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TarnelGraphic"));
    // The graph is created at this place and size; later scenes only confirm the size.
    setGeometry(370, 100, TNSBGDyn::kMinWidth, 500);
    // The scene paints every pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProfileGraphWidget::setScene(const ProfileScene& scene) {
    scene_ = scene;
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
