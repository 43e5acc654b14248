#pragma once
// The About window.

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class TFrm_Info final : public QWidget {
public:
    explicit TFrm_Info(QWidget* owner);
    void SetLanguage(const QString& ALanguage);
    void setInfoText(const QString& text);
    // The maker's web address; onLinkClick runs when the user clicks it.
    void setLink(const QString& address, std::function<void()> onLinkClick);

    QLabel* imgLogo = nullptr;
    QLabel* lblQM40Tool = nullptr;
    QLabel* lblInfo = nullptr;
    QLabel* lblLink = nullptr;
    QPushButton* btnExit = nullptr;

private:
    std::function<void()> onLinkClick_;
};
