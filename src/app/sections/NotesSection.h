#pragma once
// The notes section's state: the notes in list order, the one open in the editor and its
// text. Notes are saved without a save command: when made, half a second after the last
// change, when another note is chosen and when the section closes.
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Background.h"
#include "model/Note.h"

namespace nimbra {
class Store;
}

namespace nimbra::app {

class AppModel;

class NotesSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* appModel READ appModelObject WRITE setAppModelObject NOTIFY appModelChanged)
    Q_PROPERTY(QVariantList notes READ noteList NOTIFY notesChanged)
    Q_PROPERTY(QString selectedID READ selectedText NOTIFY selectedIDChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)

public:
    explicit NotesSection(QObject* parent = nullptr);
    // Leaving the section saves the open note at once.
    ~NotesSection() override;

    QObject* appModelObject() const;
    void setAppModelObject(QObject* model);
    const std::vector<Note>& notes() const { return notes_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }
    const QString& text() const { return text_; }
    bool editing() const { return editing_; }
    void setEditing(bool value);
    bool savePending() const { return saveTimer_.isActive(); }

    Q_INVOKABLE void add();
    Q_INVOKABLE void choose(const QString& id);
    Q_INVOKABLE void changed(const QString& text);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void persist();
    // Re-reads the notes and opens the newest.
    Q_INVOKABLE void load();

signals:
    void appModelChanged();
    void notesChanged();
    void selectedIDChanged();
    void textChanged();
    void editingChanged();
    void loaded();

private:
    // Writes what is typed and waits for the writes.
    void finish();
    QVariantList noteList() const;
    QString selectedText() const;
    Note* selectedNote();
    void choose(const Note& note);
    void setText(const QString& text);
    // Store writes go out in the order they were asked for, on one worker.
    void write(std::function<void(Store&)> change);

    AppModel* model_ = nullptr;
    std::shared_ptr<Store> store_;
    std::shared_ptr<Lifeline> line_;
    QTimer saveTimer_;
    QThreadPool writer_;  // one thread: a delete never overtakes an earlier save
    std::vector<Note> notes_;
    std::optional<std::string> selectedID_;
    QString text_;
    bool editing_ = false;
};

}  // namespace nimbra::app
