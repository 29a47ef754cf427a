#include "request.h"

#include "build_config.h"

namespace tavrin {

sms::sms() : host("127.0.0.1"), port("8060"), password(kDefaultPassword) {}

sms::sms(const sms &other)
    : text(other.text),
      recipients(other.recipients),
      host(other.host),
      port(other.port),
      gatewayId(other.gatewayId),
      password(other.password)
{
}

sms::~sms() = default;

}  // namespace tavrin
