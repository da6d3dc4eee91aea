/*
 * Flattens the load steps of all boards into one sheet, which goes ahead of any sheets already
 * waiting to follow "Run".
 */
#include "export/zamrel_resistance_sheet.h"

std::optional<ZamrelWorkbookSheet> resistance_sheet(const std::map<std::string, std::vector<ZamrelLoadStep>>& steps) {
  ZamrelWorkbookSheet sheet;
  sheet.name = "Resistance";
  sheet.rows.push_back({std::string("UUID"), std::string("Time (s)"), std::string("Charge (mAh)"),
                        std::string("I\u2081 (mA)"), std::string("I\u2082 (mA)"), std::string("V\u2081 (V)"),
                        std::string("V\u2082 (V)"), std::string("R (\u03a9)")});
  for (const auto& [uuid, board_steps] : steps) {
    for (const ZamrelLoadStep& s : board_steps) {
      sheet.rows.push_back({uuid, s.time, s.charge_mah, s.i1_ma, s.i2_ma, s.v1, s.v2, s.ohms()});
    }
  }
  // The headings are always row one, so a size of 1 means no board had a step.
  if (sheet.rows.size() == 1) return std::nullopt;
  return sheet;
}

void add_resistance_sheet(ZamrelWorkbookContents& contents,
                          const std::map<std::string, std::vector<ZamrelLoadStep>>& steps) {
  // Without run facts there is no "Run" sheet to follow.
  if (!contents.run) return;
  std::optional<ZamrelWorkbookSheet> sheet = resistance_sheet(steps);
  // A second call would insert a second sheet.
  if (sheet) contents.after_run.insert(contents.after_run.begin(), std::move(*sheet));
}
