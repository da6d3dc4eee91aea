#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/sim_ports.h"

// One simulated board of a bench.
struct SimBoardPlan {
  std::string uuid;
  std::vector<std::string> types;
  std::vector<std::string> units;
  bool stream = true;
  // The seed of its reading noise: boards of other seeds read otherwise.
  std::uint32_t seed = 1;
  // When set, it reads its own cell (or steady source) under a stepping load.
  std::optional<ZamrelSimCellOptions> cell;
  double noise = 1.0;
};

// A bench of simulated boards on pseudo-terminals. Each board answers the
// scan only after the one before it was registered, so a scan finds them in
// the order given, whatever their UUIDs.
class SimBench {
 public:
  void start(const std::vector<SimBoardPlan>& plans) {
    for (const SimBoardPlan& plan : plans) {
      ZamrelBoardSimOptions options;
      options.uuid = plan.uuid;
      options.types = plan.types;
      options.units = plan.units;
      options.stream = plan.stream;
      options.seed = plan.seed;
      options.cell = plan.cell;
      options.noise = plan.noise;
      if (!boards_.empty()) options.answer_after = boards_.back().get();
      boards_.push_back(start_board(options));
      by_uuid_[plan.uuid] = boards_.back().get();
    }
  }
  // The boards' device paths, in the order started.
  std::vector<std::string> ports() const {
    std::vector<std::string> paths;
    for (const auto& board : boards_) paths.push_back(board->device_path());
    return paths;
  }
  ZamrelBoardSim& operator[](const std::string& uuid) const {
    const auto it = by_uuid_.find(uuid);
    if (it == by_uuid_.end()) throw std::runtime_error("no board " + uuid + " on the bench");
    return *it->second;
  }
  const std::map<std::string, ZamrelBoardSim*>& by_uuid() const { return by_uuid_; }

 private:
  std::vector<std::unique_ptr<ZamrelBoardSim>> boards_;
  std::map<std::string, ZamrelBoardSim*> by_uuid_;
};
