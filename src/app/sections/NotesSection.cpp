/*
 * Keeps the notes in memory as the working copy and sends changes to the store through a
 * one-thread queue. Typing updates the selected note at once and restarts a timer, whose end calls
 * persist() to queue a copy of that note. Since persist() saves whichever note is selected, it has
 * to run before the selection moves. Loading runs in the background and then opens the first note
 * of the list.
 */
#include "sections/NotesSection.h"

#include <QCoreApplication>
#include <algorithm>

#include "model/AppModel.h"
#include "model/QtValues.h"
#include "platform/Crypto.h"
#include "sections/SectionValues.h"
#include "store/Store.h"

namespace nimbra::app {

namespace {
constexpr int saveDelayMs = 500;
}

NotesSection::NotesSection(QObject* parent) : QObject(parent), line_(std::make_shared<Lifeline>(this)) {
    writer_.setMaxThreadCount(1);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &NotesSection::persist);
    // The app ends without taking its windows apart: the note typed last is written now.
    if (auto* app = QCoreApplication::instance()) connect(app, &QCoreApplication::aboutToQuit, this, &NotesSection::finish);
}

// The last save and the wait come first, while the members they use still exist.
NotesSection::~NotesSection() {
    finish();
    line_->cut();
}

// Stops the timer, queues the open note and blocks until the queue is empty. It can run twice, at
// quit and again on destruction; the second run saves the same note once more.
void NotesSection::finish() {
    saveTimer_.stop();
    persist();
    writer_.waitForDone();
}

QObject* NotesSection::appModelObject() const { return model_; }

void NotesSection::setAppModelObject(QObject* model) {
    auto* next = qobject_cast<AppModel*>(model);
    if (next == model_) return;
    model_ = next;
    store_ = model_ ? model_->service()->store() : nullptr;
    emit appModelChanged();
    load();
}

void NotesSection::setEditing(bool value) {
    if (editing_ == value) return;
    editing_ = value;
    emit editingChanged();
}

// The change runs on the worker thread, so it must carry copies and not touch this object's
// members. The task holds its own share of the store, which keeps it alive until the write is
// done.
void NotesSection::write(std::function<void(Store&)> change) {
    if (!store_) return;
    // A failed write is dropped: the store keeps its last good state.
    writer_.start([store = store_, change = std::move(change)] {
        // An exception that left the worker's task would end the program.
        try {
            change(*store);
        } catch (...) {
        }
    });
}

void NotesSection::load() {
    if (!store_) return;
    // A failed read counts as an empty list.
    inBackground(line_, [store = store_] { return store->notes(); }, [this](Outcome<std::vector<Note>> outcome) {
        notes_ = outcome.value.value_or(std::vector<Note>{});
        emit notesChanged();
        if (!notes_.empty()) choose(Note(notes_.front()));
        emit loaded();
    });
}

// The pointer leads into notes_ and is good only until that list changes. Null when nothing is
// selected or the selected note is not in the list.
Note* NotesSection::selectedNote() {
    if (!selectedID_) return nullptr;
    auto found = std::find_if(notes_.begin(), notes_.end(), [&](const Note& n) { return n.id == *selectedID_; });
    return found == notes_.end() ? nullptr : &*found;
}

void NotesSection::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
}

void NotesSection::choose(const Note& note) {
    // Must come before the selection changes, or the note being left would not be the one saved.
    persist();
    if (selectedID_ != note.id) {
        selectedID_ = note.id;
        emit selectedIDChanged();
    }
    setText(qs(note.body));
}

void NotesSection::choose(const QString& id) {
    for (const Note& n : notes_)
        if (qs(n.id) == id) {
            // Passes a copy: choosing emits signals before it reads the body, and a handler that
            // changed notes_ would leave a reference dangling.
            choose(Note(n));
            return;
        }
}

void NotesSection::add() {
    persist();
    Note note{uuid::make(), "", Date{double(QDateTime::currentMSecsSinceEpoch()) / 1000.0}};
    notes_.insert(notes_.begin(), note);
    emit notesChanged();
    selectedID_ = note.id;
    emit selectedIDChanged();
    setText({});
    setEditing(true);
    write([note](Store& store) { store.save(note); });
}

void NotesSection::changed(const QString& text) {
    Note* note = selectedNote();
    if (!note) return;
    const std::string body = ss(text);
    setText(text);
    // Text equal to the stored body, such as an editor reporting what it was just given, neither
    // renews the date nor starts a save.
    if (note->body == body) return;
    note->body = body;
    note->updated = Date{double(QDateTime::currentMSecsSinceEpoch()) / 1000.0};
    emit notesChanged();
    saveTimer_.start();  // restarts the pause
}

void NotesSection::persist() {
    if (Note* note = selectedNote()) write([copy = *note](Store& store) { store.save(copy); });
}

void NotesSection::remove(const QString& qid) {
    const std::string id = ss(qid);
    saveTimer_.stop();  // a pending save must not write the note again
    std::erase_if(notes_, [&](const Note& n) { return n.id == id; });
    emit notesChanged();
    write([id](Store& store) { store.deleteNote(id); });
    if (selectedID_ == id) {
        // With the selection cleared, the persist() inside choose() finds no note, so nothing is
        // queued after the delete that would bring the note back.
        selectedID_.reset();
        emit selectedIDChanged();
        if (!notes_.empty())
            choose(Note(notes_.front()));
        else
            setText({});
    }
}

QVariantList NotesSection::noteList() const {
    QVariantList out;
    for (const Note& n : notes_) out.push_back(sections::noteMap(n));
    return out;
}

QString NotesSection::selectedText() const { return qs(selectedID_); }

}  // namespace nimbra::app
