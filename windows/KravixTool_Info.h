#pragma once
// The About window: the maker's logo, the program's name, the release text, the maker's web
// address and a close button. Closing only hides it; it lives as long as its owner.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "util/UiLanguage.h"

// The maker's web address: a link that Tab reaches and Return, Enter or Space opens, as a click
// does; a screen reader finds it as a link.
class LinkLabel final : public QLabel {
    Q_OBJECT

  public:
    explicit LinkLabel(QWidget* parent);
    std::function<void()> onActivate;
    Q_INVOKABLE void activate() {
        if (onActivate) onActivate();
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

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
    LinkLabel* lblLink = nullptr;
    QPushButton* btnExit = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void btnExitClick();
    void lblLinkClick();

    std::function<void()> onLinkClick_;
};
