// Reading and answering mail in another language: the translation of one message that
// grows as the model writes it, the language a reply should be written in, and the
// reply suggestions as the reply bar asks for them.
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "answers/AnswerFeed.h"
#include "model/QtValues.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

// 131800 as "131,800".
std::string grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

void AppModel::translate(const MessageSummary& message) {
    if (!assistant_) {
        show(AIError::notConfigured().what(), {}, std::nullopt, true);
        return;
    }
    const std::int64_t id = message.id;
    const auto body = bodies_.find(id);
    if (body == bodies_.end() || !body->second) return;  // translation needs the loaded body
    const std::string text = body->second->plainText();
    if (translating_.count(id)) return;
    // A finished translation is kept until the card closes it: asking again costs nothing.
    if (translations_.count(id)) return;
    insertInto(translating_, id, &AppModel::translatingChanged);
    // The empty entry lets the reader show the translation card at once.
    translations_[id] = "";
    // Closing the card stops this translation: what would still arrive goes nowhere, so
    // the card stays closed instead of coming back with the rest of the text.
    const auto run = translationStreams_.start(id, aiWork_->token(), *clock_, [this] { announce(&AppModel::translatingChanged); });
    // The request carries the beginning of a long message only: the card says so.
    if (const std::size_t length = text::graphemeCount(text); length > Assistant::translationLimit)
        translationStreams_.notes[id] = "Only the beginning of this message was translated: its first " +
                                        grouped(Assistant::translationLimit) + " of " + grouped(length) + " characters.";
    announce(&AppModel::translationsChanged);
    const std::string language = prefs_.readingLanguageName().toStdString();
    const auto append = [this, id, run](const std::string& piece) {
        const auto entry = translations_.find(id);
        if (!translationStreams_.isCurrent(id, run.get()) || entry == translations_.end()) return;
        entry->second += piece;
        run->quiet.arrived();
        announce(&AppModel::translationsChanged);
    };
    background(
        [assistant = assistant_, text, language, run, append, line = lifeline_, this] {
            assistant->translate(text, language, feedSink(run->feed, line, this, append), run->stop.token());
        },
        [this, id, run, append](Outcome<std::monostate> done) {
            if (!translationStreams_.isCurrent(id, run.get())) return;  // closed or stopped meanwhile
            std::string rest = run->feed->finish();
            if (done.ok() && run->feed->cut()) rest += answers::cutNote;
            if (!rest.empty()) append(rest);
            translationStreams_.finish(id);
            if (!done.ok()) {
                // What came stays, saying the rest did not; with nothing, the card goes.
                keepTranslationPart(id, "The translation broke off here. " + done.error);
                show(done.error, {}, std::nullopt, true);
            }
            eraseFrom(translating_, id, &AppModel::translatingChanged);
        });
}

void AppModel::endTranslation(std::int64_t id, const std::string& note) {
    const auto rest = translationStreams_.end(id);
    if (!rest) return;
    if (const auto entry = translations_.find(id); entry != translations_.end()) entry->second += *rest;
    keepTranslationPart(id, note);
    eraseFrom(translating_, id, &AppModel::translatingChanged);
}

void AppModel::keepTranslationPart(std::int64_t id, const std::string& note) {
    const auto entry = translations_.find(id);
    if (entry == translations_.end()) return;
    if (entry->second.empty()) {
        translations_.erase(entry);
        translationStreams_.notes.erase(id);
    } else {
        translationStreams_.notes[id] = note;
    }
    announce(&AppModel::translationsChanged);
}

std::optional<std::string> AppModel::replyLanguage(const ComposeDraft& draft) const {
    if (!draft.replyThread) return std::nullopt;
    std::string own;
    if (const auto from = account(draft.accountID)) own = text::lowercased(from->email);
    for (auto message = conversation_.rbegin(); message != conversation_.rend(); ++message) {
        if (text::lowercased(message->from.email) == own) continue;
        const auto found = foreignLanguages_.find(message->id);
        if (found == foreignLanguages_.end()) return std::nullopt;
        return found->second;
    }
    return std::nullopt;
}

// ---- QML-facing forms ------------------------------------------------------------------

QVariant AppModel::translation(qint64 messageID) const {
    const auto found = translations_.find(messageID);
    if (found == translations_.end()) return {};
    return qs(found->second);
}

void AppModel::translateMessage(qint64 messageID) {
    if (const auto message = messageWithID(messageID)) translate(*message);
}

void AppModel::closeTranslation(qint64 messageID) {
    if (translationStreams_.end(messageID)) eraseFrom(translating_, std::int64_t(messageID), &AppModel::translatingChanged);
    translationStreams_.notes.erase(messageID);
    if (translations_.erase(messageID) > 0) announce(&AppModel::translationsChanged);
}

bool AppModel::isTranslationWaiting(qint64 messageID) const { return translationStreams_.waiting(messageID); }

QString AppModel::translationNote(qint64 messageID) const { return qs(translationStreams_.note(messageID)); }

void AppModel::stopTranslation(qint64 messageID) {
    endTranslation(messageID, "Stopped before the end of the translation.");
}

QVariant AppModel::quickRepliesFor(const QString& threadID) const {
    const auto found = quickReplies_.find(threadID.toStdString());
    if (found == quickReplies_.end()) return {};
    QStringList replies;
    for (const auto& reply : found->second) replies << qs(reply);
    return replies;
}

void AppModel::suggestRepliesForSelected() {
    if (const auto thread = selectedThread()) suggestReplies(*thread, false);
}

void AppModel::replyWithPrefill(const QString& text) { reply(ReplyKind::reply, std::nullopt, text.toStdString()); }

}  // namespace nimbra::app
