#pragma once

class QCPItemRect;
class QCPAxis;

// A translucent band over the whole height of the axes of `key_axis`, from
// time t0 to t1 (either order). Its ends are plot coordinates, so it stays at
// its times while the axes rescale; it lies above the lines and below the
// selection's marks.
QCPItemRect* add_stretch_band(QCPAxis* key_axis, QCPAxis* value_axis, double t0, double t1);
