/*
 * Gathers the new samples of both sensors for a plot refresh. The sensors are looked up first,
 * then both cursors advance under the same lock.
 */
#include "samples/zamrel_refresh_copy.h"

ZamrelRefreshCopy copy_new_samples(ZamrelSerialManager& manager, ZamrelHistoryCursor& voltage,
                                   ZamrelHistoryCursor& current) {
  ZamrelRefreshCopy copy;
  copy.voltage_sensor = manager.get_voltage_sensor();
  copy.current_sensor = manager.get_current_sensor();
  ZamrelLinkLock guard(manager.lock);
  voltage.copy_new(copy.voltage_sensor, copy.voltage);
  current.copy_new(copy.current_sensor, copy.current);
  return copy;
}
