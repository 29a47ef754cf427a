// buildSendUrl on words made from the input: split at NUL bytes, the first
// one the password, the others the words after the options.
// An accepted list must give a URL whose query holds exactly the template's
// keys, with values that decode back to what was typed.
#include <QList>
#include <QUrl>

#include "request.h"
#include "send.h"
#include "support.h"

namespace {

using tavrin::MessagePair;

// Restates the order of buildSendUrl's checks: the count of positional words first, then the
// gateway prefix, then whether the recipients are empty, then their characters. The first failing
// check names the pair, and nullptr means accepted. For example, {"", "hi", "x"} gets the gateway
// pair rather than the empty-recipients one, because the gateway is judged first.
const MessagePair *expectedFailure(const QList<QByteArray> &positional)
{
    if (positional.size() != 2 && positional.size() != 3)
        return &tavrin::kIncorrectParameters;
    if (positional.size() == 3) {
        const QByteArray &gateway = positional.at(2);
        if (!gateway.startsWith("modem") && !gateway.startsWith("newmodem"))
            return &tavrin::kSendGatewayInvalid;
    }
    const QByteArray &recipients = positional.at(0);
    if (recipients.isEmpty())
        return &tavrin::kRecipientsEmpty;
    // Only digits and the three separators pass: "138,139;140" is accepted, while "138 139" is
    // not.
    for (const char c : recipients) {
        if (!(c >= '0' && c <= '9') && c != ',' && c != ':' && c != ';')
            return &tavrin::kRecipientsInvalid;
    }
    return nullptr;
}

// The query split at "&" into keys and percent-decoded values.
void splitQuery(const QString &query, QList<QByteArray> &keys, QList<QByteArray> &values)
{
    // An item with no "=" becomes a key with an empty value. Decoding after the split keeps an
    // encoded "&" or "=" inside a value from being taken for a separator.
    for (const QString &item : query.split(QLatin1Char('&'))) {
        const int equals = item.indexOf(QLatin1Char('='));
        const QString key = equals < 0 ? item : item.left(equals);
        const QString value = equals < 0 ? QString() : item.mid(equals + 1);
        keys.append(QByteArray::fromPercentEncoding(key.toLatin1()));
        values.append(QByteArray::fromPercentEncoding(value.toLatin1()));
    }
}

void checkUrl(const QString &text, const QByteArray &password, const QList<QByteArray> &positional)
{
    using tavrin::fuzz::require;
    const QUrl url(text, QUrl::TolerantMode);
    require(url.isValid(), "the send URL parses");
    // These parts come from the template alone, so no typed word, such as a password holding "/"
    // or "@", may change them.
    require(url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1") &&
                url.port() == 8060 && url.path() == QLatin1String("/send"),
            "scheme, host, port and path come from the template");
    require(!url.hasFragment(), "nothing typed starts a fragment");

    QList<QByteArray> keys, values;
    // The query is read fully encoded, so a typed "&" stays as %26 until splitQuery decodes it.
    splitQuery(url.query(QUrl::FullyEncoded), keys, values);
    const bool withGateway = positional.size() == 3;
    QList<QByteArray> expectedKeys{"password", "recipient", "text", "encoding"};
    if (withGateway)
        expectedKeys.append("gateway");
    require(keys == expectedKeys, "the query holds exactly the template's keys");

    QByteArray recipients = positional.at(0);
    // Typed ":" and ";" must arrive as commas, so "1:2;3" is expected as "1,2,3".
    recipients.replace(':', ',').replace(';', ',');
    const QString typedText = QString::fromLocal8Bit(positional.at(1));
    // The typed two characters backslash and n become one line feed before UTF-8 encoding.
    const QByteArray sentText = QString(typedText).replace(QLatin1String("\\n"), QLatin1String("\n")).toUtf8();
    require(values.at(0) == password, "the password arrives as typed");
    require(values.at(1) == recipients, "the recipients arrive with \",\" for \":\" and \";\"");
    require(values.at(2) == sentText, "the text arrives as typed, backslash-n as a line feed");
    require(values.at(3) == "U", "the encoding flag is U");
    if (withGateway)
        require(values.at(4) == positional.at(2), "the Gateway_ID arrives as typed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tavrin::fuzz::silenceQt();
    const QList<QByteArray> words = tavrin::fuzz::bytes(data, size).split('\0');
    if (words.isEmpty())
        return 0;
    // In "p\0123\0hi" the password is "p" and the positional words are {"123", "hi"}.
    const QByteArray password = words.first();
    const QList<QByteArray> positional = words.mid(1);

    tavrin::sms record;
    record.password = password;
    tavrin::sms workingCopy(record);
    const tavrin::SendUrl send = tavrin::buildSendUrl(workingCopy, positional);

    const MessagePair *expected = expectedFailure(positional);
    // The pairs are compared by address, so the very same pair object must come back, not merely
    // equal text.
    tavrin::fuzz::require(send.failure == expected, "the first failing check decides the pair");
    // Only an accepted list has a URL worth checking.
    if (!send.failure)
        checkUrl(send.url, password, positional);
    return 0;
}
