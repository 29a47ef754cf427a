#pragma once

#include <QByteArray>
#include <functional>

#include "console.h"

namespace tavrin {

// One received message while a read reply is scanned. Captures append, so the
// fields of a message that never completes run together with the next one's.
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

// The pair that rejects the reply, or nullptr when it is to be scanned.
const MessagePair *judgeReadReply(const QByteArray &body);

// Hands every message of the body to onComplete as soon as its number, send
// time, receive time and gateway are all there; one pass over the body.
void scanMessages(const QByteArray &body, const std::function<void(const rmes &)> &onComplete);

// The text as it is shown: the CDATA bytes percent-decoded.
QByteArray messageText(const rmes &message);

}  // namespace tavrin
