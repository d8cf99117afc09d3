// The reader's view of the model for QML: the prepared bodies and their attachments, the
// images a message may load, the sender warnings the user set aside, replies to one
// message, and the thread's ways to unsubscribe.
#include <QDir>
#include <QJSEngine>
#include <QStandardPaths>
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "reader/AttachmentFiles.h"

namespace nimbra::app {

namespace {

// A folder as its owner knows it: inside the home folder, written from "~".
std::string shownFolder(const QString& folder) {
    // The slash in the second test keeps a neighbour of the home folder from passing for a part of
    // it. With home "/home/me", the folder "/home/media/Downloads" would otherwise become
    // "~dia/Downloads". "/home/me/Downloads" passes and becomes "~/Downloads", because the part
    // taken after the home path still starts with its slash.
    const QString home = QDir::homePath();
    if (folder == home) return "~";
    if (folder.startsWith(home + QLatin1Char('/'))) return "~" + folder.mid(home.size()).toStdString();
    return folder.toStdString();
}

// A long document shows its beginning first ("html", with "cut") and "whole" on request.
QVariantMap documentMap(const reader::PreparedBody::Document& d) {
    // An empty beginning is the sign that the document was not cut. "html" then already holds all
    // of it, and "whole" is left out so that a long text is not handed over twice.
    QVariantMap map{{"html", qs(d.beginning.empty() ? d.html : d.beginning)}, {"forcesLight", d.forcesLight}};
    map.insert("cut", !d.beginning.empty());
    if (!d.beginning.empty()) map.insert("whole", qs(d.html));
    return map;
}

// Only the ways that exist get a key, so QML tests for a way by its key being undefined or not.
QVariantMap optionsMap(const UnsubscribeOptions& o) {
    QVariantMap map;
    if (o.oneClick) map.insert("oneClick", qs(*o.oneClick));
    if (o.web) map.insert("web", qs(*o.web));
    if (o.mailto)
        map.insert("mailto", QVariantMap{{"address", qs(o.mailto->address)},
                                         {"subject", qs(o.mailto->subject)},
                                         {"body", qs(o.mailto->body)}});
    return map;
}

}  // namespace

// Undefined until the body has been prepared. "blocked" and "allowed" are each present only when
// that form of the document was made, so a view must check the one it wants before showing it.
QVariant AppModel::preparedBody(qint64 messageID) const {
    const auto found = prepared_.find(messageID);
    if (found == prepared_.end()) return {};
    const reader::PreparedBody& p = found->second;
    QVariantMap map{{"hasRemoteImages", p.hasRemoteImages}};
    if (p.blocked) map.insert("blocked", documentMap(*p.blocked));
    if (p.allowed) map.insert("allowed", documentMap(*p.allowed));
    QVariantList trackers;
    for (const auto& t : p.trackers)
        trackers.append(QVariantMap{{"service", t.service ? QVariant(qs(*t.service)) : QVariant()},
                                    {"host", qs(t.host)},
                                    {"title", qs(t.title())}});
    map.insert("trackers", trackers);
    // Messages without linked text have no "textCut" key at all. With textBeginning at 4000, a
    // text of 10000 bytes gives true and one of exactly 4000 gives false, since its beginning is
    // already the whole.
    if (p.linkedText) {
        // The text itself is read whole or from its beginning (`bodyText`).
        map.insert("textCut", p.textBeginning < p.linkedText->text.size());
    }
    return map;
}

// Unlike the one-argument bodyText in AppModelQml.cpp, which reads bodies_, this one reads
// prepared_ and stays empty until the body has been prepared, even if it is loaded.
QString AppModel::bodyText(qint64 messageID, bool whole) const {
    const auto found = prepared_.find(messageID);
    if (found == prepared_.end() || !found->second.linkedText) return {};
    const reader::PreparedBody& p = found->second;
    const std::string& text = p.linkedText->text;
    // Sizes here are UTF-8 bytes, not characters. The smaller of the two keeps the read inside the
    // text, and textBeginning has to fall between two characters, because fromUtf8 turns a split
    // one into a replacement character.
    QString shown = QString::fromUtf8(text.data(), qsizetype(whole ? text.size() : std::min(p.textBeginning, text.size())));
    // Lines end in a line feed, however the mail ended them, and the last line ends the text.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Must come after the pairs are replaced: done first, it would turn each "\r\n" into two line
    // feeds and double the line spacing. "a\r\n\r\n" becomes "a\n\n" and the loop then leaves "a".
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
    return shown;
}

// True as soon as there is an entry, even one that holds no body, so it does not promise that
// bodyText or attachments have something to give.
bool AppModel::hasBody(qint64 messageID) const { return bodies_.count(messageID) > 0; }

// Shows what listedAttachments() picks, while attachmentData and saveAttachment search all
// attachments. An id that is not in this list can therefore still be read or saved. The size is
// the number of bytes in the attachment's data.
QVariantList AppModel::attachments(qint64 messageID) const {
    QVariantList list;
    const auto found = bodies_.find(messageID);
    if (found == bodies_.end() || !found->second) return list;
    for (const auto& a : found->second->listedAttachments())
        list.append(QVariantMap{{"id", qint64(a.id)},
                                {"filename", qs(a.filename)},
                                {"mimeType", qs(a.mimeType)},
                                {"size", qint64(a.data.size())}});
    return list;
}

// Empty bytes stand for a missing body, an unknown id and an attachment of no length alike.
QByteArray AppModel::attachmentData(qint64 messageID, qint64 attachmentID) const {
    const auto found = bodies_.find(messageID);
    if (found == bodies_.end() || !found->second) return {};
    for (const auto& a : found->second->attachments)
        if (a.id == attachmentID) return QByteArray::fromStdString(a.data);
    return {};
}

void AppModel::saveAttachment(qint64 messageID, qint64 attachmentID) {
    const auto found = bodies_.find(messageID);
    if (found == bodies_.end() || !found->second) return;
    const auto& attachments = found->second->attachments;
    const auto attachment = std::find_if(attachments.begin(), attachments.end(),
                                         [&](const Attachment& a) { return a.id == attachmentID; });
    if (attachment == attachments.end()) return;
    // The toast names the file on one line and cut, so that it always says where it went.
    const auto told = [](const std::string& name) {
        return reader::AttachmentFiles::shortName(reader::AttachmentFiles::shownName(name), 40);
    };
    // This name serves the failure messages only. On success the toast takes the name from the
    // saved path, because that is what the file is really called on disk.
    const std::string name = told(reader::AttachmentFiles::safeName(attachment->filename));
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Qt returns an empty string when it cannot determine the location, so this is told at once
    // and no work is started.
    if (downloads.isEmpty()) {
        show("Could not save \u201c" + name + "\u201d: there is no Downloads folder.", {}, std::nullopt, true);
        return;
    }
    // The work gets its own copies of the filename and bytes, since the entry in bodies_ may be
    // replaced or dropped while the file is being written. Do not capture `found` or `attachment`
    // here.
    background(
        [folder = downloads.toStdString(), filename = attachment->filename, bytes = attachment->data] {
            return reader::AttachmentFiles::saveCopy(folder, filename, bytes);
        },
        [this, name, told, folder = shownFolder(downloads)](Outcome<reader::AttachmentFiles::SavedCopy> saved) {
            // There are two ways to fail: the work itself fails and `saved.error` says why, or
            // saveCopy returns normally without a path and gives its `reason`. Both must be
            // checked before the path is used.
            if (saved.ok() && saved.value->path) {
                show("Saved \u201c" + told(saved.value->path->filename().string()) + "\u201d in " + folder + ".");
                if (environment_.showFile) environment_.showFile(*saved.value->path);
                return;
            }
            const std::string reason = saved.ok() ? saved.value->reason : saved.error;
            show("Could not save \u201c" + name + "\u201d in " + folder + ". " + reason + ".", {}, std::nullopt, true);
        });
}

// On 64-bit Linux qint64 is long long and std::int64_t is long, which a template takes for two
// different types; hence the cast.
void AppModel::allowImages(qint64 messageID) { insertInto(imagesAllowed_, std::int64_t(messageID), &AppModel::imagesAllowedChanged); }

// Announces only when a warning was really removed, so a second dismissal does not make the views
// read the map again.
void AppModel::dismissSenderWarning(qint64 messageID) {
    if (senderWarnings_.erase(messageID) > 0) announce(&AppModel::senderWarningsChanged);
}

void AppModel::replyToMessage(const QString& kind, qint64 messageID) {
    const auto message = messageWithID(messageID);
    if (!message) return;
    const ReplyKind replyKind = kind == QStringLiteral("replyAll") ? ReplyKind::replyAll
                                : kind == QStringLiteral("forward") ? ReplyKind::forward
                                                                    : ReplyKind::reply;
    reply(replyKind, message);
}

void AppModel::inboxThreadCount(const QString& from, const QString& accountID, const QJSValue& done) {
    // The script's callback stays on this thread, with the model, until the count is back.
    auto* pending = new QObject(this);
    // The work and its completion carry just a pointer, so the QJSValue is never copied or
    // destroyed on the worker's thread, which its engine does not allow. The model as parent frees
    // the object if the count never comes back.
    pending->setProperty("done", QVariant::fromValue(done));
    background([service = service_, from = ss(from), accountID = ss(accountID)] {
                   return qint64(service->inboxThreads(from, accountID).size());
               },
               [pending](Outcome<qint64> count) {
                   // The callback is copied out first, then the holder is given up, so it goes
                   // whatever the script does. A failed count reaches the script as 0, the same as
                   // no threads, and as a double because JavaScript numbers are doubles.
                   QJSValue callback = pending->property("done").value<QJSValue>();
                   pending->deleteLater();
                   if (callback.isCallable()) callback.call({QJSValue(double(count.ok() ? *count.value : 0))});
               });
}

QString AppModel::conversationKeyText() const { return qs(conversationKey_); }

QVariantList AppModel::loadingBodyList() const {
    QVariantList list;
    for (const auto id : loadingBodies_) list.append(qint64(id));
    return list;
}

QVariantMap AppModel::unsubscribeOptionMap() const {
    QVariantMap map;
    for (const auto& [threadID, options] : unsubscribeOptions_) map.insert(qs(threadID), optionsMap(options));
    return map;
}

QStringList AppModel::unsubscribedSenderList() const {
    QStringList list;
    for (const auto& sender : unsubscribedSenders_) list.append(qs(sender));
    return list;
}

}  // namespace nimbra::app
