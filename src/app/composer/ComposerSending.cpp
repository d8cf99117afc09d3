// Sending and scheduling a draft with the question about a forgotten attachment, and
// adding and removing attachments.
#include <QDateTime>

#include "composer/AttachmentReading.h"
#include "composer/ComposerState.h"
#include "composer/ComposerText.h"
#include "mime/SenderCheck.h"

namespace nimbra::app {

namespace {

// Milliseconds become seconds with their fraction kept: 1500 gives 1.5.
Date dateOf(const QDateTime& moment) { return Date{static_cast<double>(moment.toMSecsSinceEpoch()) / 1000.0}; }

}  // namespace

// `at` is none for sending at once; `checked` skips the attachment question, as sendAnyway does
// after the user has answered it.
void ComposerState::send(std::optional<Date> at, bool checked) {
    const auto d = draft();
    if (!d || !hasRecipients(*d) || drafting_) return;
    if (at && !canSendLater()) return;
    const QString plain = editor_->plainText();
    if (!checked && d->attachments.empty() && SenderCheck::mentionsAttachment(plain.toStdString())) {
        // Nothing is sent yet: the chosen time waits with the question, and the editor stays open.
        setMissingAttachment(at);
        return;
    }
    // The body is read from the editor, since the stored draft may lag behind the last keystrokes.
    ComposeDraft copy = *d;
    const StyledText text = editor_->attributedText();
    copy.body = plainText(text).toStdString();
    copy.html = editor_->html().toStdString();
    copy.rich = encode(text);
    if (at)
        host_->sendLater(copy, *at);
    else
        host_->send(copy);
    closeEditor();
}

void ComposerState::sendAt(const QDateTime& at) { send(dateOf(at), false); }

void ComposerState::pickTime() {
    setCustomTime(QDateTime::currentDateTime().addSecs(3600));
    setPickingTime(true);
}

void ComposerState::scheduleCustom() {
    setPickingTime(false);
    // A time already past or too near moves to five seconds from now: 10:00:00 confirmed at
    // 10:00:02 becomes 10:00:07.
    const QDateTime soonest = QDateTime::currentDateTime().addSecs(5);
    send(dateOf(customTime_ > soonest ? customTime_ : soonest), false);
}

void ComposerState::sendAnyway() {
    if (!missingAttachment_) return;
    // The outer optional says the question is open, the inner one holds the time. It is copied out
    // before the next line clears both.
    const std::optional<Date> at = *missingAttachment_;
    setMissingAttachment(std::nullopt);
    send(at, true);
}

// The held time is dropped too, so the user has to send or schedule again after attaching.
void ComposerState::attachInstead() {
    setMissingAttachment(std::nullopt);
    setImporting(true);
}

void ComposerState::cancelMissingAttachment() { setMissingAttachment(std::nullopt); }

void ComposerState::attach(const QUrl& file) {
    if (!file.isLocalFile()) return;
    auto attachment = readAttachment(file.toLocalFile());
    if (!attachment) return;
    edit([&](ComposeDraft& d) { d.attachments.push_back(std::move(*attachment)); });
}

// A file that cannot be read is skipped and the rest are still attached.
void ComposerState::attachAll(const QList<QUrl>& files) {
    for (const QUrl& file : files) attach(file);
}

void ComposerState::removeAttachment(const QString& attachmentID) {
    const std::string id = attachmentID.toStdString();
    edit([&](ComposeDraft& d) { std::erase_if(d.attachments, [&](const auto& a) { return a.id == id; }); });
}

}  // namespace nimbra::app
