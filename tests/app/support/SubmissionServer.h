#pragma once
// A local SMTP submission server for tests that send through the real path.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "../../support/Eventually.h"
#include "mime/MIMEParser.h"
#include "platform/Base64.h"
#include "platform/Json.h"

namespace nimbra::app::testing {

// aiosmtpd on loopback with a certificate of a throwaway CA; stopped with the value.
class SubmissionServer {
public:
    SubmissionServer() {
        const QString scripts = QStringLiteral(TANDOR_SCRIPTS_DIR) + "/test-servers/";
        if (QProcess::execute(scripts + "fake-messages-api/make-test-ca", {dir.path()}) != 0)
            qFatal("no test certificate");
        process.setProgram(QStringLiteral("/usr/bin/python3"));
        process.setArguments({scripts + "smtp-server.py", dir.filePath("spool"), dir.filePath("server.pem"),
                              dir.filePath("server.key")});
        process.start();
        // It prints its ports once every listener accepts.
        QByteArray out;
        while (!out.contains("SMTP_TLS_PORT=") || !out.endsWith('\n')) {
            if (!process.waitForReadyRead(nimbra::testing::qtHangGuardMs)) qFatal("SMTP server did not start");
            out += process.readAllStandardOutput();
        }
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("SMTP_TLS_PORT=")) port = line.mid(14).trimmed().toInt();
    }
    ~SubmissionServer() {
        process.kill();
        process.waitForFinished(5000);
    }

    std::string caFile() const { return dir.filePath("ca.pem").toStdString(); }
    // The messages accepted so far, parsed, with their envelope recipients.
    std::vector<std::pair<ParsedMessage, json::Json>> delivered() const {
        std::vector<std::pair<ParsedMessage, json::Json>> out;
        for (const auto& [bytes, recipients] : deliveredBytes()) out.emplace_back(MIMEParser::parse(bytes), recipients);
        return out;
    }
    // The same, as the bytes the server received.
    std::vector<std::pair<std::string, json::Json>> deliveredBytes() const {
        std::vector<std::pair<std::string, json::Json>> out;
        for (int n = 1;; ++n) {
            QFile file(dir.filePath(QStringLiteral("spool/messages/%1.json").arg(n)));
            if (!file.open(QIODevice::ReadOnly)) return out;
            const json::Json record = json::Json::parse(file.readAll().toStdString(), nullptr, false);
            if (record.is_discarded()) return out;
            out.emplace_back(base64::decode(record["data"].get<std::string>()).value_or(""), record["rcpt_tos"]);
        }
    }

    QTemporaryDir dir;
    QProcess process;
    int port = 0;
};

}  // namespace nimbra::app::testing
