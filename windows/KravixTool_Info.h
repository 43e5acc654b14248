#pragma once
// The About window: the maker's logo, the program's name, the release text, the maker's web
// address and a close button. Closing only hides it; it lives as long as its owner.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "util/UiLanguage.h"

class TFrm_Info final : public QWidget {
    Q_OBJECT

  public:
    explicit TFrm_Info(QWidget* owner);
    void SetLanguage(const UiLanguage& ALanguage);
    void setInfoText(const QString& text);
    // The maker's web address; onLinkClick runs when the user clicks it.
    void setLink(const QString& address, std::function<void()> onLinkClick);

    QLabel* imgLogo = nullptr;
    QLabel* lblQM40Tool = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblLink = nullptr;
    QPushButton* btnExit = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void btnExitClick();
    void lblLinkClick();

    std::function<void()> onLinkClick_;
};
