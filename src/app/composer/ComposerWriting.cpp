// The AI writing run: the writer's own text goes to the assistant with the instruction,
// the answer streams back and replaces that text piece by piece while the quote and the
// signature below it stay, and a new message without a subject gets one suggested.
//
// The assistant blocks on the network, so it runs on a worker; every piece comes back to
// the GUI thread and is applied only while its run is the latest one and not stopped.
#include <QThreadPool>
#include <stop_token>

#include "composer/ComposerState.h"
#include "composer/ComposerText.h"
#include "composer/GuiLine.h"

namespace nimbra::app {

AIWriter AIWriter::of(std::shared_ptr<const Assistant> assistant) {
    AIWriter writer;
    writer.draft = [assistant](const std::string& accountID, const std::optional<ThreadSummary>& replyingTo,
                               const std::string& instruction, const std::string& current, const TextSink& onPiece,
                               std::stop_token stop) {
        assistant->draft(accountID, replyingTo, instruction, current, onPiece, stop);
    };
    writer.subject = [assistant](const std::string& body, std::stop_token stop) {
        return assistant->suggestSubject(body, stop);
    };
    return writer;
}

QString ComposerState::aiUnavailableReason() const {
    if (!host_) return {};
    return host_->aiUnavailableReason().value_or(QString());
}

QString ComposerState::replyLanguageText() const {
    const auto d = draft();
    if (!d || !host_) return {};
    return host_->replyLanguage(*d).value_or(QString());
}

QVariantList ComposerState::quickRewriteList() const {
    QVariantList list;
    for (const auto& rewrite : quickRewrites())
        list.append(QVariantMap{{"label", rewrite.label}, {"instruction", rewrite.instruction}});
    return list;
}

void ComposerState::writeTranslation(const QString& languageName) { write(translationInstruction(languageName), true); }

void ComposerState::openAISettings() {
    if (host_) host_->openSettings(QStringLiteral("assistant"));
}

void ComposerState::setAINote(const QString& value) {
    if (aiNote_ == value) return;
    aiNote_ = value;
    emit aiNoteChanged();
}

void ComposerState::setRestorable(std::optional<StyledText> body) {
    const bool could = canRestoreBody();
    restorable_ = std::move(body);
    bodyDiffersFromRestorable_ = true;
    if (could != canRestoreBody()) emit canRestoreBodyChanged();
}

void ComposerState::historyStepped() {
    if (!restorable_) return;
    const bool could = canRestoreBody();
    bodyDiffersFromRestorable_ = editor_->attributedText() != *restorable_;
    if (could != canRestoreBody()) emit canRestoreBodyChanged();
}

void ComposerState::write(const QString& instruction, bool revise) {
    if (!host_ || drafting_) return;
    const auto writer = host_->writer();
    const auto d = draft();
    if (!writer || !d) return;

    const QString own = ownText();
    const bool hadOwnText = !trimmedWhitespace(own).isEmpty();
    setAIError(std::nullopt);
    setAINote(QString());
    setRestorable(std::nullopt);
    setDrafting(true);
    const int keepFrom = ownLength();
    const StyledText snapshot = editor_->attributedText();
    editor_->beginReplacing(keepFrom);

    auto run = std::make_unique<Run>();
    run->generation = ++generation_;
    run->isNew = !d->replyThread.has_value();
    run->hadOwnText = hadOwnText;
    run->snapshot = snapshot;
    run->feed = std::make_shared<AnswerFeed>(answers::composerMaxBytes);
    const std::string current = (revise || hadOwnText) ? own.toStdString() : std::string();
    const std::stop_token token = run->stop.get_token();
    const std::uint64_t generation = run->generation;
    const auto feed = run->feed;
    run_ = std::move(run);

    QThreadPool::globalInstance()->start([line = line_, draftText = writer->draft, generation, token, accountID = d->accountID,
                                          replyThread = d->replyThread, instruction = instruction.toStdString(),
                                          current, feed] {
        std::optional<std::string> error;
        try {
            draftText(
                accountID, replyThread, instruction, current,
                [&](const std::string& piece) {
                    if (token.stop_requested()) return false;
                    // The pieces reach the editor at most once a frame, up to the cap.
                    const auto added = feed->add(piece);
                    if (added.wake)
                        line->post([generation, feed](ComposerState* self) {
                            feed->deliver(self, [self, generation](std::string text) { self->applyPiece(generation, text); });
                        });
                    return added.more;
                },
                token);
        } catch (const std::exception& e) {
            if (!token.stop_requested()) error = e.what();
        } catch (...) {
            if (!token.stop_requested()) error = "An unexpected error occurred.";
        }
        line->post([generation, error](ComposerState* self) { self->finishRun(generation, error); });
    });
}

namespace {

// The most of an answer that enters the editor in one frame.
constexpr qsizetype stretchLength = 8192;

}  // namespace

void ComposerState::applyPiece(std::uint64_t generation, const std::string& piece) {
    if (!run_ || run_->generation != generation || run_->stop.stop_requested()) return;
    run_->received += piece;
    run_->display = trimmedLineEnds(QString::fromStdString(run_->received));
    if (!showing_.isActive()) {
        showMore();
        if (run_ && run_->shown < run_->display.size()) showing_.start();
    }
}

void ComposerState::showMore() {
    if (!run_ || run_->stop.stop_requested()) {
        showing_.stop();
        return;
    }
    const QString& display = run_->display;
    qsizetype end = std::min(display.size(), run_->shown + stretchLength);
    if (end < display.size() && display[end].isLowSurrogate()) --end;  // never half a character
    // Line ends trimmed at the end of what has arrived may be followed by more text: what
    // is shown is always a start of the whole, so the editor only appends.
    if (end != run_->shown || end == 0) {
        run_->shown = end;
        editor_->replaceStart(display.first(end));
    }
    if (run_->shown < display.size()) return;
    showing_.stop();
    if (run_->ended) {
        const std::uint64_t generation = run_->generation;
        finishRun(generation, *std::exchange(run_->ended, std::nullopt));
    }
}

void ComposerState::finishRun(std::uint64_t generation, std::optional<std::string> error) {
    // A stopped run that finishes after a newer one began leaves the newer one alone.
    if (!run_ || run_->generation != generation) return;
    // What arrived in the last frame.
    if (std::string rest = run_->feed->finish(); !rest.empty()) applyPiece(generation, rest);
    // The run ends once the editor shows all that arrived.
    if (!run_->stop.stop_requested() && run_->shown < run_->display.size()) {
        run_->ended = std::move(error);
        return;
    }
    if (error) {
        setAIError(QString::fromStdString(*error));
        if (run_->received.empty()) {
            editor_->load(run_->snapshot);
            endRun(generation);
        } else {
            endRun(generation, run_->snapshot);
        }
        return;
    }
    const bool cancelled = run_->stop.stop_requested();
    if (!cancelled && run_->feed->cut())
        setAINote(QStringLiteral("Only the first 100 KB of the answer was kept (the most a message takes)."));
    // An answer with no text would leave the writer's own text replaced by nothing.
    if (!cancelled && run_->display.trimmed().isEmpty()) {
        if (!run_->received.empty()) editor_->load(run_->snapshot);
        setAINote(QStringLiteral("Claude sent an empty answer, so the text is as it was."));
        endRun(generation);
        return;
    }
    setInstruction(QString());
    run_->answered = true;
    if (run_->isNew && !cancelled && !run_->received.empty()) {
        const auto d = draft();
        const std::string subject = d ? d->subject : std::string();
        if (trimmedBlanks(QString::fromStdString(subject)).isEmpty()) {
            suggestSubject(generation, run_->received);
            return;
        }
    }
    endRun(generation, run_->snapshot, run_->hadOwnText);
}

void ComposerState::suggestSubject(std::uint64_t generation, std::string text) {
    const auto writer = host_ ? host_->writer() : std::nullopt;
    if (!writer) {
        endRun(generation);
        return;
    }
    QThreadPool::globalInstance()->start([line = line_, subjectOf = writer->subject, generation, text = std::move(text),
                                          token = run_->stop.get_token()] {
        std::optional<std::string> subject;
        try {
            subject = subjectOf(text, token);
        } catch (const std::exception&) {
            // A failed suggestion leaves the subject empty without a word.
        }
        line->post([generation, subject](ComposerState* self) {
            if (!self->run_ || self->run_->generation != generation) return;
            if (subject && !subject->empty()) {
                const auto d = self->draft();
                if (d && d->subject.empty())
                    self->edit([&](ComposeDraft& draft) { draft.subject = *subject; });
            }
            self->endRun(generation, self->run_->snapshot, self->run_->hadOwnText);
        });
    });
}

void ComposerState::endRun(std::uint64_t generation, std::optional<StyledText> before, bool offer) {
    if (!run_ || run_->generation != generation) return;
    // Stop has ended the replacing already, and may have offered the old body back.
    if (editor_->isReplacing()) {
        editor_->endReplacing();
        if (before) keepForUndo(*before, offer);
    }
    setDrafting(false);
    if (before) focusBody();
    emit ownTextChanged();
    run_.reset();
    if (onRunEnded) onRunEnded();
}

void ComposerState::keepForUndo(const StyledText& before, bool offer) {
    // The answer stays, as one step over the old body: Undo brings the old body back
    // exactly, and so does the AI line's Restore.
    const StyledText answer = editor_->attributedText();
    const int caret = editor_->view() ? editor_->view()->selectionEnd() : 0;
    editor_->load(before);
    editor_->replaceAsOneStep(answer, caret);
    setRestorable(offer ? std::optional<StyledText>(before) : std::nullopt);
}

void ComposerState::userEdited() {
    if (restorable_ && !drafting_) setRestorable(std::nullopt);
}

void ComposerState::restoreBody() {
    if (!restorable_ || drafting_) return;
    const StyledText before = *restorable_;
    setRestorable(std::nullopt);
    editor_->replaceAsOneStep(before, 0);
    focusBody();  // the writer goes on there, Ctrl+Z included
}

void ComposerState::focusBody() {
    if (editor_->view()) editor_->view()->focus();
}

void ComposerState::stop() {
    const bool writing = drafting_;
    stopWriting();
    if (writing && restorable_) focusBody();
}

void ComposerState::stopWriting() {
    showing_.stop();
    if (run_) run_->stop.request_stop();
    if (drafting_) {
        setDrafting(false);
        emit ownTextChanged();
        editor_->endReplacing();
        if (run_ && !run_->received.empty()) {
            // A stop while only the subject was awaited keeps a whole answer.
            keepForUndo(run_->snapshot, !run_->answered || run_->hadOwnText);
            if (!run_->answered) setAINote(QStringLiteral("Stopped before the end of the answer."));
        }
    }
}

}  // namespace nimbra::app
