#include "ui/qt_message_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <utility>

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

    if (buttons == MessageButtons::kOk) {
        // A worker never waits for a person to read a notice: it is shown when the window gets to it.
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            if (shuttingDown_) return MessageAnswer::kOk;
            auto same = std::find_if(queued_.begin(), queued_.end(),
                                     [&text](const Notice& notice) { return notice.text == text; });
            if (same != queued_.end())
                ++same->count;
            else if (queued_.size() < kMaxNoticesInBox)
                queued_.push_back({text, icon, 1});
            else
                ++queuedPastList_;
            post = !std::exchange(showQueued_, true);
        }
        if (post) QMetaObject::invokeMethod(this, &QtMessageSink::ShowQueuedNotices, Qt::QueuedConnection);
        return MessageAnswer::kOk;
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

QMessageBox* QtMessageSink::noticeBox() const { return noticeBox_.data(); }

void QtMessageSink::ShowQueuedNotices() {
    std::vector<Notice> notices;
    size_t pastList = 0;
    {
        std::lock_guard lock(mutex_);
        showQueued_ = false;
        if (shuttingDown_) return;
        notices.swap(queued_);
        pastList = std::exchange(queuedPastList_, 0);
    }
    for (const Notice& notice : notices) {
        if (hiddenRoute_ && hiddenRoute_(notice.text, notice.icon)) continue;
        if (presenter_) {
            // Answered without a screen: each notice as it came.
            for (int i = 0; i < notice.count; ++i) presenter_(notice.text, MessageButtons::kOk, notice.icon);
            continue;
        }
        if (!noticeBox_) OpenNoticeBox(notice.icon);
        AddToNoticeBox(notice);
    }
    if (!noticeBox_) return;
    notListed_ += pastList;
    noticeBox_->setText(QString::fromStdString(NoticeBoxText()));
}

void QtMessageSink::AddToNoticeBox(const Notice& notice) {
    if (notice.icon == MessageIcon::kError) noticeBox_->setIcon(QMessageBox::Critical);
    for (Notice& shown : inNoticeBox_) {
        if (shown.text == notice.text) {
            shown.count += notice.count;
            return;
        }
    }
    if (inNoticeBox_.size() < kMaxNoticesInBox)
        inNoticeBox_.push_back(notice);
    else
        notListed_ += static_cast<size_t>(notice.count);
}

// A box that does not wait: the window goes on while it is open, and later notices join it.
void QtMessageSink::OpenNoticeBox(MessageIcon icon) {
    QWidget* owner = parentWidget_ && parentWidget_->isVisible() ? parentWidget_.data() : nullptr;
    auto* box = new QMessageBox(IconOf(icon), QStringLiteral("Zembrix"), QString(), QMessageBox::Ok, owner);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (noticeBox_ != box) return;
        noticeBox_ = nullptr;
        inNoticeBox_.clear();
        notListed_ = 0;
    });
    noticeBox_ = box;
    box->show();
}

std::string QtMessageSink::NoticeBoxText() const {
    std::string text;
    for (const Notice& notice : inNoticeBox_) {
        if (!text.empty()) text += "\n\n";
        text += notice.text;
        if (notice.count > 1) text += "\n(" + std::to_string(notice.count) + " times)";
    }
    if (notListed_ > 0) text += "\n\n... and " + std::to_string(notListed_) + " more.";
    return text;
}

void QtMessageSink::Shutdown() {
    std::vector<std::shared_ptr<Request>> waiting;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        waiting = waiting_;
        queued_.clear();
        queuedPastList_ = 0;
    }
    // A worker still waiting gets the answer of a box closed without a choice.
    for (auto& request : waiting) Answer(*request, ClosedAnswer(request->buttons));
    if (QThread::currentThread() == thread()) {
        for (auto& box : openBoxes_) {
            if (box) box->reject();
        }
        if (noticeBox_) noticeBox_->reject();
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
