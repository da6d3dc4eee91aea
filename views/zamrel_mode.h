#pragma once

// The window's two plot layouts: the live time graph with its table, and
// the V/I characteristic of the captured points. The words the log and the
// texts use for them are made from this at the edge, never compared.
enum class ZamrelMode { monitor, button };

// The mode as the "Mode changed to" line names it.
inline const char* mode_log_name(ZamrelMode mode) { return mode == ZamrelMode::monitor ? "MONITOR" : "BUTTON"; }
