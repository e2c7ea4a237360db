// SPDX-License-Identifier: GPL-3.0-or-later
// --submit: sends recordings to a board, which plays each again and ranks only what it saw, and says what
// it answered. Nothing is sent unless the player names a board (the command line or the [board] settings).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorlane {

struct Options;
struct NameCheck;

struct SubmitRequest {
    std::string boardUrl;  // http(s)://host[:port][/prefix]
    std::string name;
    std::string tokenPath;  // the player's token, made (128 random bits and more) when missing
    std::vector<std::string> paths;
    int answerSeconds = 30;  // how long to wait for each run's answer
};

// One line a file on `out` ("FILE: accepted, place 3 (run 12)", or the reason); problems on `err`. Exit
// status: 0 when every run was accepted, 1 when one was rejected or refused, 2 when nothing could be sent.
int submitRecordings(const SubmitRequest& request, std::FILE* out, std::FILE* err);

// --submit as the command line and the settings ask: the board and the name from --board and --name, else
// from the [board] settings; the token kept in the player's data folder (board-token).
int submitCommand(const Options& options, const NameCheck& names);

// The player's token from `path`, made and kept there (readable by the player alone) when it is missing;
// empty with `error` set when it cannot be read or made.
std::string playerToken(const std::string& path, std::string& error);

}  // namespace vorlane
