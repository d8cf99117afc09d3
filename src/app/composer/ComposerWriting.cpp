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

void ComposerState::write(const QString& instruction, bool revise) {
    if (!host_ || drafting_) return;
    const auto writer = host_->writer();
    const auto d = draft();
    if (!writer || !d) return;

    const QString own = ownText();
    const bool hadOwnText = !trimmedWhitespace(own).isEmpty();
    setAIError(std::nullopt);
    setDrafting(true);
    const int keepFrom = ownLength();
    const StyledText snapshot = editor_->attributedText();
    editor_->beginReplacing(keepFrom);

    auto run = std::make_unique<Run>();
    run->generation = ++generation_;
    run->isNew = !d->replyThread.has_value();
    run->snapshot = snapshot;
    const std::string current = (revise || hadOwnText) ? own.toStdString() : std::string();
    const std::stop_token token = run->stop.get_token();
    const std::uint64_t generation = run->generation;
    run_ = std::move(run);

    QThreadPool::globalInstance()->start([line = line_, draftText = writer->draft, generation, token, accountID = d->accountID,
                                          replyThread = d->replyThread, instruction = instruction.toStdString(),
                                          current] {
        std::optional<std::string> error;
        try {
            draftText(
                accountID, replyThread, instruction, current,
                [&](const std::string& piece) {
                    if (token.stop_requested()) return false;
                    line->post([generation, piece](ComposerState* self) { self->applyPiece(generation, piece); });
                    return true;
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

void ComposerState::applyPiece(std::uint64_t generation, const std::string& piece) {
    if (!run_ || run_->generation != generation || run_->stop.stop_requested()) return;
    run_->received += piece;
    editor_->replaceStart(trimmedLineEnds(QString::fromStdString(run_->received)));
}

void ComposerState::finishRun(std::uint64_t generation, std::optional<std::string> error) {
    // A stopped run that finishes after a newer one began leaves the newer one alone.
    if (!run_ || run_->generation != generation) return;
    if (error) {
        setAIError(QString::fromStdString(*error));
        if (run_->received.empty()) editor_->load(run_->snapshot);
        endRun(generation);
        return;
    }
    const bool cancelled = run_->stop.stop_requested();
    setInstruction(QString());
    if (run_->isNew && !cancelled && !run_->received.empty()) {
        const auto d = draft();
        const std::string subject = d ? d->subject : std::string();
        if (trimmedBlanks(QString::fromStdString(subject)).isEmpty()) {
            suggestSubject(generation, run_->received);
            return;
        }
    }
    endRun(generation);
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
            self->endRun(generation);
        });
    });
}

void ComposerState::endRun(std::uint64_t generation) {
    if (!run_ || run_->generation != generation) return;
    editor_->endReplacing();
    setDrafting(false);
    run_.reset();
    if (onRunEnded) onRunEnded();
}

void ComposerState::stop() {
    if (run_) run_->stop.request_stop();
    if (drafting_) {
        setDrafting(false);
        editor_->endReplacing();
    }
}

}  // namespace nimbra::app
