#pragma once
// The files section's state: the attachments of stored mail, searched by file name,
// sender or subject and narrowed by kind; and opening one, for a look or to keep.
//
// A look writes a copy into a new private folder (0700) under the temporary folder, with
// a cleaned name, and hands it to the desktop's opener. Keeping asks the view for a place
// (`saveRequested`), then writes there atomically; a file already there is replaced only
// once the user says so (`replaceRequested`).
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/AttachmentItem.h"
#include "model/Background.h"
#include "reader/TemporaryCopies.h"

namespace nimbra::app {

class AppModel;

class FilesSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(QString kind READ kindText WRITE setKindText NOTIFY kindChanged)
    Q_PROPERTY(QStringList kinds READ kindTexts CONSTANT)
    Q_PROPERTY(QVariantList shown READ shownList NOTIFY shownChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString opening READ openingText NOTIFY openingChanged)
    Q_PROPERTY(QUrl preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY shownChanged)
    // Where the save dialog starts: the Downloads folder, else the home folder.
    Q_PROPERTY(QUrl saveFolder READ saveFolder CONSTANT)

public:
    // Opens a file with the desktop's application for it.
    using Opener = std::function<void(const QUrl&)>;

    explicit FilesSection(QObject* parent = nullptr);
    ~FilesSection() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    const QString& search() const { return search_; }
    void setSearch(const QString& text);
    AttachmentItem::Kind kind() const { return kind_; }
    void setKind(AttachmentItem::Kind kind);
    bool loaded() const { return loaded_; }
    const std::vector<AttachmentItem>& items() const { return items_; }
    std::vector<AttachmentItem> shown() const;
    const std::optional<std::string>& opening() const { return opening_; }
    const QUrl& preview() const { return preview_; }
    QString emptyTitle() const;
    QUrl saveFolder() const;

    // For tests: where copies go, and what opens them.
    void setTemporaryRoot(std::filesystem::path root);
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    // Fetches the attachment of a listed row; `save` asks for a place to keep it.
    Q_INVOKABLE void open(const QString& id, bool save);
    // The place the user chose for the file asked for by `saveRequested`; an empty URL
    // means the user cancelled, or that no dialog could be shown. A bare file name (what
    // the dialog returns when the name was only typed) is taken inside `folder`. When a
    // file is there already, nothing is written yet: `replaceRequested` asks the user.
    Q_INVOKABLE void saveTo(const QUrl& url, const QUrl& folder = QUrl());
    // The user chose to replace the file `replaceRequested` named.
    Q_INVOKABLE void replace();
    // Shows the conversation the attachment came in.
    Q_INVOKABLE void openEmail(const QString& id);

signals:
    void appModelChanged();
    void searchChanged();
    void kindChanged();
    void shownChanged();
    void loadedChanged();
    void openingChanged();
    void previewChanged();
    // The file is ready to be kept: the view asks where, preset to this name (cleaned:
    // a plain file name).
    void saveRequested(const QString& filename);
    // The place chosen holds a file of that name already, in the folder of that name: the
    // view asks whether to replace it (`replace`) or to choose again (`saveTo` once more).
    void replaceRequested(const QString& filename, const QString& folderName);

private:
    QString kindText() const;
    void setKindText(const QString& text);
    QStringList kindTexts() const;
    QVariantList shownList() const;
    QString openingText() const;
    std::optional<AttachmentItem> item(const QString& id) const;
    void scheduleLoad();
    void load();
    void finishOpening();
    void fail(const std::string& text);
    void write(const QString& path);

    AppModel* model_ = nullptr;
    std::shared_ptr<Lifeline> line_;
    QMetaObject::Connection filterConnection_;
    QTimer pause_;
    QString search_;
    AttachmentItem::Kind kind_ = AttachmentItem::Kind::all;
    std::vector<AttachmentItem> items_;
    bool loaded_ = false;
    std::uint64_t loadGeneration_ = 0;
    std::optional<std::string> opening_;
    std::optional<std::string> pendingBytes_;  // fetched and waiting for a place to keep them
    QString replacing_;                        // the place chosen, held while the user is asked
    QUrl preview_;
    std::shared_ptr<reader::TemporaryCopies> copies_;
    Opener opener_;
};

}  // namespace nimbra::app
