/*
 * Copies the voltage and current histories for an export. The getters run before the lock is
 * taken, and a null sensor leaves its optional empty.
 */
#include "samples/zamrel_history_snapshot.h"

ZamrelHistorySnapshot take_history_snapshot(ZamrelSerialManager& manager) {
  SensorPtr voltage = manager.get_voltage_sensor();
  SensorPtr current = manager.get_current_sensor();
  ZamrelHistorySnapshot snapshot;
  ZamrelLinkLock guard(manager.lock);
  if (voltage) snapshot.voltage = voltage->data_history;
  if (current) snapshot.current = current->data_history;
  return snapshot;
}
