// SPDX-License-Identifier: GPL-3.0-or-later
// The game's files on a desktop: POSIX calls, or the Windows API with UTF-16 file names.
#include "hosts/desktop/desktop_storage.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#endif

namespace vorlane {

namespace {

using Step = StorageFailure::Step;

// Each temporary file gets a name of its own: the process and the attempt, tried until one is free.
std::string temporaryName(const std::string& target, unsigned long process, int attempt) {
    return target + ".tmp." + std::to_string(process) + "." + std::to_string(attempt);
}

}  // namespace

std::string writeWhole(const WriteCall& write, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::string reason;
        const long n = write(bytes.data() + done, bytes.size() - done, reason);
        if (n < 0) return reason;
        if (n == 0) return "the disk took no bytes";
        done += static_cast<std::size_t>(n);
    }
    return {};
}

#ifndef _WIN32

namespace {

// All of `bytes` written to the open file `fd`; the reason when they could not be.
std::string writeAllTo(int fd, std::string_view bytes) {
    return writeWhole(
        [fd](const char* p, std::size_t count, std::string& why) -> long {
            for (;;) {
                const ssize_t n = ::write(fd, p, count);
                if (n >= 0) return static_cast<long>(n);
                if (errno == EINTR) continue;
                why = std::generic_category().message(errno);
                return -1;
            }
        },
        bytes);
}

[[noreturn]] void fail(Step step, int error) {
    throw StorageFailure(step, std::generic_category().message(error));
}

// The path a write goes to: through a link to a plain file or to no file yet, else the name itself.
std::string writtenPath(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = name;
    // A link to a link is followed to the end (as far as the system would follow it).
    for (int depth = 0; depth < 40 && fs::is_symlink(path, ec); ++depth) {
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return name;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    if (path == fs::path(name)) return name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT) return path.string();
    return name;
}

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// What a name holds when it is neither a regular file nor a folder, as a person would say it; empty for those
// two and for a name that holds nothing (or that cannot be looked at, which the call that uses it reports).
std::string notRegularKind(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return {};
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

// A device, a pipe or a socket under the name (or behind a link of that name) is never moved or replaced:
// renaming over /dev/zero would put a file in the system's device's place.
void refuseNotRegular(const std::string& path, Step step) {
    if (const std::string kind = notRegularKind(path); !kind.empty()) throw StorageFailure(step, kind, true);
}

// The folder's new entry reaches the disk; the file itself is already whole, so this is only a flush.
void flushFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary files of saves that never finished (the game was ended half-way through one, by a kill or a
// power cut): those whose process is no longer running. A save under way in another copy is left alone.
void removeAbandonedTemporaries(const std::string& target) {
    const std::string prefix = std::filesystem::path(target).filename().string() + ".tmp.";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folderOf(target), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.rfind(prefix, 0) != 0) continue;
        const char* number = file.c_str() + prefix.size();
        char* after = nullptr;
        const long process = std::strtol(number, &after, 10);
        if (process <= 0 || after == number || *after != '.') continue;
        if (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH) continue;
        ::unlink(it->path().c_str());
    }
}

}  // namespace

DesktopStorage::DesktopStorage() {
    // Past a file-size limit the system would end the program half-way through a save; ignored, the write
    // fails with EFBIG and the save reports it.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::optional<StoredFile> DesktopStorage::load(const std::string& name, std::size_t maxBytes) {
    // Without blocking: a pipe with no writer would otherwise hold the game at its first screen.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        fail(Step::Read, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        fail(Step::Read, error);
    }
    StoredFile file;
    file.plain = file.regular = S_ISREG(st.st_mode);
    // One byte beyond the bound tells a file too large from one just large enough; a device that never ends
    // (/dev/zero) is read no further.
    char buffer[4096];
    while (file.bytes.size() <= maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - file.bytes.size());
        const ssize_t n = ::read(fd, buffer, want);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            const int error = errno;
            ::close(fd);
            fail(Step::Read, error);
        }
        file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (file.bytes.size() > maxBytes) {
        file.bytes.resize(maxBytes);
        file.plain = false;
    }
    return file;
}

void DesktopStorage::replace(const std::string& name, std::string_view bytes) {
    const std::string target = writtenPath(name);
    refuseNotRegular(target, Step::Replace);
    // A fresh name, made here and now: O_EXCL never opens what is there already, a planted link included.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = temporaryName(target, static_cast<unsigned long>(::getpid()), attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) fail(Step::Write, errno);
    }
    // The table keeps the permissions it had.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

    auto abandon = [&](Step step, const std::string& reason) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        throw StorageFailure(step, reason);
    };
    const std::string reason = writeAllTo(fd, bytes);
    if (!reason.empty()) abandon(Step::Write, reason);
    if (::fsync(fd) != 0) abandon(Step::Write, std::generic_category().message(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon(Step::Write, std::generic_category().message(errno));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        abandon(Step::Replace, std::generic_category().message(errno));
    flushFolder(target);
}

std::optional<std::string> DesktopStorage::moveAside(const std::string& name, const std::string& suffix) {
    const std::string from = writtenPath(name);
    refuseNotRegular(from, Step::Replace);
    const std::string to = from + suffix;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return std::nullopt;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (errno == ENOENT) return to;
        fail(Step::Replace, errno);
    }
    flushFolder(to);
    return to;
}

void DesktopStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    // The lock is on a file of its own that is never replaced: a lock on the table itself would go with the
    // old file at the rename. Nothing is made beside a device (no /dev/zero.lock).
    refuseNotRegular(writtenPath(name), Step::Write);
    const std::string lockName = writtenPath(name) + ".lock";
    const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (lock < 0) fail(Step::Write, errno);
    while (::flock(lock, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(lock);
        fail(Step::Write, error);
    }
    removeAbandonedTemporaries(writtenPath(name));
    try {
        if (const std::optional<std::string> bytes = change(load(name, maxBytes))) replace(name, *bytes);
    } catch (...) {
        ::close(lock);
        throw;
    }
    ::close(lock);  // and with it the lock
}

NewFile writeNewFile(const std::string& path, std::string_view bytes, std::string& reason) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return NewFile::Taken;
        reason = std::generic_category().message(errno);
        return NewFile::Failed;
    }
    reason = writeAllTo(fd, bytes);
    // A disk that takes the bytes may still fail them at the flush or the close.
    if (reason.empty() && ::fsync(fd) != 0 && errno != EINVAL)
        reason = std::generic_category().message(errno);
    if (::close(fd) != 0 && reason.empty()) reason = std::generic_category().message(errno);
    if (reason.empty()) return NewFile::Written;
    ::unlink(path.c_str());
    return NewFile::Failed;
}

#else  // _WIN32

namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string systemMessage(DWORD error) {
    char* text = nullptr;
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == '.' || out.back() == ' '))
        out.pop_back();
    return out;
}

// All of `bytes` written to the open file `h`; the reason when they could not be.
std::string writeAllTo(HANDLE h, std::string_view bytes) {
    return writeWhole(
        [h](const char* p, std::size_t count, std::string& why) -> long {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
            if (!::WriteFile(h, p, want, &n, nullptr)) {
                why = systemMessage(::GetLastError());
                return -1;
            }
            return static_cast<long>(n);
        },
        bytes);
}

[[noreturn]] void fail(Step step, DWORD error) {
    throw StorageFailure(step, systemMessage(error));
}

bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A device (NUL, CON, COM1) or a pipe under the name is never moved or replaced.
void refuseNotRegular(const std::string& name, Step step) {
    const HANDLE h =
        ::CreateFileW(wide(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const DWORD type = ::GetFileType(h);
    ::CloseHandle(h);
    if (type == FILE_TYPE_CHAR) throw StorageFailure(step, "a device", true);
    if (type == FILE_TYPE_PIPE) throw StorageFailure(step, "a pipe", true);
}

// The temporary files of saves that never finished: those whose process is no longer running.
void removeAbandonedTemporaries(const std::string& target) {
    namespace fs = std::filesystem;
    const fs::path path(wide(target));
    const std::wstring prefix = path.filename().wstring() + L".tmp.";
    const fs::path folder = path.parent_path().empty() ? fs::path(L".") : path.parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::wstring file = it->path().filename().wstring();
        if (file.rfind(prefix, 0) != 0) continue;
        const wchar_t* number = file.c_str() + prefix.size();
        wchar_t* after = nullptr;
        const unsigned long process = std::wcstoul(number, &after, 10);
        if (process == 0 || after == number || *after != L'.') continue;
        if (const HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)) {
            DWORD code = 0;
            const bool running = ::GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
            ::CloseHandle(h);
            if (running) continue;
        } else if (::GetLastError() != ERROR_INVALID_PARAMETER) {
            continue;  // running, only not ours to look at
        }
        ::DeleteFileW(it->path().c_str());
    }
}

}  // namespace

DesktopStorage::DesktopStorage() = default;

std::optional<StoredFile> DesktopStorage::load(const std::string& name, std::size_t maxBytes) {
    const HANDLE h = ::CreateFileW(wide(name).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (missing(error)) return std::nullopt;
        fail(Step::Read, error);
    }
    StoredFile file;
    // Only a file on the disk is read: a pipe or a device could hold the game waiting.
    file.plain = file.regular = ::GetFileType(h) == FILE_TYPE_DISK;
    char buffer[4096];
    while (file.plain && file.bytes.size() <= maxBytes) {
        const std::size_t want = std::min(sizeof buffer, maxBytes + 1 - file.bytes.size());
        DWORD n = 0;
        if (!::ReadFile(h, buffer, static_cast<DWORD>(want), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(h);
            fail(Step::Read, error);
        }
        if (n == 0) break;
        file.bytes.append(buffer, n);
    }
    ::CloseHandle(h);
    if (file.bytes.size() > maxBytes) {
        file.bytes.resize(maxBytes);
        file.plain = false;
    }
    return file;
}

void DesktopStorage::replace(const std::string& name, std::string_view bytes) {
    refuseNotRegular(name, Step::Replace);
    std::wstring temporary;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = wide(temporaryName(name, ::GetCurrentProcessId(), attempt));
        // CREATE_NEW: a fresh file, never one (or a link) that is there already.
        h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt >= 100)
                fail(Step::Write, error);
        }
    }
    auto abandon = [&](Step step, const std::string& reason) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        ::DeleteFileW(temporary.c_str());
        throw StorageFailure(step, reason);
    };
    const std::string reason = writeAllTo(h, bytes);
    if (!reason.empty()) abandon(Step::Write, reason);
    if (!::FlushFileBuffers(h)) abandon(Step::Write, systemMessage(::GetLastError()));
    const BOOL closed = ::CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
    if (!closed) abandon(Step::Write, systemMessage(::GetLastError()));
    // Plain rename does not replace an existing file here; this does, and is on the disk when it returns.
    if (!::MoveFileExW(temporary.c_str(), wide(name).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        abandon(Step::Replace, systemMessage(::GetLastError()));
}

std::optional<std::string> DesktopStorage::moveAside(const std::string& name, const std::string& suffix) {
    refuseNotRegular(name, Step::Replace);
    const std::string to = name + suffix;
    if (::MoveFileExW(wide(name).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) return to;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return std::nullopt;
    if (missing(error)) return to;
    fail(Step::Replace, error);
}

void DesktopStorage::update(const std::string& name, std::size_t maxBytes, const Change& change) {
    refuseNotRegular(name, Step::Write);
    const HANDLE lock = ::CreateFileW(wide(name + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock == INVALID_HANDLE_VALUE) fail(Step::Write, ::GetLastError());
    OVERLAPPED at{};
    if (!::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(lock);
        fail(Step::Write, error);
    }
    removeAbandonedTemporaries(name);
    try {
        if (const std::optional<std::string> bytes = change(load(name, maxBytes))) replace(name, *bytes);
    } catch (...) {
        ::UnlockFileEx(lock, 0, 1, 0, &at);
        ::CloseHandle(lock);
        throw;
    }
    ::UnlockFileEx(lock, 0, 1, 0, &at);
    ::CloseHandle(lock);
}

NewFile writeNewFile(const std::string& path, std::string_view bytes, std::string& reason) {
    const std::wstring name = wide(path);
    // CREATE_NEW: a fresh file, never one (or a link) that is there already.
    const HANDLE h =
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return NewFile::Taken;
        reason = systemMessage(error);
        return NewFile::Failed;
    }
    reason = writeAllTo(h, bytes);
    if (reason.empty() && !::FlushFileBuffers(h)) reason = systemMessage(::GetLastError());
    if (!::CloseHandle(h) && reason.empty()) reason = systemMessage(::GetLastError());
    if (reason.empty()) return NewFile::Written;
    ::DeleteFileW(name.c_str());
    return NewFile::Failed;
}

#endif

}  // namespace vorlane
