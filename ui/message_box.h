// The program's two message boxes, both modal with one OK button and the application title as
// caption: the run's report (no icon) and the default error display (stop icon). A quit request
// taken while one is open closes it.
#pragma once

#include <QString>

class QWidget;

namespace ui {

void ShowMessage(QWidget* parent, const QString& title, const QString& text);
void ShowErrorBox(QWidget* parent, const QString& title, const QString& text);

}  // namespace ui
