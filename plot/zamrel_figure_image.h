#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QCustomPlot;

// The figure as drawn, `scale` times its size on the screen: pens, markers
// and fonts grow with it, so it looks as the screen does. The screen is not
// redrawn. UI thread.
QImage render_figure(QCustomPlot* canvas, double scale);

// The scale at which a canvas of width × height pixels is saved: `wanted`,
// or less where that would make more than `max_pixels`.
double figure_scale(int width, int height, double wanted, double max_pixels);

// Hands the heap's free pages back to the system after a large image.
void give_back_free_memory();

// The smallest rectangle that holds every pixel differing from `background`,
// grown by `margin` pixels on each side as far as the image reaches. An image
// of background only stays as it is.
QImage crop_to_content(const QImage& image, int margin, const QColor& background);

// The image format for the name's extension: "PNG" for .png, "JPEG" for .jpg,
// in any case; nullptr for any other.
const char* image_format_for(const QString& path);

// Writes the image with `dpi` recorded in the file. Any thread.
bool write_image(QImage image, const QString& path, const char* format, int dpi, QString& error);
