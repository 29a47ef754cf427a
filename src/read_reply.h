#pragma once

#include <QByteArray>
#include <functional>

#include "console.h"

namespace tavrin {

// One received message while a read reply is scanned. Captures append, so the
// fields of a message that never completes run together with the next one's.
// The fields hold marked text (body_text.h), as the reply does.
struct rmes {
    QByteArray id;
    QByteArray sendTime;
    QByteArray receiveTime;
    QByteArray sender;
    QByteArray text;  // the CDATA bytes as the reply carries them, still percent-encoded
    QByteArray gateway;
};

// Also the English text of the read path's probe pair.
inline constexpr char kAddressOrPortNotFoundEnglish[] =
    "The corresponding ip address or port cannot be found, please re-enter.";
inline constexpr MessagePair kServerNotFound{"找不到对应的ip端口，请重新输入。",
                                             kAddressOrPortNotFoundEnglish};
inline constexpr MessagePair kInvalidPassword{"使用的是无效密码。", "Invalid password."};
inline constexpr MessagePair kNoMessages{"此modem暂无短信。", "No text messages for this modem."};

// The body is the reply's marked text (body_text.h); its length and the
// positions of the scan count in the clean text, as the reply shows.

// The pair that rejects the reply, or nullptr when it is to be scanned.
const MessagePair *judgeReadReply(const QByteArray &body);

// Hands every message of the body to onComplete as soon as its number, send
// time, receive time and gateway are all there; one pass over the body. The
// record is cleared afterwards: onComplete may take its fields.
void scanMessages(const QByteArray &body, const std::function<void(rmes &)> &onComplete);

// The most room a buffer of the read keeps from one message or line to the
// next: one that grew past it, for a large value, lets its room go.
inline constexpr int kMostKeptRoomBytes = 64 * 1024;

// Empties a buffer (QByteArray or QString) for its next value, keeping its
// room, and at least `room`, unless it grew past kMostKeptRoomBytes.
template <typename Buffer>
void emptyKeepingRoom(Buffer &buffer, int room)
{
    if (buffer.capacity() > kMostKeptRoomBytes)
        buffer = Buffer();
    if (buffer.capacity() < room)
        buffer.reserve(room);  // and keeps it when emptied
    buffer.resize(0);
}

// The text as it is shown: the CDATA bytes percent-decoded (marks kept).
QByteArray messageText(const rmes &message);

}  // namespace tavrin
