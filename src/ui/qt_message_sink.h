#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/message_sink.h"

class QMessageBox;
class QWidget;

namespace zembrix::ui {

// Message boxes of the desktop program. Create it on the UI thread. Show() may be called from any
// thread: on the UI thread it runs the box at once; from a worker it queues the box to the UI
// thread and waits for the answer. Shutdown() (the window does it when it closes) answers every
// waiting worker at once with the box's "closed" answer and closes open boxes, so a worker that is
// waiting for a box never holds up the end of the program; later calls return that answer at once.
class QtMessageSink : public QObject, public model::MessageSink {
    Q_OBJECT
  public:
    // What runs a box on the UI thread; replaceable so that tests can answer without a screen.
    using Presenter =
        std::function<model::MessageAnswer(const std::string&, model::MessageButtons, model::MessageIcon)>;

    explicit QtMessageSink(QObject* parent = nullptr);
    ~QtMessageSink() override;

    model::MessageAnswer Show(const std::string& text, model::MessageButtons buttons,
                              model::MessageIcon icon) override;

    // The window the boxes belong to (centred on it while it is visible).
    void SetParentWidget(QWidget* widget) { parentWidget_ = widget; }
    void SetPresenter(Presenter presenter) { presenter_ = std::move(presenter); }
    // Where a plain message (OK only) goes instead of a box while nobody could see the box (the
    // window hidden in the tray); true when it was taken there. Asked on the UI thread.
    using HiddenRoute = std::function<bool(const std::string&, model::MessageIcon)>;
    void SetHiddenRoute(HiddenRoute route) { hiddenRoute_ = std::move(route); }
    void Shutdown();
    // Workers now waiting for an answer.
    size_t waitingWorkers();

    // The answer of a box closed without a choice: OK, No, Cancel by kind.
    static model::MessageAnswer ClosedAnswer(model::MessageButtons buttons);

  private:
    struct Request {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        model::MessageButtons buttons = model::MessageButtons::kOk;
        model::MessageAnswer answer = model::MessageAnswer::kOk;
    };

    model::MessageAnswer RunBox(const std::string& text, model::MessageButtons buttons,
                                model::MessageIcon icon);
    static void Answer(Request& request, model::MessageAnswer answer);

    QPointer<QWidget> parentWidget_;
    Presenter presenter_;
    HiddenRoute hiddenRoute_;
    std::vector<QPointer<QMessageBox>> openBoxes_;  // UI thread only

    std::mutex mutex_;  // guards the two below
    bool shuttingDown_ = false;
    std::vector<std::shared_ptr<Request>> waiting_;
};

}  // namespace zembrix::ui
