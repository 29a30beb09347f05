#include "ui/qt_message_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <algorithm>

namespace zembrix::ui {

using model::MessageAnswer;
using model::MessageButtons;
using model::MessageIcon;

namespace {

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::kYesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::kYesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MessageButtons::kOk:
            break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kError:
            return QMessageBox::Critical;
        case MessageIcon::kQuestion:
            return QMessageBox::Question;
        case MessageIcon::kInformation:
            return QMessageBox::Information;
        case MessageIcon::kWarning:
            return QMessageBox::Warning;
        case MessageIcon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QtMessageSink::QtMessageSink(QObject* parent) : QObject(parent) {}

QtMessageSink::~QtMessageSink() { Shutdown(); }

MessageAnswer QtMessageSink::ClosedAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::kYesNo:
            return MessageAnswer::kNo;
        case MessageButtons::kYesNoCancel:
            return MessageAnswer::kCancel;
        case MessageButtons::kOk:
            break;
    }
    return MessageAnswer::kOk;
}

MessageAnswer QtMessageSink::Show(const std::string& text, MessageButtons buttons, MessageIcon icon) {
    if (QThread::currentThread() == thread()) {
        {
            std::lock_guard lock(mutex_);
            if (shuttingDown_) return ClosedAnswer(buttons);
        }
        return RunBox(text, buttons, icon);
    }

    auto request = std::make_shared<Request>();
    request->buttons = buttons;
    {
        std::lock_guard lock(mutex_);
        if (shuttingDown_) return ClosedAnswer(buttons);
        waiting_.push_back(request);
    }
    QMetaObject::invokeMethod(
        this,
        [this, request, text, buttons, icon] {
            {
                std::lock_guard lock(request->mutex);
                if (request->answered) return;  // answered by Shutdown() meanwhile
            }
            Answer(*request, RunBox(text, buttons, icon));
        },
        Qt::QueuedConnection);

    std::unique_lock lock(request->mutex);
    request->done.wait(lock, [&] { return request->answered; });
    MessageAnswer answer = request->answer;
    lock.unlock();

    std::lock_guard listLock(mutex_);
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), request), waiting_.end());
    return answer;
}

void QtMessageSink::Answer(Request& request, MessageAnswer answer) {
    {
        std::lock_guard lock(request.mutex);
        if (request.answered) return;
        request.answered = true;
        request.answer = answer;
    }
    request.done.notify_all();
}

size_t QtMessageSink::waitingWorkers() {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void QtMessageSink::Shutdown() {
    std::vector<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        waiting = waiting_;
    }
    // A worker still waiting gets the answer of a box closed without a choice.
    for (auto& request : waiting) Answer(*request, ClosedAnswer(request->buttons));
    if (QThread::currentThread() == thread()) {
        for (auto& box : openBoxes_) {
            if (box) box->reject();
        }
    }
}

MessageAnswer QtMessageSink::RunBox(const std::string& text, MessageButtons buttons, MessageIcon icon) {
    if (buttons == MessageButtons::kOk && hiddenRoute_ && hiddenRoute_(text, icon)) return MessageAnswer::kOk;
    if (presenter_) return presenter_(text, buttons, icon);

    QWidget* owner = parentWidget_ && parentWidget_->isVisible() ? parentWidget_.data() : nullptr;
    QMessageBox box(IconOf(icon), QStringLiteral("Zembrix"), QString::fromStdString(text), ButtonsOf(buttons),
                    owner);
    // Texts carry file paths, window titles and key names as typed: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    openBoxes_.emplace_back(&box);
    const int result = box.exec();
    openBoxes_.erase(std::remove(openBoxes_.begin(), openBoxes_.end(), QPointer<QMessageBox>(&box)),
                     openBoxes_.end());
    {
        std::lock_guard lock(mutex_);
        if (shuttingDown_) return ClosedAnswer(buttons);
    }
    switch (result) {
        case QMessageBox::Yes:
            return MessageAnswer::kYes;
        case QMessageBox::No:
            return MessageAnswer::kNo;
        case QMessageBox::Ok:
            return MessageAnswer::kOk;
        case QMessageBox::Cancel:
            return MessageAnswer::kCancel;
        default:
            return ClosedAnswer(buttons);
    }
}

}  // namespace zembrix::ui
