#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "model/message_sink.h"

class QWidget;

namespace zembrix::ui {

// Message boxes of the desktop program. Create it on the UI thread. Show() may be called from any
// thread: on the UI thread it runs the box at once. From a worker (capture, recognition, dispatch) a
// notice (OK only) is queued for the window and the worker goes on at once; notices that come while
// such a box is open are added to it (the same text counted), so a button pressed again and again
// never stacks up boxes. A question from a worker is queued too and waits for its answer: only
// threads that may wait for a person ask. Shutdown() (the window does it when it closes) answers
// every waiting worker at once with the box's "closed" answer, drops the notices not yet shown and
// closes open boxes, so a worker never holds up the end of the program; later calls return that
// answer at once.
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
    // The box of workers' notices, while one is open (UI thread).
    QMessageBox* noticeBox() const;

    // Distinct notices listed in one box; later ones are counted at its end.
    static constexpr size_t kMaxNoticesInBox = 10;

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

    // A worker's notice: its text and how often it came while its box was open.
    struct Notice {
        std::string text;
        model::MessageIcon icon = model::MessageIcon::kNone;
        int count = 1;
    };

    model::MessageAnswer RunBox(const std::string& text, model::MessageButtons buttons,
                                model::MessageIcon icon);
    static void Answer(Request& request, model::MessageAnswer answer);
    // UI thread: shows the notices queued by workers, in the open notice box if there is one.
    void ShowQueuedNotices();
    void AddToNoticeBox(const Notice& notice);
    void OpenNoticeBox(model::MessageIcon icon);
    std::string NoticeBoxText() const;

    QPointer<QWidget> parentWidget_;
    Presenter presenter_;
    HiddenRoute hiddenRoute_;
    std::vector<QPointer<QMessageBox>> openBoxes_;  // UI thread only
    QPointer<QMessageBox> noticeBox_;               // UI thread only
    std::vector<Notice> inNoticeBox_;               // UI thread only
    size_t notListed_ = 0;                          // notices past kMaxNoticesInBox

    std::mutex mutex_;  // guards the five below
    bool shuttingDown_ = false;
    std::vector<std::shared_ptr<Request>> waiting_;
    std::vector<Notice> queued_;  // at most kMaxNoticesInBox distinct ones
    size_t queuedPastList_ = 0;
    bool showQueued_ = false;  // ShowQueuedNotices is on its way to the UI thread
};

}  // namespace zembrix::ui
