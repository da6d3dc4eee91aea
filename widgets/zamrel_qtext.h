#pragma once

#include <QString>

#include "texts/zamrel_texts.h"

// The key's text in the current language, for a widget.
inline QString get_qtext(const char* key) { return QString::fromStdString(get_text(key)); }
