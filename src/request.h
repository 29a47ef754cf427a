#pragma once

#include <QByteArray>

namespace tavrin {

// The request record of one run: byte strings exactly as typed, or the defaults.
struct sms {
    QByteArray text;
    QByteArray recipients;
    QByteArray host;
    QByteArray port;
    QByteArray gatewayId;
    QByteArray password;

    sms();
    sms(const sms &) = default;
    sms &operator=(const sms &) = delete;
    ~sms() = default;
};

}  // namespace tavrin
