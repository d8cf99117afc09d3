/*
 * Checks conversion between seconds since 1970 and since 2001, epochs 978307200 seconds apart.
 */
#include <gtest/gtest.h>

#include "platform/Date.h"

using nimbra::Date;

TEST(Date, ReferenceDateConversions) {
    Date d = Date::fromSince2001(0);
    EXPECT_EQ(d.secondsSince1970, 978307200.0);
    EXPECT_EQ(d.iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Date{1.5}.adding(2).since2001(), 3.5 - 978307200.0);
}
