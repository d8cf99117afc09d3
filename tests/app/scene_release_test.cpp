// The window's cached drawing resources go back each time the reader closes, and only
// then: reading, moving between conversations and the list growing release nothing.
#include <QQuickWindow>
#include <QtTest>

#include "../support/Eventually.h"
#include "shell/SceneRelease.h"
#include "support/AppModelFixture.h"

using nimbra::testing::qtHangGuardMs;

using namespace nimbra;
using namespace nimbra::app;

class SceneReleaseTest : public QObject {
    Q_OBJECT

private slots:
    void releasesEachTimeTheReaderCloses() {
        app::testing::AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "one@example.com", .subject = "One"});
        f.insert(FolderRole::inbox, 2, {.messageID = "two@example.com", .subject = "Two", .date = 1'700'000'100});
        AppModel& model = f.makeModel();
        QQuickWindow window;
        int releases = 0;
        SceneRelease release(model, window, [&] { ++releases; });
        f.await([&](auto done) { model.start(done); });
        QCOMPARE(model.threads().size(), std::size_t(2));

        // Reading, and going from one conversation to another, keeps everything.
        model.select(model.threads()[0].id());
        QTRY_VERIFY_WITH_TIMEOUT(model.detailOpen(), qtHangGuardMs);
        model.select(model.threads()[1].id());
        QTest::qWait(50);
        QCOMPARE(releases, 0);

        // Each close releases at once.
        for (int closes = 1; closes <= 2; ++closes) {
            model.select(std::nullopt);
            QTRY_COMPARE_WITH_TIMEOUT(releases, closes, qtHangGuardMs);
            model.select(model.threads()[0].id());
            QTRY_VERIFY_WITH_TIMEOUT(model.detailOpen(), qtHangGuardMs);
            QCOMPARE(releases, closes);
        }
    }

    // Without a release of its own it asks the window, which accepts the request whether
    // or not it has drawn yet.
    void asksTheWindowByDefault() {
        app::testing::AppModelFixture f;
        f.addAccount("A", "me@example.com");
        f.insert(FolderRole::inbox, 1, {.messageID = "one@example.com", .subject = "One"});
        AppModel& model = f.makeModel();
        auto window = std::make_unique<QQuickWindow>();
        SceneRelease release(model, *window);
        f.await([&](auto done) { model.start(done); });
        model.select(model.threads()[0].id());
        QTRY_VERIFY_WITH_TIMEOUT(model.detailOpen(), qtHangGuardMs);
        model.select(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!model.detailOpen(), qtHangGuardMs);
        // A window gone before the reader closes is left alone.
        model.select(model.threads()[0].id());
        QTRY_VERIFY_WITH_TIMEOUT(model.detailOpen(), qtHangGuardMs);
        window.reset();
        model.select(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!model.detailOpen(), qtHangGuardMs);
    }
};

QTEST_MAIN(SceneReleaseTest)
#include "scene_release_test.moc"
