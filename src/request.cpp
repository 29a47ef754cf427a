#include "request.h"

#include "build_config.h"

namespace tavrin {

// The defaults are the loopback host, port 8060 and the build's default password.
sms::sms() : host("127.0.0.1"), port("8060"), password(kDefaultPassword) {}

}  // namespace tavrin
