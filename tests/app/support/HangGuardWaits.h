#pragma once
// Every app test sees this before its own includes (the build passes it with -include), so
// a plain QTRY_VERIFY or QTRY_COMPARE waits under the hang guard rather than Qt's five
// seconds, which a machine busy with other work can miss while the condition is on its way.
// A wait that must be short on purpose names its own limit with the _WITH_TIMEOUT forms.
#include <QtTest/qtestcase.h>
#include <QtTest/qtestsystem.h>

#include "../../support/Eventually.h"

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ::nimbra::testing::qtHangGuardMs)
#define QTRY_VERIFY2(expr, messageExpression) \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, ::nimbra::testing::qtHangGuardMs)
#define QTRY_COMPARE(expr, expected) \
    QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ::nimbra::testing::qtHangGuardMs)

// A window's wait names its limit: a call without one (Qt's five seconds) matches this
// overload as well as Qt's and does not build.
class QWindow;
namespace QTest {
bool qWaitForWindowExposed(QWindow* window) = delete;
bool qWaitForWindowActive(QWindow* window) = delete;
}  // namespace QTest
