// SPDX-License-Identifier: GPL-3.0-or-later
// Files kept in memory.
#include "interface/storage.hpp"

namespace vorlane {

std::optional<StoredFile> MemoryStorage::load(const std::string& name, std::size_t maxBytes) {
    const auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    // A file of exactly maxBytes is still plain; with a bound of 4, a 5-byte file gives its first
    // 4 bytes and plain false.
    if (it->second.size() > maxBytes) return StoredFile{it->second.substr(0, maxBytes), false};
    return StoredFile{it->second, true};
}

void MemoryStorage::replace(const std::string& name, std::string_view bytes) {
    files[name] = std::string(bytes);
}

std::optional<std::string> MemoryStorage::moveAside(const std::string& name, const std::string& suffix) {
    const std::string kept = name + suffix;
    const auto it = files.find(name);
    if (it == files.end()) return kept;
    if (files.count(kept)) return std::nullopt;
    // Inserting into a std::map leaves its iterators valid, so `it` still points at the old entry
    // here.
    files[kept] = std::move(it->second);
    files.erase(name);
    return kept;
}

void MemoryStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    // An empty string from `change` still stores an empty file; only nullopt skips the replace.
    if (const std::optional<std::string> bytes = change(load(name, maxBytes))) replace(name, *bytes);
}

}  // namespace vorlane
