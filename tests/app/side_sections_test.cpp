// The side sections over a real model and store: contacts and their conversations from
// stored mail, notes saved as the user works, the attachment list and opening a file into
// a private folder, the inbox clean-up with archiving and muting, and the sections drawn
// in the main window (TANDOR_SCREENSHOT_DIR keeps a picture for a person to look at).
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QScopeGuard>
#include <QtTest>
#include <sys/stat.h>

#include "platform/Crypto.h"
#include "sections/CleanupSection.h"
#include "sections/ContactsSection.h"
#include "sections/FilesSection.h"
#include "sections/NotesSection.h"
#include "sections/SectionValues.h"
#include "shell/AppShell.h"
#include "support/AppModelFixture.h"
#include "support/QuickItems.h"

// Links the statically built QML plugin into the test program. The engines below load QML that
// says "import Tandor", and nothing else in this file refers to the plugin by name.
Q_IMPORT_QML_PLUGIN(TandorPlugin)

using namespace nimbra;
using namespace nimbra::app;
using namespace nimbra::app::testing;

namespace {

// Each header ends in its own line break, so the text can be joined to other headers as it is.
// Both messages from Deals carry it in init(), and the tests expect that sender to count as
// automated: it is missing from the people-only contacts.
const std::string newsletterHeaders = "List-Unsubscribe: <https://news.example/u>\r\nPrecedence: bulk\r\n";

// A message with one attachment part of that file name and those bytes.
std::string withAttachment(const std::string& filename, const std::string& bytes) {
    // The text starts inside the header block, so a caller can put Subject and From in front of
    // it. The file name goes between the quotes unescaped, and the bytes must not hold a line
    // starting with "--b", which would end the part early. The line break before the closing
    // boundary belongs to the boundary, so "hello" is read back as exactly five bytes.
    return "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
           filename + "\"\r\n\r\n" + bytes + "\r\n--b--\r\n";
}

}  // namespace

// Qt Test calls init() and cleanup() around each test and around each row of a data-driven one, so
// every run starts from the same five messages in a new fixture. Only the temporary folder lives
// as long as the test object. The sections are mostly locals of a test, gone before cleanup()
// takes the model away.
class SideSectionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<AppModelFixture> f_;
    // Borrowed from the fixture through makeModel() and valid only between init() and cleanup().
    AppModel* model_ = nullptr;

    // Inserts an inbox message whose whole raw text (with an attachment) is stored and indexed.
    MessageSummary withFile(std::uint32_t uid, const Mail& mail, const std::string& filename, const std::string& bytes) {
        // The message has to exist first, because its id ties together the stored body and the
        // file record. The two are used at different moments: the list is built from the record,
        // while opening a file reads the body. savingAndFailures() relies on this by changing the
        // body alone.
        const MessageSummary m = f_->insert(FolderRole::inbox, uid, mail);
        f_->store->saveBody(m.id, "Subject: " + mail.subject + "\r\nFrom: " + mail.from + "\r\n" + withAttachment(filename, bytes));
        // The type is the same for any file name, so a test that narrows by kind depends on the
        // extension. The size is that of the plain bytes, without the MIME text around them.
        f_->store->recordFiles(m.id, {{filename, "application/octet-stream", std::int64_t(bytes.size())}});
        return m;
    }

private slots:
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded; a later
    // call has no effect. A fixed style also keeps the controls the same on every desktop.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void init() {
        // Both variables are set before the fixture and the model exist, so that settings and
        // cached files looked up through them land in the temporary folder and not in the user's
        // own. The folder is shared by all tests of the run.
        qputenv("XDG_CONFIG_HOME", dir_.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toUtf8());
        f_ = std::make_unique<AppModelFixture>();
        f_->addAccount("A", "me@example.com");
        // The dates count back in seconds from the fixture's fixed start, not from the real clock,
        // so the order of the messages is the same on each run.
        const double now = AppModelFixture::start;
        // The five messages give three senders: Dana with two, sam with one and Deals with two.
        // Dana's "Lunch" is the newest of all. Later counts such as "5 emails from 3 senders" and
        // "Archive 2 emails" come from here, so a message added to this list changes them.
        f_->insert(FolderRole::inbox, 1, {.messageID = "1@x", .subject = "Lunch", .from = "Dana Lee <dana@example.com>", .date = now - 600});
        f_->insert(FolderRole::inbox, 2, {.messageID = "2@x", .subject = "Trip", .from = "Dana Lee <dana@example.com>", .date = now - 4000});
        // This one differs on purpose: no display name, no subject and already read. The search
        // test finds its sender by address alone.
        f_->insert(FolderRole::inbox, 3, {.messageID = "3@x", .subject = "", .from = "sam@example.net", .date = now - 9000, .flags = {"\\Seen"}});
        f_->insert(FolderRole::inbox, 4, {.messageID = "4@x", .subject = "Weekly deals", .from = "Deals <deals@news.example>",
                                          .extra = newsletterHeaders, .date = now - 20000});
        f_->insert(FolderRole::inbox, 5, {.messageID = "5@x", .subject = "More deals", .from = "Deals <deals@news.example>",
                                          .extra = newsletterHeaders, .date = now - 30000});
        // The model is made once the mail is in the store, and reload() then brings it up to date
        // before a test attaches a section to it.
        model_ = &f_->makeModel();
        f_->reload();
    }
    void cleanup() {
        // The pointer is cleared before the fixture goes, so it never points at a destroyed model.
        model_ = nullptr;
        f_.reset();
    }

    // ---- contacts ----

    void contactsListPeopleAndChooseTheNewest() {
        ContactsSection contacts;
        contacts.setAppModelObject(model_);
        // Attaching the model starts a load that answers later through the event loop, hence the
        // waiting form of the check.
        QTRY_VERIFY(!contacts.contacts().empty());
        drain();
        // Dana has both the most mail and the newest mail among the people here, so she leads
        // whichever of the two the list is ordered by.
        QCOMPARE(contacts.contacts().front().address.email, std::string("dana@example.com"));
        QCOMPARE(contacts.contacts().front().received, std::int64_t(2));
        // Nobody clicked: the section chooses the first contact itself once the list arrives.
        QVERIFY(contacts.selected());
        QCOMPARE(contacts.selected()->address.email, std::string("dana@example.com"));
        // The conversations come from a further load, started for the chosen contact, so they need
        // a wait of their own. "Lunch" and "Trip" are separate conversations, and the newer, 600
        // seconds old against 4000, comes first.
        QTRY_COMPARE(contacts.threads().size(), std::size_t(2));
        QCOMPARE(contacts.threads().front().subject, std::string("Lunch"));
        // The own account never appears, and people-only leaves the newsletter out.
        for (const Contact& c : contacts.contacts()) {
            QVERIFY(c.address.email != "me@example.com");
            QVERIFY(c.address.email != "deals@news.example");
        }
    }

    void contactsSearchWaitsForTypingToRest() {
        ContactsSection contacts;
        contacts.setAppModelObject(model_);
        QTRY_VERIFY(!contacts.contacts().empty());
        // Three calls in a row stand for fast typing. They should lead to one query for "sam",
        // sent after a pause, and not to one for each letter.
        contacts.setSearch(QStringLiteral("s"));
        contacts.setSearch(QStringLiteral("sa"));
        contacts.setSearch(QStringLiteral("sam"));
        // Handles what is already waiting without letting the pause run out. The full list, Dana
        // and sam, must therefore still be there on the next line.
        drain();
        QVERIFY(contacts.contacts().size() > 1);  // nothing asked yet: typing has not rested
        QTRY_COMPARE(contacts.contacts().size(), std::size_t(1));
        QCOMPARE(contacts.contacts().front().address.email, std::string("sam@example.net"));
        // The chosen person dropped out of the list: the first remaining one is chosen.
        QCOMPARE(contacts.selected()->address.email, std::string("sam@example.net"));
        // With the people filter off and the search empty, the newsletter sender that was held
        // back before has to turn up.
        contacts.setPeopleOnly(false);
        contacts.setSearch(QString());
        QTRY_VERIFY(std::any_of(contacts.contacts().begin(), contacts.contacts().end(),
                                [](const Contact& c) { return c.address.email == "deals@news.example"; }));
    }

    void aLateAnswerToAnOlderQueryNeverReplacesTheList() {
        ContactsSection contacts;
        contacts.setAppModelObject(model_);
        QTRY_VERIFY(!contacts.contacts().empty());
        // Two loads at once (no pause for an empty search); whichever answers last, the
        // list is the one asked for last: people only, so the newsletter stays out.
        for (int round = 0; round < 20; ++round) {
            // Each round starts two loads with opposite filters, 40 in all, without waiting for
            // any answer. The last call asks for people only, so an answer from a "false" load
            // that is taken over late would bring Deals into the list.
            contacts.setPeopleOnly(false);
            contacts.setPeopleOnly(true);
        }
        drain();
        QTRY_VERIFY(!contacts.contacts().empty());
        // The list may be right at first and be overwritten a moment later. The extra time lets
        // late answers arrive before the final check; without it the test could pass too early.
        QTest::qWait(100);
        for (const Contact& c : contacts.contacts()) QVERIFY(c.address.email != "deals@news.example");
    }

    void copyingAnAddressShowsTheToast() {
        ContactsSection contacts;
        contacts.setAppModelObject(model_);
        // The address to copy is that of the selected contact, which exists only after the first
        // load has answered.
        QTRY_VERIFY(contacts.selected());
        contacts.copyAddress();
        QVERIFY(model_->toast());
        QCOMPARE(model_->toast()->text, std::string("Address copied"));
        QVERIFY(!model_->toast()->isError);
    }

    // Qt Test takes the rows for countTexts() from the function of the same name with "_data"
    // added, and runs the test once for each row.
    void countTexts_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("unread");
        // The expected text ends after "last on " with its space: the function returns only the
        // part before a date.
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("cleanup");
        // With no unread mail the sender text leaves that part out completely, rather than saying
        // "0 unread". The word "email" is singular here and plural from two on.
        QTest::newRow("one") << "en_US" << qint64(1) << qint64(0) << "1 email from them \u00b7 last on " << "1 email"
                             << "1 emails from 1 senders";
        QTest::newRow("two, unread") << "en_US" << qint64(2) << qint64(1) << "2 emails from them \u00b7 last on "
                                     << "2 emails \u00b7 1 unread" << "2 emails from 1 senders";
        // Only the sender and clean-up texts follow the locale: 1234 becomes "1,234" in English
        // and "1.234" in German. The received text stays "1234" in both rows.
        QTest::newRow("grouped, English") << "en_US" << qint64(1234) << qint64(1000) << "1234 emails from them \u00b7 last on "
                                          << "1,234 emails \u00b7 1,000 unread" << "1,234 emails from 1,000 senders";
        QTest::newRow("grouped, German") << "de_DE" << qint64(1234) << qint64(1000) << "1234 emails from them \u00b7 last on "
                                         << "1.234 emails \u00b7 1.000 unread" << "1.234 emails from 1.000 senders";
    }
    // Counts are grouped the way the user's locale groups numbers.
    void countTexts() {
        QFETCH(QString, locale);
        QFETCH(qint64, count);
        QFETCH(qint64, unread);
        QFETCH(QString, received);
        QFETCH(QString, sender);
        QFETCH(QString, cleanup);
        // The default locale belongs to the whole process, and a failed QCOMPARE returns from the
        // function at once. The guard puts the old locale back on either path, so later tests are
        // not affected.
        const auto restore = qScopeGuard([before = QLocale()] { QLocale::setDefault(before); });
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(sections::receivedText(count), received);
        QCOMPARE(sections::senderCounts(count, unread), sender);
        // The unread column serves a second time as the number of senders, with 0 raised to 1. The
        // row with 1234 and 1000 thus gives "1,234 emails from 1,000 senders".
        QCOMPARE(sections::cleanupDetail(count, unread > 0 ? unread : 1), cleanup);
    }

    // ---- notes ----

    void notesAreSavedAddedEditedAndDeleted() {
        {
            // The inner block sets the life of this section: its destructor at the closing brace
            // is what saves the second note.
            NotesSection notes;
            notes.setAppModelObject(model_);
            drain();
            QVERIFY(notes.notes().empty());
            QVERIFY(!notes.selectedID());

            notes.add();
            // A new note is in the section's list as soon as add() returns, while the store
            // receives it a little later. That is why the list is compared directly and the store
            // is waited for.
            QCOMPARE(notes.notes().size(), std::size_t(1));
            // "New note" is only the title shown for an empty body. The body itself is stored as
            // an empty string, as the check after the first edit confirms.
            QCOMPARE(notes.notes().front().title(), std::string("New note"));
            QVERIFY(notes.editing());
            QVERIFY(uuid::isValid(*notes.selectedID()));
            QTRY_COMPARE(f_->store->notes().size(), std::size_t(1));  // an untouched note is kept

            notes.changed(QStringLiteral("Groceries\nmilk"));
            // The title is the first line of the body, and the list follows the edit at once,
            // although the store still holds the old text.
            QCOMPARE(notes.notes().front().title(), std::string("Groceries"));
            QVERIFY(notes.savePending());
            QCOMPARE(f_->store->notes().front().body, std::string(""));  // not yet: the pause runs
            QTRY_COMPARE(f_->store->notes().front().body, std::string("Groceries\nmilk"));

            notes.add();
            const std::string second = *notes.selectedID();
            // No wait follows this edit, so its save is still pending when the section is
            // destroyed.
            notes.changed(QStringLiteral("Call Dana"));
        }  // leaving the section saves the open note at once
        // A direct comparison, because the destructor must have written the note before it
        // returned. Waiting here would also accept a save that came late.
        QCOMPARE(f_->store->notes().size(), std::size_t(2));
        QCOMPARE(f_->store->notes().front().body, std::string("Call Dana"));

        // A new section has nothing in memory, so what it shows now must have come from the store.
        NotesSection notes;
        notes.setAppModelObject(model_);
        QTRY_COMPARE(notes.notes().size(), std::size_t(2));
        QCOMPARE(notes.text(), QStringLiteral("Call Dana"));  // the newest note opens
        const QString newest = QString::fromStdString(*notes.selectedID());
        // The list runs from newest to oldest, so the last entry is the "Groceries" note, which is
        // not the one open.
        const QString other = QString::fromStdString(notes.notes().back().id);

        // Deleting another note keeps the selection and the text.
        notes.remove(other);
        QCOMPARE(QString::fromStdString(*notes.selectedID()), newest);
        QCOMPARE(notes.text(), QStringLiteral("Call Dana"));
        // An edit then a delete: the pending save never writes the note back.
        notes.changed(QStringLiteral("Call Dana today"));
        // Deletes the open note while its edit is still waiting to be saved. It was the last one
        // left, so nothing is selected afterwards.
        notes.remove(newest);
        QVERIFY(!notes.selectedID());
        // Gives a save that was still scheduled the time to run. Checking the store at once would
        // miss a note that comes back after the pause.
        QTest::qWait(700);
        drain();
        QVERIFY(f_->store->notes().empty());
    }

    // ---- files ----

    void filesListAndNarrowByKind() {
        withFile(10, {.messageID = "10@x", .subject = "Report", .from = "Dana Lee <dana@example.com>"}, "report.pdf", "PDF");
        withFile(11, {.messageID = "11@x", .subject = "", .from = "sam@example.net"}, "photo.jpg", "JPG");
        FilesSection files;
        // Before a model is set the section has not looked at anything, so its title says it is
        // looking and does not claim that there are no files.
        QVERIFY(!files.loaded());
        QCOMPARE(files.emptyTitle(), QStringLiteral("Looking for files\u2026"));
        files.setAppModelObject(model_);
        QTRY_VERIFY(files.loaded());
        QCOMPARE(files.items().size(), std::size_t(2));
        // The narrowing works on the items already loaded and takes effect within the call, so no
        // wait is needed. items() keeps both files while shown() holds the one picture.
        files.setKind(AttachmentItem::Kind::images);
        QCOMPARE(files.shown().size(), std::size_t(1));
        QCOMPARE(files.shown().front().filename, std::string("photo.jpg"));
        const QVariantMap row = sections::attachmentMap(files.shown().front());
        // The sender has no display name and the message no subject, so the row falls back to the
        // plain address and to "(no subject)".
        QCOMPARE(row.value(QStringLiteral("source")).toString(), QStringLiteral("sam@example.net \u00b7 (no subject)"));
        // A kind without files still gives the title "No files yet". Only a search text changes it
        // to "No files match".
        files.setKind(AttachmentItem::Kind::spreadsheets);
        QVERIFY(files.shown().empty());
        QCOMPARE(files.emptyTitle(), QStringLiteral("No files yet"));
        files.setSearch(QStringLiteral("zzz"));
        QCOMPARE(files.emptyTitle(), QStringLiteral("No files match"));
    }

    void openingWritesACleanedCopyIntoAPrivateFolder_data() {
        // The first column is the name as the mail gives it, the second the name the written copy
        // must have.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("onDisk");
        QTest::newRow("plain") << "notes.txt" << "notes.txt";
        // Only the part after the last slash is kept, so "letters/2024/plan.txt" gives "plan.txt".
        // The row after it loses its leading ".." steps by the same rule.
        QTest::newRow("path") << "letters/2024/plan.txt" << "plan.txt";
        QTest::newRow("climbing out") << "../../etc/passwd" << "passwd";
        // The name is not shortened to "bashrc": a name starting with a dot is replaced as a whole
        // by "attachment".
        QTest::newRow("dot file") << ".bashrc" << "attachment";
        // The tab is dropped and no other character takes its place, so "a" and "b" end up side by
        // side.
        QTest::newRow("control character") << "a\tb.txt" << "ab.txt";
    }
    void openingWritesACleanedCopyIntoAPrivateFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, onDisk);
        withFile(20, {.messageID = "20@x", .subject = "Files"}, stored.toStdString(), "hello");
        QTemporaryDir temporary;
        FilesSection files;
        std::vector<QUrl> opened;
        // Puts the private folder below a directory the test owns, which makes its place checkable
        // and removes it when the test ends.
        files.setTemporaryRoot(temporary.path().toStdString());
        // Stands in for the desktop: the address is noted down and no outside program is started.
        files.setOpener([&](const QUrl& url) { opened.push_back(url); });
        files.setAppModelObject(model_);
        QTRY_VERIFY(files.loaded());
        QCOMPARE(files.items().size(), std::size_t(1));
        const QString id = QString::fromStdString(files.items().front().id());

        files.open(id, false);
        // The id is set before open() returns, while the file itself is still to come. This is
        // what lets the section turn away the second call below, so that exactly one address is
        // collected.
        QCOMPARE(files.opening(), std::optional<std::string>(id.toStdString()));
        files.open(id, false);  // ignored while the first runs
        QTRY_VERIFY(!files.opening());
        QCOMPARE(opened.size(), std::size_t(1));
        const QFileInfo file(opened.front().toLocalFile());
        QCOMPARE(file.fileName(), onDisk);
        QCOMPARE(file.absoluteDir().absolutePath().startsWith(QDir(temporary.path()).absolutePath()), true);
        QVERIFY(file.absoluteDir().dirName().startsWith(QStringLiteral("Tandor-")));
        struct stat folder {};
        QCOMPARE(::stat(file.absolutePath().toLocal8Bit().constData(), &folder), 0);
        // The mask leaves just the permission bits. 0700 means that the owner may read, write and
        // enter the folder, while group and others may do nothing.
        QCOMPARE(folder.st_mode & 0777, mode_t(0700));
        QFile copy(file.absoluteFilePath());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("hello"));
    }

    void savingAndFailures() {
        const MessageSummary m = withFile(30, {.messageID = "30@x", .subject = "Budget"}, "budget.csv", "a,b");
        QTemporaryDir target;
        FilesSection files;
        files.setAppModelObject(model_);
        QTRY_VERIFY(files.loaded());
        const QString id = QString::fromStdString(files.items().front().id());

        QSignalSpy asked(&files, &FilesSection::saveRequested);
        // With true the section writes nothing by itself. It emits saveRequested with a suggested
        // name and then waits for saveTo() to say where the file goes.
        files.open(id, true);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.front().front().toString(), QStringLiteral("budget.csv"));
        QVERIFY(files.opening());  // the spinner turns while the place is chosen
        // saveTo() finishes its work before it returns, so the spinner and the file on disk can be
        // checked without waiting.
        files.saveTo(QUrl::fromLocalFile(target.filePath(QStringLiteral("kept.csv"))));
        QVERIFY(!files.opening());
        QFile kept(target.filePath(QStringLiteral("kept.csv")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("a,b"));

        // Cancelling the choice writes nothing and shows nothing.
        files.open(id, true);
        // The spy keeps counting over the whole test, so the expected number goes up by one with
        // each request to save.
        QTRY_COMPARE(asked.size(), 2);
        // An empty address is how a cancelled choice reaches the section. The spinner must stop
        // here as well, or the section would ignore the next open().
        files.saveTo(QUrl());
        QVERIFY(!files.opening());
        QVERIFY(!model_->toast());

        // A place that cannot be written is reported.
        files.open(id, true);
        QTRY_COMPARE(asked.size(), 3);
        // Neither folder in this path exists, and saving does not create them, so the write fails.
        files.saveTo(QUrl::fromLocalFile(target.filePath(QStringLiteral("missing/folder/kept.csv"))));
        QVERIFY(model_->toast() && model_->toast()->isError);
        QVERIFY(QString::fromStdString(model_->toast()->text).startsWith(QStringLiteral("Could not save: ")));

        // The message's body no longer names that file: the read error, and the spinner stops.
        f_->store->saveBody(m.id, "Subject: Budget\r\n\r\nNo file any more.\r\n");
        // The file record is still in place, so the row can still be opened and the failure comes
        // only when the body is read. The error toast from the failed save may still be up, which
        // is why the exact text is compared.
        files.open(id, false);
        QTRY_VERIFY(!files.opening());
        QCOMPARE(model_->toast()->text, std::string("That file could not be read from its email."));
        QVERIFY(model_->toast()->isError);
    }

    void fileSymbols_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("symbol");
        // The name has no extension, so the type alone decides.
        QTest::newRow("picture by type") << "scan" << "image/png" << "photo";
        // The reverse case: the general type says nothing, so the extension decides, and capital
        // letters in it make no difference.
        QTest::newRow("picture by extension") << "IMG.JPG" << "application/octet-stream" << "photo";
        QTest::newRow("sheet") << "q3.xlsx" << "application/octet-stream" << "tablecells";
        QTest::newRow("document") << "contract.pdf" << "application/pdf" << "doc.richtext";
        QTest::newRow("archive by extension") << "photos.TAR.GZ" << "application/octet-stream" << "doc.zipper";
        QTest::newRow("archive by type") << "bundle" << "application/zip" << "doc.zipper";
        QTest::newRow("no extension") << "README" << "application/octet-stream" << "doc";
        QTest::newRow("other data") << "setup.exe" << "application/x-msdownload" << "doc";
    }
    void fileSymbols() {
        QFETCH(QString, filename);
        QFETCH(QString, mimeType);
        QFETCH(QString, symbol);
        // Only the name and the type are filled in, since these are what the symbol is chosen
        // from.
        AttachmentItem item;
        item.filename = filename.toStdString();
        item.mimeType = mimeType.toStdString();
        QCOMPARE(QString::fromStdString(sections::fileSymbol(item)), symbol);
    }

    void fileNamesMatchUnderCanonicalEquivalence() {
        // The first name writes the accented letter as one code point, the second as a plain "e"
        // followed by a combining accent. They look the same but differ as bytes, so a plain
        // string comparison would call them different. Upper and lower case still count as
        // different.
        QVERIFY(sections::sameFileName("caf\u00e9.txt", "cafe\u0301.txt"));
        QVERIFY(!sections::sameFileName("Report.pdf", "report.pdf"));
        QVERIFY(!sections::sameFileName("a.txt", "b.txt"));
    }

    // ---- clean-up ----

    void cleanupListsSendersAndFiltersAutomated() {
        CleanupSection cleanup;
        QVERIFY(!cleanup.loaded());
        cleanup.setAppModelObject(model_);
        QTRY_VERIFY(cleanup.loaded());
        // Set here so that the test does not depend on the filter's starting value. All three
        // senders must show for the counts below.
        cleanup.setAutomatedOnly(false);
        QCOMPARE(cleanup.shown().size(), std::size_t(3));
        // Dana and Deals both have two messages, so only the count of the first row is checked and
        // not whose it is.
        QCOMPARE(cleanup.shown().front().count, std::int64_t(2));
        QCOMPARE(cleanup.detail(), QStringLiteral("5 emails from 3 senders"));
        cleanup.setAutomatedOnly(true);
        for (const SenderStat& s : cleanup.shown()) QVERIFY(s.automated);
    }

    void archivingASenderRemovesTheRowWithUndo() {
        CleanupSection cleanup;
        cleanup.setAppModelObject(model_);
        QTRY_VERIFY(cleanup.loaded());
        cleanup.setAutomatedOnly(false);
        // Nothing is archived yet: confirm() only remembers the sender and supplies the question.
        // archiveConfirmed() takes no address and acts on the sender remembered here.
        cleanup.confirm(QStringLiteral("dana@example.com"));
        QCOMPARE(cleanup.property("confirming").toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Archive 2 emails from Dana Lee?"));
        cleanup.archiveConfirmed();
        // The sender is marked busy within the call and stays so until the archiving is done. The
        // wait for an empty set below therefore also waits for the row to go, leaving two of the
        // three senders.
        QVERIFY(cleanup.busy().count("dana@example.com"));
        QTRY_VERIFY(cleanup.busy().empty());
        QCOMPARE(cleanup.senders().size(), std::size_t(2));
        QVERIFY(model_->toast());
        QCOMPARE(model_->toast()->text, std::string("Archived 2 from Dana Lee"));
        QVERIFY(model_->toast()->canUndo());
    }

    void mutingShowsOnTheRowAndTellsTheUser() {
        CleanupSection cleanup;
        cleanup.setAppModelObject(model_);
        QTRY_VERIFY(cleanup.loaded());
        cleanup.mute(QStringLiteral("deals@news.example"), true);
        // Muting completes later, so the row's state is waited for. The toast then names the
        // sender by display name, not by address.
        QTRY_VERIFY(cleanup.muted().count("deals@news.example"));
        QCOMPARE(model_->toast()->text, std::string("New mail from Deals will go straight to Archive"));
        cleanup.mute(QStringLiteral("deals@news.example"), false);
        QTRY_VERIFY(cleanup.muted().empty());
        QCOMPARE(model_->toast()->text, std::string("Deals can reach your inbox again"));
    }

    void unsubscribingWithoutConversationsEndsQuietly() {
        CleanupSection cleanup;
        std::vector<int> waits;
        // Replaces the real pause: the length is noted and the next step runs at once. An empty
        // list at the end proves that unsubscribing never got as far as waiting for anything.
        cleanup.setWait([&](int ms, std::function<void()> then) {
            waits.push_back(ms);
            then();
        });
        cleanup.setAppModelObject(model_);
        QTRY_VERIFY(cleanup.loaded());
        cleanup.setAutomatedOnly(false);
        // The store loses the sender's mail between the count and the click.
        for (const auto& t : f_->store->threads(std::string("sam@example.net"), 8))
            f_->service->move(t, FolderRole::trash, MailboxScope::role(FolderRole::inbox));
        // The section still lists this sender from its earlier load, so the call is accepted, but
        // the inbox has no conversation left to work on. It must clear the busy mark all the same,
        // without a toast.
        cleanup.unsubscribe(QStringLiteral("sam@example.net"));
        QTRY_VERIFY(cleanup.busy().empty());
        QVERIFY(waits.empty());
        QVERIFY(!model_->toast());
    }

    // "Save As…" from a row's menu, accepted in the save dialog as it opens, writes the
    // file into the folder the dialog showed. A file of that name there is replaced only
    // once the user says so, as the desktop's choosers ask: Cancel goes back to choosing
    // and leaves the file as it was. Afterwards the section takes clicks again.
    void saveAsWritesTheFileThroughTheDialog() {
        withFile(40, {.messageID = "40@x", .subject = "Budget"}, "budget.csv", "a,b");
        // The save dialog starts in the Downloads folder under HOME, so HOME is pointed at a
        // folder of the test's own before any QML is loaded.
        const QString home = dir_.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/Downloads")));
        const QByteArray oldHome = qgetenv("HOME");
        const auto restore = qScopeGuard([oldHome] { qputenv("HOME", oldHome); });
        qputenv("HOME", home.toUtf8());
        AppShell::shared().setModel(model_);
        // Locals are destroyed in reverse order, so the engine and its views go first, then the
        // shell lets go of the model, and HOME is restored last. The order of these declarations
        // matters.
        const auto unset = qScopeGuard([] { AppShell::shared().setModel(nullptr); });
        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // A tip of the test's own, asked for once the pointer rests behind the dialog: with
        // twice a row's delay, a row's tip would show before it does.
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nimport Tandor\n"
                        "ApplicationWindow { width: 1100; height: 700; visible: true; FilesView { anchors.fill: parent }\n"
                        "ToolTip { objectName: \"laterTip\"; delay: 1600; text: \"Later\" } }");
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        // This section was created by the view itself. The test drives the window with the mouse
        // and keys and reads the results from this object.
        auto* section = window->findChild<FilesSection*>(QStringLiteral("filesSection"));
        QVERIFY(section);
        QTRY_COMPARE(section->items().size(), std::size_t(1));
        // Searches the items anew on each call, because menus, dialogs and rows come and go during
        // the test. A pointer kept from an earlier step could be out of date.
        const auto visible = [&](const auto& test) -> QQuickItem* {
            for (QQuickItem* item : nimbra::app::testing::items(window))
                if (item->isVisible() && test(item)) return item;
            return nullptr;
        };
        const auto textItem = [&](const QString& text) {
            return visible([&](QQuickItem* i) { return i->property("text").toString() == text && i->width() > 0; });
        };
        const auto named = [&](const char* name) {
            return visible([&](QQuickItem* i) { return i->objectName() == QLatin1String(name); });
        };
        const auto centre = [](QQuickItem* i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); };
        // A dialog or menu just opened may still be laid out and placed: a click waits for
        // its target to come to rest, as a person's does, lest it land beside it (outside a
        // dialog, a click closes it).
        const auto clickAtRest = [&](QQuickItem* target) {
            QVERIFY(target);
            QVERIFY(QTest::qWaitFor([&] { return nimbra::app::testing::settled(target); }, nimbra::testing::qtHangGuardMs));
            QTest::mouseClick(window, Qt::LeftButton, {}, centre(target));
        };
        // Popups are objects but not visual items, so they are found by object name here, while
        // the buttons and texts inside them are found through the item search.
        auto* dialog = window->findChild<QObject*>(QStringLiteral("saveDialog"));
        auto* replaceDialog = window->findChild<QObject*>(QStringLiteral("replaceDialog"));
        QVERIFY(dialog && replaceDialog);
        const auto chooseSaveAs = [&] {
            QTRY_VERIFY(textItem(QStringLiteral("budget.csv")));
            QTest::mouseClick(window, Qt::RightButton, {}, centre(textItem(QStringLiteral("budget.csv"))));
            QTRY_VERIFY(textItem(QStringLiteral("Save As\u2026")));
            clickAtRest(textItem(QStringLiteral("Save As\u2026")));
            QTRY_VERIFY(dialog->property("visible").toBool());
        };
        // The dialog opens in the Downloads folder with the name filled in: Save.
        const auto pressSave = [&] {
            QTRY_VERIFY(textItem(QStringLiteral("Save")));
            // A file dialog labels its accept button "Open" when it is choosing a file to read.
            // Its absence shows that the dialog is in save mode.
            QVERIFY(!textItem(QStringLiteral("Open")));
            clickAtRest(textItem(QStringLiteral("Save")));
        };
        const QString keptPath = home + QStringLiteral("/Downloads/budget.csv");
        // Reads the disk afresh each time. The "(missing)" text tells an absent file from an empty
        // one.
        const auto kept = [&] {
            QFile file(keptPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        };

        // A name not taken yet: written at once.
        chooseSaveAs();
        pressSave();
        QTRY_VERIFY(!section->opening());
        QCOMPARE(kept(), QByteArray("a,b"));
        QVERIFY(!model_->toast());

        // The rows behind the dialog take no hover: no tip shows over the dialog.
        chooseSaveAs();
        // The text found is only a label inside the row. The loop climbs through the parents to
        // the first item that has a "hovered" property, which is the one that reacts to the
        // pointer.
        QQuickItem* row = textItem(QStringLiteral("budget.csv"));
        while (row && !row->property("hovered").isValid()) row = row->parentItem();
        QVERIFY(row);
        const QPoint besideDialog = row->mapToScene(QPointF(8, row->height() / 2)).toPoint();
        // Two moves, one pixel apart, so that the second is a real change of position wherever the
        // pointer was before.
        QTest::mouseMove(window, besideDialog + QPoint(0, 1));
        QTest::mouseMove(window, besideDialog);
        QVERIFY(!row->property("hovered").toBool());
        // By the time the later tip shows, a row's tip would have too.
        auto* laterTip = window->findChild<QObject*>(QStringLiteral("laterTip"));
        QVERIFY(laterTip);
        laterTip->setProperty("visible", true);
        QTRY_VERIFY(textItem(QStringLiteral("Later")));
        QVERIFY(!row->property("hovered").toBool());
        QVERIFY(!textItem(QStringLiteral("Click to preview")));
        laterTip->setProperty("visible", false);
        QTest::keyClick(window, Qt::Key_Escape);  // cancelled: nothing more happens
        QTRY_VERIFY(!section->opening());

        // February's file of that name is there: the user is asked, and Cancel goes back
        // to the dialog, which cancelled in turn leaves February's file.
        QFile february(keptPath);
        QVERIFY(february.open(QIODevice::WriteOnly | QIODevice::Truncate));
        february.write("February");
        february.close();
        chooseSaveAs();
        pressSave();
        QTRY_VERIFY(replaceDialog->property("visible").toBool());
        QVERIFY(textItem(QStringLiteral("\u201cbudget.csv\u201d already exists. Do you want to replace it?")));
        // The request stays open while the question is on screen, and the file must not be touched
        // before the answer.
        QVERIFY(section->opening());
        QCOMPARE(kept(), QByteArray("February"));
        clickAtRest(named("keepChoosingButton"));
        // Both conditions together: the question has gone and the save dialog is back, so the user
        // can choose another name.
        QTRY_VERIFY(!replaceDialog->property("visible").toBool() && dialog->property("visible").toBool());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!section->opening());
        QCOMPARE(kept(), QByteArray("February"));

        // Asked again, Replace writes May's file in its place.
        chooseSaveAs();
        pressSave();
        QTRY_VERIFY(replaceDialog->property("visible").toBool());
        clickAtRest(named("replaceButton"));
        QTRY_VERIFY(!section->opening());
        QCOMPARE(kept(), QByteArray("a,b"));
        QVERIFY(!model_->toast());
    }

    // ---- the sections drawn ----

    void sectionsDraw_data() {
        // The columns are the QML type to create, the object name to find it by, and a text that
        // must be visible in it, matched in full. The notes and templates rows expect the empty
        // state, since init() stores neither.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("shows");
        QTest::newRow("contacts") << "ContactsView" << "contactsView" << "Dana Lee";
        QTest::newRow("notes") << "NotesView" << "notesView" << "No notes yet";
        QTest::newRow("templates") << "TemplatesView" << "templatesView" << "No templates yet";
        QTest::newRow("files") << "FilesView" << "filesView" << "report.pdf";
        QTest::newRow("cleanup") << "CleanupView" << "cleanupView" << "Deals";
    }
    void sectionsDraw() {
        QFETCH(QString, type);
        QFETCH(QString, view);
        QFETCH(QString, shows);
        // The subject holds tags on purpose, so that the check for plain text further down has a
        // value with "<" to look at wherever the subject is drawn.
        withFile(10, {.messageID = "10@x", .subject = "<b>Report</b>", .from = "Dana Lee <dana@example.com>"}, "report.pdf", "PDF");
        Prefs::shared().setShowSenderLogos(false);
        AppShell::shared().setModel(model_);
        QQmlApplicationEngine engine;
        QStringList warnings;
        // Connected before the QML is loaded, so that warnings given while the view is being
        // created are collected too.
        connect(&engine, &QQmlEngine::warnings, this, [&](const QList<QQmlError>& list) {
            for (const QQmlError& e : list) warnings << e.toString();
        });
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The section in a window of the main window's size, as its pane shows it.
        engine.loadData(QStringLiteral("import QtQuick\nimport Tandor\nWindow { width: 1100; height: 640; visible: true;"
                                       " color: Theme.windowColor; %1 { anchors.fill: parent } }").arg(type).toUtf8());
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window, nimbra::testing::qtHangGuardMs));
        QTRY_VERIFY(window->findChild<QQuickItem*>(view));
        // List delegates have no object parent: walk the visual tree.
        const auto visualItems = [&] {
            // The list grows while it is walked: each item adds its children at the end, until no
            // new ones turn up. It is walked by index because adding to a vector may move its
            // contents and would break an iterator.
            std::vector<QQuickItem*> out{window->contentItem()};
            for (std::size_t i = 0; i < out.size(); ++i)
                for (QQuickItem* child : out[i]->childItems()) out.push_back(child);
            return out;
        };
        const auto shown = [&] {
            const auto items = visualItems();
            return std::any_of(items.begin(), items.end(), [&](QQuickItem* i) {
                return i->isVisible() && i->property("text").toString() == shows;
            });
        };
        QTest::qWait(300);
        const QString folder = qEnvironmentVariable("TANDOR_SCREENSHOT_DIR");
        // The picture is taken before the text is checked, so there is one to look at even when
        // that check fails.
        if (!folder.isEmpty()) QVERIFY(window->grabWindow().save(folder + QLatin1Char('/') + view + QStringLiteral(".png")));
        QTRY_VERIFY(shown());
        // Mail-derived text is never read as markup.
        for (QQuickItem* item : visualItems())
            if (item->inherits("QQuickText") && item->property("text").toString().contains(QLatin1Char('<')))
                QCOMPARE(item->property("textFormat").toInt(), 0);
        // Any warning from the engine fails the row, such as a broken binding or an unknown
        // property, even if the expected text was drawn. The messages are printed with the
        // failure.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        AppShell::shared().setModel(nullptr);
    }
};

// Creates the application object and runs the private slots as tests. The include after it brings
// in the code generated for Q_OBJECT, which is needed here because the class is defined in a
// source file and not in a header.
QTEST_MAIN(SideSectionsTest)
#include "side_sections_test.moc"
