#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/zamrel_step_finder.h"
#include "export/zamrel_workbook_contents.h"

// The "Resistance" sheet of a workbook, which follows "Run": a row per load
// step, the boards in UUID order and each board's steps in time order:
//
//   UUID | Time (s) | Charge (mAh) | I₁ (mA) | I₂ (mA) | V₁ (V) | V₂ (V) | R (Ω)
//
// None when no board has a step: a run without load steps gets no sheet of
// them.
std::optional<ZamrelWorkbookSheet> resistance_sheet(const std::map<std::string, std::vector<ZamrelLoadStep>>& steps);

// Puts the sheet, when there is one, first after "Run".
void add_resistance_sheet(ZamrelWorkbookContents& contents,
                          const std::map<std::string, std::vector<ZamrelLoadStep>>& steps);
