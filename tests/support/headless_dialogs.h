// The headless dialog backend with nothing queued and nothing recorded, before a test and
// after it.
#pragma once

#include "platform/dialog_headless.h"

namespace testsupport {

class ScopedHeadlessDialogs {
 public:
  ScopedHeadlessDialogs() { platform::headless::Reset(); }
  ~ScopedHeadlessDialogs() { platform::headless::Reset(); }
  ScopedHeadlessDialogs(const ScopedHeadlessDialogs&) = delete;
  ScopedHeadlessDialogs& operator=(const ScopedHeadlessDialogs&) = delete;
};

}  // namespace testsupport
