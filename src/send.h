#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <ostream>

#include "console.h"
#include "request.h"
#include "terminal_text.h"

namespace tavrin {

// 1 while the send form names a Gateway_ID, else 0: set by buildSendUrl when
// it takes the words, read when it assembles the URL.
extern int isGateway_ID;

inline constexpr MessagePair kSendGatewayInvalid{"Gateway_ID不合法，请重新输入。",
                                                 "Gateway_ID is illegal, please re-enter"};
inline constexpr MessagePair kRecipientsEmpty{"手机号为空，请重新输入。",
                                              "recipient is NULL,Please re-enter the number"};
inline constexpr MessagePair kRecipientsInvalid{
    "手机号不合法，请重新输入。", "The mobile phone number is illegal, please re-enter"};

// The send URL, or the check that rejected the words (url then stays empty).
struct SendUrl {
    QString url;
    const MessagePair *failure = nullptr;
};

// Fills the working copy from the words after the options (recipients and
// text, and a Gateway_ID in the longer form), checks them and builds the
// "/send" URL.
SendUrl buildSendUrl(sms &workingCopy, const QList<QByteArray> &words);

// The message text with the gateway's reserved bytes percent-escaped.
QByteArray escapedText(const QByteArray &text);

// Writes the reply as it came, with a line end between "><" pairs, shown as
// the destination of out is to show server text.
void printSendReply(const QByteArray &body, std::ostream &out, Destination destination);

// output: what standard output is, which decides how the reply is shown.
Outcome runSendPath(sms &workingCopy, const QList<QByteArray> &words, Destination output);

}  // namespace tavrin
