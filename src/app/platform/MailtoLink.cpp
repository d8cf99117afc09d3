/*
 * Splits a mailto link into the composer's fields. readMailto() takes the path first and then the
 * query fields in link order: addresses accumulate through append(), while the first subject and
 * body win. Values are normalised before they are stored, so header fields hold a single line.
 */
#include "platform/MailtoLink.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace nimbra::app {

namespace {

// A header value on one line: line breaks and other controls become spaces.
QString oneLine(QString value) {
    // With simplified() below, "a\r\nb" becomes "a b", so a value cannot begin a second header
    // line.
    for (QChar& c : value)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return value.simplified();
}

void append(std::string& list, const QString& addresses) {
    const std::string value = oneLine(addresses).toStdString();
    if (value.empty()) return;
    // The link mailto:ann?to=bob gives "ann, bob"; blank values have returned above and leave no
    // stray comma.
    list += (list.empty() ? "" : ", ") + value;
}

// "<id@host>" or "id@host"; anything that can't be one message id is dropped.
std::optional<std::string> messageID(const QString& value) {
    QString id = value.trimmed();
    if (id.startsWith(QLatin1Char('<')) && id.endsWith(QLatin1Char('>'))) id = id.mid(1, id.size() - 2);
    static const QRegularExpression valid(QStringLiteral("^[!-;=?-~]+@[!-;=?-~]+$"));  // printable, no < >
    if (!valid.match(id).hasMatch()) return std::nullopt;
    return id.toStdString();
}

}  // namespace

std::optional<MailtoLink> readMailto(const QUrl& link) {
    if (link.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0) return std::nullopt;
    MailtoLink fields;
    append(fields.to, link.path(QUrl::FullyDecoded));
    // Flags rather than a test for empty text, because an empty first subject still beats a later
    // one.
    bool haveSubject = false, haveBody = false;
    for (const auto& [name, value] : QUrlQuery(link).queryItems(QUrl::FullyDecoded)) {
        const QString key = name.toLower();
        if (key == QLatin1String("to")) append(fields.to, value);
        else if (key == QLatin1String("cc")) append(fields.cc, value);
        else if (key == QLatin1String("bcc")) append(fields.bcc, value);
        else if (key == QLatin1String("subject") && !haveSubject) {
            fields.subject = oneLine(value).toStdString();
            haveSubject = true;
        } else if (key == QLatin1String("body") && !haveBody) {
            QString body = value;
            // Pairs go first; replacing lone "\r" before them would turn each "\r\n" into two line
            // ends.
            body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            fields.body = body.toStdString();
            haveBody = true;
        } else if (key == QLatin1String("in-reply-to") && !fields.inReplyTo) {
            // An invalid id leaves the field unset, so a later valid one is still taken.
            fields.inReplyTo = messageID(value);
        }
    }
    return fields;
}

}  // namespace nimbra::app
