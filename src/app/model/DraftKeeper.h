#pragma once
// Keeps the drafts being written in the store while they change, and reads them back at
// start-up, so that a crash or a killed process loses no draft. A draft is kept while it
// has content; the text is written again as it changes, the attached files only when
// they change.
//
// GUI thread; the writes run one after another on a worker of their own, in the order
// they were asked for, and the destructor waits for them.
#include <QThreadPool>
#include <map>
#include <memory>
#include <optional>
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
    };
    static Kept keptForm(const SavedDraft& saved);

    std::shared_ptr<Store> store_;
    std::map<std::string, Kept> kept_;
    QThreadPool writes_;
};

}  // namespace nimbra::app
