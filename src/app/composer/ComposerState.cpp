// The editor's draft, its fields and accounts, loading and saving the body, the inline
// header, templates, reminders and discarding.
#include "composer/ComposerState.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <algorithm>

#include "composer/AppModelHost.h"
#include "composer/ComposerText.h"
#include "composer/GuiLine.h"
#include "composer/SavePacing.h"
#include "platform/Text.h"
#include "prefs/Prefs.h"

namespace nimbra::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The body goes into the draft half a second after the last keystroke, and while the user
// keeps typing at the latest a second after the first key not in it yet, so the app model
// can keep it while the editor is still open (half a second later). Its forms for the
// draft take a worker tens of milliseconds for a megabyte; the window's thread only
// copies the characters.
constexpr SavePacing bodySaving{0.5, 1.0};

}  // namespace

ComposerState::ComposerState(QObject* parent)
    : QObject(parent),
      editor_(new RichTextController(this)),
      customTime_(QDateTime::currentDateTime().addSecs(3600)),
      line_(std::make_shared<GuiLine<ComposerState>>(this)) {
    keeping_.setMaxThreadCount(1);
    connect(editor_, &RichTextController::isEmptyChanged, this, &ComposerState::ownTextChanged);
    connect(editor_, &RichTextController::historyStepped, this, &ComposerState::historyStepped);
    connect(editor_, &RichTextController::edited, this, &ComposerState::userEdited);
    showing_.setInterval(static_cast<int>(AnswerFeed::frame.count()));
    connect(&showing_, &QTimer::timeout, this, &ComposerState::showMore);
    // The app ends without taking its windows apart: the words typed last go into the
    // draft before the model keeps the drafts, and a write under way ends as closing the
    // editor ends it, so the draft keeps the writer's own text, not part of an answer.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ComposerState::disappear);
}

ComposerState::~ComposerState() {
    line_->cut();
    stop();
}

// ---- inputs -------------------------------------------------------------------------

void ComposerState::setAppModel(QObject* model) {
    if (appModel_ == model) return;
    appModel_ = model;
    setHost(appModelHost(model));
    emit appModelChanged();
}

void ComposerState::setHost(std::shared_ptr<ComposeHost> host) {
    if (host_) {
        host_->disconnect(this);
        host_->prefs().disconnect(this);
    }
    host_ = std::move(host);
    if (host_) {
        connect(host_.get(), &ComposeHost::draftsChanged, this, &ComposerState::hostDraftsChanged);
        connect(host_.get(), &ComposeHost::accountsChanged, this, &ComposerState::accountsChanged);
        connect(host_.get(), &ComposeHost::assistantChanged, this, &ComposerState::assistantChanged);
        // AI turned off in Settings (its key removed): a write under way stops with it.
        connect(host_.get(), &ComposeHost::assistantChanged, this, [this] {
            if (drafting_ && !aiAvailable()) stop();
        });
        connect(&host_->prefs(), &Prefs::templatesChanged, this, &ComposerState::templatesChanged);
        connect(host_.get(), &ComposeHost::composeAIRequestChanged, this, [this] {
            // Only a new request for this draft writes; the one present when the editor
            // was shown does not.
            const auto request = host_->composeAIRequest();
            if (request == lastRequest_) return;
            lastRequest_ = request;
            if (request && request->draftID == draftID_) write(qs(request->instruction), false);
        });
        lastRequest_ = host_->composeAIRequest();
    }
    hostDraftsChanged();
    emit hostChanged();
    emit accountsChanged();
    emit assistantChanged();
    emit templatesChanged();
}

void ComposerState::setDraftID(const QString& id) {
    if (draftID() == id) return;
    draftID_ = id.toStdString();
    emit draftIDChanged();
    hostDraftsChanged();
}

void ComposerState::setInline(bool value) {
    if (inline_ == value) return;
    inline_ = value;
    emit isInlineChanged();
    emit accountsChanged();
}

// ---- view state ---------------------------------------------------------------------

#define COMPOSER_SETTER(Name, field, signal)             \
    void ComposerState::Name(decltype(field) value) {    \
        if (field == value) return;                      \
        field = value;                                   \
        emit signal();                                   \
    }
COMPOSER_SETTER(setShowCc, showCc_, showCcChanged)
COMPOSER_SETTER(setImporting, importing_, importingChanged)
COMPOSER_SETTER(setNamingTemplate, namingTemplate_, namingTemplateChanged)
COMPOSER_SETTER(setPickingTime, pickingTime_, pickingTimeChanged)
#undef COMPOSER_SETTER

void ComposerState::setInstruction(const QString& value) {
    if (instruction_ == value) return;
    instruction_ = value;
    emit instructionChanged();
}
void ComposerState::setTemplateName(const QString& value) {
    if (templateName_ == value) return;
    templateName_ = value;
    emit templateNameChanged();
}
void ComposerState::setCustomTime(const QDateTime& value) {
    if (customTime_ == value) return;
    customTime_ = value;
    emit customTimeChanged();
}
void ComposerState::setFocusField(const QString& field) {
    if (focusField_ == field) return;
    focusField_ = field;
    emit focusFieldChanged();
}
void ComposerState::setDrafting(bool value) {
    if (drafting_ == value) return;
    drafting_ = value;
    emit draftingChanged();
    updateCanSend();
}
void ComposerState::setAIError(std::optional<QString> value) {
    if (aiError_ == value) return;
    aiError_ = std::move(value);
    emit aiErrorChanged();
}
void ComposerState::setMissingAttachment(std::optional<std::optional<Date>> value) {
    if (missingAttachment_ == value) return;
    missingAttachment_ = value;
    emit missingAttachmentChanged();
}

// ---- the draft ----------------------------------------------------------------------

const ComposeDraft* ComposerState::draft() const {
    if (!host_ || draftID_.empty()) return nullptr;
    return host_->draft(draftID_);
}

void ComposerState::edit(const std::function<void(ComposeDraft&)>& change) {
    if (host_ && !draftID_.empty()) host_->editDraft(draftID_, change);
}

void ComposerState::hostDraftsChanged() {
    emit draftChanged();
    emit ownTextChanged();
    updateCanSend();
}

void ComposerState::updateCanSend() {
    const auto d = draft();
    const bool value = d && hasRecipients(*d) && !drafting_;
    if (canSend_ == value) return;
    canSend_ = value;
    emit canSendChanged();
}

bool ComposerState::canSend() const { return canSend_; }

QString ComposerState::to() const {
    const auto d = draft();
    return d ? qs(d->to) : QString();
}
void ComposerState::setTo(const QString& value) {
    edit([&](ComposeDraft& d) { d.to = value.toStdString(); });
}
QString ComposerState::cc() const {
    const auto d = draft();
    return d ? qs(d->cc) : QString();
}
void ComposerState::setCc(const QString& value) {
    edit([&](ComposeDraft& d) { d.cc = value.toStdString(); });
}
QString ComposerState::bcc() const {
    const auto d = draft();
    return d ? qs(d->bcc) : QString();
}
void ComposerState::setBcc(const QString& value) {
    edit([&](ComposeDraft& d) { d.bcc = value.toStdString(); });
}
QString ComposerState::subject() const {
    const auto d = draft();
    return d ? qs(d->subject) : QString();
}
void ComposerState::setSubject(const QString& value) {
    edit([&](ComposeDraft& d) { d.subject = value.toStdString(); });
}
bool ComposerState::includeQuote() const {
    const auto d = draft();
    return d && d->includeQuote;
}
void ComposerState::setIncludeQuote(bool value) {
    edit([&](ComposeDraft& d) { d.includeQuote = value; });
}
QString ComposerState::accountID() const {
    const auto d = draft();
    return d ? qs(d->accountID) : QString();
}
qint64 ComposerState::remindDays() const {
    const auto d = draft();
    return d ? d->remindDays : 0;
}
QString ComposerState::reminderHelpText() const { return reminderHelp(remindDays()); }

QString ComposerState::title() const { return composeTitle(draft()); }

QString ComposerState::windowTitle() const {
    const auto d = draft();
    if (d && !d->subject.empty()) return qs(d->subject);
    return title();
}

QVariantList ComposerState::attachmentList() const {
    QVariantList list;
    const auto d = draft();
    if (!d) return list;
    for (const auto& a : d->attachments)
        list.append(QVariantMap{{"id", qs(a.id)},
                                {"filename", qs(a.filename)},
                                {"mimeType", qs(a.mimeType)},
                                {"size", static_cast<qint64>(a.data.size())}});
    return list;
}

QString ComposerState::sendNote() const {
    const auto d = draft();
    const auto note = d ? d->sendNote() : std::nullopt;
    return note ? qs(*note) : QString();
}

QVariant ComposerState::quotedValue() const {
    const auto d = draft();
    if (!d || !d->quoted) return {};
    const QuotedOriginal& q = *d->quoted;
    return QVariantMap{{"forward", q.kind == QuotedOriginal::Kind::forward},
                       {"header", qs(q.header)},
                       {"preview", qs(q.preview())},
                       {"subtitle", quotedSubtitle(q)},
                       {"missing", q.missing ? qs(*q.missing) : QString()}};
}

bool ComposerState::expandQuote() { return qgetenv("NIMBRA_DEV_EXPAND_QUOTE") == "1"; }

// ---- accounts -----------------------------------------------------------------------

QVariantList ComposerState::accountList() const {
    QVariantList list;
    if (!host_) return list;
    for (const auto& a : host_->accounts())
        list.append(QVariantMap{{"id", qs(a.id)},
                                {"email", qs(a.email)},
                                {"displayName", qs(a.displayName)},
                                {"label", a.label ? QVariant(qs(*a.label)) : QVariant()},
                                {"colorIndex", static_cast<qint64>(a.colorIndex)},
                                {"title", qs(a.displayName) + QStringLiteral(" <") + qs(a.email) + QStringLiteral(">")}});
    return list;
}

// The sending account shows in every composer, popped out or inline, however many
// accounts there are: the writer always sees who the message comes from.
bool ComposerState::showFrom() const {
    if (!host_) return false;
    return inline_ || !host_->accounts().empty();
}

QVariant ComposerState::fromAccount() const {
    const auto d = draft();
    if (!d) return {};
    for (const QVariant& account : accountList())
        if (account.toMap().value(QStringLiteral("id")).toString() == qs(d->accountID)) return account;
    return {};
}

QString ComposerState::signatureOf(const std::string& accountID) const {
    if (!host_) return {};
    return trimmedWhitespace(host_->prefs().signature(qs(accountID)));
}

void ComposerState::switchAccount(const QString& accountID) {
    const auto d = draft();
    const std::string id = accountID.toStdString();
    if (!d || d->accountID == id) return;
    const QString oldSignature = signatureOf(d->accountID);
    const QString newSignature = signatureOf(id);
    edit([&](ComposeDraft& draft) { draft.accountID = id; });
    if (oldSignature.isEmpty()) return;
    if (const auto swapped = swapSignature(editor_->attributedText(), oldSignature, newSignature))
        editor_->load(*swapped);
}

// ---- loading and saving the body ----------------------------------------------------

void ComposerState::load() {
    if (loaded_) return;
    const auto d = draft();
    if (!d) return;
    loaded_ = true;
    emit loadedChanged();
    std::optional<StyledText> rich = d->rich ? decode(*d->rich) : std::nullopt;
    if (rich)
        editor_->load(*rich);
    else
        editor_->loadPlain(qs(d->body));
    // Only the first edit of a draft marks it edited.
    editor_->onEdit = [this, host = std::weak_ptr<ComposeHost>(host_), id = draftID_] {
        editedSinceLoad_ = true;
        // An AI write edits once a frame; what reads the own text follows at its end.
        if (!drafting_) emit ownTextChanged();
        scheduleBodySave();
        const auto h = host.lock();
        if (!h) return;
        const auto current = h->draft(id);
        if (!current || current->edited) return;
        h->editDraft(id, [](ComposeDraft& draft) { draft.edited = true; });
    };
    setShowCc(!d->cc.empty() || !d->bcc.empty());
    emit ownTextChanged();
    const bool hasRecipient = !d->to.empty();
    QTimer::singleShot(120, this, [this, hasRecipient] {
        // A popup the user opened meanwhile (a chooser, a menu, the time picker) keeps the
        // keys: they must not reach a field behind it. Nor does a caret the user has
        // written at go back to the beginning.
        if (editedSinceLoad_) return;
        if (const TextView* view = editor_->view(); view && view->popupHasKeys()) return;
        if (hasRecipient) {
            if (TextView* view = editor_->view()) {
                view->focus();
                view->select(0, 0);
            }
            emit bodyFocusRequested();
        } else {
            setFocusField(QStringLiteral("to"));
        }
    });
}

void ComposerState::scheduleBodySave() {
    const auto clock = host_ ? host_->clock() : AppClock::system();
    const Date edited = clock->now();
    if (!bodyUnsavedSince_) bodyUnsavedSince_ = edited;
    bodySave_.start(*clock, bodySaving.wait(edited.timeIntervalSince(*bodyUnsavedSince_)), [this] { keepBody(); });
}

void ComposerState::keepBody() {
    bodySave_.cancel();
    bodyUnsavedSince_.reset();
    const std::uint64_t save = ++bodySaves_;
    if (!loaded_ || !draft()) return;
    auto snapshot = editor_->snapshot();
    if (!snapshot) {
        saveBody();
        return;
    }
    keeping_.start([line = line_, save, id = draftID_, snapshot = std::move(*snapshot)] {
        const StyledText text = runsOf(snapshot);
        line->post([save, id, body = plainText(text).toStdString(), rich = encode(text)](ComposerState* self) mutable {
            // A later save has the newer body.
            if (save != self->bodySaves_ || id != self->draftID_) return;
            self->edit([&](ComposeDraft& d) {
                d.body = std::move(body);
                d.rich = std::move(rich);
            });
        });
    });
}

void ComposerState::saveBody() {
    bodySave_.cancel();
    bodyUnsavedSince_.reset();
    ++bodySaves_;
    if (!loaded_ || !draft()) return;
    const StyledText text = editor_->attributedText();
    edit([&](ComposeDraft& d) {
        d.body = plainText(text).toStdString();
        d.rich = encode(text);
    });
}

int ComposerState::ownLength(const QString& plain) const {
    const auto d = draft();
    return app::ownLength(plain, d ? signatureOf(d->accountID) : QString());
}

int ComposerState::ownLength() const { return ownLength(editor_->plainText()); }

// The body's text is made once: a long body costs a copy each time it is made.
QString ComposerState::ownText() const {
    const QString plain = editor_->plainText();
    return plain.left(ownLength(plain));
}

// Asked with every key: read from the body's start only, as far as its first visible
// character and the length of a quote header or the signature after it. Where one of
// those begins right there, the writer has not written anything of their own.
bool ComposerState::hasOwnText() const {
    const auto d = draft();
    const QString signature = trimmedWhitespace(d ? signatureOf(d->accountID) : QString());
    const int reach = static_cast<int>(std::max<qsizetype>(64, signature.size() + 2));
    for (int length = 1024;; length *= 8) {
        const QString start = editor_->plainStart(length);
        const qsizetype visible = firstVisible(start);
        if (start.size() < length || (visible >= 0 && visible + reach <= start.size()))
            return !trimmedWhitespace(start.left(app::ownLength(start, signature))).isEmpty();
    }
}

// ---- the inline header ----------------------------------------------------------------

void ComposerState::popOut() {
    saveBody();
    if (host_) host_->popOutCompose(draftID_);
}

void ComposerState::close() {
    // The body is saved first: the model keeps an inline draft on closing only when it
    // has content, and text typed since it opened counts.
    saveBody();
    if (host_) host_->closeInlineCompose();
}

// ---- templates, reminders, discarding -----------------------------------------------

void ComposerState::beginSavingTemplate() {
    const auto d = draft();
    setTemplateName(d ? qs(d->subject) : QString());
    setNamingTemplate(true);
}

bool ComposerState::canSaveTemplate() const {
    for (int length = 1024;; length *= 8) {
        const QString start = editor_->plainStart(length);
        if (firstVisible(start) >= 0) return true;
        if (start.size() < length) return false;
    }
}

void ComposerState::saveTemplate() {
    setNamingTemplate(false);
    if (!host_) return;
    const QString name = trimmedBlanks(templateName_);
    const QString body = trimmedWhitespace(editor_->plainText());
    if (name.isEmpty() || body.isEmpty()) return;
    Prefs& prefs = host_->prefs();
    auto templates = prefs.templates();
    const std::string lowered = text::lowercased(name.toStdString());
    std::erase_if(templates, [&](const MailTemplate& t) { return text::lowercased(t.name) == lowered; });
    templates.push_back(MailTemplate::make(name.toStdString(), body.toStdString()));
    prefs.setTemplates(std::move(templates));
}

QUrl ComposerState::attachFolder() { return QUrl::fromLocalFile(QDir::homePath()); }

QVariantList ComposerState::templateList() const { return host_ ? host_->prefs().templateList() : QVariantList(); }

void ComposerState::insertTemplate(const QString& templateID) {
    if (!host_) return;
    const auto d = draft();
    for (const auto& t : host_->prefs().templates())
        if (qs(t.id) == templateID) {
            std::string text = t.filled(d ? d->to : std::string());
            // A template saved from a message ends with its signature; when the body holds
            // the signature already, it is not inserted a second time.
            const QString signature = d ? signatureOf(d->accountID) : QString();
            if (!signature.isEmpty() && editor_->plainText().contains(QStringLiteral("\n\n") + signature))
                text = beforeSignature(text, signature.toStdString()).value_or(text);
            editor_->insert(qs(text));
            return;
        }
}

void ComposerState::deleteTemplate(const QString& templateID) {
    if (!host_) return;
    auto templates = host_->prefs().templates();
    std::erase_if(templates, [&](const MailTemplate& t) { return qs(t.id) == templateID; });
    host_->prefs().setTemplates(std::move(templates));
}

void ComposerState::setReminder(qint64 days, bool on) {
    edit([&](ComposeDraft& d) { d.remindDays = on ? days : 0; });
}

void ComposerState::discard() {
    stop();
    if (host_) host_->discardDraft(draftID_);
    closeEditor();
}

void ComposerState::closeEditor() {
    if (onClose) onClose();
    emit closeRequested();
}

void ComposerState::disappear() {
    // A write still under way when the composer goes away is given up: the body from
    // before it is what the draft keeps, not part of an answer that nothing could undo
    // any more.
    // A write whose whole answer is in (only its subject was awaited) keeps the answer.
    const bool writing = drafting_ && !(run_ && run_->answered);
    stopWriting();
    if (writing) restoreBody();
    saveBody();
}

}  // namespace nimbra::app
