// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop storage's own rules that the high-score tests do not reach: how a write is carried through.
#include "hosts/desktop/desktop_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vorlane {
namespace {

TEST(DesktopStorage, AWriteIsCarriedThroughShortWritesAndAWriteThatTakesNothingIsAnError) {
    struct Case {
        const char* what;
        std::vector<long> takes;  // what each call takes (-1: fails), the last one repeated
        std::string reason;
        std::string written;
    };
    const Case cases[] = {
        {"three bytes at a time", {3}, "", "0123456789"},
        {"a full disk after four bytes", {4, -1}, "No space left on device", "0123"},
        {"a disk that takes nothing after two bytes", {2, 0}, "the disk took no bytes", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string written;
        std::size_t call = 0;
        const std::string reason = writeWhole(
            [&](const char* p, std::size_t count, std::string& why) -> long {
                if (call > 100) return 0;  // a loop would end here, and fail the test below
                const long take = c.takes[std::min(call++, c.takes.size() - 1)];
                if (take < 0) {
                    why = "No space left on device";
                    return -1;
                }
                const std::size_t n = std::min(count, static_cast<std::size_t>(take));
                written.append(p, n);
                return static_cast<long>(n);
            },
            "0123456789");
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(written, c.written);
        EXPECT_LE(call, 5u);
    }
}

}  // namespace
}  // namespace vorlane
