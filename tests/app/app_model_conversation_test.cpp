// The reader: how recipients are named, which messages open, bodies read from the store or failing without a
// server, the mark-read pause, and results for a thread no longer selected.
#include <QJSEngine>
#include <QTcpServer>
#include <QtTest>

#include "../support/Eventually.h"
#include "model/MessageListModel.h"
#include "net/MailError.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

struct Thread {
    explicit Thread(AppModelFixture& f) {
        f.addAccount("A", "me@example.com");
        first = f.insert(FolderRole::inbox, 1,
                         {.messageID = "t1@x", .subject = "Plans", .date = 1'699'000'000, .flags = {"\\Seen"}});
        second = f.insert(FolderRole::inbox, 2,
                          {.messageID = "t2@x", .subject = "Re: Plans", .references = "<t1@x>",
                           .date = 1'699'000'100, .flags = {"\\Seen"}});
        other = f.insert(FolderRole::inbox, 3, {.messageID = "o@x", .subject = "Other", .date = 1'698'000'000});
    }
    MessageSummary first, second, other;
};

// The model over the fixture's store, its list read and the conversation of `m` open.
AppModel& openConversation(AppModelFixture& f, const MessageSummary& m) {
    AppModel& model = f.makeModel();
    f.reload();
    model.select(f.threadID(m));
    drain();
    return model;
}

// A short note, a statement of some megabytes and a short reply, each its own conversation;
// the note and then the statement have been read.
struct HeavyReading {
    MessageSummary note, big, reply;
};
HeavyReading readNoteThenStatement(AppModelFixture& f) {
    f.addAccount("A", "me@example.com");
    HeavyReading r;
    r.note = f.insert(FolderRole::inbox, 1, {.messageID = "note@x", .subject = "Note", .date = 1'690'000'001.0});
    f.saveBody(r.note, "Subject: Note\r\n", "A short note\r\n");
    r.big = f.insert(FolderRole::inbox, 2, {.messageID = "big@x", .subject = "Statement", .date = 1'690'000'002.0});
    std::string statement;
    for (int line = 0; line < 40'000; ++line) statement += "Line " + std::to_string(line) + " of the statement\r\n";
    f.saveBody(r.big, "Subject: Statement\r\n", statement);
    r.reply = f.insert(FolderRole::inbox, 3, {.messageID = "reply@x", .subject = "Reply", .date = 1'690'000'003.0});
    f.saveBody(r.reply, "Subject: Reply\r\n", "Thanks\r\n");
    AppModel& model = openConversation(f, r.note);
    model.select(f.threadID(r.big));
    drain();
    return r;
}

}  // namespace

class AppModelConversationTest : public QObject {
    Q_OBJECT
private slots:
    void markReadFollowsThePreference_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("wait");
        QTest::addColumn<bool>("read");
        QTest::newRow("after a pause, not yet") << "afterPause" << 0.69 << false;
        QTest::newRow("after a pause") << "afterPause" << 0.71 << true;
        QTest::newRow("immediately") << "immediately" << 0.0 << true;
        QTest::newRow("manually") << "manually" << 5.0 << false;
    }
    void markReadFollowsThePreference() {
        QFETCH(QString, mode);
        QFETCH(double, wait);
        AppModelFixture f;
        Thread t(f);
        f.prefs->setMarkReadRaw(mode);
        AppModel& model = openConversation(f, t.other);
        f.time->advance(wait);
        drain();
        QTEST(f.store->thread("A", t.other.threadKey)->unreadCount == 0, "read");
    }

    void selectingAnotherThreadWithinThePauseLeavesItUnread() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = openConversation(f, t.other);
        f.time->advance(0.5);
        model.select(f.threadID(t.first));  // a read thread: no delay, but the pending one is cancelled
        drain();
        f.time->advance(1);
        drain();
        QCOMPARE(f.store->thread("A", t.other.threadKey)->unreadCount, 1);
    }

    // The expanded card's "to" line names each recipient, by address only when there is no name.
    void recipientsAreNamedLikeTheReaderShowsThem() {
        MessageSummary m;
        m.id = 1;
        m.to = {{"Ann Lee", "ann@example.com"}, {"", "bob@example.com"}};
        m.cc = {{"Cy", "cy@example.com"}};
        MessageListModel rows;
        rows.setMessages({m});
        const QModelIndex row = rows.index(0);
        QCOMPARE(rows.data(row, MessageListModel::ToRole).toString(), QStringLiteral("Ann Lee, bob@example.com"));
        QCOMPARE(rows.data(row, MessageListModel::CcRole).toString(), QStringLiteral("Cy"));
    }

    // The reader reads the selected row from the model: it follows the selection and the
    // row's changes in the list, and is null with nothing selected.
    void theSelectedThreadFollowsTheSelectionAndTheList() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = f.makeModel();
        f.reload();
        QVERIFY(model.property("selectedThread").isNull());

        QSignalSpy changed(&model, &AppModel::selectedThreadChanged);
        model.select(f.threadID(t.other));
        drain();
        QVERIFY(changed.count() > 0);
        QVariantMap thread = model.property("selectedThread").toMap();
        QCOMPARE(thread.value("id").toString(), QString::fromStdString(*f.threadID(t.other)));
        QCOMPARE(thread.value("accountID").toString(), QStringLiteral("A"));
        QCOMPARE(thread.value("subject").toString(), QStringLiteral("Other"));
        QVERIFY(thread.contains("from") && thread.contains("date") && thread.contains("triage"));
        QVERIFY(!thread.value("flagged").toBool());

        changed.clear();
        model.toggleStarSelected();
        drain();
        f.reload();
        QVERIFY(model.property("selectedThread").toMap().value("flagged").toBool());
        QVERIFY(changed.count() > 0);

        model.select(f.threadID(t.first));
        drain();
        QCOMPARE(model.property("selectedThread").toMap().value("subject").toString(), QStringLiteral("Re: Plans"));
        model.select(std::nullopt);
        drain();
        QVERIFY(model.property("selectedThread").isNull());
    }

    void opensTheNewestAndTheUnreadMessages() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(t.first));
        QVERIFY(model.isOpeningConversation());
        drain();
        QVERIFY(!model.isOpeningConversation());
        QCOMPARE(model.conversation().size(), 2u);
        QCOMPARE(model.expanded(), (std::set<std::int64_t>{t.second.id}));

        // Mail that arrives while the thread is open opens by itself; folded ones stay folded.
        const auto third = f.insert(FolderRole::inbox, 4,
                                    {.messageID = "t3@x", .subject = "Re: Plans", .references = "<t1@x> <t2@x>",
                                     .date = 1'699'000'200, .flags = {"\\Seen"}});
        model.toggleExpanded(t.second);
        f.reload();
        QCOMPARE(model.conversation().size(), 3u);
        QCOMPARE(model.expanded(), (std::set<std::int64_t>{third.id}));
    }

    void expandAllOpensEveryMessage() {
        AppModelFixture f;
        Thread t(f);
        f.prefs->setExpandAll(true);
        AppModel& model = openConversation(f, t.first);
        QCOMPARE(model.expanded(), (std::set<std::int64_t>{t.first.id, t.second.id}));
    }

    void aResultForAThreadNoLongerSelectedIsDropped() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = f.makeModel();
        f.reload();
        // Both loads are in flight at once; only the second selection's result may land.
        model.select(f.threadID(t.first));
        model.select(f.threadID(t.other));
        drain();
        QCOMPARE(model.conversationKey(), f.threadID(t.other));
        QCOMPARE(model.conversation().size(), 1u);
        QCOMPARE(model.conversation().front().id, t.other.id);
        model.select(std::nullopt);
        drain();
        QVERIFY(model.conversation().empty());
        QVERIFY(!model.conversationKey());
    }

    void bodiesFromTheStoreAndFailuresWithoutAServer() {
        AppModelFixture f;
        Thread t(f);
        f.saveBody(t.second, "From: Ann <ann@example.com>\r\nSubject: Re: Plans\r\nContent-Type: text/plain\r\n",
                   "Thursday works for me.\r\n");
        AppModel& model = f.makeModel();
        f.reload();
        QSignalSpy loading(&model, &AppModel::loadingBodiesChanged);
        model.select(f.threadID(t.first));
        drain();
        QVERIFY(model.prepared().count(t.second.id));
        // A stored body comes with the conversation being opened, not a worker round later.
        QCOMPARE(loading.count(), 0);
        QVERIFY(model.prepared().at(t.second.id).linkedText);
        QCOMPARE(model.prepared().at(t.second.id).linkedText->text.substr(0, 22), std::string("Thursday works for me."));
        QCOMPARE(model.bodyText(t.second.id).left(22), QStringLiteral("Thursday works for me."));
        QVERIFY(model.loadingBodies().empty());

        model.toggleExpanded(t.first);  // no stored body and no session to fetch it
        drain();
        QCOMPARE(model.bodyErrors().at(t.first.id), std::string("This account is not connected."));
        QVERIFY(!model.bodies().count(t.first.id));

        f.saveBody(t.first, "From: Ann <ann@example.com>\r\nSubject: Plans\r\n", "Shall we meet?\r\n");
        model.loadBody(t.first);
        QVERIFY(!model.bodyErrors().count(t.first.id));  // cleared before trying again
        drain();
        QVERIFY(model.prepared().count(t.first.id));
    }

    // A message the server no longer has (deleted from another device just before it
    // opened) is found gone when the sync takes its row away: its card stays, open, and
    // says so; the reader stays on its conversation though the row left the list. A
    // message that only left this folder (a copy remains) or that the user moved away is
    // no such card.
    void aMessageGoneFromTheServerSaysSoInItsCard() {
        AppModelFixture f;
        Thread t(f);
        const std::int64_t inbox = f.store->folder("A", FolderRole::inbox)->id;
        AppModel& model = f.makeModel();
        f.reload();
        const QString sentence = QStringLiteral("This message is no longer on the server.");
        auto error = [&](const MessageSummary& m) {
            const auto found = model.bodyErrors().find(m.id);
            return found == model.bodyErrors().end() ? QString() : QString::fromStdString(found->second);
        };
        auto shown = [&] {
            std::vector<std::int64_t> ids;
            for (const auto& m : model.conversation()) ids.push_back(m.id);
            return ids;
        };
        auto listed = [&](const MessageSummary& m) {
            return std::any_of(model.threads().begin(), model.threads().end(),
                               [&](const ThreadSummary& thread) { return thread.id() == *f.threadID(m); });
        };

        // A conversation of one: its row leaves the list, the reader keeps the card.
        model.select(f.threadID(t.other));
        drain();
        f.store->reconcile(inbox, {3, 3}, {});
        f.reload();
        QVERIFY(!listed(t.other));
        QCOMPARE(model.property("selectedThread").toMap().value("id").toString(), QString::fromStdString(*f.threadID(t.other)));
        QCOMPARE(shown(), std::vector<std::int64_t>{t.other.id});
        QCOMPARE(error(t.other), sentence);
        QVERIFY(model.expanded().count(t.other.id));
        model.loadBody(t.other);  // "Retry" says it again
        drain();
        QCOMPARE(error(t.other), sentence);
        f.reload();  // and it stays until the user moves on
        QCOMPARE(shown(), std::vector<std::int64_t>{t.other.id});

        // In a conversation of two, the other message stays as it was.
        model.select(f.threadID(t.second));
        drain();
        QCOMPARE(shown(), (std::vector<std::int64_t>{t.first.id, t.second.id}));
        f.store->reconcile(inbox, {1, 2}, {{2, {"\\Seen"}}});
        f.reload();
        QCOMPARE(shown(), (std::vector<std::int64_t>{t.first.id, t.second.id}));
        QCOMPARE(error(t.first), sentence);
        QVERIFY(error(t.second) != sentence);
    }

    // The folder is read again under a new numbering (made again on the server with the same
    // mail, say): its rows go and its messages come back as new rows of that folder, their
    // bodies not yet stored. The conversation on show takes the new rows, and no card says
    // that its message is gone.
    void aFolderReadAgainLeavesNoMessageGone() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = openConversation(f, t.second);
        QCOMPARE(model.conversation().size(), std::size_t(2));

        f.store->resetFolder(f.store->folder("A", FolderRole::inbox)->id);
        const auto first = f.insert(FolderRole::inbox, 11,
                                    {.messageID = "t1@x", .subject = "Plans", .date = 1'699'000'000, .flags = {"\\Seen"}});
        const auto second = f.insert(FolderRole::inbox, 12,
                                     {.messageID = "t2@x", .subject = "Re: Plans", .references = "<t1@x>",
                                      .date = 1'699'000'100, .flags = {"\\Seen"}});
        f.reload();
        std::vector<std::int64_t> shown;
        for (const auto& m : model.conversation()) shown.push_back(m.id);
        QCOMPARE(shown, (std::vector<std::int64_t>{first.id, second.id}));
        for (const auto& [id, error] : model.bodyErrors()) QVERIFY2(error != MailError::noLongerOnServer, error.c_str());
    }

    void aThreadLeavingTheListForAnotherReasonClosesTheReader() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = f.makeModel();
        f.reload();
        auto saysGone = [&](std::int64_t id) {
            const auto found = model.bodyErrors().find(id);
            return found != model.bodyErrors().end() && found->second == MailError::noLongerOnServer;
        };
        // Filed elsewhere by the user: still stored (hidden until the server has done it).
        model.select(f.threadID(t.other));
        drain();
        f.store->move({t.other}, FolderRole::archive, 60);
        f.reload();
        QVERIFY(model.property("selectedThread").isNull());
        QVERIFY(model.conversation().empty());
        QVERIFY(!saysGone(t.other.id));

        // Moved by another device: the copy in the archive stands for it.
        model.select(f.threadID(t.second));
        drain();
        const auto archived = f.insert(FolderRole::archive, 7,
                                       {.messageID = "t2@x", .subject = "Re: Plans", .references = "<t1@x>",
                                        .date = 1'699'000'100, .flags = {"\\Seen"}});
        f.store->reconcile(f.store->folder("A", FolderRole::inbox)->id, {2, 2}, {});
        f.reload();
        QVERIFY(std::none_of(model.conversation().begin(), model.conversation().end(),
                             [&](const MessageSummary& m) { return saysGone(m.id); }));
        QVERIFY(std::any_of(model.conversation().begin(), model.conversation().end(),
                            [&](const MessageSummary& m) { return m.id == archived.id; }));
    }

    // A body that failed while its server was out of reach and has been stored since comes
    // with the conversation opened again, without the old error.
    void aBodyStoredAfterAFailureShowsWithoutTheError() {
        AppModelFixture f;
        Thread t(f);
        AppModel& model = openConversation(f, t.first);
        QCOMPARE(model.bodyErrors().at(t.second.id), std::string("This account is not connected."));
        f.saveBody(t.second, "From: Ann <ann@example.com>\r\nSubject: Re: Plans\r\n", "Thursday works for me.\r\n");
        model.select(std::nullopt);
        drain();
        model.select(f.threadID(t.first));
        drain();
        QVERIFY(model.prepared().count(t.second.id));
        QVERIFY(!model.bodyErrors().count(t.second.id));
    }

    // What the reader's views read of an HTML message with a remote image, an attachment and
    // a one-click way out, and what they write back.
    void theReaderSeesTheHTMLDocumentsAttachmentsAndWaysOut() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        const std::string listHeaders =
            "List-Unsubscribe: <https://shop.example/u?1>\r\nList-Unsubscribe-Post: List-Unsubscribe=One-Click\r\n";
        const auto news = f.insert(FolderRole::inbox, 1,
                                   {.messageID = "n@x", .subject = "News", .from = "Shop <news@shop.example>",
                                    .extra = listHeaders});
        f.insert(FolderRole::inbox, 2, {.messageID = "m@x", .subject = "More", .from = "Shop <news@shop.example>"});
        f.saveBody(news,
                   "From: Shop <news@shop.example>\r\nSubject: News\r\n" + listHeaders +
                       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n",
                   "--b\r\nContent-Type: text/html\r\n\r\n<p>Sale <img src=\"https://cdn.shop.example/banner.png\"></p>\r\n"
                   "--b\r\nContent-Type: application/pdf\r\n"
                   "Content-Disposition: attachment; filename=\"price list.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQ=\r\n--b--\r\n");
        AppModel& model = f.makeModel();
        f.reload();
        const std::string threadID = *f.threadID(news);
        model.select(threadID);
        drain();
        QCOMPARE(model.property("conversationKey").toString(), QString::fromStdString(threadID));
        QCOMPARE(model.property("loadingBodies").toList(), QVariantList());
        QVERIFY(model.hasBody(news.id));

        const QVariantMap prepared = model.preparedBody(news.id).toMap();
        QVERIFY(prepared.value("hasRemoteImages").toBool());
        QVERIFY(prepared.value("allowed").toMap().value("html").toString().contains("cdn.shop.example/banner.png"));
        QVERIFY(prepared.value("blocked").toMap().value("html").toString().contains("Sale"));
        QVERIFY(!prepared.contains("linkedText"));  // HTML mail shows its documents
        QVERIFY(model.preparedBody(news.id + 1000).isNull());

        const QVariantList attachments = model.attachments(news.id);
        QCOMPARE(attachments.size(), 1);
        const QVariantMap pdf = attachments.front().toMap();
        QCOMPARE(pdf.value("filename").toString(), QStringLiteral("price list.pdf"));
        QCOMPARE(pdf.value("mimeType").toString(), QStringLiteral("application/pdf"));
        QCOMPARE(pdf.value("size").toLongLong(), 8);
        QCOMPARE(model.attachmentData(news.id, pdf.value("id").toLongLong()), QByteArray("%PDF-1.4"));
        QCOMPARE(model.attachmentData(news.id, 99), QByteArray());

        QSignalSpy images(&model, &AppModel::imagesAllowedChanged);
        QVERIFY(!model.areImagesAllowed(news.id));
        model.allowImages(news.id);
        model.allowImages(news.id);
        QVERIFY(model.areImagesAllowed(news.id));
        QCOMPARE(images.count(), 1);

        const QVariantMap options = model.property("unsubscribeOptions").toMap().value(QString::fromStdString(threadID)).toMap();
        QCOMPARE(options.value("oneClick").toString(), QStringLiteral("https://shop.example/u?1"));
        QVERIFY(!options.contains("mailto"));
        QCOMPARE(model.property("unsubscribedSenders").toStringList(), QStringList());

        // The unsubscribe button counts the sender's inbox threads through a script callback.
        QJSEngine engine;
        QJSEngine::setObjectOwnership(&model, QJSEngine::CppOwnership);
        engine.globalObject().setProperty("model", engine.newQObject(&model));
        const QJSValue asked = engine.evaluate("var counted = -1; model.inboxThreadCount('news@shop.example', 'A', "
                                               "function (n) { counted = n; });");
        QVERIFY2(!asked.isError(), qPrintable(asked.toString()));
        QTRY_COMPARE(engine.globalObject().property("counted").toInt(), 2);

        // The header's menu answers that very message.
        model.replyToMessage("forward", news.id);
        drain();
        QVERIFY(std::any_of(model.drafts().begin(), model.drafts().end(),
                            [](const auto& entry) { return entry.second.subject == "Fwd: News"; }));
    }

    void aStoredSummaryIsShownOnlyForTheThreadsCurrentDate() {
        AppModelFixture f;
        Thread t(f);
        const auto thread = *f.store->thread("A", t.first.threadKey);
        const auto seconds = static_cast<std::int64_t>(thread.date.secondsSince1970);
        f.store->setSetting("summary." + thread.id(), std::to_string(seconds) + "|Ann | Bob agree on Thursday.");
        f.store->setSetting("summary.A|" + t.other.threadKey, "12|Stale text");
        AppModel& model = f.makeModel();
        f.reload();
        model.select(thread.id());
        drain();
        QCOMPARE(model.summaries().at(thread.id()), std::string("Ann | Bob agree on Thursday."));
        model.select(f.threadID(t.other));
        drain();
        QVERIFY(!model.summaries().count(*f.threadID(t.other)));
    }

    // Past the cache limit the bodies of earlier conversations go all at once; those of the
    // conversation on screen stay, so its cards keep showing them.
    void theCacheLimitKeepsTheBodiesOnScreen() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com");
        std::vector<MessageSummary> earlier;
        for (std::uint32_t uid = 1; uid <= 82; ++uid) {
            const std::string n = std::to_string(uid);
            const auto m = f.insert(FolderRole::inbox, uid,
                                    {.messageID = n + "@x", .subject = "Note " + n, .date = 1'690'000'000.0 + uid});
            f.saveBody(m, "Subject: Note " + n + "\r\n", "Text " + n + "\r\n");
            earlier.push_back(m);
        }
        const MessageSummary shown = earlier.back();
        earlier.pop_back();
        AppModel& model = openConversation(f, shown);
        QVERIFY(model.bodies().count(shown.id));
        for (const auto& m : earlier) model.loadBody(m);
        drain();
        QVERIFY(model.bodies().size() < 82);  // the limit was passed
        QVERIFY(model.bodies().count(shown.id));
        QVERIFY(model.prepared().count(shown.id));
        QVERIFY(model.hasBody(qint64(shown.id)));
    }

    // Small bodies of earlier conversations stay for a quick return, but once the held bodies
    // weigh more than a few newsletters, the next body read sends the earlier ones away: a
    // big mail read once no longer stays in memory for the next eighty.
    void heavyBodiesOfEarlierConversationsGo() {
        AppModelFixture f;
        const HeavyReading r = readNoteThenStatement(f);
        AppModel& model = *f.model;
        QVERIFY(model.bodies().count(r.note.id));  // light: kept
        QVERIFY(model.bodies().count(r.big.id));
        model.select(f.threadID(r.reply));
        drain();
        QVERIFY(model.bodies().count(r.reply.id));
        QVERIFY(model.prepared().count(r.reply.id));
        QVERIFY(!model.bodies().count(r.big.id));
        QVERIFY(!model.prepared().count(r.big.id));
    }

    // Closing the reader after a heavy conversation sends the bodies away at once: nothing
    // waits for a next body to be read, which may be hours away.
    void closingTheReaderLetsHeavyBodiesGo() {
        AppModelFixture f;
        const HeavyReading r = readNoteThenStatement(f);
        AppModel& model = *f.model;
        QVERIFY(model.prepared().count(r.big.id));
        model.select(std::nullopt);
        drain();
        QVERIFY(!model.bodies().count(r.big.id));
        QVERIFY(!model.prepared().count(r.big.id));
        QVERIFY(!model.bodies().count(r.note.id));
    }

    // The model ends its workers before anything they use goes: a body fetch blocked on a
    // server that never answers fails at once when the model stops the mail engine, and
    // the model is gone only once no job of it runs any more.
    void closingTheModelEndsItsWorkersFirst() {
        QTcpServer silent;  // accepts connections and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        AppModelFixture f;
        Account a;
        a.id = "A";
        a.email = "me@example.com";
        a.username = a.email;
        const auto port = std::int64_t(silent.serverPort());
        a.server = ServerConfig{"127.0.0.1", port, TransportSecurity::tls, "127.0.0.1", port, TransportSecurity::tls};
        f.store->save(a);
        f.store->syncFolders("A", {{"INBOX", "Inbox", FolderRole::inbox}});
        const auto m = f.insert(FolderRole::inbox, 1, {.messageID = "far@x", .subject = "Far away"});
        f.service->start();
        AppModel& model = f.makeModel();
        f.reload();
        model.select(f.threadID(m));
        QTRY_VERIFY(model.loadingBodies().count(m.id));
        QTRY_VERIFY(workerPool().activeThreadCount() > 0);  // the fetch is under way
        f.model.reset();
        QTRY_COMPARE_WITH_TIMEOUT(workerPool().activeThreadCount(), 0, qtHangGuardMs);
    }
};

QTEST_MAIN(AppModelConversationTest)
#include "app_model_conversation_test.moc"
