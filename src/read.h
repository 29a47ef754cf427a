#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "console.h"
#include "read_reply.h"
#include "request.h"
#include "terminal_text.h"

namespace tavrin {

// Unlike the send path's pair, the Chinese line names the AppImage.
inline constexpr MessagePair kReadIncorrectParameters{
    "输入参数不正确，请输入\"Tavrin1.5-linux.AppImage help\"查看帮助信息。",
    kIncorrectParametersEnglish};
inline constexpr MessagePair kReadGatewayInvalid{"Gateway_ID输入错误,请重新输入。",
                                                 "Gateway_ID Input error, please re-enter."};
inline constexpr MessagePair kReadCountInvalid{
    "读取短信数量仅由0~9的数字组成,请重新输入。",
    "The number of sms read only consists of numbers from 0~9,please re-enter."};
inline constexpr MessagePair kReadProbeFailed{"找不到对应的ip或端口，请重新输入。",
                                              kAddressOrPortNotFoundEnglish};

// What follows "sms read": nothing, a count, or a count and a Gateway_ID.
struct ReadRequest {
    bool hasCount = false;
    QByteArray count;
    bool hasGateway = false;
    QByteArray gatewayId;
    const MessagePair *failure = nullptr;  // set when the arguments are rejected
};

// Takes the words after "sms read" (none, a count, or a count and a
// Gateway_ID) and checks them, the Gateway_ID before the count.
ReadRequest readRequest(const QList<QByteArray> &words);

// The "/read" URL, built in one pass, gateway before count.
QString buildReadUrl(const sms &record, const ReadRequest &request);

// Judges the reply body (its marked text, body_text.h) and, unless that
// rejects it, prints every complete message in it, shown as the debug
// channel's destination is to show server text.
Outcome scanReadReply(const QByteArray &body, Destination debugChannel);

// words: those after "sms read".
Outcome runReadPath(const sms &record, const QList<QByteArray> &words, Destination debugChannel);

}  // namespace tavrin
