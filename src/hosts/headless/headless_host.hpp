// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: no window, no audio device, no waiting and no input of its own. Game time runs as fast
// as the machine allows; wrapped in a RunHost, a replay gives the input and the stop options end the
// run.
#pragma once

#include "hosts/desktop/desktop_storage.hpp"
#include "interface/host.hpp"

namespace vorlane {

class HeadlessHost final : public QuietHost {
  public:
    Storage& storage() override { return storage_; }

  private:
    DesktopStorage storage_;
};

}  // namespace vorlane
