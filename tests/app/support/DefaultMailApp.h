#pragma once
// The desktop's default mail app as a test reads it: asked the way Settings asks, and
// waited for under the hang guard.
#include <QObject>
#include <QString>
#include <QtTest>
#include <optional>

#include "../../support/Eventually.h"
#include "platform/MailtoHandler.h"

namespace nimbra::app::testing {

// The name the desktop gives for the mailto handler, once it has answered.
inline QString readDefaultAppName() {
    std::optional<QString> name;
    QObject context;
    MailtoHandler::readDefaultAppName(&context, [&](const QString& answer) { name = answer; });
    if (!QTest::qWaitFor([&] { return name.has_value(); }, nimbra::testing::qtHangGuardMs))
        return QStringLiteral("(no answer)");
    return *name;
}

}  // namespace nimbra::app::testing
