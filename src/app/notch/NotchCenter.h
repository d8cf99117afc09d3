#pragma once
// The controller of the small panel at the top of the screen that announces important new
// mail and the daily brief, and lets the user act on a message without the main window:
// copy a sign-in code, mark read, archive, open, answer with one line, or dismiss.
//
// It decides whether and what to show, holds the state the panel's card draws, runs the
// auto-hide timer on the app model's clock and carries out the card's actions through the
// app model and the mail service. The window itself is reached only through the
// environment, so the rules run without one.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/AppClock.h"
#include "model/Message.h"
#include "model/Thread.h"

namespace nimbra::app {

class AppModel;
class Lifeline;

// What the center reaches outside itself. Empty functions do nothing.
struct NotchEnvironment {
    std::shared_ptr<AppClock> clock = AppClock::system();
    // The panel stays silent unless forced (a development run on its own data folder).
    bool quiet = false;
    std::function<void()> present;          // create the panel if needed, place it, bring it to the front
    std::function<void()> orderOut;         // take the panel off the screen
    std::function<void()> bringMainToFront; // activate the app and raise the main window
    std::function<void(const QString&)> copy;  // put plain text on the clipboard
    std::function<void()> playSound;        // the new-mail sound; nothing when it cannot be played
};

class NotchCenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notch center is made by the application.")

    // Which card shows: "notice", "brief", "message" or "" (nothing).
    Q_PROPERTY(QString card READ card NOTIFY cardChanged)
    Q_PROPERTY(qint64 messageID READ messageID NOTIFY messageChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY messageChanged)  // the name, else the address
    Q_PROPERTY(QString senderEmail READ senderEmail NOTIFY messageChanged)
    Q_PROPERTY(QString subject READ subject NOTIFY messageChanged)
    Q_PROPERTY(int extra READ extra NOTIFY extraChanged)
    Q_PROPERTY(QString preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(QString code READ codeText NOTIFY codeChanged)  // empty without a code
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString brief READ briefText NOTIFY briefChanged)
    // The brief as styled text (HTML built from escaped runs).
    Q_PROPERTY(QString briefHtml READ briefHtml NOTIFY briefChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(QString reply READ replyText WRITE setReplyText NOTIFY replyChanged)
    // The sender has an address to answer (a bounce's "MAILER DAEMON <>" has none).
    Q_PROPERTY(bool canReply READ canReply NOTIFY messageChanged)

public:
    explicit NotchCenter(NotchEnvironment environment, QObject* parent = nullptr);
    ~NotchCenter() override;
    NotchCenter(const NotchCenter&) = delete;
    NotchCenter& operator=(const NotchCenter&) = delete;

    // The application's center, with the real panel; made on first use.
    static NotchCenter& shared();

    // ---- offered by the app model ----
    // Offers new mail; returns the ids of the messages the panel took over (empty when it
    // showed nothing), which get no system notification.
    std::set<std::int64_t> show(const std::vector<MessageSummary>& messages, AppModel& model, bool force);
    void showBrief(const std::string& text, AppModel& model);

    // ---- the card's gestures ----
    Q_INVOKABLE void hover(bool inside);
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void openBrief();
    Q_INVOKABLE void open();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void markRead(bool silently);
    Q_INVOKABLE void archive();
    Q_INVOKABLE void sendReply();

    // ---- state ----
    const std::optional<MessageSummary>& message() const { return message_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::optional<std::string>& notice() const { return notice_; }
    const std::optional<std::string>& brief() const { return brief_; }
    const std::string& previewValue() const { return preview_; }
    const std::string& replyValue() const { return reply_; }
    void setReply(const std::string& text);
    bool expanded() const { return expanded_; }
    bool hovering() const { return hovering_; }
    int extra() const { return extra_; }
    bool quiet() const { return environment_.quiet; }
    // Whether an auto-hide timer is pending.
    bool hideScheduled() const { return hideTimer_ != nullptr; }

    QString card() const;
    qint64 messageID() const { return message_ ? message_->id : 0; }
    QString senderName() const;
    QString senderEmail() const;
    bool canReply() const { return message_ && !message_->from.email.empty(); }
    QString subject() const;
    QString preview() const { return QString::fromStdString(preview_); }
    QString codeText() const { return code_ ? QString::fromStdString(*code_) : QString(); }
    QString noticeText() const { return notice_ ? QString::fromStdString(*notice_) : QString(); }
    QString briefText() const { return brief_ ? QString::fromStdString(*brief_) : QString(); }
    QString briefHtml() const;
    QString replyText() const { return QString::fromStdString(reply_); }
    void setReplyText(const QString& text) { setReply(text.toStdString()); }

signals:
    void cardChanged();
    void messageChanged();
    void extraChanged();
    void previewChanged();
    void codeChanged();
    void noticeChanged();
    void briefChanged();
    void expandedChanged();
    void replyChanged();

private:
    void present();
    void scheduleHide(double seconds);
    void finish(const std::string& notice);
    void refineFromBody(const MessageSummary& message);
    // Finds the shown conversation in the store and hands it to `then` (not called when
    // the message, the model or the conversation is gone).
    void withThread(std::function<void(AppModel&, const ThreadSummary&)> then);

    template <typename T>
    void assign(T& field, T value, void (NotchCenter::*changed)());
    void setMessage(std::optional<MessageSummary> message);
    void setNotice(std::optional<std::string> notice);
    void setBrief(std::optional<std::string> brief);
    void setExpanded(bool value);

    NotchEnvironment environment_;
    std::shared_ptr<Lifeline> lifeline_;
    QPointer<AppModel> model_;
    std::optional<MessageSummary> message_;
    int extra_ = 0;
    std::string preview_;
    std::optional<std::string> code_;
    std::optional<std::string> notice_;
    std::optional<std::string> brief_;
    bool expanded_ = false;
    std::string reply_;
    bool hovering_ = false;
    std::unique_ptr<AppTimer> hideTimer_;
    std::unique_ptr<AppTimer> orderOutTimer_;
    QString card_;
};

}  // namespace nimbra::app
