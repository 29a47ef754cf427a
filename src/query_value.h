#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {

// A typed value as a URL query value: every byte outside A-Z a-z 0-9 "-._~"
// as "%XX" (upper-case hex), so that "&", "#" or "%" in a password cannot add
// query items, cut the URL short or be decoded into other bytes.
QString queryValue(const QByteArray &value);

}  // namespace tavrin
