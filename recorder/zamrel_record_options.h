#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_stop_conditions.h"

// What the command line of zamrel-record asks for.
struct ZamrelRecordOptions {
  enum class Action { help, version, list, record, from_journal };
  Action action = Action::help;
  double seconds = 0.0;    // 0: until SIGINT, SIGTERM or a condition ends the run
  std::string out;         // the workbook, or empty
  std::string csv;         // the CSV file, or empty
  std::string resolution;  // "fast", "balanced", "best", "extreme" or empty
  std::string journal;     // --from-journal
  std::string mqtt_host;   // empty: no publishing
  int mqtt_port = 1883;
  std::string topic;
  std::string mqtt_cafile;
  // The --until flags, each with --samples, --board and --warn-only.
  std::vector<ZamrelStopCondition> conditions;
};

// The outcome of reading the arguments: options, or what is wrong with them.
struct ZamrelRecordArguments {
  std::optional<ZamrelRecordOptions> options;
  std::string error;
};

ZamrelRecordArguments parse_record_arguments(int argc, const char* const* argv);

// The text of --help.
std::string record_usage();

// The board command of a resolution preset; empty for an unknown name.
std::string resolution_command(const std::string& name);

// Exit statuses.
constexpr int kExitBadArguments = 2;
constexpr int kExitNoBoard = 3;
constexpr int kExitWriteFailed = 4;
constexpr int kExitUnreadableJournal = 5;
constexpr int kExitNoSuchBoard = 6;
