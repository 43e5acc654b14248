// Placeholder until this unit is written.
#include "windows/KravixTool_StatusForm.h"
TForm_Status::TForm_Status(QWidget* mainWindow) : QWidget(mainWindow, Qt::Window | Qt::FramelessWindowHint), mainWindow_(mainWindow) {}
void TForm_Status::ShowStatus(const QString&, const QColor&) { isActive_ = true; }
void TForm_Status::ShowAction(const QString&) {}
void TForm_Status::SetColor(const QColor&) {}
void TForm_Status::CloseStatus() { isActive_ = false; }
