// The headless host: no window, no audio device, no waiting. Input comes from a replay; game time runs as
// fast as the machine allows; the run's stop options end it.
#pragma once

#include <optional>

#include "cli/replay.hpp"
#include "hosts/desktop/desktop_storage.hpp"
#include "platform/host.hpp"

namespace vorlane {

class HeadlessHost : public Host {
  public:
    HeadlessHost(std::optional<Replay> replay, RunLimits limits);
    void waited(Game& g, WaitKind kind) override;
    void poll(Game& g) override;
    void passBegins(Game& g, long number) override;
    void scenePassEnded(Game& g, long number) override;
    Storage& storage() override { return storage_; }

  private:
    std::optional<ReplayFeed> feed_;
    RunLimits limits_;
    DesktopStorage storage_;
};

}  // namespace vorlane
