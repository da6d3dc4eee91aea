#include "analysis/zamrel_stretch.h"

namespace {

constexpr double kSecondsPerHour = 3600.0;

}  // namespace

// mA·s is mC, and V·mA·s is mW·s, which is mJ; an hour has 3600 seconds.
ZamrelCharge charge_from_milliamp_seconds(double milliamp_seconds) {
  return {milliamp_seconds, milliamp_seconds / kSecondsPerHour};
}

ZamrelEnergy energy_from_volt_milliamp_seconds(double volt_milliamp_seconds) {
  return {volt_milliamp_seconds, volt_milliamp_seconds / kSecondsPerHour};
}
