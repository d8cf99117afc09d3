// Messages being written, kept while they change so that a crash loses none of them. The
// attachments sit in rows of their own, written only when they change: the text of a
// draft is saved again and again as it is typed, its files once.
#include "store/Store.h"

namespace nimbra {

void Store::saveDraft(const SavedDraft& draft, bool withAttachments) {
    Lock lock(mutex_);
    db_->transaction([&] {
        db_->run("INSERT OR REPLACE INTO drafts (id, account_id, saved, content, sending) VALUES (?, ?, ?, ?, ?)",
                 {draft.id, draft.accountID, DBValue::real(now()), draft.content,
                  static_cast<std::int64_t>(draft.sending)});
        if (!withAttachments) return;
        db_->run("DELETE FROM draft_files WHERE draft_id = ?", {draft.id});
        for (std::size_t i = 0; i < draft.attachments.size(); ++i) {
            const OutgoingAttachment& a = draft.attachments[i];
            db_->run("INSERT INTO draft_files (draft_id, position, id, filename, mime, data) VALUES (?, ?, ?, ?, ?, ?)",
                     {draft.id, static_cast<std::int64_t>(i), a.id, a.filename, a.mimeType, DBValue::blob(a.data)});
        }
    });
}

std::vector<SavedDraft> Store::savedDrafts() {
    Lock lock(mutex_);
    std::vector<SavedDraft> drafts =
        db_->query("SELECT id, account_id, content, sending FROM drafts ORDER BY saved, id", {}, [](const DBRow& row) {
            SavedDraft d;
            d.id = row.text(0);
            d.accountID = row.text(1);
            d.content = row.text(2);
            // A stage this version does not know reads as the furthest: the message may have gone.
            const std::int64_t sending = row.integer(3);
            d.sending = sending <= 0 ? SavedDraft::Sending::none
                        : sending == 1 ? SavedDraft::Sending::begun
                                       : SavedDraft::Sending::reachedServer;
            return d;
        });
    for (SavedDraft& d : drafts)
        d.attachments = db_->query("SELECT id, filename, mime, data FROM draft_files WHERE draft_id = ? ORDER BY position",
                                   {d.id}, [](const DBRow& row) {
                                       OutgoingAttachment a;
                                       a.id = row.text(0);
                                       a.filename = row.text(1);
                                       a.mimeType = row.text(2);
                                       a.data = row.text(3);
                                       return a;
                                   });
    return drafts;
}

void Store::markDraftSending(const std::string& id, SavedDraft::Sending sending) {
    Lock lock(mutex_);
    db_->run("UPDATE drafts SET sending = ? WHERE id = ?", {static_cast<std::int64_t>(sending), id});
}

void Store::deleteDraft(const std::string& id) {
    Lock lock(mutex_);
    db_->transaction([&] { deleteDraftLocked(id); });
}

void Store::deleteDraftLocked(const std::string& id) {
    db_->run("DELETE FROM draft_files WHERE draft_id = ?", {id});
    db_->run("DELETE FROM drafts WHERE id = ?", {id});
}

}  // namespace nimbra
