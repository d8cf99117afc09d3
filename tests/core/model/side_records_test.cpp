/*
 * Checks the smaller records kept beside the mail, from follow-ups and queued operations to
 * contacts, notes and attachments. Several ids are derived from only some of the fields, so tests
 * give two records the same id and a different value to show that identity and equality are
 * separate. Notes and attachments work out what they show from raw text or names, and their tables
 * hold the edge cases of those rules.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/AnsweredInvite.h"
#include "model/AttachmentItem.h"
#include "model/Contact.h"
#include "model/Note.h"
#include "model/Outbox.h"
#include "model/PendingOp.h"

using namespace nimbra;

TEST(FollowUp, IsDueAtOrAfterItsTime) {
    FollowUp f;
    f.due = Date{1000};
    // The boundary is inclusive: with a due time of 1000 the answer is true at 1000 and false at
    // 999.
    EXPECT_TRUE(f.isDue(Date{1000}));
    EXPECT_TRUE(f.isDue(Date{1001}));
    EXPECT_FALSE(f.isDue(Date{999}));
    // Having been notified does not change the answer, so a caller that wants to notify only once
    // has to check the flag itself.
    f.notified = true;
    EXPECT_TRUE(f.isDue(Date{1000}));
    // Without an argument isDue goes by the current time. The wide margin keeps a slow run from
    // reaching the due time before the check.
    f.due = Date::now().adding(3600);
    EXPECT_FALSE(f.isDue());
    f.due = Date::now().adding(-1);
    EXPECT_TRUE(f.isDue());
}

TEST(BackfillProgress, Fraction) {
    struct Case { std::int64_t downloaded, total; double fraction; };
    // A total of zero counts as complete, whatever was downloaded, which also avoids dividing by
    // zero. The result is not capped: 150 of 100 gives 1.5, so a display that needs at most 1 must
    // limit it.
    const Case cases[] = {{0, 0, 1.0}, {5, 0, 1.0}, {30, 120, 0.25}, {0, 10, 0.0}, {150, 100, 1.5}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ((BackfillProgress{c.downloaded, c.total}.fraction()), c.fraction)
            << c.downloaded << "/" << c.total;
    EXPECT_EQ((BackfillProgress{1, 2}), (BackfillProgress{1, 2}));
    EXPECT_NE((BackfillProgress{1, 2}), (BackfillProgress{1, 3}));
}

TEST(ScheduledMessage, ErrorTakesPartInEquality) {
    ScheduledMessage a{"s1", "acc", Date{5}, "Hi", {Address{"", "b@x"}}, 3, std::nullopt, std::nullopt};
    ScheduledMessage b = a;
    EXPECT_EQ(a, b);
    b.error = "Mailbox full";
    EXPECT_NE(a, b);
}

TEST(PendingOpKind, RawValues) {
    // delete is a C++ keyword, hence the underscore in the enumerator; the raw string goes without
    // it.
    const std::pair<PendingOpKind, const char*> rows[] = {
        {PendingOpKind::setSeen, "setSeen"},       {PendingOpKind::setUnseen, "setUnseen"},
        {PendingOpKind::setFlagged, "setFlagged"}, {PendingOpKind::setUnflagged, "setUnflagged"},
        {PendingOpKind::move, "move"},             {PendingOpKind::delete_, "delete"},
        {PendingOpKind::append, "append"},
    };
    for (const auto& [kind, raw] : rows) {
        EXPECT_EQ(rawValue(kind), raw);
        EXPECT_EQ(fromRawValue<PendingOpKind>(raw), kind);
    }
    for (const char* bad : {"SetSeen", "setseen", "Delete", "expunge", ""})
        EXPECT_EQ(fromRawValue<PendingOpKind>(bad), std::nullopt) << bad;
}

TEST(Contact, IdentityIsLowerCasedEmail) {
    Contact a{Address{"Ann", "Ann@Example.COM"}, 3, Date{1}};
    Contact b{Address{"Ann", "ann@example.com"}, 3, Date{1}};
    EXPECT_EQ(a.id(), "ann@example.com");
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
    // Lower-casing reaches beyond ASCII: É becomes é.
    SenderStat s{Address{"", "ÉLISE@Example.com"}, 1, 0, Date{}, false, true};
    EXPECT_EQ(s.id(), "élise@example.com");
    // The set goes by the whole value, so two contacts with one id but differently written emails
    // both stay.
    EXPECT_EQ((std::unordered_set<Contact>{a, b}.size()), 2u);
}

TEST(Note, TitleAndPreview) {
    struct Case { const char* body; const char* title; const char* preview; };
    // Empty lines before the title are skipped, but a line of spaces is not: it becomes the title,
    // trims to nothing and gives "New note". The title loses surrounding white space, including
    // Unicode spaces, while the preview keeps its own. In "a\n\nb\nc" the preview passes over the
    // empty line and takes only "b".
    const Case cases[] = {
        {"\n\n\n  first \nsecond", "first", "second"},
        {"", "New note", ""},
        {"only line", "only line", ""},
        {"title\n   indented preview ", "title", "   indented preview "},
        {"   \nlater text", "New note", "later text"},
        {"\t\u00a0Title\u2003\n", "Title", ""},
        {"Title\r\nPreview\r\n", "Title", "Preview"},
        {"a\n\nb\nc", "a", "b"},
    };
    for (const auto& c : cases) {
        Note n{"n", c.body, Date{}};
        EXPECT_EQ(n.title(), c.title) << '"' << c.body << '"';
        EXPECT_EQ(n.preview(), c.preview) << '"' << c.body << '"';
    }
}

TEST(AttachmentItem, KindTable) {
    using K = AttachmentItem::Kind;
    struct Case { const char* filename; const char* mimeType; K kind; };
    // An "image/" type decides first, then the extension in any case, so "x.svg" is an image
    // despite its upper-case type. A PDF type is enough without an extension, but the Excel type
    // is not: "sheet" ends up as other.
    const Case cases[] = {
        {"PHOTO.JPG", "application/octet-stream", K::images},
        {"scan", "image/png", K::images},
        {"report.csv", "image/png", K::images},  // the image type wins over the extension
        {"budget.XLSX", "application/octet-stream", K::spreadsheets},
        {"sheet", "application/vnd.ms-excel", K::other},
        {"contract", "application/pdf", K::documents},
        {"contract.PDF", "application/octet-stream", K::documents},
        {"notes.md", "text/markdown", K::documents},
        {"archive.tar.gz", "application/gzip", K::other},
        {"dir.png/readme", "text/plain", K::other},  // only the last path component counts
        {"a/b/c.docx", "", K::documents},
        {".png", "", K::other},   // a hidden file, not an extension
        {"trailingdot.", "", K::other},
        {"x.svg", "IMAGE/SVG", K::images},
        {"x.bin", "Image/png", K::other},  // the media type prefix is case-sensitive
    };
    for (const auto& c : cases) {
        AttachmentItem a;
        a.filename = c.filename;
        a.mimeType = c.mimeType;
        EXPECT_EQ(a.kind(), c.kind) << c.filename << " " << c.mimeType;
    }
}

TEST(AttachmentItem, KindRawValuesAndIdentity) {
    using K = AttachmentItem::Kind;
    // These raw strings are capitalised, unlike those of the other enums tested here, so "images"
    // finds nothing below.
    const char* raws[] = {"All", "Documents", "Images", "Spreadsheets", "Other"};
    ASSERT_EQ(AttachmentItem::allKinds.size(), std::size(raws));
    for (std::size_t i = 0; i < std::size(raws); ++i) {
        EXPECT_EQ(rawValue(AttachmentItem::allKinds[i]), raws[i]);
        EXPECT_EQ(fromRawValue<K>(raws[i]), AttachmentItem::allKinds[i]);
    }
    EXPECT_EQ(fromRawValue<K>("images"), std::nullopt);
    AttachmentItem a;
    a.messageID = 42;
    a.filename = "a.pdf";
    EXPECT_EQ(a.id(), "42|a.pdf");
    AttachmentItem b = a;
    // Size counts for equality but not for the id, which joins only the message and the filename.
    b.size = 1;
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

TEST(AnsweredInvite, IdentityAndEquality) {
    AnsweredInvite a{"uid-1", "acc", "t", "Standup", Date{10}, std::nullopt, false, "", "ACCEPTED"};
    // The id joins account and uid; the thread "t" has no part in it.
    EXPECT_EQ(a.id(), "acc|uid-1");
    AnsweredInvite b = a;
    // Goes from no end to a set one, which alone must make the two unequal; the repeated a then
    // adds nothing to the set.
    b.end = Date{20};
    EXPECT_NE(a, b);
    EXPECT_EQ((std::unordered_set<AnsweredInvite>{a, b, a}.size()), 2u);
}
