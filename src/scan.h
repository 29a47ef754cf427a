#pragma once

namespace tavrin {

void ipscan();

}  // namespace tavrin
