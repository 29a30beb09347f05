#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace zembrix::ui::testing {

// The one QApplication of the UI tests, on the offscreen platform, made on first use. It is never
// destroyed: with an X display around, the offscreen platform crashes when it is torn down at
// process exit, after the test results are in.
inline QApplication& TestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace zembrix::ui::testing
