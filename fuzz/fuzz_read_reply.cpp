// The read reply checks and the message scan. Every record handed on is
// complete, each field begins the way its capture test demands and holds no
// terminator, and no reply byte is captured twice.
#include "read_reply.h"
#include "support.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool beginsWithDigit(const QByteArray &field) { return !field.isEmpty() && isDigit(field.at(0)); }

void checkRecord(const tavrin::rmes &m)
{
    using tavrin::fuzz::require;
    require(beginsWithDigit(m.id) && beginsWithDigit(m.sendTime) && beginsWithDigit(m.receiveTime),
            "number and both times are there and begin with a digit");
    require(!m.gateway.isEmpty() && (m.gateway.at(0) == 'm' || m.gateway.at(0) == 'n'),
            "the gateway is there and begins with m or n");
    require(m.sender.isEmpty() || isDigit(m.sender.at(0)), "a sender begins with a digit");
    for (const QByteArray *field : {&m.id, &m.sendTime, &m.receiveTime, &m.sender, &m.gateway})
        require(!field->contains('<'), "a value stops at the next \"<\"");
    require(!m.text.contains(']'), "a text stops at the next \"]\"");
    tavrin::messageText(m);
}

int capturedBytes(const tavrin::rmes &m)
{
    return m.id.size() + m.sendTime.size() + m.receiveTime.size() + m.sender.size() + m.text.size() +
           m.gateway.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = tavrin::fuzz::bytes(data, size);
    const tavrin::MessagePair *rejection = tavrin::judgeReadReply(body);
    tavrin::fuzz::require(rejection || body.size() >= 200, "a short reply is rejected");
    if (rejection)
        return 0;
    int captured = 0;
    tavrin::scanMessages(body, [&captured](const tavrin::rmes &m) {
        checkRecord(m);
        captured += capturedBytes(m);
    });
    tavrin::fuzz::require(captured <= body.size(), "no reply byte is captured twice");
    return 0;
}
