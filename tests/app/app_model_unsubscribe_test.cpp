// Leaving a mailing list from the app model over a real store: the toast for each outcome,
// archiving the sender's inbox mail with its count and Undo, the page opened for a sender
// that wants a confirmation, the sender remembered, and one request however often it is
// asked while one runs.
#include <QSignalSpy>
#include <QtTest>
#include <condition_variable>
#include <mutex>

#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// The one-click POST's stand-in for the network: records each request and answers 200, or
// holds the requests until the test lets them go.
class Poster final : public UnsubscribePoster {
public:
    std::optional<long> postOneClick(const std::string& url) const override {
        std::unique_lock lock(mutex_);
        urls_.push_back(url);
        changed_.wait_for(lock, nimbra::testing::hangGuard, [this] { return !holding_; });
        return 200;
    }
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<std::string> urls_;
    bool holding_ = false;
};

enum class WayOut { oneClick, pageOnly, none };

const std::string oneClickURL = "https://paper.example/leave?id=7";
const std::string pageURL = "https://paper.example/preferences";

// An inbox with three letters from one sender in account A, one of them carrying the way
// out, the same sender's letter in account B and a letter from someone else.
struct Newsletter {
    Newsletter(WayOut way, const std::string& from, double undoSeconds) {
        MailServiceEnvironment environment;
        environment.clock = f.time->coreClock();
        environment.unsubscribePoster = poster;
        f.service = std::make_shared<MailService>(f.store, 5.0, Keychain::inMemory(), environment);
        f.addAccount("A", "me@example.com");
        f.addAccount("B", "work@example.org");

        std::string listHeaders;
        if (way == WayOut::oneClick)
            listHeaders = "List-Unsubscribe: <" + oneClickURL + ">\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n";
        if (way == WayOut::pageOnly) listHeaders = "List-Unsubscribe: <" + pageURL + ">\r\n";
        const double now = AppModelFixture::start;
        letter = f.insert(FolderRole::inbox, 1,
                          {.messageID = "l1@x", .subject = "Issue 1", .from = from, .extra = listHeaders, .date = now - 60});
        f.saveBody(letter, "From: " + from + "\r\nSubject: Issue 1\r\n" + listHeaders, "This week.\r\n");
        f.insert(FolderRole::inbox, 2, {.messageID = "l2@x", .subject = "Issue 2", .from = from, .date = now - 7 * 86400});
        f.insert(FolderRole::inbox, 3, {.messageID = "l3@x", .subject = "Issue 3", .from = from, .date = now - 14 * 86400});
        f.insert(FolderRole::inbox, 4, {.messageID = "l4@x", .subject = "Issue 1 at work", .from = from, .date = now - 120},
                 "B");
        f.insert(FolderRole::inbox, 5, {.messageID = "a@x", .subject = "Lunch", .from = "Ann <ann@example.com>", .date = now - 30});
        f.prefs->setMarkRead(MarkReadMode::manually);
        f.prefs->setUndoSeconds(undoSeconds);
        model = &f.makeModel();
        f.reload();
    }

    ThreadSummary thread(const std::string& subject) const {
        for (const auto& t : model->threads())
            if (t.subject == subject) return t;
        return {};
    }
    // How many of the account's inbox threads come from the newsletter, as the store has them.
    std::size_t lettersInInbox(const std::string& account = "A") const {
        return f.service->inboxThreads("news@paper.example", account).size();
    }

    std::shared_ptr<Poster> poster = std::make_shared<Poster>();
    AppModelFixture f;
    MessageSummary letter;
    AppModel* model = nullptr;
};

}  // namespace

class AppModelUnsubscribeTest : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("archiveAll");
        QTest::addColumn<double>("undoSeconds");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("isError");
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<int>("lettersLeft");  // account A's inbox letters from the sender afterwards
        QTest::addColumn<bool>("opensPage");
        QTest::addColumn<bool>("recorded");

        const QString named = QStringLiteral("Paper Weekly <News@Paper.example>");
        const QString confirm =
            QStringLiteral("Paper Weekly needs you to confirm on their page, which is now open in your browser");
        const int oneClick = int(WayOut::oneClick), page = int(WayOut::pageOnly), none = int(WayOut::none);
        QTest::newRow("done, the mail kept") << oneClick << named << false << 5.0
                                             << "Unsubscribed from Paper Weekly" << false << false << 3 << false << true;
        QTest::newRow("done, the mail archived") << oneClick << named << true << 5.0
                                                 << "Unsubscribed from Paper Weekly and archived 3" << false << true << 0
                                                 << false << true;
        QTest::newRow("archived with no undo time") << oneClick << named << true << 0.0
                                                    << "Unsubscribed from Paper Weekly and archived 3" << false << false
                                                    << 0 << false << true;
        QTest::newRow("a page to confirm on") << page << named << false << 5.0 << confirm << false << false << 3 << true
                                              << true;
        QTest::newRow("a page, the mail archived") << page << named << true << 5.0 << confirm << false << true << 0 << true
                                                   << true;
        QTest::newRow("no way out") << none << named << true << 5.0
                                    << "Couldn't unsubscribe: This sender doesn't offer a way to unsubscribe." << true
                                    << false << 3 << false << false;
        QTest::newRow("a sender without a name") << oneClick << "News@Paper.example" << false << 5.0
                                                 << "Unsubscribed from News@Paper.example" << false << false << 3 << false
                                                 << true;
    }
    void outcomes() {
        QFETCH(int, way);
        QFETCH(QString, from);
        QFETCH(bool, archiveAll);
        QFETCH(double, undoSeconds);
        QFETCH(QString, toast);
        QFETCH(bool, isError);
        QFETCH(bool, canUndo);
        QFETCH(int, lettersLeft);
        QFETCH(bool, opensPage);
        QFETCH(bool, recorded);
        Newsletter n(WayOut(way), from.toStdString(), undoSeconds);
        AppModel& model = *n.model;
        const ThreadSummary letter = n.thread("Issue 1");
        QCOMPARE(letter.subject, std::string("Issue 1"));
        QCOMPARE(n.lettersInInbox(), std::size_t(3));
        model.select(letter.id());
        drain();

        model.unsubscribe(letter, archiveAll);
        QVERIFY(model.unsubscribing().count(letter.id()));
        drain();
        QVERIFY(model.unsubscribing().empty());
        QVERIFY(model.toast());
        QCOMPARE(QString::fromStdString(model.toast()->text), toast);
        QCOMPARE(model.toast()->isError, isError);
        QCOMPARE(model.toast()->canUndo(), canUndo);
        QVERIFY(!model.toast()->undoSendID);
        if (canUndo) QCOMPARE(model.toast()->undoGroups.size(), std::size_t(3));

        QCOMPARE(n.lettersInInbox(), std::size_t(lettersLeft));
        QCOMPARE(n.lettersInInbox("B"), std::size_t(1));  // another account's mail is not touched
        QCOMPARE(n.poster->urls(), way == int(WayOut::oneClick) ? std::vector<std::string>{oneClickURL}
                                                                : std::vector<std::string>{});
        QCOMPARE(n.f.opened, opensPage ? std::vector<std::string>{pageURL} : std::vector<std::string>{});
        QCOMPARE(model.unsubscribedSenders().count("news@paper.example") > 0, recorded);
        // Archiving takes the unsubscribed conversation out of the reader too.
        const bool deselected = archiveAll && !isError;
        QCOMPARE(model.selectedThreadID(),
                 deselected ? std::nullopt : std::optional<std::string>(letter.id()));
        // The other sender's mail stays whatever happens.
        n.f.reload();
        QCOMPARE(n.thread("Lunch").subject, std::string("Lunch"));
    }

    // Undo of the toast brings the archived letters back; the unsubscription stays.
    void undoBringsTheArchivedMailBack() {
        Newsletter n(WayOut::oneClick, "Paper Weekly <news@paper.example>", 5);
        AppModel& model = *n.model;
        model.unsubscribe(n.thread("Issue 1"), true);
        drain();
        QCOMPARE(n.lettersInInbox(), std::size_t(0));
        QVERIFY(model.toast() && model.toast()->canUndo());
        model.undo();
        drain();
        QCOMPARE(n.lettersInInbox(), std::size_t(3));
        n.f.reload();
        for (const char* subject : {"Issue 1", "Issue 2", "Issue 3"}) QCOMPARE(n.thread(subject).subject, std::string(subject));
        QVERIFY(model.unsubscribedSenders().count("news@paper.example"));
    }

    // A second call for the thread while the first runs asks the core nothing and shows no
    // toast of its own.
    void aSecondCallWhileOneRunsMakesNoRequest() {
        Newsletter n(WayOut::oneClick, "Paper Weekly <news@paper.example>", 5);
        AppModel& model = *n.model;
        const ThreadSummary letter = n.thread("Issue 1");
        QSignalSpy toasts(&model, &AppModel::toastChanged);
        n.poster->hold();
        model.unsubscribe(letter, false);
        QVERIFY(nimbra::testing::eventually([&] { return n.poster->urls().size() == 1; }));
        model.unsubscribe(letter, false);
        model.unsubscribe(letter, true);
        QCoreApplication::processEvents();  // the held request keeps a worker busy: no drain
        QVERIFY(model.unsubscribing().count(letter.id()));
        QCOMPARE(toasts.count(), 0);
        n.poster->release();
        drain();
        QCOMPARE(n.poster->urls().size(), std::size_t(1));
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(model.toast()->text, std::string("Unsubscribed from Paper Weekly"));
        QCOMPARE(n.lettersInInbox(), std::size_t(3));  // the ignored call's archiving never ran
        QVERIFY(model.unsubscribing().empty());
        // Once it has ended, the thread can be asked again.
        model.unsubscribe(letter, false);
        drain();
        QCOMPARE(n.poster->urls().size(), std::size_t(2));
    }
};

QTEST_GUILESS_MAIN(AppModelUnsubscribeTest)
#include "app_model_unsubscribe_test.moc"
