// zembrix_capture_probe DISPLAY
// The "Command" box alone in a window on the X display, as the Entries page has it. Prints
// "ready <window id>" once the box has the focus, then after every change "text <command text>"
// and "codes <code>,<code>,..." (decimal), and "grab <0|1>" when the keyboard grab changes.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <string>

#include "ui/key_capture_edit.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DISPLAY\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", argv[1]);
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Zembrix capture probe"));
    auto* layout = new QVBoxLayout(&window);
    auto* box = new zembrix::ui::KeyCaptureEdit(&window);
    auto* other = new QLineEdit(&window);  // somewhere for the focus to go
    layout->addWidget(box);
    layout->addWidget(other);
    window.resize(300, 80);
    window.show();

    std::string shown;
    bool grabbed = false;
    auto report = [&] {
        std::string codes;
        for (int32_t code : box->capture().keyCodeList())
            codes += (codes.empty() ? "" : ",") + std::to_string(code);
        std::string now = "text " + box->captureText() + "\ncodes " + codes + "\n";
        if (box->keyboardGrabbed() != grabbed) {
            grabbed = box->keyboardGrabbed();
            std::printf("grab %d\n", grabbed ? 1 : 0);
        }
        if (now != shown) {
            shown = now;
            std::fputs(now.c_str(), stdout);
        }
        std::fflush(stdout);
    };
    QObject::connect(box, &QLineEdit::textChanged, &app, report);
    // Codes can change without the text; a short poll keeps the report whole.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, report);
    poll.start(20);

    QTimer::singleShot(0, &window, [&] {
        window.activateWindow();
        box->setFocus();
    });
    QTimer wait;
    QObject::connect(&wait, &QTimer::timeout, &app, [&] {
        if (!box->hasFocus() || !window.isActiveWindow()) {
            window.activateWindow();
            box->setFocus();
            return;
        }
        wait.stop();
        report();  // the grab state before "ready"
        std::printf("ready %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    wait.start(20);
    return app.exec();
}
