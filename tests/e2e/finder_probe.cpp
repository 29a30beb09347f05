// zembrix_finder_probe DISPLAY X Y
// Opens "Target Window Settings" on DISPLAY (title and class read-only), drags its finder with XTest
// from the finder button to (X, Y) and drops it there, then presses OK. Prints one line each:
// "dragging", "title <text>", "class <text>", "pointer free" or "pointer held", "matchers" followed
// by the ticked ones (" title", " class"), every message shown as "message <text>", "accepted" when
// OK closed the dialog, and "done". Exits 1 when the drag cannot be made.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/message_sink.h"
#include "ui/target_window_dialog.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

template <typename Condition>
bool WaitFor(Condition done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool PointerIsFree(Display* display) {
    int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonReleaseMask, GrabModeAsync,
                              GrabModeAsync, None, None, CurrentTime);
    if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
    XSync(display, False);
    return status == GrabSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s DISPLAY X Y\n", argv[0]);
        return 2;
    }
    setenv("DISPLAY", argv[1], 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const int dropX = std::atoi(argv[2]);
    const int dropY = std::atoi(argv[3]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Display* mouse = XOpenDisplay(argv[1]);
    if (mouse == nullptr) return 1;

    zembrix::model::RecordingMessageSink sink;
    zembrix::ui::TargetWindowDialog dialog(sink, zembrix::ui::TargetWindowDialog::SystemWindowPicker());
    dialog.SetReadOnlyStrings(true);
    dialog.move(10, 10);
    int exitCode = 0;
    QTimer::singleShot(0, &dialog, [&] {
        if (!WaitFor([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); })) {
            exitCode = 1;
            return dialog.reject();
        }
        QAbstractButton* finder = dialog.finderButton();
        QPoint start = finder->mapToGlobal(finder->rect().center());
        XTestFakeMotionEvent(mouse, -1, start.x(), start.y(), CurrentTime);
        XTestFakeButtonEvent(mouse, 1, True, CurrentTime);
        XSync(mouse, False);
        if (!WaitFor([&] { return dialog.finderDragging(); })) {
            exitCode = 1;
            return dialog.reject();
        }
        Say("dragging");
        XTestFakeMotionEvent(mouse, -1, dropX, dropY, CurrentTime);
        XTestFakeButtonEvent(mouse, 1, False, CurrentTime);
        XSync(mouse, False);
        WaitFor([&] { return !dialog.finderDragging(); });
        Say("title " + dialog.titleEdit()->text().toStdString());
        Say("class " + dialog.classEdit()->text().toStdString());
        Say(PointerIsFree(mouse) ? "pointer free" : "pointer held");
        Say(std::string("matchers") + (dialog.matchByTitleBox()->isChecked() ? " title" : "") +
            (dialog.matchByClassBox()->isChecked() ? " class" : ""));
        dialog.accept();
        for (const std::string& text : sink.texts()) Say("message " + text);
        if (dialog.isVisible())
            dialog.reject();
        else
            Say("accepted");
    });
    dialog.Run();
    XCloseDisplay(mouse);
    Say("done");
    return exitCode;
}
