/*
 * Turns drafts into a storable form and back, and queues their writes and removals on a worker.
 * The GUI thread decides through keptIDs_ and handedOver_ what to queue; the queued tasks alone
 * touch forms_, which lets them skip a draft whose form has not changed. At start-up the drafts
 * from read go to remember before the first keep. A send begins with handOver and ends with sent
 * or takeBack, and in between keep passes the draft over.
 */
#include "composer/DraftKeeper.h"

#include <algorithm>

#include "platform/Json.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {

// The draft without its id, account and files (kept beside it) and without its HTML,
// which is made again from the styled text when it is sent.
json::Json content(const ComposeDraft& d) {
    // restored asks for these same keys, so a key changed here must change there too; read deletes
    // a form that restored cannot turn into a draft.
    json::Json j{{"to", d.to},           {"cc", d.cc},         {"bcc", d.bcc},
                 {"subject", d.subject}, {"body", d.body},     {"references", d.references},
                 {"edited", d.edited},   {"remindDays", d.remindDays}, {"includeQuote", d.includeQuote}};
    json::putOptional(j, "inReplyTo", d.inReplyTo);
    json::putOptional(j, "rich", d.rich);
    // Three fields are enough: read looks the full thread up again by account and key, and falls
    // back on this short one when the store has none.
    if (d.replyThread)
        j["replyThread"] = {{"accountID", d.replyThread->accountID},
                            {"threadKey", d.replyThread->threadKey},
                            {"subject", d.replyThread->subject}};
    if (d.quoted) {
        json::Json q{{"kind", std::string(rawValue(d.quoted->kind))},
                     {"header", d.quoted->header},
                     {"text", d.quoted->text},
                     {"sender", d.quoted->sender},
                     {"dateText", d.quoted->dateText}};
        json::putOptional(q, "html", d.quoted->html);
        json::putOptional(q, "missing", d.quoted->missing);
        // The pictures' bytes are kept with the files; here only which file is which picture.
        if (!d.quoted->images.empty()) {
            json::Json images = json::Json::array();
            // A picture without a content id gets an empty string, so the entry still has the
            // field quotedPicture requires and the file is still known as a picture.
            for (const auto& image : d.quoted->images)
                images.push_back({{"id", image.id}, {"contentID", image.contentID.value_or("")}});
            q["images"] = std::move(images);
        }
        j["quoted"] = std::move(q);
    }
    return j;
}

// The content id of the quoted picture kept as the file `id`, when it is one.
std::optional<std::string> quotedPicture(const json::Json& content, const std::string& id) {
    const auto quoted = json::optional<json::Json>(content, "quoted");
    if (!quoted) return std::nullopt;
    const auto images = json::optional<std::vector<json::Json>>(*quoted, "images");
    for (const auto& image : images.value_or(std::vector<json::Json>{}))
        if (json::required<std::string>(image, "id") == id) return json::required<std::string>(image, "contentID");
    return std::nullopt;
}

}  // namespace

// One thread runs the tasks in the order they were queued, so a removal cannot overtake an earlier
// write of the same draft, and forms_ needs no lock.
DraftKeeper::DraftKeeper(std::shared_ptr<Store> store) : store_(std::move(store)) { writes_.setMaxThreadCount(1); }

DraftKeeper::~DraftKeeper() { writes_.waitForDone(); }

SavedDraft DraftKeeper::saved(const ComposeDraft& draft) {
    // The draft's cutShort travels in the form's sending field, outside the JSON, and restored
    // copies it back from there.
    SavedDraft form{draft.id, draft.accountID, content(draft).dump(), draft.attachments, draft.cutShort};
    // Pictures and attachments share one list here; restored tells them apart by the ids listed in
    // the JSON.
    if (draft.quoted)
        form.attachments.insert(form.attachments.end(), draft.quoted->images.begin(), draft.quoted->images.end());
    return form;
}

std::optional<ComposeDraft> DraftKeeper::restored(const SavedDraft& saved) {
    try {
        const json::Json j = json::Json::parse(saved.content);
        ComposeDraft d;
        d.id = saved.id;
        d.accountID = saved.accountID;
        d.to = json::required<std::string>(j, "to");
        d.cc = json::required<std::string>(j, "cc");
        d.bcc = json::required<std::string>(j, "bcc");
        d.subject = json::required<std::string>(j, "subject");
        d.body = json::required<std::string>(j, "body");
        d.references = json::required<std::vector<std::string>>(j, "references");
        d.edited = json::required<bool>(j, "edited");
        d.remindDays = json::required<std::int64_t>(j, "remindDays");
        d.includeQuote = json::required<bool>(j, "includeQuote");
        d.inReplyTo = json::optional<std::string>(j, "inReplyTo");
        d.rich = json::optional<std::string>(j, "rich");
        d.cutShort = saved.sending;
        if (const auto thread = json::optional<json::Json>(j, "replyThread")) {
            ThreadSummary t;
            t.accountID = json::required<std::string>(*thread, "accountID");
            t.threadKey = json::required<std::string>(*thread, "threadKey");
            t.subject = json::required<std::string>(*thread, "subject");
            d.replyThread = std::move(t);
        }
        if (const auto quoted = json::optional<json::Json>(j, "quoted")) {
            QuotedOriginal q;
            const auto kind = quotedOriginalKindFromRawValue(json::required<std::string>(*quoted, "kind"));
            if (!kind) return std::nullopt;
            q.kind = *kind;
            q.header = json::required<std::string>(*quoted, "header");
            q.text = json::required<std::string>(*quoted, "text");
            q.html = json::optional<std::string>(*quoted, "html");
            q.sender = json::required<std::string>(*quoted, "sender");
            q.dateText = json::required<std::string>(*quoted, "dateText");
            q.missing = json::optional<std::string>(*quoted, "missing");
            d.quoted = std::move(q);
        }
        // Runs after the quote is restored, because pictures are added to it. With files a and p,
        // and p listed among the quote's images, a becomes an attachment and p a quoted picture
        // with its content id set again.
        for (OutgoingAttachment file : saved.attachments) {
            const auto picture = quotedPicture(j, file.id);
            if (!picture || !d.quoted) {
                d.attachments.push_back(std::move(file));
                continue;
            }
            file.contentID = *picture;
            d.quoted->images.push_back(std::move(file));
        }
        return d;
    } catch (const std::exception&) {
        return std::nullopt;  // a broken or foreign form: the draft cannot come back
    }
}

DraftKeeper::Kept DraftKeeper::keptForm(const SavedDraft& saved) {
    // Files are compared by id alone, so a file with new bytes counts as changed only if it also
    // has a new id.
    Kept kept{saved.accountID, saved.content, {}, saved.sending};
    for (const auto& a : saved.attachments) kept.files.push_back(a.id);
    return kept;
}

void DraftKeeper::keep(const std::map<std::string, ComposeDraft>& drafts) {
    // Removes drafts that are gone or have lost their content. One handed over stays even when it
    // is missing from the map, since its send still relies on the stored form.
    for (auto it = keptIDs_.begin(); it != keptIDs_.end();) {
        const auto found = drafts.find(*it);
        if (handedOver_.count(*it) || (found != drafts.end() && found->second.hasContent())) {
            ++it;
            continue;
        }
        remove(*it);
        it = keptIDs_.erase(it);
    }
    // Queues a write for each remaining draft with content, changed or not; the comparison is left
    // to the worker.
    for (const auto& [id, draft] : drafts) {
        if (!draft.hasContent() || handedOver_.count(id)) continue;
        keptIDs_.insert(id);
        write(draft, std::nullopt, {});
    }
}

void DraftKeeper::write(ComposeDraft draft, std::optional<SavedDraft::Sending> sending, std::function<void()> written) {
    // The kept form of a long body takes a while to make: it is made here, on the writer,
    // not on the window's thread while the user types.
    writes_.start([store = store_, forms = forms_, draft = std::move(draft), sending, written = std::move(written)] {
        SavedDraft form = saved(draft);
        if (sending) form.sending = *sending;
        // Taken before the attachments may be cleared below, so it lists the ids of all files.
        Kept now = keptForm(form);
        const auto before = forms->find(form.id);
        if (before == forms->end() || !(before->second == now)) {
            // When only the text changed, files is false: the attachments are emptied and the
            // store is told that this save does not carry them. A draft without a noted form is
            // saved with its files.
            const bool files = before == forms->end() || before->second.files != now.files;
            if (!files) form.attachments.clear();
            (*forms)[form.id] = std::move(now);
            try {
                store->saveDraft(form, files);
            } catch (const std::exception&) {
                // Kept again with its next change.
            }
        }
        // Also runs when nothing changed or the save failed; otherwise a send waiting on the
        // future from handOver would wait forever.
        if (written) written();
    });
}

void DraftKeeper::remove(const std::string& draftID) {
    writes_.start([store = store_, forms = forms_, id = draftID] {
        // Forgetting the form makes a later write of the same id count as new, files included.
        forms->erase(id);
        try {
            store->deleteDraft(id);
        } catch (const std::exception&) {
        }
    });
}

std::shared_future<void> DraftKeeper::handOver(const ComposeDraft& draft, std::optional<SavedDraft::Sending> sending) {
    // Marked before the write is queued, so a later keep adds nothing behind it. As the tasks run
    // in order, the future also means that earlier writes of this draft have ended.
    handedOver_.insert(draft.id);
    keptIDs_.insert(draft.id);
    // Shared because std::function needs a callable that can be copied, and a promise cannot be.
    auto written = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = written->get_future().share();
    write(draft, sending, [written] { written->set_value(); });
    return ready;
}

void DraftKeeper::sent(const std::string& draftID) {
    // With both marks gone, keep treats the id like any other: if the draft is still in the map
    // with content, it is written again. The caller has to drop it from the map first.
    handedOver_.erase(draftID);
    keptIDs_.erase(draftID);
    // The send removed it the moment the server took the message; this only makes sure.
    remove(draftID);
}

void DraftKeeper::takeBack(const std::string& draftID) {
    // keptIDs_ still holds the id from handOver, which is how the next keep can remove a draft
    // discarded in the meantime.
    handedOver_.erase(draftID);
    // A form no draft has: the next `keep` writes it again whole, with how far its send
    // went, or removes it when it has been discarded meanwhile.
    writes_.start([forms = forms_, id = draftID] { (*forms)[id] = Kept{}; });
}

void DraftKeeper::remember(const std::vector<ComposeDraft>& drafts) {
    for (const auto& draft : drafts) {
        // Without this, keep would not know that a draft from an earlier session is stored, and
        // would leave it there once discarded.
        keptIDs_.insert(draft.id);
        writes_.start([forms = forms_, draft] { (*forms)[draft.id] = keptForm(saved(draft)); });
    }
}

// Works on the store directly and touches none of the keeper's own state.
std::vector<ComposeDraft> DraftKeeper::read(Store& store) {
    std::vector<ComposeDraft> out;
    for (const SavedDraft& saved : store.savedDrafts()) {
        auto draft = restored(saved);
        if (!draft) {
            store.deleteDraft(saved.id);
            continue;
        }
        // The conversation a reply answers, as it is stored now.
        if (draft->replyThread)
            if (auto thread = store.thread(draft->replyThread->accountID, draft->replyThread->threadKey))
                draft->replyThread = std::move(*thread);
        out.push_back(std::move(*draft));
    }
    return out;
}

}  // namespace nimbra::app
