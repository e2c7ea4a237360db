// SPDX-License-Identifier: GPL-3.0-or-later
// Named files the game keeps between runs (the high-score table), kept for it by the host: a folder on a
// desktop, the page's local storage in a browser, memory in a test. A file is only ever replaced whole.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

// What a load found under a name.
struct StoredFile {
    std::string bytes;
    // False when the name holds something other than a plain file of at most the bound asked for (a device,
    // a pipe, a file too large): `bytes` then holds at most the bound's bytes of it, perhaps none.
    bool plain = true;
    // False when the name holds something other than a regular file, or a link to one: a device, a pipe, a
    // socket. Such a thing is never the game's to move or replace.
    bool regular = true;
};

// A step of a load, a replace or an update that could not be done; what() is the reason, as the system
// gives it ("Permission denied").
struct StorageFailure : std::runtime_error {
    enum class Step { Read, Write, Replace };
    StorageFailure(Step s, const std::string& reason, bool notRegularFile = false)
        : std::runtime_error(reason), step(s), notRegular(notRegularFile) {}
    Step step;
    bool notRegular;  // the name holds a device, a pipe or the like, left untouched
};

class Storage {
  public:
    virtual ~Storage() = default;

    // The file's bytes, reading at most `maxBytes` of them; nothing when no file has the name. Never waits
    // for a writer (a name that is a pipe gives what is in it now). Throws StorageFailure (Read).
    // replace, moveAside and update never touch a name that holds something other than a regular file (a
    // device, a pipe): they throw StorageFailure with `notRegular` set, and it stays as it is.
    virtual std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) = 0;

    // Replaces the file whole: whatever happens meanwhile (a crash, a full disk), it afterwards holds either
    // its old bytes or all of `bytes`. Throws StorageFailure (Write or Replace), the old file left whole.
    virtual void replace(const std::string& name, std::string_view bytes) = 0;

    // The file moves, whole, to its name + `suffix`, unless that name is taken already: nothing then, nothing
    // moved; else the name it is kept under now, which is beside the file the name leads to (a link's target
    // on a desktop). A missing file moves nowhere and counts as moved. Used under an update, so that no other
    // copy of the game takes the new name meanwhile. Throws StorageFailure (Replace).
    virtual std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) = 0;

    // What `change` makes of the file as it is now: nothing when it leaves the file as it is, else its new
    // bytes.
    using Change = std::function<std::optional<std::string>(const std::optional<StoredFile>& now)>;

    // Loads the file, hands it to `change` and replaces it with what that returns, all under a lock that
    // keeps out every other update of the same file (by another copy of the game too), so no change is lost
    // between the load and the replace.
    virtual void update(const std::string& name, std::size_t maxBytes, const Change& change) = 0;
};

// Files kept in memory: what a test or a replay's run uses, so nothing on the machine changes.
class MemoryStorage : public Storage {
  public:
    std::map<std::string, std::string> files;

    std::optional<StoredFile> load(const std::string& name, std::size_t maxBytes) override;
    void replace(const std::string& name, std::string_view bytes) override;
    std::optional<std::string> moveAside(const std::string& name, const std::string& suffix) override;
    void update(const std::string& name, std::size_t maxBytes, const Change& change) override;
};

}  // namespace vorlane
