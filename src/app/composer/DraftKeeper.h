#pragma once
// Keeps the drafts being written in the store while they change, and reads them back at
// start-up, so that a crash or a killed process loses no draft. A draft is kept while it
// has content; the text is written again as it changes, the attached files only when
// they change.
//
// GUI thread; the kept forms are made and written one after another on a worker of their
// own, in the order they were asked for, and the destructor waits for them.
#include <QThreadPool>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/AppModelTypes.h"
#include "model/SavedDraft.h"

namespace nimbra {
class Store;
}

namespace nimbra::app {

class DraftKeeper {
public:
    explicit DraftKeeper(std::shared_ptr<Store> store);
    ~DraftKeeper();
    DraftKeeper(const DraftKeeper&) = delete;
    DraftKeeper& operator=(const DraftKeeper&) = delete;

    // Brings the store in line with the drafts: new and changed drafts with content are
    // written, the others are removed.
    void keep(const std::map<std::string, ComposeDraft>& drafts);
    // Returns once every write started so far has ended.
    void waitForWrites() { writes_.waitForDone(); }
    // Notes drafts read back from the store as kept in that form.
    void remember(const std::vector<ComposeDraft>& drafts);

    // A draft whose message is about to go (or into the outbox): kept as it goes, marked as
    // `sending` (or as the draft says without it), and left to the send from then on (`keep`
    // neither writes nor removes it), so that nothing queued here can bring it back once the
    // send has removed it. The future is ready once that write has ended: the send waits
    // for it before its message may go.
    std::shared_future<void> handOver(const ComposeDraft& draft,
                                      std::optional<SavedDraft::Sending> sending = SavedDraft::Sending::begun);
    // The draft's message went: it is no longer kept.
    void sent(const std::string& draftID);
    // The draft's message did not go (or may have): it is kept again from the next `keep`.
    void takeBack(const std::string& draftID);

    // The kept drafts, oldest first, also those whose account is gone (the app gives them
    // another); a kept form this version cannot read is removed. Blocking: for a worker thread.
    static std::vector<ComposeDraft> read(Store& store);

    // The draft as kept, and back; none for a kept form this version cannot read.
    static SavedDraft saved(const ComposeDraft& draft);
    static std::optional<ComposeDraft> restored(const SavedDraft& saved);

private:
    struct Kept {
        std::string accountID;
        std::string content;
        std::vector<std::string> files;  // the attachments' ids
        SavedDraft::Sending sending = SavedDraft::Sending::none;
        friend bool operator==(const Kept&, const Kept&) = default;
    };
    static Kept keptForm(const SavedDraft& saved);
    // Writes the draft's form (how far its send went: `sending`, or the draft's own) unless
    // the store holds it so already; `written` runs once that is settled, whichever way.
    void write(ComposeDraft draft, std::optional<SavedDraft::Sending> sending, std::function<void()> written);
    void remove(const std::string& draftID);

    std::shared_ptr<Store> store_;
    std::set<std::string> keptIDs_;     // the drafts in the store
    std::set<std::string> handedOver_;  // drafts being sent, left to their send
    // The form the store holds of each draft; read and written by the writes alone.
    std::shared_ptr<std::map<std::string, Kept>> forms_ = std::make_shared<std::map<std::string, Kept>>();
    QThreadPool writes_;
};

}  // namespace nimbra::app
