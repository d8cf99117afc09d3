// Reading and answering mail in another language: the translation of one message that
// grows as the model writes it, the language a reply should be written in, and the
// reply suggestions as the reply bar asks for them.
#include "model/AppModel.h"

#include "ai/Assistant.h"
#include "model/AnswerFeed.h"
#include "model/QtValues.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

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
    announce(&AppModel::translationsChanged);
    const std::string language = prefs_.readingLanguageName().toStdString();
    // Closing the card stops this translation: what would still arrive goes nowhere, so
    // the card stays closed instead of coming back with the rest of the text.
    std::stop_source closing;
    translationStops_[id] = closing;
    const auto current = [this, id, token = closing.get_token()] {
        const auto found = translationStops_.find(id);
        return found != translationStops_.end() && found->second.get_token() == token;
    };
    // The pieces reach the card at most once a frame, and no more than the cap of them.
    auto feed = std::make_shared<AnswerFeed>();
    const auto append = [this, id, current](const std::string& piece) {
        const auto entry = translations_.find(id);
        if (!current() || entry == translations_.end()) return;
        entry->second += piece;
        announce(&AppModel::translationsChanged);
    };
    background(
        [assistant = assistant_, text, language, feed, append, closed = closing.get_token(), line = lifeline_, this] {
            assistant->translate(text, language, [&](const std::string& piece) {
                if (closed.stop_requested()) return false;
                const auto added = feed->add(piece);
                if (added.wake) line->post([this, feed, append] { feed->deliver(this, append); });
                return added.more;
            }, line->stopToken());
        },
        [this, id, feed, append, current](Outcome<std::monostate> done) {
            std::string rest = feed->finish();
            if (!current()) return;  // closed meanwhile: nothing more to show or say
            if (!done.ok()) {
                if (translations_.erase(id) > 0) announce(&AppModel::translationsChanged);
                show(done.error, {}, std::nullopt, true);
            } else {
                if (feed->cut()) rest += answers::cutNote;
                if (!rest.empty()) append(rest);
            }
            translationStops_.erase(id);
            eraseFrom(translating_, id, &AppModel::translatingChanged);
        });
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
    if (const auto running = translationStops_.find(messageID); running != translationStops_.end()) {
        running->second.request_stop();
        translationStops_.erase(running);
        eraseFrom(translating_, std::int64_t(messageID), &AppModel::translatingChanged);
    }
    if (translations_.erase(messageID) > 0) announce(&AppModel::translationsChanged);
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
