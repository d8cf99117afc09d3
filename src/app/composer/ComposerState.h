#pragma once
// The state and operations of one message editor, inline or in its own window: the draft
// it edits in the host's drafts by id, the body's rich text controller, loading and saving
// the body, the header fields and the sender switch, attachments, templates, reminders,
// sending and scheduling with the forgotten-attachment question, and the AI writing run.
// The QML editor view holds one and binds to it; everything runs on the GUI thread.
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "composer/ComposeHost.h"
#include "composer/RichTextController.h"
#include "answers/AnswerFeed.h"

namespace nimbra::app {

template <typename Target>
class GuiLine;

class ComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // ---- inputs ----
    Q_PROPERTY(QObject* appModel READ appModel WRITE setAppModel NOTIFY appModelChanged)
    Q_PROPERTY(QString draftID READ draftID WRITE setDraftID NOTIFY draftIDChanged)
    Q_PROPERTY(bool isInline READ isInline WRITE setInline NOTIFY isInlineChanged)
    Q_PROPERTY(nimbra::app::RichTextController* editor READ editor CONSTANT)
    // ---- view state ----
    Q_PROPERTY(bool showCc READ showCc WRITE setShowCc NOTIFY showCcChanged)
    Q_PROPERTY(QString instruction READ instruction WRITE setInstruction NOTIFY instructionChanged)
    Q_PROPERTY(bool drafting READ drafting NOTIFY draftingChanged)
    Q_PROPERTY(QString aiError READ aiError NOTIFY aiErrorChanged)
    // A line about the last AI write that is no failure (it was stopped, or cut at the cap).
    Q_PROPERTY(QString aiNote READ aiNote NOTIFY aiNoteChanged)
    // The last write replaced the writer's words (all of them, or part of them when it
    // failed or was stopped): the body from before it can be put back until the writer
    // edits on.
    Q_PROPERTY(bool canRestoreBody READ canRestoreBody NOTIFY canRestoreBodyChanged)
    Q_PROPERTY(bool importing READ importing WRITE setImporting NOTIFY importingChanged)
    // Where the file chooser starts: the user's home folder.
    Q_PROPERTY(QUrl attachFolder READ attachFolder CONSTANT)
    Q_PROPERTY(bool namingTemplate READ namingTemplate WRITE setNamingTemplate NOTIFY namingTemplateChanged)
    Q_PROPERTY(QString templateName READ templateName WRITE setTemplateName NOTIFY templateNameChanged)
    Q_PROPERTY(bool pickingTime READ pickingTime WRITE setPickingTime NOTIFY pickingTimeChanged)
    Q_PROPERTY(QDateTime customTime READ customTime WRITE setCustomTime NOTIFY customTimeChanged)
    Q_PROPERTY(bool missingAttachment READ hasMissingAttachment NOTIFY missingAttachmentChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString focusField READ focusField WRITE setFocusField NOTIFY focusFieldChanged)
    // ---- the draft ----
    Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY draftChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY draftChanged)
    Q_PROPERTY(QString cc READ cc WRITE setCc NOTIFY draftChanged)
    Q_PROPERTY(QString bcc READ bcc WRITE setBcc NOTIFY draftChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY draftChanged)
    Q_PROPERTY(bool includeQuote READ includeQuote WRITE setIncludeQuote NOTIFY draftChanged)
    Q_PROPERTY(QString accountID READ accountID NOTIFY draftChanged)
    Q_PROPERTY(qint64 remindDays READ remindDays NOTIFY draftChanged)
    Q_PROPERTY(QString reminderHelp READ reminderHelpText NOTIFY draftChanged)
    Q_PROPERTY(QString title READ title NOTIFY draftChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY draftChanged)
    Q_PROPERTY(QVariantList attachments READ attachmentList NOTIFY draftChanged)
    Q_PROPERTY(QVariant quoted READ quotedValue NOTIFY draftChanged)
    // What the draft says of its last send, cut short; empty when nothing.
    Q_PROPERTY(QString sendNote READ sendNote NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    // ---- accounts ----
    Q_PROPERTY(QVariantList accounts READ accountList NOTIFY accountsChanged)
    Q_PROPERTY(bool showFrom READ showFrom NOTIFY accountsChanged)
    Q_PROPERTY(QVariant fromAccount READ fromAccount NOTIFY draftChanged)
    // ---- sending ----
    Q_PROPERTY(bool canSendLater READ canSendLater NOTIFY hostChanged)
    // ---- AI ----
    Q_PROPERTY(bool aiAvailable READ aiAvailable NOTIFY assistantChanged)
    Q_PROPERTY(QString aiName READ aiName NOTIFY assistantChanged)
    Q_PROPERTY(QString aiUnavailableReason READ aiUnavailableReason NOTIFY assistantChanged)
    Q_PROPERTY(QString replyLanguage READ replyLanguageText NOTIFY draftChanged)
    Q_PROPERTY(bool hasOwnText READ hasOwnText NOTIFY ownTextChanged)
    Q_PROPERTY(QVariantList quickRewrites READ quickRewriteList CONSTANT)
    Q_PROPERTY(bool canSaveTemplate READ canSaveTemplate NOTIFY ownTextChanged)
    // The saved templates ({id, name, body}) of the host's preferences, which the
    // template commands read and write.
    Q_PROPERTY(QVariantList templates READ templateList NOTIFY templatesChanged)
    // Development switch: quoted originals start expanded (NIMBRA_DEV_EXPAND_QUOTE=1).
    Q_PROPERTY(bool expandQuote READ expandQuote CONSTANT)

public:
    explicit ComposerState(QObject* parent = nullptr);
    ~ComposerState() override;

    // ---- inputs ----
    QObject* appModel() const { return appModel_; }
    void setAppModel(QObject* model);
    void setHost(std::shared_ptr<ComposeHost> host);
    ComposeHost* host() const { return host_.get(); }
    QString draftID() const { return QString::fromStdString(draftID_); }
    void setDraftID(const QString& id);
    bool isInline() const { return inline_; }
    void setInline(bool value);
    RichTextController* editor() const { return editor_; }

    // ---- view state ----
    bool showCc() const { return showCc_; }
    void setShowCc(bool value);
    QString instruction() const { return instruction_; }
    void setInstruction(const QString& value);
    bool drafting() const { return drafting_; }
    QString aiError() const { return aiError_.value_or(QString()); }
    QString aiNote() const { return aiNote_; }
    // Offered while the body differs from the text before the AI wrote: once Ctrl+Z has
    // put that text back, the offer would only repeat it.
    bool canRestoreBody() const { return restorable_.has_value() && bodyDiffersFromRestorable_; }
    bool importing() const { return importing_; }
    static QUrl attachFolder();
    void setImporting(bool value);
    bool namingTemplate() const { return namingTemplate_; }
    void setNamingTemplate(bool value);
    QString templateName() const { return templateName_; }
    void setTemplateName(const QString& value);
    bool pickingTime() const { return pickingTime_; }
    void setPickingTime(bool value);
    QDateTime customTime() const { return customTime_; }
    void setCustomTime(const QDateTime& value);
    bool hasMissingAttachment() const { return missingAttachment_.has_value(); }
    const std::optional<std::optional<Date>>& missingAttachment() const { return missingAttachment_; }
    bool loaded() const { return loaded_; }
    QString focusField() const { return focusField_; }
    void setFocusField(const QString& field);

    // ---- the draft ----
    // The edited draft as the host holds it, valid until the next change of the drafts.
    const ComposeDraft* draft() const;
    bool hasDraft() const { return draft() != nullptr; }
    QString to() const;
    void setTo(const QString& value);
    QString cc() const;
    void setCc(const QString& value);
    QString bcc() const;
    void setBcc(const QString& value);
    QString subject() const;
    void setSubject(const QString& value);
    bool includeQuote() const;
    void setIncludeQuote(bool value);
    QString accountID() const;
    qint64 remindDays() const;
    QString reminderHelpText() const;
    QString title() const;
    // The window's title: the subject when there is one, else `title`.
    QString windowTitle() const;
    QVariantList attachmentList() const;
    QVariant quotedValue() const;
    QString sendNote() const;
    static bool expandQuote();
    bool canSend() const;

    // ---- accounts ----
    QVariantList accountList() const;
    bool showFrom() const;
    QVariant fromAccount() const;
    // Changes the sending account and swaps the old signature in the body for the new one.
    Q_INVOKABLE void switchAccount(const QString& accountID);

    // ---- loading and saving the body ----
    // Loads the draft into the editor once; later calls do nothing.
    Q_INVOKABLE void load();
    // Writes the body back into the draft (plain and styled); also done on its own a
    // moment after the last edit.
    Q_INVOKABLE void saveBody();
    // The offset where the writer's own text ends, and that text.
    int ownLength() const;
    int ownLength(const QString& plain) const;
    QString ownText() const;
    bool hasOwnText() const;

    // ---- the inline header ----
    Q_INVOKABLE void popOut();
    Q_INVOKABLE void close();

    // ---- templates, reminders, discarding ----
    Q_INVOKABLE void beginSavingTemplate();
    Q_INVOKABLE void saveTemplate();
    bool canSaveTemplate() const;
    QVariantList templateList() const;
    Q_INVOKABLE void insertTemplate(const QString& templateID);
    Q_INVOKABLE void deleteTemplate(const QString& templateID);
    Q_INVOKABLE void setReminder(qint64 days, bool on);
    Q_INVOKABLE void discard();

    // ---- attachments ----
    // Reads a local file whole and attaches it; an unreadable file is skipped.
    Q_INVOKABLE void attach(const QUrl& file);
    Q_INVOKABLE void attachAll(const QList<QUrl>& files);
    Q_INVOKABLE void removeAttachment(const QString& attachmentID);

    // ---- sending ----
    bool canSendLater() const { return host_ && host_->canSendLater(); }
    // None sends now.
    void send(std::optional<Date> at, bool checked);
    Q_INVOKABLE void sendNow() { send(std::nullopt, false); }
    Q_INVOKABLE void sendAt(const QDateTime& at);
    Q_INVOKABLE void pickTime();
    Q_INVOKABLE void scheduleCustom();
    Q_INVOKABLE void sendAnyway();
    Q_INVOKABLE void attachInstead();
    Q_INVOKABLE void cancelMissingAttachment();

    // ---- AI writing ----
    bool aiAvailable() const { return host_ && host_->writer().has_value(); }
    QString aiName() const { return host_ ? host_->aiName() : QString(); }
    QString aiUnavailableReason() const;
    QString replyLanguageText() const;
    QVariantList quickRewriteList() const;
    Q_INVOKABLE void write(const QString& instruction, bool revise);
    Q_INVOKABLE void writeTranslation(const QString& languageName);
    // Stops a running write; a part of its answer already in the body stays, one Undo
    // away from the body before it, and the body takes the keyboard focus for that Undo.
    Q_INVOKABLE void stop();
    // Puts back the body as it was before the last write, as one step that Undo takes back.
    Q_INVOKABLE void restoreBody();
    Q_INVOKABLE void openAISettings();

    // Called by the view as it goes away, and as the app quits: stops a running write,
    // puts back the body from before it, and saves the body.
    Q_INVOKABLE void disappear();

    // Run after a message was handed over for sending and after discarding.
    std::function<void()> onClose;

signals:
    void appModelChanged();
    void hostChanged();
    void draftIDChanged();
    void isInlineChanged();
    void showCcChanged();
    void instructionChanged();
    void draftingChanged();
    void aiErrorChanged();
    void aiNoteChanged();
    void canRestoreBodyChanged();
    void importingChanged();
    void namingTemplateChanged();
    void templateNameChanged();
    void pickingTimeChanged();
    void customTimeChanged();
    void missingAttachmentChanged();
    void loadedChanged();
    void focusFieldChanged();
    void draftChanged();
    void canSendChanged();
    void accountsChanged();
    void assistantChanged();
    void ownTextChanged();
    void templatesChanged();
    // The view closes itself (the window dismisses, the inline editor does nothing).
    void closeRequested();
    // The view puts the caret at the start of the body.
    void bodyFocusRequested();

private:
    // Puts the body into the draft after the pause, or sooner while the user keeps typing.
    void scheduleBodySave();
    // saveBody with the draft's forms of the body made on a worker: what the pause above
    // does while the user types.
    void keepBody();
    // One AI writing run.
    struct Run {
        std::uint64_t generation = 0;
        std::stop_source stop;
        bool isNew = false;
        bool hadOwnText = false;  // the write replaces words of the writer's own
        bool answered = false;    // the whole answer is in; only the subject is awaited
        std::string received;
        StyledText snapshot;
        std::shared_ptr<AnswerFeed> feed;  // the answer on its way, at most once a frame
        QString display;                   // the received text as the body shows it
        qsizetype shown = 0;               // how much of it the editor shows so far
        // The run ended (with this failure, or none) while the editor was still catching up.
        std::optional<std::optional<std::string>> ended;
    };

    void edit(const std::function<void(ComposeDraft&)>& change);
    void hostDraftsChanged();
    void updateCanSend();
    void setDrafting(bool value);
    void setAIError(std::optional<QString> value);
    void setAINote(const QString& value);
    void setRestorable(std::optional<StyledText> body);
    // After Ctrl+Z or redo: whether the body is back to the text before the AI wrote.
    void historyStepped();
    // After a write that put its answer, or part of it, in the body: the body from before
    // it comes back with one Undo, and, when `offer`, with restoreBody.
    void keepForUndo(const StyledText& before, bool offer);
    // The writer edits on: the offer to put back the body from before the write is gone
    // (Undo still steps back through the edits to it).
    void userEdited();
    void setMissingAttachment(std::optional<std::optional<Date>> value);
    void closeEditor();
    QString signatureOf(const std::string& accountID) const;
    // The AI writing run's steps on the GUI thread.
    void applyPiece(std::uint64_t generation, const std::string& piece);
    // Shows the next stretch of the received text: a long answer enters the editor a
    // stretch a frame, so no frame lays out more than a stretch.
    void showMore();
    void finishRun(std::uint64_t generation, std::optional<std::string> error);
    void suggestSubject(std::uint64_t generation, std::string text);
    // Runs when a run has ended and the editor is idle again (for tests).
public:
    std::function<void()> onRunEnded;

private:
    // Stops a running write as stop() does, leaving the focus where it is.
    void stopWriting();
    // The chip or button that started a write is gone once it ends: the body takes the
    // keyboard focus, so Ctrl+Z reaches the text the write changed.
    void focusBody();
    // Ends the run; `before` is kept one Undo away (and offered back when `offer`).
    void endRun(std::uint64_t generation, std::optional<StyledText> before = std::nullopt, bool offer = true);

    QPointer<QObject> appModel_;
    std::shared_ptr<ComposeHost> host_;
    std::string draftID_;
    bool inline_ = false;
    RichTextController* editor_;
    bool showCc_ = false;
    QString instruction_;
    bool drafting_ = false;
    std::optional<QString> aiError_;
    QString aiNote_;
    std::optional<StyledText> restorable_;
    bool bodyDiffersFromRestorable_ = true;
    bool importing_ = false;
    bool namingTemplate_ = false;
    QString templateName_;
    bool pickingTime_ = false;
    QDateTime customTime_;
    std::optional<std::optional<Date>> missingAttachment_;
    bool loaded_ = false;
    bool editedSinceLoad_ = false;  // the text was written in since it was loaded
    QString focusField_;
    bool canSend_ = false;
    TaskSlot bodySave_;                 // the pause before the body goes into the draft
    std::optional<Date> bodyUnsavedSince_;  // the first edit not in the draft yet
    std::uint64_t bodySaves_ = 0;           // counts saves, so an older one never lands last
    QThreadPool keeping_;                   // makes the draft's forms of the body, one at a time
    QTimer showing_;
    std::optional<ComposeAIRequest> lastRequest_;
    // The AI writing run.
    std::shared_ptr<GuiLine<ComposerState>> line_;
    std::unique_ptr<Run> run_;
    std::uint64_t generation_ = 0;
};

}  // namespace nimbra::app
