// A native Wayland window with a given title and app id that prints "focus in" each time it gets
// the keyboard focus and "focus out" each time it loses it: what the Wayland window lookup is
// tested against.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class ProbeWindow : public QWidget {
  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            std::printf(event->type() == QEvent::WindowActivate ? "focus in\n" : "focus out\n");
            std::fflush(stdout);
        }
        return QWidget::event(event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE APP_ID\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "wayland");
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLocal8Bit(argv[2]));  // the Wayland app id
    ProbeWindow window;
    window.setWindowTitle(QString::fromLocal8Bit(argv[1]));
    window.resize(200, 100);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return QApplication::exec();
}
