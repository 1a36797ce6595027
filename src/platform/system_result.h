// What a request to the operating system that gives something back ends
// in: the value it gave, or the failure that refused it (system_error.h).
// Every result is to be looked at: a failure is only ever a result.
#pragma once

#include "platform/system_error.h"

template <class T>
struct [[nodiscard]] system_result {
  T value{};  // as it was made, when the request failed
  system_error error;
};
