#pragma once
// A real store in a temporary folder, a mail service over it whose accounts point at a
// closed local port, preferences in a temporary file, and one clock that moves only when
// the test says so: the model's timers fire as `advance` passes their moments, and the
// store reads the same time.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../support/Eventually.h"
#include "ManualTime.h"
#include "accounts/Keychain.h"
#include "ai/ClaudeClient.h"
#include "model/AppModel.h"
#include "model/Background.h"
#include "prefs/Prefs.h"
#include "store/Store.h"
#include "sync/MailService.h"

// Test tables name only the fields a case is about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace nimbra::app::testing {

// Turns the event loop until no worker job runs and no queued result waits.
inline void drain() {
    QDeadlineTimer guard(nimbra::testing::qtHangGuardMs);
    for (int quiet = 0; quiet < 3 && !guard.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        if (workerPool().activeThreadCount() == 0) {
            ++quiet;
        } else {
            quiet = 0;
            QTest::qWait(1);
        }
    }
}

// The header fields a test cares about.
struct Mail {
    std::string messageID;
    std::string subject = "Hello";
    std::string from = "Ann Example <ann@example.com>";
    std::string to = "Me <me@example.com>";
    std::string cc;
    std::string references;
    std::string extra;  // further header lines, each ending in "\r\n"
    double date = 1'700'000'000;
    std::vector<std::string> flags;
};

// A message by id, subject, sender and date, the rest as above.
inline Mail mailFrom(const std::string& id, const std::string& subject, const std::string& from, double date) {
    Mail m;
    m.messageID = id;
    m.subject = subject;
    m.from = from;
    m.date = date;
    return m;
}

struct Recorded {
    QString title, body, id;
    friend bool operator==(const Recorded&, const Recorded&) = default;
};

class AppModelFixture {
public:
    static constexpr double start = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

    AppModelFixture() {
        store = std::make_shared<Store>(std::filesystem::path(dir.path().toStdString()) / "store", time->coreClock());
        prefs = std::make_unique<Prefs>(
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
        MailServiceEnvironment serviceEnvironment;
        serviceEnvironment.clock = time->coreClock();
        service = std::make_shared<MailService>(store, 5.0, Keychain::inMemory(), serviceEnvironment);
    }
    ~AppModelFixture() {
        model.reset();
        drain();
    }

    // Adds an account with the usual folders; its server is a closed local port.
    void addAccount(const std::string& id, const std::string& email, const std::string& name = "Me") {
        Account a;
        a.id = id;
        a.email = email;
        a.displayName = name;
        a.username = email;
        a.server = ServerConfig{"127.0.0.1", 1, TransportSecurity::tls, "127.0.0.1", 1, TransportSecurity::tls};
        store->save(a);
        store->syncFolders(id, {{"INBOX", "Inbox", FolderRole::inbox},
                                {"Sent", "Sent", FolderRole::sent},
                                {"Archive", "Archive", FolderRole::archive},
                                {"Trash", "Trash", FolderRole::trash},
                                {"Junk", "Junk", FolderRole::junk},
                                {"Projects", "Projects", FolderRole::other}});
    }

    MessageSummary insert(FolderRole role, std::uint32_t uid, const Mail& m, const std::string& accountID = "A") {
        std::string h;
        if (!m.messageID.empty()) h += "Message-ID: <" + m.messageID + ">\r\n";
        h += "Subject: " + m.subject + "\r\n";
        h += "From: " + m.from + "\r\n";
        if (!m.to.empty()) h += "To: " + m.to + "\r\n";
        if (!m.cc.empty()) h += "Cc: " + m.cc + "\r\n";
        if (!m.references.empty()) h += "References: " + m.references + "\r\n";
        h += m.extra + "\r\n";
        IMAPFetched item;
        item.uid = uid;
        item.sequence = uid;
        item.flags = m.flags;
        item.internalDate = Date{m.date};
        item.size = 1000;
        item.header = h;
        auto stored = store->insertHeaders(*store->folder(accountID, role), {item});
        return stored.empty() ? MessageSummary{} : stored.front();
    }

    // Stores a whole raw message for an inserted copy, so its body reads without a server.
    void saveBody(const MessageSummary& m, const std::string& headers, const std::string& text) {
        store->saveBody(m.id, headers + "\r\n" + text);
    }

    AppModel& makeModel() {
        AppModelEnvironment environment;
        environment.clock = time;
        environment.calendar = {"en_US", "UTC"};
        environment.autoStart = false;
        environment.installKeyMonitor = false;
        environment.observeWake = false;
        environment.note = [this](const QString& title, const QString& body, const QString& id) {
            notes.push_back({title, body, id});
        };
        environment.announce = [this](const std::vector<MessageSummary>& messages) { announced.push_back(messages); };
        environment.openURL = [this](const std::string& url) { opened.push_back(url); };
        environment.setBadge = [this](std::optional<std::int64_t> badge) { badges.push_back(badge); };
        environment.makeClient = [this](AIProvider, const std::string&) { return client; };
        if (adjust) adjust(environment);
        model = std::make_unique<AppModel>(service, *prefs, std::move(environment));
        return *model;
    }

    // Runs a model operation that takes a completion and waits for it.
    void await(const std::function<void(std::function<void()>)>& operation) {
        bool finished = false;
        operation([&] { finished = true; });
        QTRY_VERIFY_WITH_TIMEOUT(finished, nimbra::testing::qtHangGuardMs);
        drain();
    }
    void reload() {
        await([this](auto done) { model->reload(done); });
    }

    std::optional<std::string> threadID(const MessageSummary& m) const { return m.accountID + "|" + m.threadKey; }

    QTemporaryDir dir;
    std::shared_ptr<ManualTime> time = std::make_shared<ManualTime>(start);
    std::shared_ptr<Store> store;
    std::unique_ptr<Prefs> prefs;
    std::shared_ptr<MailService> service;
    std::optional<ClaudeClient> client;
    // Changes to the model's environment a test makes before the model is created.
    std::function<void(AppModelEnvironment&)> adjust;
    std::unique_ptr<AppModel> model;
    std::vector<Recorded> notes;
    std::vector<std::vector<MessageSummary>> announced;
    std::vector<std::string> opened;
    std::vector<std::optional<std::int64_t>> badges;
};

}  // namespace nimbra::app::testing
