// The app ends without taking its windows apart, so what the open editors hold is saved as
// the event loop ends, not when they are destroyed: the words typed into a draft and a
// note in the pause before their own save, and a name typed on an account's card, are in
// the store once the loop has ended and the model has left.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QtTest>

#include "composer/ComposerState.h"
#include "composer/RichTextController.h"
#include "sections/NotesSection.h"
#include "support/AppModelFixture.h"

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

class QuitSavesTest : public QObject {
    Q_OBJECT

    // The event loop runs and ends as a quit ends it.
    static void endTheLoop() {
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void whatTheEditorsHoldIsStoredWhenTheLoopEnds() {
        AppModelFixture f;
        f.addAccount("A", "me@example.com", "Me");
        AppModel& model = f.makeModel();
        f.reload();

        model.compose("ann@example.com", "Plans", "");
        const std::string draftID = *model.inlineComposeID();
        ComposerState composer;
        composer.setAppModel(&model);
        composer.setDraftID(QString::fromStdString(draftID));
        composer.load();
        QVERIFY(composer.loaded());
        composer.editor()->insert(QStringLiteral("See you at six"));

        NotesSection notes;
        notes.setAppModelObject(&model);
        drain();
        notes.add();
        notes.changed(QStringLiteral("Groceries\nmilk"));
        QVERIFY(notes.savePending());

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tandor\n"
                          "Item { id: root; property var account; property QtObject model; property alias card: card\n"
                          "  AccountsPaneModel { id: pane; appModel: root.model }\n"
                          "  AccountCard { id: card; width: 600; account: root.account; appModel: root.model; paneModel: pane } }",
                          QUrl("qrc:/test/Card.qml"));
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{"account", model.property("accounts").toList().first()}, {"model", QVariant::fromValue<QObject*>(&model)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        QObject* card = root->property("card").value<QObject*>();
        QObject* label = card->findChild<QObject*>(QStringLiteral("label"));
        QVERIFY(label);
        label->setProperty("text", QStringLiteral("Home"));  // typed, not yet saved

        endTheLoop();
        model.leave();

        const auto saved = f.store->savedDrafts();
        QCOMPARE(saved.size(), std::size_t(1));
        QVERIFY2(saved.front().content.find("See you at six") != std::string::npos, saved.front().content.c_str());
        QCOMPARE(f.store->accounts().front().label, std::optional<std::string>("Home"));
        QCOMPARE(f.store->notes().size(), std::size_t(1));
        QCOMPARE(f.store->notes().front().body, std::string("Groceries\nmilk"));
    }
};

QTEST_MAIN(QuitSavesTest)
#include "quit_saves_test.moc"
