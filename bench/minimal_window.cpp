// The start-up reference: the least a Qt Widgets program does to show a window of the updater's
// size, built with the same compiler, flags and Qt as the updater.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(498, 300);
  window.show();
  return application.exec();
}
