// Answering a meeting invitation: the iCalendar REPLY mailed to the organiser from the
// account that received it, the answer kept in the store and in the model for the card,
// and the event put on the user's calendar when they will (or may) attend.
#include <algorithm>

#include "model/AppModel.h"

#include "model/QtValues.h"
#include "platform/Text.h"

namespace nimbra::app {

namespace {

std::string verb(MeetingInvite::Answer answer) {
    switch (answer) {
        case MeetingInvite::Answer::accepted: return "has accepted";
        case MeetingInvite::Answer::tentative: return "may attend";
        case MeetingInvite::Answer::declined: return "has declined";
    }
    return {};
}

OutgoingMessage replyMail(MeetingInvite::Answer answer, const MeetingInvite& invite, const Account& account,
                          const MessageSummary& message, Date now) {
    const Address me{account.displayName, account.email};
    OutgoingMessage mail(me);
    mail.to = {*invite.organizer};
    mail.subject = title(answer) + ": " + invite.title;
    const std::string name = account.displayName.empty() ? account.email : account.displayName;
    mail.text = name + " " + verb(answer) + " the invitation to \u201c" + invite.title + "\u201d.";
    if (!message.messageID.empty()) mail.inReplyTo = message.messageID;
    mail.references = message.references;
    if (!message.messageID.empty()) mail.references.push_back(message.messageID);
    mail.attachments.emplace_back("invite.ics", "text/calendar; method=REPLY; charset=UTF-8",
                                  invite.reply(answer, me, now));
    return mail;
}

}  // namespace

void AppModel::respond(MeetingInvite::Answer answer, const MeetingInvite& invite, const MessageSummary& message) {
    const auto from = account(message.accountID);
    if (!from) return;
    // One answer per invitation at a time, and the answer the organiser already has is not
    // sent again (a double click presses it twice).
    if (answeringInvite_.count(invite.uid)) return;
    if (const auto known = inviteAnswers_.find(invite.uid); known != inviteAnswers_.end() && known->second == answer)
        return;
    insertInto(answeringInvite_, invite.uid, &AppModel::answeringInviteChanged);

    std::optional<OutgoingMessage> mail;
    if (invite.organizer) mail = replyMail(answer, invite, *from, message, now());
    const AnsweredInvite answered{invite.uid,   message.accountID, message.threadKey,     invite.title,
                                  invite.start, invite.end,        invite.allDay,         invite.location,
                                  rawValue(answer)};
    // The calendar is written on the worker too: adding reads the user's calendar files.
    std::function<bool(const MeetingInvite&)> addToCalendar;
    if (answer != MeetingInvite::Answer::declined) addToCalendar = environment_.addToCalendar;
    background(
        [service = service_, mail, accountID = from->id, answered, invite, addToCalendar] {
            // Sent at once, without the undo-send hold: the organiser's calendar waits on it.
            if (mail) service->send(*mail, accountID, 0);
            service->store()->save(answered);
            return addToCalendar && addToCalendar(invite);
        },
        [this, answer, invite](Outcome<bool> done) {
            if (!done.ok()) {
                show("Could not send your answer: " + done.error, {}, std::nullopt, true);
                eraseFrom(answeringInvite_, invite.uid, &AppModel::answeringInviteChanged);
                return;
            }
            if (inviteAnswers_.count(invite.uid) == 0 || inviteAnswers_[invite.uid] != answer) {
                inviteAnswers_[invite.uid] = answer;
                announce(&AppModel::inviteAnswersChanged);
            }
            const bool onCalendar = *done.value;
            const std::string word = title(answer);
            if (invite.organizer) {
                const std::string who = invite.organizer->name.empty() ? invite.organizer->email : invite.organizer->name;
                show(word + ". " + who + " has been told" + (onCalendar ? ", and it is on your calendar" : "") + ".");
            } else {
                show(word + " (no organiser to tell)");
            }
            eraseFrom(answeringInvite_, invite.uid, &AppModel::answeringInviteChanged);
        });
}

// ---- QML-facing forms ------------------------------------------------------------------

// What the card says instead of offering answers: an answer someone gave (a REPLY), or
// that the user sent this invitation. Empty for an invitation to answer.
std::string AppModel::inviteStatement(const MeetingInvite& invite, std::int64_t messageID) const {
    const auto own = [this](const std::string& email) {
        return std::any_of(accounts_.begin(), accounts_.end(), [&](const Account& a) {
            return text::lowercased(a.email) == text::lowercased(email);
        });
    };
    if (text::uppercased(invite.method) == "REPLY") {
        std::string who = "Someone";
        if (!invite.attendees.empty()) {
            const Address& a = invite.attendees.front();
            who = own(a.email) ? "You" : a.name.empty() ? a.email : a.name;
        }
        return who + " answered" + (invite.answer ? ": " + title(*invite.answer) : std::string());
    }
    if (invite.isCancelled()) return {};
    const auto message = messageWithID(messageID);
    if (message && (own(message->from.email) || message->folderRole == FolderRole::sent)) return "You sent this invitation";
    return {};
}

QVariant AppModel::invite(qint64 messageID) const {
    const auto found = invites_.find(messageID);
    if (found == invites_.end()) return {};
    const MeetingInvite& i = found->second;
    QVariantList attendees;
    for (const auto& a : i.attendees) attendees.append(QVariantMap{{"name", qs(a.name)}, {"email", qs(a.email)}});
    QVariant organizer;
    if (i.organizer) organizer = QVariantMap{{"name", qs(i.organizer->name)}, {"email", qs(i.organizer->email)}};
    return QVariantMap{{"uid", qs(i.uid)},           {"method", qs(i.method)},     {"title", qs(i.title)},
                       {"start", qDate(i.start)},    {"end", qDate(i.end)},       {"allDay", i.allDay},
                       {"location", qs(i.location)}, {"organizer", organizer},    {"attendees", attendees},
                       {"statement", qs(inviteStatement(i, messageID))}};
}

QString AppModel::inviteAnswer(const QString& uid) const {
    const auto found = inviteAnswers_.find(uid.toStdString());
    return found == inviteAnswers_.end() ? QString() : qs(rawValue(found->second));
}

void AppModel::respondToInvite(const QString& answer, qint64 messageID) {
    const auto value = meetingAnswerFromRawValue(answer.toStdString());
    const auto found = invites_.find(messageID);
    const auto message = messageWithID(messageID);
    if (value && found != invites_.end() && message) respond(*value, found->second, *message);
}

}  // namespace nimbra::app
