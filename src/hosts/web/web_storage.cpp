// SPDX-License-Identifier: GPL-3.0-or-later
// The game's files in the page's local storage (web/page.js keeps them under its own prefix).
#include "hosts/web/web_storage.hpp"

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>

// clang-format off
// The item's bytes in memory the caller frees, their count in *length; 0 when there is no such item.
EM_JS(std::uint8_t*, js_storage_load, (const char* name, int* length), {
    const s = Module.page.loadFile(UTF8ToString(name));
    if (s === null || s === undefined) return 0;
    const p = _malloc(s.length + 1);
    for (let i = 0; i < s.length; i++) HEAPU8[p + i] = s.charCodeAt(i) & 255;
    HEAP32[length >> 2] = s.length;
    return p;
});
// 1 when the item was set, 0 when the browser refused it (storage full or switched off).
EM_JS(int, js_storage_save, (const char* name, const std::uint8_t* bytes, int length), {
    let s = "";
    for (let i = 0; i < length; i++) s += String.fromCharCode(HEAPU8[bytes + i]);
    return Module.page.saveFile(UTF8ToString(name), s) ? 1 : 0;
});
EM_JS(void, js_storage_remove, (const char* name), { Module.page.removeFile(UTF8ToString(name)); });
// clang-format on

namespace vorlane {

std::optional<StoredFile> WebStorage::load(const std::string& name, std::size_t maxBytes) {
    int length = 0;
    std::uint8_t* bytes = js_storage_load(name.c_str(), &length);
    if (!bytes) return std::nullopt;
    StoredFile file{std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)),
                    true};
    std::free(bytes);
    if (file.bytes.size() > maxBytes) {
        file.bytes.resize(maxBytes);
        file.plain = false;
    }
    return file;
}

void WebStorage::replace(const std::string& name, std::string_view bytes) {
    if (!js_storage_save(name.c_str(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         static_cast<int>(bytes.size())))
        throw StorageFailure(StorageFailure::Step::Write, "the browser keeps no more in its local storage");
}

std::optional<std::string> WebStorage::moveAside(const std::string& name, const std::string& suffix) {
    const std::string kept = name + suffix;
    int length = 0;
    if (std::uint8_t* taken = js_storage_load(kept.c_str(), &length)) {
        std::free(taken);
        return std::nullopt;
    }
    std::uint8_t* bytes = js_storage_load(name.c_str(), &length);
    if (!bytes) return kept;
    const int saved = js_storage_save(kept.c_str(), bytes, length);
    std::free(bytes);
    if (!saved)
        throw StorageFailure(StorageFailure::Step::Replace, "the browser keeps no more in its local storage");
    js_storage_remove(name.c_str());
    return kept;
}

void WebStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    if (const std::optional<std::string> bytes = change(load(name, maxBytes))) replace(name, *bytes);
}

}  // namespace vorlane
