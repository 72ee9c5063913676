// Message boxes; see message_box.h.
#include "ui/message_box.h"

#include <QMessageBox>

#include "ui/application.h"

namespace ui {
namespace {

void ShowBox(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  // Failure texts can hold "<" (addresses, server texts): never read them as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  // A quit request taken while the box is open (a termination signal) closes it, as the quit
  // message ends any modal loop on Windows: the caller carries on and the program then ends.
  QObject::connect(&Application(), &TApplication::QuitRequestTaken, &box,
                   [&box] { box.done(QMessageBox::Ok); });
  box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& title, const QString& text) {
  ShowBox(parent, title, text, QMessageBox::NoIcon);
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text) {
  ShowBox(parent, title, text, QMessageBox::Critical);
}

}  // namespace ui
