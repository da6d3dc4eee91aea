/*
 * Hands each call on to the app's run control, its run recorder or its record of the posted calls'
 * waits and keeps nothing of its own, so a test reads the application's state as it is at the
 * moment of the call.
 */
#include "support/driver/run_driver.h"

#include "app/zamrel_app.h"
#include "app/zamrel_run_control.h"

void ZamrelRunDriver::toggle_start_stop() { app().run_control().toggle_start_stop(); }

QString ZamrelRunDriver::resolution() const { return app().run_control().resolution_var(); }
void ZamrelRunDriver::set_resolution(const QString& preset) { app().run_control().set_resolution(preset); }

void ZamrelRunDriver::set_conditions(std::vector<ZamrelStopCondition> conditions) {
  app().run_control().set_conditions(std::move(conditions));
}

std::string ZamrelRunDriver::journal_path() const { return app().run_recorder->journal_path(); }
bool ZamrelRunDriver::finish_journal(double timeout_s) { return app().run_recorder->finish(timeout_s); }

const ZamrelPostWaits& ZamrelRunDriver::post_waits() const { return app().post_waits; }
