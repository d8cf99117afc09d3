/*
 * Checks the JSON helpers that read and write single fields, including dates and binary data.
 * Malformed text, a wrong type and a missing required field all surface as DecodeError, so a
 * caller has one exception type to catch for them.
 */
#include <gtest/gtest.h>

#include "platform/Json.h"

namespace json = nimbra::json;
using nimbra::Date;

namespace {

TEST(Json, RequiredAndOptionalFieldRules) {
    auto j = json::parse(R"({"name":"a","count":3,"gone":null,"extra":[1]})");
    EXPECT_EQ(json::required<std::string>(j, "name"), "a");
    EXPECT_EQ(json::optional<int>(j, "count"), 3);
    // Null and a missing key both read as nullopt, but a value of the wrong type still throws, so
    // bad data is not mistaken for absent data.
    EXPECT_EQ(json::optional<int>(j, "gone"), std::nullopt);
    EXPECT_EQ(json::optional<int>(j, "missing"), std::nullopt);
    EXPECT_THROW(json::required<std::string>(j, "gone"), json::DecodeError);
    EXPECT_THROW(json::required<std::string>(j, "count"), json::DecodeError);
    EXPECT_THROW(json::optional<std::string>(j, "count"), json::DecodeError);
    EXPECT_THROW(json::parse("{\"a\":"), json::DecodeError);
    // Numbers past the range of a double are malformed too, not another kind of failure.
    for (const char* huge : {"2e444", "[-1e99999]", "{\"expires_in\": 1E400}"})
        EXPECT_THROW(json::parse(huge), json::DecodeError) << huge;
    json::Json out = json::Json::object();
    // An empty optional leaves the key out altogether; it does not write null.
    json::putOptional<int>(out, "x", std::nullopt);
    json::putOptional<int>(out, "y", 2);
    EXPECT_EQ(out.dump(), R"({"y":2})");
}

TEST(Json, DatesCountFrom2001) {
    // Dates are stored as seconds since 2001, so this one becomes 90.5 in the document.
    Date d{978307200.0 + 90.5};
    auto encoded = json::encodeDate2001(d);
    EXPECT_EQ(encoded.get<double>(), 90.5);
    json::Json j = {{"when", encoded}, {"bad", "soon"}};
    EXPECT_EQ(json::requiredDate2001(j, "when"), d);
    EXPECT_EQ(json::optionalDate2001(j, "missing"), std::nullopt);
    EXPECT_THROW(json::requiredDate2001(j, "bad"), json::DecodeError);
    EXPECT_THROW(json::requiredDate2001(j, "missing"), json::DecodeError);
}

TEST(Json, DataIsStandardBase64) {
    json::Json j = {{"data", json::encodeData(std::string("\x00\xff" "a", 3))}, {"junk", "@@@"}};
    EXPECT_EQ(j["data"], "AP9h");
    EXPECT_EQ(json::requiredData(j, "data"), std::string("\x00\xff" "a", 3));
    // Holds no Base64 character at all; it must be an error, not empty data.
    EXPECT_THROW(json::requiredData(j, "junk"), json::DecodeError);
}

}  // namespace
