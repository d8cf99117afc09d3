// Mail templates: filling the first name, the signature a saved template ends with, and
// the stored JSON form.
#include <QtTest>

#include "prefs/Templates.h"

using nimbra::app::MailTemplate;

// Checks the template functions by calling them directly, with no application object. Qt Test runs
// a slot once for each row its _data twin adds, and the slot fetches the row's columns by name, so
// the names and types in addColumn and QFETCH must agree. The round trip has no table and builds
// its own list. Expected values are written out in full, so a change in the rules shows up as a
// changed row.
class TemplatesTest : public QObject {
    Q_OBJECT
private slots:
    // The placeholder takes the first word of the first recipient's display name, without its
    // quotes; where there is no display name it becomes "there".
    void filled_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no placeholder") << "Hello all" << "Ann Lee <ann@x.org>" << "Hello all";
        QTest::newRow("display name then another") << "Hi {name}," << "Ann Marie Lee <ann@x.org>, bob@y.org" << "Hi Ann,";
        QTest::newRow("bare address") << "Hi {name}," << "ann@x.org" << "Hi there,";
        QTest::newRow("empty") << "Hi {name}," << "" << "Hi there,";
        QTest::newRow("spaces and commas") << "Hi {name}," << " , ,, " << "Hi there,";
        // The quoted comma does not split the recipients. The first word, "Lee,", loses its comma,
        // so the one in the expected text is the body's own.
        QTest::newRow("quoted family, given") << "Hi {name}," << "\"Lee, Ann\" <ann@x.org>" << "Hi Lee,";
        QTest::newRow("double quoted two words") << "Hi {name}," << "\"Ann Lee\" <ann@x.org>" << "Hi Ann,";
        QTest::newRow("single quoted two words") << "Hi {name}," << "'Ann Lee' <ann@x.org>" << "Hi Ann,";
        QTest::newRow("twice and other case") << "{name}/{name}/{Name}" << "Zoë Ångström <z@x.org>" << "Zoë/Zoë/{Name}";
        QTest::newRow("angle only") << "Hi {name}," << "<ann@x.org>" << "Hi there,";
    }
    void filled() {
        QFETCH(QString, body);
        QFETCH(QString, recipients);
        QFETCH(QString, expected);
        MailTemplate t{"6F9619FF-8B86-D011-B42D-00C04FC964FF", "t", body.toStdString()};
        QCOMPARE(QString::fromStdString(t.filled(recipients.toStdString())), expected);
    }

    // A template saved from a message ends with its signature; what comes before it.
    void beforeSignature_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("before");  // null: the text does not end with the signature
        // White space around the signature does not count in the match, and the blank line before
        // it is dropped from the result.
        QTest::newRow("ends with it") << "Thanks!\n\n-- \nAnn Lee\nACME" << "\n-- \nAnn Lee\nACME\n\n" << "Thanks!";
        QTest::newRow("white space after it") << "Thanks!\nAnn \n\n" << "Ann" << "Thanks!";
        // Empty but not null: the signature matches and nothing stands before it.
        QTest::newRow("only the signature") << "Ann" << "Ann" << "";
        // The text ends with the same letters, but a signature has to begin a line.
        QTest::newRow("the name ends a line of text") << "Thanks, Ann" << "Ann" << QString();
        QTest::newRow("signature higher up") << "Ann\n\nThanks!" << "Ann" << QString();
        // A signature of white space alone counts as none, instead of matching at the end of every
        // text.
        QTest::newRow("no signature") << "Thanks!" << " \n " << QString();
    }
    void beforeSignature() {
        QFETCH(QString, text);
        QFETCH(QString, signature);
        QFETCH(QString, before);
        const auto found = nimbra::app::beforeSignature(text.toStdString(), signature.toStdString());
        QCOMPARE(found.has_value(), !before.isNull());
        if (found) QCOMPARE(QString::fromStdString(*found), before);
    }

    void listRoundTripsWithIdsAndKeyOrder() {
        std::vector<MailTemplate> list{MailTemplate::make("A", "one \"quoted\"\nline"), MailTemplate::make("B", "")};
        const std::string json = nimbra::app::encodeTemplates(list);
        // Searching backwards from position 0 can match only at the start, so this pins the order
        // of the keys.
        QVERIFY(json.rfind("[{\"id\":\"" + list[0].id + "\",\"name\":\"A\",\"body\":", 0) == 0);
        QCOMPARE(nimbra::app::decodeTemplates(json), std::optional(list));
    }

    // A missing field, a wrongly typed one or a malformed id yields no list at all, while an empty
    // array yields an empty list.
    void decodingRules_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("decodes");
        QTest::newRow("keys in any order, extra key, lower-case id")
            << R"([{"body":"b","extra":1,"name":"n","id":"6f9619ff-8b86-d011-b42d-00c04fc964ff"}])" << true;
        QTest::newRow("missing body") << R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"n"}])" << false;
        QTest::newRow("number name") << R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":1,"body":""}])" << false;
        QTest::newRow("bad uuid") << R"([{"id":"6F9619FF-8B86-D011-B42D","name":"n","body":""}])" << false;
        QTest::newRow("not an array") << R"({"id":"x"})" << false;
        QTest::newRow("not json") << "[{" << false;
        QTest::newRow("empty array") << "[]" << true;
    }
    void decodingRules() {
        QFETCH(QString, json);
        QFETCH(bool, decodes);
        auto list = nimbra::app::decodeTemplates(json.toStdString());
        QCOMPARE(list.has_value(), decodes);
        // The id given in lower case must come back in upper case; the empty array has no front to
        // read.
        if (list && !list->empty()) QCOMPARE(QString::fromStdString(list->front().id), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    }
};

QTEST_APPLESS_MAIN(TemplatesTest)
#include "templates_test.moc"
