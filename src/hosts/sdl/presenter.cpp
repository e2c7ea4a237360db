// SPDX-License-Identifier: GPL-3.0-or-later
// The window's presenting: the frame composed from the screen and the marks, whole or area by area, and sent
// to the display; the notice broken into the strip's lines; screenshots saved and told.
#include "hosts/sdl/presenter.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "hosts/desktop/folders.hpp"

namespace vorlane {

void Presenter::present(Screen& screen, Marks marks, std::int64_t nowUs) {
    if (minimised_) return;
    overlay_.cursorOn = cursorLitAt(nowUs);
    overlay_.paused = marks.paused;
    overlay_.strip = std::move(marks.strip);
    if (!notice_.empty() && nowUs < noticeUntilUs_) {
        // Broken at blanks into lines the frame's width holds (a long word at that width).
        const std::size_t width = static_cast<std::size_t>(rasterWidth(screen) / 8 - 1);
        std::string_view rest = notice_;
        while (!rest.empty()) {
            std::size_t cut = rest.size() <= width ? rest.size() : rest.rfind(' ', width);
            if (cut == std::string_view::npos || cut == 0) cut = std::min(width, rest.size());
            overlay_.strip.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
    overlay_.resumeHint = std::move(marks.resumeHint);
    // The settings screen and the caption change rarely: the whole frame when they do.
    if (marks.caption != overlay_.caption || marks.panel != overlay_.panel) redraw_ = true;
    overlay_.caption = std::move(marks.caption);
    overlay_.panel = std::move(marks.panel);
    overlay_.panelLit = marks.panelLit;
    const Rect cursor = cursorArea(screen, overlay_);
    // The whole frame after a clear, a change of mode or colour, the window's own changes, and when the
    // notice comes or goes; otherwise only what the game's drawing and the cursor touched.
    const bool whole = redraw_ || !everPresented_ || wholeRasterDirty(screen) ||
                       frame_.width != rasterWidth(screen) || overlay_.paused != presentedPause_;
    const auto dirty = dirtyRects(screen);
    const bool stripChanged = overlay_.strip != presentedStrip_;
    if (!whole && dirty.empty() && cursor == presentedCursor_ && !stripChanged) return;
    if (whole) {
        composeFrame(screen, overlay_, frame_);
        display_.present(frame_);
    } else {
        areas_.clear();
        for (const DirtyRect& r : dirty) areas_.push_back(Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        if (cursor != presentedCursor_) {
            if (!presentedCursor_.empty()) areas_.push_back(presentedCursor_);
            if (!cursor.empty()) areas_.push_back(cursor);
        }
        if (stripChanged) addStripChanges();
        for (const Rect& a : areas_) composeArea(screen, overlay_, frame_, a);
        display_.presentAreas(frame_, areas_);
    }
    clearDirtyRects(screen);
    everPresented_ = true;
    presentedCursor_ = cursor;
    presentedPause_ = overlay_.paused;
    if (presentedStrip_ != overlay_.strip) presentedStrip_ = overlay_.strip;
    redraw_ = false;
}

void Presenter::addStripChanges() {
    // The watcher's strip along the top: only the letters that changed; all of it when it grows or shrinks.
    const std::vector<std::string>& was = presentedStrip_;
    const std::vector<std::string>& now = overlay_.strip;
    if (was.size() != now.size()) {
        areas_.push_back(
            Rect{0, 0, frame_.width, static_cast<int>(std::max(was.size(), now.size())) * 8 + 2});
        return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::size_t n = std::max(was[i].size(), now[i].size());
        auto at = [](const std::string& line, std::size_t k) { return k < line.size() ? line[k] : ' '; };
        std::size_t first = n, last = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (at(was[i], k) != at(now[i], k)) {
                first = std::min(first, k);
                last = k;
            }
        if (first == n) continue;
        areas_.push_back(Rect{4 + static_cast<int>(first) * 8, 1 + static_cast<int>(i) * 8,
                              static_cast<int>(last - first + 1) * 8, 8});
    }
}

void Presenter::show(const std::string& text, std::int64_t untilUs) {
    notice_ = text;
    noticeUntilUs_ = untilUs;
    redraw_ = true;
}

Presenter::Notice Presenter::screenshot(const Screen& screen, bool cursorOn, int scale, bool fourThree) {
    // The shot is of the game at its own resolution: the pause notice and the strip are never in it.
    composeFrame(screen, Overlay{cursorOn, false, {}}, shot_);
    std::string error;
    const std::string path = saveScreenshot(encodeScreenshot(shot_, scale, fourThree, shotBytes_), error);
    if (path.empty()) {
        std::fprintf(stderr, "vorlane: screenshot not taken: %s\n", error.c_str());
        return {"Screenshot not taken: " + error, 5'000'000};
    }
    std::fprintf(stderr, "vorlane: screenshot %s\n", path.c_str());
    return {"Screenshot: " + utf8(std::filesystem::path(std::u8string(path.begin(), path.end())).filename()),
            2'500'000};
}

}  // namespace vorlane
