/*
 * Percent-encodes a byte string and widens the ASCII result into a QString.
 */
#include "query_value.h"

namespace tavrin {

QString queryValue(const QByteArray &value) { return QString::fromLatin1(value.toPercentEncoding()); }

}  // namespace tavrin
