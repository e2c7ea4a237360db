// SPDX-License-Identifier: GPL-3.0-or-later
// The few POSIX file calls the replay reader and the recorder use, given their Windows forms when built with
// MinGW-w64 (file names are UTF-8 there too: the program's manifest makes UTF-8 its code page); elsewhere
// this only includes the POSIX headers.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

// No handles are inherited by programs the game starts (it starts none); files are opened in binary mode, so
// the bytes read and written are the file's own (text mode turns CR LF into LF and back).
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_BINARY
#endif
// Links, terminals and waiting opens are no concern of a Windows file name.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif

inline ssize_t pread(int fd, void* into, std::size_t size, std::uint64_t offset) {
    if (_lseeki64(fd, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
    return _read(fd, into, static_cast<unsigned>(size > 0x7fffffff ? 0x7fffffff : size));
}

inline int fsync(int fd) {
    return _commit(fd);
}

// A new directory from a pattern ending in XXXXXX, as mkdtemp makes it.
inline char* mkdtemp(char* pattern) {
    std::string name(pattern);
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = letters[pick() % 36];
        if (_mkdir(name.c_str()) == 0) {
            name.copy(pattern, name.size());
            return pattern;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}
#endif
