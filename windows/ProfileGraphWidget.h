#pragma once
// Shows the profile graph: draws the scene TNSBGDyn computed, nothing else.

#include <QWidget>

#include "settings/NightSetbackGraphicDyn.h"

class ProfileGraphWidget final : public QWidget {
  public:
    explicit ProfileGraphWidget(QWidget* parent);
    void setScene(const ProfileScene& scene);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ProfileScene scene_;
};
