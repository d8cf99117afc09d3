// A reply and a forward of mail whose HTML would reach out of its quote (style sheets in
// its body, before its body or after it, boxes placed over the page, a part left open),
// sent through the app model to the test SMTP server and kept in Sent on the test Dovecot:
// what went, and the Sent copy, drawn by a browser (the web engine, with the page as the
// recipient gets it), show the user's own text as written, above the quote, by every road
// (reply, reply to all, forward); a quoted template is shown whole.
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include "PeerModel.h"
#include "mime/MIMEParser.h"
#include "support/MailPage.h"
#include "support/HeadlessWebTest.h"

Q_IMPORT_QML_PLUGIN(TandorPlugin)

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;
using nimbra::app::testing::MailPage;
using nimbra::testing::ServicePeers;

class QuotedReplyViewTest : public QObject {
    Q_OBJECT
    ServicePeers* peers_ = nullptr;
    QQmlApplicationEngine engine_;
    std::unique_ptr<MailPage> page_;

    // The user's own words drawn as written, uncovered and dark, above the quote (its
    // header, which the quoted mail's own styles never reach).
    void expectOwnTextAboveTheQuote(const std::string& message, bool forward, const char* where, bool whole) {
        const ParsedMessage parsed = MIMEParser::parse(message);
        QVERIFY2(parsed.html, where);
        QVERIFY2(page_->show(*parsed.html), where);
        const QJsonObject own = page_->probe(QStringLiteral("Ownwords")),
                          quote = page_->probe(forward ? QStringLiteral("Forwarded message") : QStringLiteral("wrote:"));
        const QString seen = QString::fromUtf8(QJsonDocument(own).toJson(QJsonDocument::Compact)) + "\n" +
                             QString::fromStdString(*parsed.html);
        QVERIFY2(own["drawn"].toBool(), qPrintable(QString::fromLatin1(where) + ": not drawn " + seen));
        QVERIFY2(own["onTop"].toBool(), qPrintable(QString::fromLatin1(where) + ": covered " + seen));
        QVERIFY2(own["colour"].toString() == QStringLiteral("rgb(0, 0, 0)"),
                 qPrintable(QString::fromLatin1(where) + ": coloured " + seen));
        QVERIFY2(quote["drawn"].toBool(), qPrintable(QString::fromLatin1(where) + ": no quote header"));
        QVERIFY2(own["bottom"].toDouble() <= quote["top"].toDouble(),
                     qPrintable(QString::fromLatin1(where) + ": below the quote " + seen));
        QVERIFY2(parsed.html->starts_with("<!DOCTYPE html>"), qPrintable(QString::fromLatin1(where) + ": no doctype"));
        if (!whole) return;
        // The quoted mail's last words stand in the page's flow, in no box of their own.
        const QJsonObject last = page_->probe(QStringLiteral("Lastwords of the receipt"));
        QVERIFY2(last["drawn"].toBool() && last["onTop"].toBool() && !last["boxed"].toBool(),
                 qPrintable(QString::fromLatin1(where) + ": the quote's end is cut " +
                            QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact))));
    }

private slots:
    void initTestCase() {
        peers_ = &ServicePeers::shared();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        engine_.addImportPath(QStringLiteral("qrc:/"));
        page_ = std::make_unique<MailPage>(engine_, qtHangGuardMs);
        QVERIFY(page_->ready());
    }

    void theUsersTextGoesAsWritten_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("kind");
        QFile receipt(QStringLiteral(TANDOR_FIXTURES_DIR "/quote/transactional-template.html"));
        QVERIFY(receipt.open(QIODevice::ReadOnly));
        const QList<QPair<const char*, QString>> mails = {
            {"a sheet in the body", "<html><body><style>div, p { display: none }</style><p>Quotedwords</p></body></html>"},
            {"a sheet before a body without a head", "<style>* { color: #fff !important }</style><body><p>Quotedwords</p>"},
            {"a sheet after the body",
             "<html><body><p>Quotedwords</p></body></html><style>body div { visibility: hidden }</style>"},
            {"a box over the page",
             "<p>Quotedwords</p><div style=\"position:absolute;top:0;left:0;width:100%;height:3000px;background:#fff\"></div>"},
            {"a part left open", "<p>Quotedwords</p><div style=\"display:none\"><font color=\"#ffffff\">"},
            {"a body pulled up", "<body style=\"margin-top:-130px\"><h1>Quotedwords</h1><ul><li>x</li></ul></body>"},
            {"a body's outline in the page's colour", "<body style=\"outline:3000px solid #fff\"><p>Quotedwords</p></body>"},
            {"a body moved", "<body style=\"transform:translateY(-200px) scale(1, 5)\"><p>Quotedwords</p></body>"},
            {"a real template", QString::fromUtf8(receipt.readAll())},
        };
        const QList<QPair<const char*, ReplyKind>> roads = {
            {"reply", ReplyKind::reply}, {"reply all", ReplyKind::replyAll}, {"forward", ReplyKind::forward}};
        for (const auto& [name, html] : mails)
            for (const auto& [road, kind] : roads)
                QTest::newRow((std::string(road) + ", " + name).c_str()) << html << int(kind);
    }
    void theUsersTextGoesAsWritten() {
        QFETCH(QString, html);
        QFETCH(int, kind);
        const bool forward = ReplyKind(kind) == ReplyKind::forward;
        const bool whole = html.contains(QStringLiteral("Lastwords of the receipt"));
        PeerModel p(*peers_);
        QTRY_VERIFY_WITH_TIMEOUT(p.synced(), qtHangGuardMs);
        const std::string tag = p.account.id + "k" + std::to_string(kind);
        p.peers.dovecot.doveadm("save -u tester -m INBOX",
                                "From: Ann <ann@example.test>\r\nTo: tester@example.test\r\n"
                                "Subject: Styled " + tag + "\r\nMessage-ID: <styled." + tag + "@example.test>\r\n"
                                "Date: Tue, 1 Jul 2025 10:52:37 +0200\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/html; charset=utf-8\r\n\r\n" + html.toStdString() + "\r\n");
        p.syncNow();
        const auto threads = p.f.store->threads(MailboxScope::role(FolderRole::inbox, p.account.id), std::nullopt, 10);
        QCOMPARE(threads.size(), 1u);

        p.f.prefs->setUndoSeconds(1);
        AppModel& model = p.f.makeModel();
        p.f.reload();
        model.select(threads.front().id());
        drain();
        model.reply(ReplyKind(kind));
        drain();
        QVERIFY(model.inlineComposeID());
        const std::string id = *model.inlineComposeID();
        model.editDraft(id, [forward](ComposeDraft& d) {
            d.body = "Ownwords of mine";
            if (forward) d.to = "Bob <bob@example.test>";
        });
        model.send(model.drafts().at(id));
        p.f.time->advance(1.1);  // past the time to undo the send
        const std::string subject = (forward ? "Fwd: Styled " : "Re: Styled ") + tag;
        QTRY_COMPARE_WITH_TIMEOUT(p.delivered(subject).size(), 1u, qtHangGuardMs);
        expectOwnTextAboveTheQuote(p.delivered(subject).front(), forward, "what went", whole);

        QTRY_VERIFY_WITH_TIMEOUT(!p.messagesOnServer("Sent").empty(), qtHangGuardMs);
        expectOwnTextAboveTheQuote(p.messagesOnServer("Sent").front(), forward, "the Sent copy", whole);
    }
};

int main(int argc, char** argv) { return nimbra::app::testing::runHeadlessWebTest<QuotedReplyViewTest>(argc, argv); }

#include "quoted_reply_view_test.moc"
