#pragma once

#include "request.h"

namespace tavrin {

void runReadPath(const sms &record, int argc, char **argv, int rest);

}  // namespace tavrin
