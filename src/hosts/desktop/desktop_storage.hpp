// SPDX-License-Identifier: GPL-3.0-or-later
// The game's files in the desktop's file system, names being paths. A file is replaced through a temporary
// file of its own beside it (a fresh name, never an existing file or a link), flushed to the disk, renamed
// over the file and its folder flushed; an update holds an exclusive lock on a file beside it ("HS.lock")
// from its load to its replace, so two copies of the game saving at once both keep their change. Under that
// lock, temporary files left by a save that never finished (its process gone) are removed.
//
// A name that is a link to a plain file (or to no file yet) is read and written through: the file it points
// to is the one replaced and the link stays. A device, a pipe or a socket under the name, or behind a link of
// that name, is never moved, replaced or given a lock file beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "interface/storage.hpp"

namespace vorlane {

class DesktopStorage : public Storage {
  public:
    // Also makes a write beyond a file-size limit fail with its error instead of ending the program.
    DesktopStorage();

    std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) override;
    void replace(const std::string& name, std::string_view bytes) override;
    std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) override;
    void update(const std::string& name, std::size_t maxBytes, const Change& change) override;
};

// One write of the system: the count of bytes it took, or below 0 with `reason` set.
using WriteCall = std::function<long(const char* bytes, std::size_t count, std::string& reason)>;

// Writes `bytes` as a new file under `path`, never opening anything already there (a file, or a link to
// anywhere): Taken when the name is in use. Whole or not at all: when a write, the flush or the close fails
// (a full disk) the file is removed again, and `reason` says why.
enum class NewFile { Written, Taken, Failed };
NewFile writeNewFile(const std::string& path, std::string_view bytes, std::string& reason);

// Writes all of `bytes` through `write`, as many calls as it takes. A call that takes nothing is an error
// too, never a loop. Empty when all went, else the reason.
std::string writeWhole(const WriteCall& write, std::string_view bytes);

}  // namespace vorlane
