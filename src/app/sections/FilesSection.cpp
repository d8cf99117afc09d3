/*
 * Lists mail attachments, narrows them by kind, and opens or saves one at a time. Search text and
 * account filter go through scheduleLoad() to a background query, while the kind is applied
 * afterwards in shown(). open() sets opening_ and reads the file's bytes from its email, then
 * either writes a temporary copy and previews it, or holds the bytes and emits saveRequested. A
 * save goes on with saveTo(), and with replace() if the name is taken. finishOpening() ends an
 * opening and lets the next one start.
 */
#include "sections/FilesSection.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "reader/AttachmentFiles.h"
#include "sections/SectionValues.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {
constexpr int searchPauseMs = 220;
// The kind is filtered out of these, so a file beyond the limit is missing even when few of its
// kind are shown.
constexpr std::int64_t fileLimit = 400;
const std::string unreadable = "That file could not be read from its email.";
}  // namespace

FilesSection::FilesSection(QObject* parent)
    : QObject(parent),
      line_(std::make_shared<Lifeline>(this)),
      copies_(reader::TemporaryCopies::shared()),
      opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    pause_.setSingleShot(true);
    pause_.setInterval(searchPauseMs);
    connect(&pause_, &QTimer::timeout, this, &FilesSection::load);
}

FilesSection::~FilesSection() { line_->cut(); }

QObject* FilesSection::appModelObject() const { return model_; }

void FilesSection::setAppModelObject(QObject* model) {
    auto* next = qobject_cast<AppModel*>(model);
    if (next == model_) return;
    disconnect(filterConnection_);
    model_ = next;
    // Goes through scheduleLoad(), so with a search text set a filter change also waits for the
    // pause.
    if (model_) filterConnection_ = connect(model_, &AppModel::accountFilterChanged, this, &FilesSection::scheduleLoad);
    emit appModelChanged();
    scheduleLoad();
}

void FilesSection::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    emit searchChanged();
    scheduleLoad();
}

void FilesSection::setKind(AttachmentItem::Kind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    emit kindChanged();
    emit shownChanged();  // the kind narrows the loaded list; the store is not asked
}

QString FilesSection::kindText() const { return qs(rawValue(kind_)); }

// A text that names no kind is ignored and the current kind stays.
void FilesSection::setKindText(const QString& text) {
    if (const auto kind = fromRawValue<AttachmentItem::Kind>(ss(text))) setKind(*kind);
}

QStringList FilesSection::kindTexts() const {
    QStringList out;
    for (auto k : AttachmentItem::allKinds) out << qs(rawValue(k));
    return out;
}

void FilesSection::scheduleLoad() {
    if (!model_) return;
    if (search_.isEmpty()) {
        // Drops a pause still running from earlier typing, which would load the list again.
        pause_.stop();
        load();
    } else {
        // Starting a running timer begins its 220 ms anew, so a burst of typing ends in one query.
        pause_.start();
    }
}

void FilesSection::load() {
    if (!model_) return;
    const std::uint64_t generation = ++loadGeneration_;
    inBackground(
        line_,
        [store = model_->service()->store(), search = ss(search_), account = model_->accountFilter()] {
            return store->attachments(search, account, fileLimit);
        },
        [this, generation](Outcome<std::vector<AttachmentItem>> outcome) {
            if (generation != loadGeneration_) return;  // a newer search has started
            // A failed read empties the list rather than keeping the old one.
            items_ = outcome.value.value_or(std::vector<AttachmentItem>{});
            emit shownChanged();
            if (!loaded_) {
                loaded_ = true;
                emit loadedChanged();
                // The first signal went out while loaded_ was still false and emptyTitle() still
                // said it was looking. This one lets listeners read the title again.
                emit shownChanged();
            }
        });
}

std::vector<AttachmentItem> FilesSection::shown() const {
    if (kind_ == AttachmentItem::Kind::all) return items_;
    std::vector<AttachmentItem> out;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(out), [&](const AttachmentItem& i) { return i.kind() == kind_; });
    return out;
}

QVariantList FilesSection::shownList() const {
    QVariantList out;
    for (const AttachmentItem& i : shown()) out.push_back(sections::attachmentMap(i));
    return out;
}

QString FilesSection::emptyTitle() const {
    if (!loaded_) return QStringLiteral("Looking for files\u2026");
    return search_.isEmpty() ? QStringLiteral("No files yet") : QStringLiteral("No files match");
}

QString FilesSection::openingText() const { return qs(opening_); }

// Searches all loaded files, so an id still resolves when the chosen kind hides its row.
std::optional<AttachmentItem> FilesSection::item(const QString& id) const {
    for (const AttachmentItem& i : items_)
        if (qs(i.id()) == id) return i;
    return std::nullopt;
}

// Every way out of an opening has to come through here: while opening_ is set, open() refuses all
// files. It also lets go of the bytes held for a save.
void FilesSection::finishOpening() {
    opening_.reset();
    pendingBytes_.reset();
    replacing_.clear();
    emit openingChanged();
}

void FilesSection::fail(const std::string& text) {
    if (model_) model_->show(text, {}, std::nullopt, true);
}

// The item is copied into the job and its completion, since a reload may replace items_ before
// they run.
void FilesSection::open(const QString& id, bool save) {
    if (opening_ || !model_) return;  // one file at a time
    const auto found = item(id);
    if (!found) return;
    opening_ = found->id();
    emit openingChanged();
    auto service = model_->service();
    inBackground(
        line_,
        [service, wanted = *found]() -> std::optional<std::string> {
            const auto messages = service->store()->messages({wanted.messageID});
            if (messages.empty()) return std::nullopt;
            const ParsedMessage parsed = service->body(messages.front());
            // Every part counts, inline images and calendar parts included; the first wins.
            for (const Attachment& a : parsed.attachments)
                if (sections::sameFileName(a.filename, wanted.filename)) return a.data;
            return std::nullopt;
        },
        [this, save, wanted = *found](Outcome<std::optional<std::string>> outcome) {
            // Covers a failed job, a message no longer in the store and an email without a part of
            // that name. The outcome holds an optional of its own, hence the double dereference
            // below.
            if (!outcome.ok() || !*outcome.value) {
                fail(unreadable);
                finishOpening();
                return;
            }
            if (save) {
                // Stored before the signal, because a directly connected handler may call saveTo()
                // before emit returns, and saveTo() does nothing without the bytes.
                pendingBytes_ = std::move(**outcome.value);
                emit saveRequested(qs(reader::AttachmentFiles::safeName(wanted.filename)));
                return;  // the spinner turns until a place is chosen or the choice is cancelled
            }
            inBackground(
                line_,
                [copies = copies_, name = wanted.filename, bytes = std::move(**outcome.value)] {
                    return copies->write(name, bytes);
                },
                [this](Outcome<std::optional<std::filesystem::path>> written) {
                    // Comes before the result is tested, so a copy that could not be written also
                    // frees the section for the next file.
                    finishOpening();
                    if (!written.ok() || !*written.value) return;  // no copy, no preview
                    preview_ = QUrl::fromLocalFile(QString::fromStdString(written.value->value().string()));
                    emit previewChanged();
                    if (opener_) opener_(preview_);
                });
        });
}

// A write already under way keeps its own share of the old copies object and so finishes in the
// old folder.
void FilesSection::setTemporaryRoot(std::filesystem::path root) {
    copies_ = std::make_shared<reader::TemporaryCopies>(std::move(root));
}

// Falls back to the home folder when the system names no download folder or the named one does not
// exist.
QUrl FilesSection::saveFolder() const {
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QUrl::fromLocalFile(!downloads.isEmpty() && QDir(downloads).exists() ? downloads : QDir::homePath());
}

// Takes a local file URL, or a relative name to be placed in `folder`: "report.pdf" with the
// folder /tmp/out gives /tmp/out/report.pdf. Anything else, an empty URL included, leaves the path
// empty and ends the opening without saving.
void FilesSection::saveTo(const QUrl& url, const QUrl& folder) {
    if (!opening_ || !pendingBytes_) return;
    // Forgets a name asked about earlier, so that a later replace() cannot write to it.
    replacing_.clear();
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.isRelative() && !url.path().isEmpty() && folder.isLocalFile())
        path = QDir(folder.toLocalFile()).filePath(url.path());
    if (path.isEmpty()) {
        finishOpening();
        return;
    }
    // As the desktop's own choosers do: a file of that name is not replaced unasked.
    const QFileInfo existing(path);
    // exists() follows links and is false for one whose target is missing, so links are tested
    // separately.
    if (existing.exists() || existing.isSymLink()) {
        replacing_ = path;
        emit replaceRequested(existing.fileName(), existing.absoluteDir().dirName());
        // The opening and its bytes stay in place, so either replace() or another saveTo() can
        // follow.
        return;
    }
    write(path);
}

void FilesSection::replace() {
    if (!opening_ || !pendingBytes_ || replacing_.isEmpty()) return;
    write(replacing_);
}

// Needs pendingBytes_ to be set, which both callers check. QSaveFile writes to a temporary file
// and puts it in place only on commit, so a failed write leaves an existing file as it was.
void FilesSection::write(const QString& path) {
    QSaveFile file(path);
    const QByteArray bytes = QByteArray::fromStdString(*pendingBytes_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fail("Could not save: " + file.errorString().toStdString());
    // Has to stay last: replace() passes replacing_ by reference, and this call clears it, so
    // `path` is empty afterwards.
    finishOpening();
}

void FilesSection::openEmail(const QString& id) {
    if (!model_) return;
    const auto found = item(id);
    if (!found) return;
    inBackground(
        line_,
        [store = model_->service()->store(), account = found->accountID, key = found->threadKey] {
            return store->thread(account, key);
        },
        [this](Outcome<std::optional<ThreadSummary>> outcome) {
            // The model is tested again because it may have been cleared during the read. If the
            // conversation is no longer found, nothing opens.
            if (model_ && outcome.ok() && *outcome.value) sections::openConversation(*model_, **outcome.value);
        });
}

}  // namespace nimbra::app
