#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QMainWindow MainWindow;
  MainWindow.setWindowTitle(QStringLiteral("TELVO"));
  MainWindow.resize(1024, 720);
  MainWindow.show();
  return QApplication::exec();
}
