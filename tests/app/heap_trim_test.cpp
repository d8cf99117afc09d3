// The allocator's free memory goes back to the system once after the first list is in,
// once after each conversation shown and once after the reader closes, a moment later so
// the web engine has let go of the message views, and once after the list has grown by
// scrolling; a burst of such moments gives one release, and an idle app runs nothing.
#include <QtTest>

#include "../support/Eventually.h"
#include "shell/HeapTrim.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;

namespace {

constexpr std::chrono::milliseconds delay{100};

}  // namespace

class HeapTrimTest : public QObject {
    Q_OBJECT

private slots:
    void releasesAfterTheFirstListEachConversationAndTheReaderClosing() {
        app::testing::AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "one@example.com", .subject = "One"});
        f.insert(FolderRole::inbox, 2, {.messageID = "two@example.com", .subject = "Two", .date = 1'700'000'100});
        AppModel& model = f.makeModel();
        int releases = 0;
        HeapTrim trim(model, delay, [&] { ++releases; });

        // Nothing before the first list.
        QTest::qWait(3 * delay.count());
        QCOMPARE(releases, 0);
        f.await([&](auto done) { model.start(done); });
        QTRY_COMPARE_WITH_TIMEOUT(releases, 1, qtHangGuardMs);
        QTest::qWait(5 * delay.count());
        QCOMPARE(releases, 1);
        QCOMPARE(model.threads().size(), std::size_t(2));

        // Each conversation shown releases once: what the one before it held is let go while
        // the reader stays open. Closing the reader releases once more.
        model.select(model.threads()[0].id());
        QTRY_COMPARE_WITH_TIMEOUT(releases, 2, qtHangGuardMs);
        model.select(model.threads()[1].id());
        QTRY_COMPARE_WITH_TIMEOUT(releases, 3, qtHangGuardMs);
        QTest::qWait(5 * delay.count());
        QCOMPARE(releases, 3);
        QVERIFY(model.detailOpen());
        model.select(std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(releases, 4, qtHangGuardMs);

        // Opening and closing in quick turns: one release after the last close.
        for (int i = 0; i < 4; ++i) {
            model.select(model.threads()[i % 2].id());
            model.select(std::nullopt);
        }
        QTRY_COMPARE_WITH_TIMEOUT(releases, 5, qtHangGuardMs);
        QTest::qWait(5 * delay.count());
        QCOMPARE(releases, 5);
    }

    // Scrolling down a long list loads page after page: a release after the last.
    void releasesAfterTheListHasGrown() {
        app::testing::AppModelFixture f;
        f.addAccount("A", "me@example.com");
        constexpr int messages = 700;  // more than two pages
        for (int i = 1; i <= messages; ++i)
            f.insert(FolderRole::inbox, i,
                     {.messageID = std::to_string(i) + "@example.com", .subject = "Mail " + std::to_string(i),
                      .date = 1'700'000'000.0 + i});
        AppModel& model = f.makeModel();
        int releases = 0;
        HeapTrim trim(model, delay, [&] { ++releases; });
        f.await([&](auto done) { model.start(done); });
        QTRY_COMPARE_WITH_TIMEOUT(releases, 1, qtHangGuardMs);
        const std::size_t firstPage = model.threads().size();
        QVERIFY(firstPage < std::size_t(messages));

        while (model.threads().size() < std::size_t(messages)) {
            const std::size_t had = model.threads().size();
            model.loadNextPage();
            QTRY_VERIFY_WITH_TIMEOUT(model.threads().size() > had, qtHangGuardMs);
        }
        // Pages that came quicker than the delay share a release; the last one is followed
        // by one, and then the idle list runs nothing.
        QTRY_VERIFY_WITH_TIMEOUT(releases > 1, qtHangGuardMs);
        // The last page's release may come late on a busy machine: wait until none came for
        // several delays, then the idle list must stay quiet.
        int settled = -1;
        const QDeadlineTimer hangGuard(nimbra::testing::hangGuard);
        while (settled != releases && !hangGuard.hasExpired()) {
            settled = releases;
            QTest::qWait(5 * delay.count());
        }
        QTest::qWait(5 * delay.count());
        QCOMPARE(releases, settled);
    }
};

QTEST_MAIN(HeapTrimTest)
#include "heap_trim_test.moc"
