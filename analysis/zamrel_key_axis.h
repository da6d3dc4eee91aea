#pragma once

// What the horizontal axis of the Monitor graph counts: the run's time in
// seconds, or what each board has delivered since its first sample, as
// ∫|I| dt in mAh or ∫|V·I| dt in mWh.
enum class ZamrelKeyAxis { time, charge, energy };
