// The start-up reference: the least a Qt Widgets program does to show a window of the updater's
// size, built with the same compiler, flags and Qt as the updater. With --label it also shows one
// line of the updater's text, which is what loading the font database costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(498, 300);
  if (argc == 2 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel(QString::fromUtf8("正在升级......"), &window);
    label->move(169, 91);
  }
  window.show();
  return application.exec();
}
