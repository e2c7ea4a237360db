// SPDX-License-Identifier: GPL-3.0-or-later
// The game's files in the browser: one item of the page's local storage a file, each byte one character, so
// the names' code page 437 bytes survive as they are. An item is only ever set whole; the page runs one game,
// on one thread, so an update needs no lock of its own.
#pragma once

#include "interface/storage.hpp"

namespace vorlane {

class WebStorage : public Storage {
  public:
    std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) override;
    void replace(const std::string& name, std::string_view bytes) override;
    std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) override;
    void update(const std::string& name, std::size_t maxBytes, const Change& change) override;
};

}  // namespace vorlane
