// Placeholder until this unit is written.
#include "settings/ProfileGraphWidget.h"
#include <QPainter>
ProfileGraphWidget::ProfileGraphWidget(QWidget* parent) : QWidget(parent) { setGeometry(370, 100, 580, 500); }
// update() only schedules a repaint, so scenes set in quick succession may end in one paintEvent
// drawing the last.
void ProfileGraphWidget::setScene(const ProfileScene& scene) { scene_ = scene; update(); }
void ProfileGraphWidget::paintEvent(QPaintEvent*) { QPainter p(this); PaintProfileScene(p, scene_); }
