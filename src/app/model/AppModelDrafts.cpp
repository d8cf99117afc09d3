// Drafts: new messages, mailto links, replies and forwards; the sending account and its
// signature; inline or windowed composers; the outgoing message; held sends at quit.
#include <QUrl>
#include <algorithm>

#include "dates/Dates.h"
#include "mime/MIMEParser.h"
#include "mime/QuotedDocument.h"
#include "mime/RichText.h"
#include "model/AppModel.h"
#include "composer/DraftKeeper.h"
#include "platform/MailtoLink.h"
#include "platform/Crypto.h"
#include "platform/Regex.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

std::string strippedSubject(const std::string& subject) {
    static const Regex prefixes("^((re|fwd?|aw|wg):\\s*)+", Regex::CaseInsensitive);
    return prefixes.replaceAll(subject, "");
}

std::string joinedFull(const std::vector<Address>& addresses) {
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (i > 0) text += ", ";
        text += addresses[i].full();
    }
    return text;
}

}  // namespace

std::optional<std::string> AppModel::defaultAccountID() const {
    if (accountFilter_) return accountFilter_;
    if (const auto thread = selectedThread()) return thread->accountID;
    const std::string preferred = prefs_.defaultAccountID().toStdString();
    if (account(preferred)) return preferred;
    if (!accounts_.empty()) return accounts_.front().id;
    return std::nullopt;
}

std::optional<Account> AppModel::heirAccount(const std::string& leaving) const {
    const std::string preferred = prefs_.defaultAccountID().toStdString();
    if (preferred != leaving)
        if (auto found = account(preferred)) return found;
    for (const auto& a : accounts_)
        if (a.id != leaving) return a;
    return std::nullopt;
}

void AppModel::adoptOrphanDrafts() {
    // A draft is never left without a sender while there is an account to send it from.
    const auto heir = heirAccount({});
    if (!heir) return;
    bool changed = false;
    auto drafts = drafts_;
    for (auto& [id, draft] : drafts) {
        if (account(draft.accountID)) continue;
        draft.accountID = heir->id;
        changed = true;
    }
    if (changed) setDrafts(std::move(drafts));
}

std::string AppModel::signatureBlock(const std::string& accountID) const {
    const std::string signature =
        text::trimmedWhitespaceAndNewlines(prefs_.signature(QString::fromStdString(accountID)).toStdString());
    return signature.empty() ? std::string() : "\n\n" + signature;
}

void AppModel::compose(const std::string& to, const std::string& subject, const std::string& body) {
    const auto accountID = defaultAccountID();
    if (!accountID) {
        setShowingAccountSetup(true);
        return;
    }
    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = *accountID;
    draft.to = to;
    draft.subject = subject;
    // A template saved from a message brings that message's signature: it gives way to
    // the one placed here, so the signature shows once.
    const std::string signature = signatureBlock(*accountID);
    draft.body = beforeSignature(body, signature).value_or(body) + signature;
    present(std::move(draft));
}

void AppModel::compose(const QUrl& mailto) {
    const auto link = readMailto(mailto);
    if (!link) return;
    const auto accountID = defaultAccountID();
    if (!accountID) {
        setShowingAccountSetup(true);
        return;
    }
    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = *accountID;
    draft.to = link->to;
    draft.cc = link->cc;
    draft.bcc = link->bcc;
    draft.subject = link->subject;
    draft.body = link->body + signatureBlock(*accountID);
    if (link->inReplyTo) {
        draft.inReplyTo = link->inReplyTo;
        draft.references = {*link->inReplyTo};
    }
    present(std::move(draft));
}

void AppModel::reply(ReplyKind kind, const std::optional<MessageSummary>& message,
                     const std::optional<std::string>& prefill) {
    const auto thread = selectedThread();
    if (!thread) return;
    std::optional<MessageSummary> source = message;
    // The conversation on screen is the selected thread's only once it has loaded; just
    // after a new selection it is still the previous thread's.
    if (!source && conversationKey_ == thread->id() && !conversation_.empty()) source = conversation_.back();
    if (source) {
        if (const auto found = bodies_.find(source->id); found != bodies_.end() && found->second)
            composeReply(kind, *thread, *source, found->second, prefill);
        else
            replyWithBody(kind, *thread, *source, prefill);
        return;
    }
    // The selected thread's conversation has not loaded yet. The reply still belongs to
    // it: its last message (and that message's stored body, for its Reply-To and the
    // quote) are read for it, whatever is selected by the time they arrive. A body not
    // yet downloaded is downloaded first.
    struct Loaded {
        std::optional<MessageSummary> message;
        std::shared_ptr<const ParsedMessage> parsed;
    };
    const bool includeDeleted = mailbox_.role() == FolderRole::trash || mailbox_.role() == FolderRole::junk;
    background(
        [service = service_, thread = *thread, includeDeleted] {
            Loaded loaded;
            auto messages = service->store()->conversation(thread.accountID, thread.threadKey, includeDeleted);
            if (messages.empty()) return loaded;
            loaded.message = messages.back();
            try {
                if (auto raw = service->store()->rawMessage(*loaded.message))
                    loaded.parsed = std::make_shared<const ParsedMessage>(MIMEParser::parse(*raw));
            } catch (const std::exception&) {
                // A body that can't be read leaves the snippet to quote.
            }
            return loaded;
        },
        [this, kind, thread = *thread, prefill](Outcome<Loaded> loaded) {
            if (!loaded.ok() || !loaded.value->message) return;
            if (loaded.value->parsed)
                composeReply(kind, thread, *loaded.value->message, loaded.value->parsed, prefill);
            else
                replyWithBody(kind, thread, *loaded.value->message, prefill);
        });
}

void AppModel::replyWithBody(ReplyKind kind, const ThreadSummary& thread, const MessageSummary& source,
                             const std::optional<std::string>& prefill) {
    // The list's snippet is a line cut short: the whole message is read (downloaded when it
    // is not stored yet) before the draft is made, and where it cannot be had the quote
    // says so instead of standing in for it.
    if (!source.hasBody) show("Downloading the message\u2026");
    using Body = std::shared_ptr<const ParsedMessage>;
    background([service = service_, source] { return Body(std::make_shared<const ParsedMessage>(service->body(source))); },
               [this, kind, thread, source, prefill](Outcome<Body> body) {
                   if (body.ok()) {
                       composeReply(kind, thread, source, *body.value, prefill);
                       return;
                   }
                   composeReply(kind, thread, source, nullptr, prefill,
                                "Not downloaded: only the lines above go with your message. " + body.error);
               });
}

void AppModel::composeReply(ReplyKind kind, const ThreadSummary& thread, const MessageSummary& source,
                            const std::shared_ptr<const ParsedMessage>& parsed, const std::optional<std::string>& prefill,
                            const std::optional<std::string>& missing) {
    const auto from = account(thread.accountID);
    if (!from) return;
    std::vector<std::string> own;
    for (const auto& a : accounts_) own.push_back(text::lowercased(a.email));
    const auto isOwn = [&](const std::string& email) {
        return std::find(own.begin(), own.end(), text::lowercased(email)) != own.end();
    };
    const std::string signature = signatureBlock(from->id);
    const std::string senderName = source.from.name.empty() ? source.from.email : source.from.name;
    const std::string dateText = fullDate(source.date);

    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = from->id;
    std::optional<QuotedOriginal::Kind> quote;
    std::string quoteHeader;
    if (kind == ReplyKind::forward) {
        draft.subject = "Fwd: " + strippedSubject(source.subject);
        draft.body = signature;
        quote = QuotedOriginal::Kind::forward;
        quoteHeader = "---------- Forwarded message ----------\nFrom: " + source.from.full() + "\nDate: " + dateText +
                      "\nSubject: " + source.subject + "\nTo: " + joinedFull(source.to);
        if (parsed)
            for (const auto& attachment : parsed->listedAttachments())
                draft.attachments.emplace_back(attachment.filename, attachment.mimeType, attachment.data);
    } else {
        // A header may name a recipient without a domain ("To: baz"): shown, but no one a
        // reply can reach.
        const auto unreachable = [](const Address& a) { return a.email.find('@') == std::string::npos; };
        std::vector<Address> replyTo = parsed ? parsed->headers.addresses("Reply-To") : std::vector<Address>{};
        std::erase_if(replyTo, unreachable);
        const bool sentByMe = isOwn(source.from.email);
        std::vector<Address> recipients =
            sentByMe ? source.to : (!replyTo.empty() ? replyTo : std::vector<Address>{source.from});
        // A sender shown by name alone (a bounce's "MAILER DAEMON <>") has no address to answer.
        std::erase_if(recipients, [](const Address& a) { return a.email.empty(); });
        draft.to = joinedFull(recipients);
        if (kind == ReplyKind::replyAll) {
            std::vector<Address> candidates;
            if (!sentByMe) candidates = source.to;
            candidates.insert(candidates.end(), source.cc.begin(), source.cc.end());
            std::erase_if(candidates, [&](const Address& a) {
                if (isOwn(a.email) || unreachable(a)) return true;
                return std::any_of(recipients.begin(), recipients.end(),
                                   [&](const Address& r) { return r.email == a.email; });
            });
            draft.cc = joinedFull(candidates);
        }
        draft.subject = "Re: " + strippedSubject(source.subject);
        if (!source.messageID.empty()) draft.inReplyTo = source.messageID;
        draft.references = source.references;
        if (!source.messageID.empty()) draft.references.push_back(source.messageID);
        draft.replyThread = thread;
        draft.body = prefill.value_or("") + signature;
        draft.edited = prefill.has_value();
        if (prefs_.quoteOnReply()) {
            quote = QuotedOriginal::Kind::reply;
            quoteHeader = "On " + dateText + ", " + source.from.full() + " wrote:";
        }
    }
    if (!quote) {
        present(std::move(draft));
        return;
    }
    // The quoted text is made from the whole message (its HTML turned into text, its
    // markup cleaned): off the GUI thread, so a huge or hostile message never freezes
    // the window. Without a body the quote says why it has none.
    background(
        [kind = *quote, header = std::move(quoteHeader), parsed, missing, senderName, dateText] {
            QuotedOriginal quoted(kind, header, parsed.get(), "", senderName, dateText);
            if (!parsed) quoted.missing = missing;
            return quoted;
        },
        [this, draft = std::move(draft)](Outcome<QuotedOriginal> quoted) mutable {
            if (quoted.ok()) draft.quoted = std::move(*quoted.value);
            present(std::move(draft));
        });
}

void AppModel::quickReply(const MessageSummary& message, const std::string& text) {
    const auto from = account(message.accountID);
    if (!from || message.from.email.empty()) return;
    // Not quoted, no reminder, and no reply thread: a quick reply leaves the triage alone.
    ComposeDraft draft;
    draft.id = uuid::make();
    draft.accountID = from->id;
    draft.to = message.from.full();
    draft.subject = "Re: " + strippedSubject(message.subject);
    draft.body = text + signatureBlock(from->id);
    if (!message.messageID.empty()) draft.inReplyTo = message.messageID;
    draft.references = message.references;
    if (!message.messageID.empty()) draft.references.push_back(message.messageID);
    draft.edited = true;
    send(std::move(draft));
}

void AppModel::present(ComposeDraft draft) {
    const std::string id = draft.id;
    drafts_[id] = std::move(draft);
    // Opened before the drafts are announced: the sidebar never makes a card for a draft
    // that the composer shows at once.
    resume(id);
    announce(&AppModel::draftsChanged);
    scheduleDraftSave();
}

void AppModel::popOutCompose(const std::string& draftID) {
    changeEditors([&](DraftEditors& editors) { editors.moveToWindow(draftID); });
    setPendingComposeID(draftID);
}

void AppModel::discardDraft(const std::string& draftID) {
    leaveEditor(draftID);
    auto drafts = drafts_;
    if (drafts.erase(draftID) == 0) return;
    setDrafts(std::move(drafts));
    // Forgotten at once, not after the typing pause: a process ended right after Discard
    // never brings the draft back.
    draftKeeper_->keep(drafts_);
}

std::vector<const ComposeDraft*> AppModel::openDrafts() const {
    std::vector<const ComposeDraft*> open;
    for (const auto& [id, draft] : drafts_) {
        if (inlineComposeID() == id || pendingSends_.count(id) || delivering_.count(id) || !draft.hasContent()) continue;
        open.push_back(&draft);
    }
    // The map is ordered by id already; the sort states the order the sidebar relies on.
    std::sort(open.begin(), open.end(), [](const ComposeDraft* a, const ComposeDraft* b) { return a->id < b->id; });
    return open;
}

OutgoingMessage AppModel::outgoing(const ComposeDraft& draft, const Account& from) const {
    OutgoingMessage message(Address{from.displayName, from.email});
    message.to = parseAddressList(draft.to);
    message.cc = parseAddressList(draft.cc);
    message.bcc = parseAddressList(draft.bcc);
    message.subject = draft.subject;
    message.text = draft.body;
    message.html = draft.html;
    if (draft.quoted && draft.includeQuote) {
        message.text += draft.quoted->textPart();
        // A draft written without the editor (its text given, not typed) has no HTML of
        // its own: its text is written as HTML above the quote, or a reader of the HTML
        // would see the quote alone.
        const std::string own = draft.html ? *draft.html : RichText::html({RichRun{draft.body}});
        message.html = quotedDocument(own, *draft.quoted);
    }
    message.inReplyTo = draft.inReplyTo;
    message.references = draft.references;
    message.attachments = draft.attachments;
    // The pictures the quoted HTML shows travel with it.
    if (draft.quoted && draft.includeQuote)
        message.attachments.insert(message.attachments.end(), draft.quoted->images.begin(), draft.quoted->images.end());
    return message;
}

void AppModel::restoreDrafts(std::function<void()> done) {
    background([service = service_] { return DraftKeeper::read(*service->store()); },
               [this, done = std::move(done)](Outcome<std::vector<ComposeDraft>> read) {
                   std::vector<ComposeDraft> back;
                   auto drafts = drafts_;
                   for (auto& draft : read.value.value_or(std::vector<ComposeDraft>{}))
                       if (drafts.emplace(draft.id, draft).second) back.push_back(draft);
                   draftKeeper_->remember(back);
                   if (!back.empty()) setDrafts(std::move(drafts));
                   adoptOrphanDrafts();
                   if (done) done();
               });
}

void AppModel::flushPendingSends(std::function<void()> done) {
    std::vector<std::string> ids;
    for (auto& [id, slot] : pendingSends_) {
        slot->cancel();
        ids.push_back(id);
    }
    pendingSends_.clear();
    flushNext(std::move(ids), std::move(done));
}

void AppModel::flushNext(std::vector<std::string> ids, std::function<void()> done) {
    while (!ids.empty()) {
        const std::string id = ids.front();
        ids.erase(ids.begin());
        const auto draft = drafts_.find(id);
        if (draft == drafts_.end()) continue;
        const auto from = account(draft->second.accountID);
        if (!from) continue;
        // Sent strictly one after another. A sent draft goes, so the next start does not
        // offer it again; one that failed stays a draft, saying its sending was stopped by
        // the quit, and the next follows.
        deliver(id, std::make_shared<const OutgoingMessage>(outgoing(draft->second, *from)), from->id,
                draft->second.remindDays, std::nullopt,
                [this, id, ids = std::move(ids), done = std::move(done)](const Delivery& delivery) mutable {
                    if (!delivery.sent && !delivery.mayHaveGone) {
                        editDraft(id, [](ComposeDraft& d) { d.cutShort = SavedDraft::Sending::begun; });
                        draftKeeper_->keep(drafts_);
                    }
                    flushNext(std::move(ids), std::move(done));
                });
        return;
    }
    if (done) done();
}

}  // namespace nimbra::app
