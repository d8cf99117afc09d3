// What the main window derives from a real model over a real store: the list header and
// empty state, the values of each row, the sidebar's folders, selection and cards, and the
// row actions that take more than one model call (reply, spam, copying a code).
#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

#include "list/ListState.h"
#include "list/ThreadRows.h"
#include "shell/SidebarState.h"
#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

Mail mail(const std::string& id, const std::string& subject, double date, const std::string& to = "Me <me@example.com>") {
    Mail m;
    m.messageID = id;
    m.subject = subject;
    m.date = date;
    m.to = to;
    return m;
}

// Two conversations in the inbox, one sent message, and the model with the view states.
struct Window {
    Window() {
        f.addAccount("A", "me@example.com");
        first = f.insert(FolderRole::inbox, 1, mail("1@x", "Budget", AppModelFixture::start - 60));
        second = f.insert(FolderRole::inbox, 2, mail("2@x", "Offsite", AppModelFixture::start - 120));
        f.insert(FolderRole::sent, 3, mail("3@x", "Plans", AppModelFixture::start - 180, "Bob <bob@example.com>, carol@example.com"));
        f.prefs->setMarkRead(MarkReadMode::manually);
        model = &f.makeModel();
        list.setAppModel(model);
        rows.setAppModel(model);
        sidebar.setAppModel(model);
        f.await([this](auto done) { model->start(done); });  // the launch's first load
    }
    QString role(int row, const char* name) const {
        const auto names = rows.roleNames();
        return rows.data(rows.index(row, 0), names.key(name)).toString();
    }
    AppModelFixture f;
    MessageSummary first, second;
    AppModel* model = nullptr;
    ListState list;
    ThreadRows rows;
    SidebarState sidebar;
};

}  // namespace

class ListStateTest : public QObject {
    Q_OBJECT
private slots:
    void headerFollowsTheMailbox() {
        Window w;
        QCOMPARE(w.list.title(), QStringLiteral("Inbox"));
        QCOMPARE(w.list.count(), 2);  // both unread
        QCOMPARE(w.list.placeName(), QStringLiteral("Inbox"));
        QCOMPARE(w.rows.count(), 2);
        w.model->open(Mailbox::search("budget"));
        QCOMPARE(w.list.title(), QStringLiteral("\u201Cbudget\u201D"));
        QVERIFY(w.list.isSearch());
        QCOMPARE(w.list.placeName(), QStringLiteral("Mail"));
        w.list.openInbox();
        QCOMPARE(*w.model->mailbox().role(), FolderRole::inbox);
        w.model->setAccountFilter(std::string("A"));
        QCOMPARE(w.list.chipAccountID(), QStringLiteral("A"));
        QCOMPARE(w.list.chipTitle(), QStringLiteral("me@example.com"));
        w.model->setAccountFilter(std::string("nobody"));
        QCOMPARE(w.list.chipAccountID(), QString());
    }

    void theHeaderChangesOnlyWhenAShownValueDoes() {
        Window w;
        // The launch's own attempt at the account's server, which refuses it, ends on the
        // session's thread and puts its notice in the header; on a busy machine that may come
        // after the launch's load, and it is news the header shows, not the check's.
        QVERIFY(QTest::qWaitFor([&w] {
            drain();
            return !w.list.property("notices").toList().isEmpty();
        }, nimbra::testing::qtHangGuardMs));
        QSignalSpy changes(&w.list, &ListState::changed);
        w.model->refresh();  // a check for mail: the model says so, the header shows nothing of it
        drain();
        w.f.time->advance(1);
        // The check's attempt ends on the session's thread, which a busy machine may run late;
        // until its end has reached the model, the model looks again after each short pause
        // on the test's clock, which moves here only once the model sees no attempt under way.
        QVERIFY(QTest::qWaitFor([&w] {
            drain();
            if (!w.model->isSyncing()) return true;
            const auto& states = w.model->syncStates();
            if (std::none_of(states.begin(), states.end(),
                             [](const auto& s) { return s.second.kind == SyncState::Kind::syncing; }))
                w.f.time->advance(0.25);
            return false;
        }, nimbra::testing::qtHangGuardMs));
        QCOMPARE(changes.count(), 0);
        w.model->open(Mailbox::search("budget"));
        QVERIFY(changes.count() > 0);
        QCOMPARE(w.list.title(), QStringLiteral("\u201Cbudget\u201D"));
    }

    void emptyStateOfAFilteredList() {
        Window w;
        w.model->setListFilter(ListFilter::attachments);
        w.f.reload();
        QCOMPARE(w.rows.count(), 0);
        QCOMPARE(w.list.emptyTitle(), QStringLiteral("Nothing matches this filter"));
        QCOMPARE(w.list.filterLabel(), QStringLiteral("With Attachments"));
    }

    void rowsNameRecipientsInSent() {
        Window w;
        QCOMPARE(w.role(0, "personLine"), QStringLiteral("Ann Example"));
        QCOMPARE(w.role(0, "subjectShown"), QStringLiteral("Budget"));
        QCOMPARE(w.rows.data(w.rows.index(0, 0), w.rows.roleNames().key("unread")).toBool(), true);
        QCOMPARE(w.rows.indexOf(QString::fromStdString(*w.f.threadID(w.second))), 1);
        w.model->open(Mailbox::scope(MailboxScope::role(FolderRole::sent)));
        w.f.reload();
        QCOMPARE(w.rows.count(), 1);
        QCOMPARE(w.role(0, "personLine"), QStringLiteral("To: Bob, carol@example.com"));
        QCOMPARE(w.role(0, "personEmail"), QStringLiteral("bob@example.com"));
    }

    void groupTitlesOnlyWithDateGrouping() {
        Window w;
        w.f.prefs->setGroupByDate(false);
        QCOMPARE(w.role(0, "groupTitle"), QString());
        w.f.prefs->setGroupByDate(true);
        QVERIFY(!w.role(0, "groupTitle").isEmpty());
        QCOMPARE(w.role(0, "groupTitle"), w.role(1, "groupTitle"));
        w.model->open(Mailbox::scope(MailboxScope::needsReply()));
        w.f.reload();
        for (int i = 0; i < w.rows.count(); ++i) QCOMPARE(w.role(i, "groupTitle"), QString());
    }

    void replyFromTheMenuAnswersTheClickedConversation() {
        Window w;
        w.model->select(*w.f.threadID(w.first));
        drain();
        w.list.replyToThread(QString::fromStdString(*w.f.threadID(w.second)));
        QTRY_VERIFY(w.model->inlineComposeID().has_value());
        const ComposeDraft& draft = w.model->drafts().at(*w.model->inlineComposeID());
        QCOMPARE(draft.subject, std::string("Re: Offsite"));
        QVERIFY(draft.replyThread);
        QCOMPARE(draft.replyThread->id(), *w.f.threadID(w.second));
    }

    void spamMovesTheClickedConversation() {
        Window w;
        w.list.markSpam(QString::fromStdString(*w.f.threadID(w.second)));
        QCOMPARE(w.model->threads().size(), std::size_t(1));
        QCOMPARE(w.model->threads()[0].subject, std::string("Budget"));
        drain();
        QVERIFY(w.model->toast());
        QCOMPARE(w.model->toast()->text, std::string("Marked as spam"));
    }

    void copyingACodeFillsTheClipboardAndSaysSo() {
        Window w;
        w.list.copyCode(QStringLiteral("482913"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("482913"));
        QVERIFY(w.model->toast());
        QCOMPARE(w.model->toast()->text, std::string("Copied 482913"));
        QVERIFY(!w.model->toast()->canUndo());
        QCOMPARE(w.model->selectedThreadID(), std::nullopt);  // the selection stays as it was
    }

    void signInCodesShowOnlyForRecentConversations() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // The code window counts from the wall clock the rows are drawn at.
        const double now = Date::now().secondsSince1970;
        f.insert(FolderRole::inbox, 1, mail("1@x", "Your verification code is 482913", now - 3600));
        f.insert(FolderRole::inbox, 2, mail("2@x", "Your verification code is 777111", now - 4 * 86400));
        AppModel& model = f.makeModel();
        ThreadRows rows;
        rows.setAppModel(&model);
        f.reload();
        const int code = rows.roleNames().key("loginCode");
        QCOMPARE(rows.data(rows.index(0, 0), code).toString(), QStringLiteral("482913"));
        QCOMPARE(rows.data(rows.index(1, 0), code).toString(), QString());
    }

    void theMinuteTickRedrawsRowsOnlyWhenATimedTextChanges() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        // Local noon of a day ahead; the ticks below name the moments they stand for.
        LocalCalendar calendar;
        const Date noon = *calendar.settingHour(Date::now().adding(10 * 86400), 12);
        const Date codeEnds = noon.adding(3600), snoozeEnds = noon.adding(1800);
        const double codeWindow = 3 * 86400;
        f.insert(FolderRole::inbox, 1,
                 mail("1@x", "Your verification code is 482913", codeEnds.secondsSince1970 - codeWindow));
        f.insert(FolderRole::inbox, 2, mail("2@x", "Quarterly numbers", noon.secondsSince1970 - 30 * 86400));
        const MessageSummary snoozed = f.insert(FolderRole::inbox, 3, mail("3@x", "Offsite", noon.secondsSince1970 - 86400));
        f.store->snooze("A", snoozed.threadKey, snoozeEnds);
        AppModel& model = f.makeModel();
        ThreadRows rows;
        rows.setAppModel(&model);
        model.open(Mailbox::scope(MailboxScope::snoozed()));
        f.reload();
        QCOMPARE(rows.count(), 1);
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        rows.clockTick(noon);
        changes.clear();
        rows.clockTick(noon.adding(60));  // nothing of the row depends on this minute
        QCOMPARE(changes.count(), 0);
        rows.clockTick(snoozeEnds.adding(30));  // "Back …" gives way to the snippet
        QVERIFY(changes.count() > 0);

        model.open(Mailbox::scope(MailboxScope::role(FolderRole::inbox)));
        f.reload();
        QCOMPARE(rows.count(), 2);
        const Date tomorrow = calendar.startOfDay(*calendar.addingDays(noon, 1));
        struct Tick {
            const char* what;
            Date at;
            bool redraws;
        };
        const Tick ticks[] = {
            {"a minute on, nothing due", snoozeEnds.adding(90), false},
            {"the sign-in code's window closes", codeEnds.adding(20), true},
            {"a minute later", codeEnds.adding(80), false},
            {"later the same day", noon.adding(6 * 3600), false},
            {"just after midnight: dates and date groups move on", tomorrow.adding(40), true},
            {"a minute later", tomorrow.adding(100), false},
            {"the clock set back to the day before", noon, true},
        };
        for (const Tick& tick : ticks) {
            changes.clear();
            rows.clockTick(tick.at);
            QVERIFY2((changes.count() > 0) == tick.redraws, tick.what);
        }
    }

    void theRowsWakeOnlyWhenATimedTextIsDue() {
        // No tick each minute: one timer on the model's clock for the next moment a row's
        // text changes, here a sign-in code's window closing, then midnight.
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const double codeWindow = 3 * 86400;
        const Date codeEnds{AppModelFixture::start + 1800};
        f.insert(FolderRole::inbox, 1,
                 mail("1@x", "Your verification code is 482913", codeEnds.secondsSince1970 - codeWindow));
        f.insert(FolderRole::inbox, 2, mail("2@x", "Quarterly numbers", AppModelFixture::start - 30 * 86400));
        AppModel& model = f.makeModel();
        ThreadRows rows;
        rows.setAppModel(&model);
        f.reload();
        QCOMPARE(rows.count(), 2);
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        const auto redraws = [&changes] {
            int redrawn = 0;
            for (const QList<QVariant>& change : changes)
                if (change.at(2).value<QList<int>>().contains(ThreadRows::ShortDateRole)) ++redrawn;
            changes.clear();
            return redrawn;
        };
        LocalCalendar calendar;
        const Date midnight = calendar.startOfDay(*calendar.addingDays(codeEnds.adding(60), 1));
        struct Step {
            const char* what;
            Date until;
            int redraws;
        };
        const Step steps[] = {
            {"up to just before the code's window closes", codeEnds.adding(-5), 0},
            {"the code's window closes", codeEnds.adding(5), 1},
            {"up to just before midnight", midnight.adding(-5), 0},
            {"midnight: dates and date groups move on", midnight.adding(5), 1},
        };
        for (const Step& step : steps) {
            f.time->advance(step.until.timeIntervalSince(f.time->now()));
            QVERIFY2(redraws() == step.redraws, step.what);
        }
    }

    void aDraftLeftWithContentGetsACard() {
        Window w;
        w.model->compose("bob@example.com", "Lunch plans", "");
        QVERIFY(w.model->inlineComposeID());
        QVERIFY(w.sidebar.draftCards().isEmpty());  // open inline: no card
        w.model->closeInlineCompose();
        QCOMPARE(w.sidebar.draftCards().size(), 1);
        const QVariantMap card = w.sidebar.draftCards()[0].toMap();
        QCOMPARE(card[QStringLiteral("title")].toString(), QStringLiteral("Lunch plans"));
        QCOMPARE(card[QStringLiteral("detail")].toString(), QStringLiteral("To bob@example.com"));
        QVERIFY(w.sidebar.hasCards());
        w.model->discardDraft(card[QStringLiteral("id")].toString().toStdString());
        QVERIFY(w.sidebar.draftCards().isEmpty());
        QVERIFY(!w.sidebar.hasCards());
    }

    void theSidebarLooksAtTheClockOnlyWhileACardDependsOnIt() {
        Window w;
        QVERIFY(!w.sidebar.clockRunning());  // no scheduled message, no reminder
        w.model->compose("bob@example.com", "Lunch plans", "");
        w.model->closeInlineCompose();
        QCOMPARE(w.sidebar.draftCards().size(), 1);
        QVERIFY(!w.sidebar.clockRunning());  // a draft's card shows no time
        ComposeDraft draft = w.model->drafts().at(w.sidebar.draftCards()[0].toMap()[QStringLiteral("id")].toString().toStdString());
        w.model->sendLater(draft, Date{AppModelFixture::start + 3600});
        QTRY_COMPARE(w.sidebar.scheduledCards().size(), 1);
        QVERIFY(w.sidebar.clockRunning());  // "Sends …" moves on with the day
        w.model->deleteScheduled(w.model->scheduled().front());
        QTRY_VERIFY(w.sidebar.scheduledCards().isEmpty());
        QVERIFY(!w.sidebar.clockRunning());
        w.f.store->addFollowUp("A", "1@x", "Budget", {{"", "bob@example.com"}}, Date{AppModelFixture::start - 100},
                               Date{AppModelFixture::start + 3600});
        w.f.reload();
        QVERIFY(!w.model->followUps().empty());
        QVERIFY(w.sidebar.clockRunning());  // a reminder falls due with time
    }

    void aReminderCardTurnsDueAtItsMomentOnTheModelsClock() {
        Window w;
        const Date due{AppModelFixture::start + 3600};
        w.f.store->addFollowUp("A", "1@x", "Budget", {{"", "bob@example.com"}}, Date{AppModelFixture::start - 100}, due);
        w.f.reload();
        QCOMPARE(w.sidebar.followUpCards().size(), 1);
        const auto detail = [&w] { return w.sidebar.followUpCards()[0].toMap()[QStringLiteral("detail")].toString(); };
        QVERIFY2(detail().startsWith(QStringLiteral("Reminds")), qPrintable(detail()));
        w.f.time->advance(due.timeIntervalSince(w.f.time->now()) - 5);
        QVERIFY2(detail().startsWith(QStringLiteral("Reminds")), qPrintable(detail()));
        w.f.time->advance(10);  // no tick in between: the card looks at the clock when it falls due
        QCOMPARE(detail(), QStringLiteral("No reply from bob@example.com"));
    }

    void sidebarListsOwnFoldersAndKnowsTheOpenMailbox() {
        Window w;
        QCOMPARE(w.sidebar.folderRows().count(), 1);
        QCOMPARE(w.sidebar.folderRows().name(0), QStringLiteral("Projects"));
        QVERIFY(w.sidebar.isCurrent(QStringLiteral("role"), QStringLiteral("inbox")));
        w.sidebar.open(QStringLiteral("flagged"));
        QVERIFY(w.sidebar.isCurrent(QStringLiteral("flagged")));
        QVERIFY(!w.sidebar.isCurrent(QStringLiteral("role"), QStringLiteral("inbox")));
        // A role row carries the account filter.
        w.model->setAccountFilter(std::string("A"));
        w.sidebar.open(QStringLiteral("role"), QStringLiteral("sent"));
        QCOMPARE(w.model->mailbox(), Mailbox::scope(MailboxScope::role(FolderRole::sent, std::string("A"))));
        QVERIFY(w.sidebar.isCurrent(QStringLiteral("role"), QStringLiteral("sent")));
        w.sidebar.open(QStringLiteral("role"), QStringLiteral("no such role"));  // ignored
        QVERIFY(w.sidebar.isCurrent(QStringLiteral("role"), QStringLiteral("sent")));
        QVERIFY(!w.sidebar.hasCards());
    }

    void folderNamesShowWithoutDirectionControlsAndWithVisibleControls() {
        // A right-to-left override would make "Photos gpj.exe" read "Photos exe.jpg".
        const std::string raw = "Photos \u202Egpj.exe\a\u2066x";
        const QString shown = QStringLiteral("Photos gpj.exe\\u0007x");
        Window w;
        w.f.store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox},
                                     {"Sent", "Sent", FolderRole::sent},
                                     {"Photos", raw, FolderRole::other}});
        w.f.reload();
        QCOMPARE(w.sidebar.folderRows().count(), 1);
        QCOMPARE(w.sidebar.folderRows().name(0), shown);
        QVariantMap listed;
        for (const QVariant& folder : w.model->property("folders").toMap()[QStringLiteral("A")].toList())
            if (folder.toMap()[QStringLiteral("path")] == QStringLiteral("Photos")) listed = folder.toMap();
        QCOMPARE(listed[QStringLiteral("name")].toString(), shown);  // the path stays the server's, for commands
        w.sidebar.open(QStringLiteral("folder"), w.sidebar.folderRows().id(0));
        QCOMPARE(w.list.title(), shown);
    }
};

QTEST_MAIN(ListStateTest)
#include "list_state_test.moc"
