// Placeholder until this unit is written.
#include "windows/KravixTool_Info.h"
TFrm_Info::TFrm_Info(QWidget* owner) : QWidget(owner, Qt::Tool) {}
void TFrm_Info::SetLanguage(const QString&) {}
void TFrm_Info::setInfoText(const QString&) {}
void TFrm_Info::setLink(const QString&, std::function<void()> f) { onLinkClick_ = std::move(f); }
