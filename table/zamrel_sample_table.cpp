/*
 * Draws a model as a table whose rows share one height, so the row under a pixel is found by
 * arithmetic and painting visits only the exposed rows. The vertical scroll bar counts rows and
 * the horizontal one pixels, while the header supplies column positions and widths.
 * updateGeometries() ties these together and has to run after a change of row count, row height or
 * column width. Selections made here are widened to whole rows by select_rows(). Cell text goes
 * through cached glyphs, with ordinary text layout as the fallback, and changes of current cell
 * and selection are passed on to accessibility clients.
 */
#include "table/zamrel_sample_table.h"

#include <QAccessible>
#include <QEvent>
#include <QGlyphRun>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "table/zamrel_accessible_sample_table.h"
#include "table/zamrel_scroll_bar.h"
#include "widgets/zamrel_flag_guard.h"

namespace {
// Floor division: rows above the viewport have negative offsets.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
}  // namespace

ZamrelSampleTable::ZamrelSampleTable(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
  // Installed once however many tables there are: a second install of the
  // same factory would only ask it twice.
  QAccessible::removeFactory(&ZamrelAccessibleSampleTable::factory);
  QAccessible::installFactory(&ZamrelAccessibleSampleTable::factory);
  header_->setSectionsClickable(false);
  header_->setHighlightSections(false);
  setVerticalScrollBar(new ZamrelScrollBar(Qt::Vertical, this));
  // Makes the bar's value a row number, which first_row() returns as it is and the row arithmetic
  // depends on.
  setVerticalScrollMode(ScrollPerItem);
  // The view paints every pixel of its viewport, so nothing behind it is
  // painted again when rows come in or scroll.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollMode(ScrollPerPixel);
  // A new width changes the total length, hence the horizontal range, and moves the columns after
  // it.
  connect(header_, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  connect(header_, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
}

void ZamrelSampleTable::setModel(QAbstractItemModel* model) {
  // Drops every connection from the old model to this view, including the relayout ones made
  // below; otherwise an old model that lives on would keep triggering layouts here. It has to come
  // before the base class connects the new model.
  if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
  QAbstractItemView::setModel(model);
  header_->setModel(model);
  if (model) {
    const auto relayout = [this] {
      updateGeometries();
      viewport()->update();
    };
    // Only removals and layout changes need a connection here: insertions arrive through
    // rowsInserted() and model resets through reset().
    connect(model, &QAbstractItemModel::rowsRemoved, this, relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, relayout);
  }
  updateGeometries();
}

void ZamrelSampleTable::setColumnWidth(int column, int width) { header_->resizeSection(column, width); }

void ZamrelSampleTable::set_row_height(int height) {
  // At least 1, because the height is used as a divisor in visible_rows() and row_at().
  row_height_ = std::max(1, height);
  updateGeometries();
  viewport()->update();
}

void ZamrelSampleTable::set_grid_color(const QColor& color) {
  grid_color_ = color;
  viewport()->update();
}

void ZamrelSampleTable::selectRow(int row) {
  if (!model() || row < 0 || row >= rows()) return;
  const QModelIndex index = model()->index(row, 0, rootIndex());
  // NoUpdate moves the current cell without touching the selection, so that select_rows() alone
  // decides it, with the command that suits the selection mode.
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  select_rows(row, row, selectionCommand(index));
}

int ZamrelSampleTable::rows() const { return model() ? model()->rowCount(rootIndex()) : 0; }

int ZamrelSampleTable::first_row() const { return verticalScrollBar()->value(); }

// Counts rows that fit whole: 250 pixels at 24 a row give 10, though part of an eleventh shows.
// Never 0, so a very low viewport still pages and scrolls by one row.
int ZamrelSampleTable::visible_rows() const { return std::max(1, viewport()->height() / row_height_); }

// With first row 100 and a height of 20, y = 45 gives row 102 and y = -1 gives row 99. The result
// can lie outside the model, so callers must check or clamp it.
int ZamrelSampleTable::row_at(int y) const { return first_row() + floor_div(y, row_height_); }

QRect ZamrelSampleTable::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model()) return {};
  // The cell without its grid lines, as the general table view has it.
  return QRect(header_->sectionViewportPosition(index.column()), (index.row() - first_row()) * row_height_,
               header_->sectionSize(index.column()) - 1, row_height_ - 1);
}

void ZamrelSampleTable::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model()) return;
  const int row = index.row();
  const int fit = visible_rows();
  int top = first_row();
  switch (hint) {
    case PositionAtTop:
      top = row;
      break;
    case PositionAtBottom:
      top = row - fit + 1;
      break;
    case PositionAtCenter:
      top = row - fit / 2;
      break;
    // Scrolls as little as possible. With rows 10 to 14 showing, row 15 moves the top to 15 - 5 +
    // 1 = 11, row 8 moves it to 8, and row 12 changes nothing.
    case EnsureVisible:
      if (row < top) top = row;
      if (row >= top + fit) top = row - fit + 1;
      break;
  }
  // The bar clamps the value to its range, so a negative top or one past the last page needs no
  // test above.
  verticalScrollBar()->setValue(top);

  const int left = header_->sectionPosition(index.column());
  const int right = left + header_->sectionSize(index.column());
  QScrollBar* bar = horizontalScrollBar();
  if (left < bar->value()) bar->setValue(left);
  // Reads the bar again after the line before may have moved it. For a column wider than the
  // viewport this test wins, and its right edge is the one brought into view.
  if (right > bar->value() + viewport()->width()) bar->setValue(right - viewport()->width());
}

QModelIndex ZamrelSampleTable::indexAt(const QPoint& point) const {
  const int row = row_at(point.y());
  const int column = header_->logicalIndexAt(point.x());
  // Points below the last row or beyond the last column give an invalid index rather than the
  // nearest cell.
  if (!model() || row < 0 || row >= rows() || column < 0) return {};
  return model()->index(row, column, rootIndex());
}

void ZamrelSampleTable::reset() {
  QAbstractItemView::reset();
  // A reset can change the number of rows without any insert or remove signal, so the scroll
  // ranges are computed again.
  updateGeometries();
}

QModelIndex ZamrelSampleTable::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
  const int n = rows();
  const int columns = header_->count();
  if (!model() || n == 0 || columns == 0) return {};
  const QModelIndex current = currentIndex();
  // With no current cell yet, any cursor key goes to the first cell.
  if (!current.isValid()) return model()->index(0, 0, rootIndex());
  int row = current.row();
  int column = current.column();
  // In a right-to-left layout the column to the left has the higher number, so the two horizontal
  // keys swap direction.
  const bool mirrored = isRightToLeft();
  switch (action) {
    case MoveUp:
    case MovePrevious:
      --row;
      break;
    case MoveDown:
    case MoveNext:
      ++row;
      break;
    case MoveLeft:
      column += mirrored ? 1 : -1;
      break;
    case MoveRight:
      column += mirrored ? -1 : 1;
      break;
    case MovePageUp:
      row -= visible_rows();
      break;
    case MovePageDown:
      row += visible_rows();
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = n - 1;
      break;
  }
  // Moves past an edge stop at it: page down from row 95 of 100 with 10 visible asks for 105 and
  // lands on 99. Clamping here lets the cases above do plain arithmetic.
  return model()->index(std::clamp(row, 0, n - 1), std::clamp(column, 0, columns - 1), rootIndex());
}

int ZamrelSampleTable::horizontalOffset() const { return header_->offset(); }

int ZamrelSampleTable::verticalOffset() const { return first_row() * row_height_; }

void ZamrelSampleTable::select_rows(int from, int to, QItemSelectionModel::SelectionFlags command) {
  const int columns = header_->count();
  if (!selectionModel() || columns == 0) return;
  QItemSelection selection;
  // Runs from the first to the last column so that rows are selected whole. When from is past to,
  // the selection stays empty but the command is still carried out.
  if (from <= to) selection.select(model()->index(from, 0, rootIndex()), model()->index(to, columns - 1, rootIndex()));
  selectionModel()->select(selection, command);
}

// Only the vertical extent of the rectangle counts. It is normalized first because a drag upwards
// gives a bottom above its top.
void ZamrelSampleTable::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  const int n = rows();
  const QRect r = rect.normalized();
  const int from = std::max(row_at(r.top()), 0);
  const int to = std::min(row_at(r.bottom()), n - 1);
  // A rectangle that misses every row still clears what the command clears.
  select_rows(from, to, command);
}

QRegion ZamrelSampleTable::visualRegionForSelection(const QItemSelection& selection) const {
  QRegion region;
  const int top = first_row();
  // Inclusive, so it also covers the row partly visible at the lower edge, which visible_rows()
  // leaves out.
  const int bottom = top + visible_rows();
  for (const QItemSelectionRange& range : selection) {
    if (!range.isValid() || range.parent() != rootIndex()) continue;
    const int from = std::max(range.top(), top);
    const int to = std::min(range.bottom(), bottom);
    if (from > to) continue;
    const int left = header_->sectionViewportPosition(range.left());
    const int right = header_->sectionViewportPosition(range.right()) + header_->sectionSize(range.right());
    // The smaller and larger x are sorted out here because columns run the other way in a
    // right-to-left layout. The -1 is there because a rectangle built from two corners includes
    // both.
    region += QRect(QPoint(std::min(left, right), (from - top) * row_height_),
                    QPoint(std::max(left, right), (to - top + 1) * row_height_ - 1));
  }
  return region;
}

void ZamrelSampleTable::rowsInserted(const QModelIndex& parent, int start, int end) {
  QAbstractItemView::rowsInserted(parent, start, end);
  updateGeometries();
  // Rows added below the visible ones change only the scroll range. With first row 0 and 10
  // visible, an insertion at row 10 repaints, since that row may partly show, and one at row 11
  // does not.
  if (start <= first_row() + visible_rows()) viewport()->update();
}

void ZamrelSampleTable::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  ZamrelAccessibleSampleTable::current_changed(this, current);
}

void ZamrelSampleTable::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  ZamrelAccessibleSampleTable::selection_changed(this);
}

void ZamrelSampleTable::updateGeometries() {
  // Setting the margins resizes the viewport, which lays out again.
  if (laying_out_) return;
  ZamrelFlagGuard guard(laying_out_);
  const int header_height = header_->isHidden() ? 0 : std::max(header_->minimumHeight(), header_->sizeHint().height());
  setViewportMargins(0, header_height, 0, 0);
  // Read after the margins are set, as they move and shrink the viewport. The header is then
  // placed in the strip left free above it.
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - header_height, area.width(), header_height);

  QScrollBar* vertical = verticalScrollBar();
  const int fit = visible_rows();
  vertical->setSingleStep(1);
  vertical->setPageStep(fit);
  // The largest value puts the last row at the bottom: 100 rows with 10 fitting give 0 to 90, so
  // the last page shows rows 90 to 99.
  vertical->setRange(0, std::max(0, rows() - fit));

  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setSingleStep(20);
  horizontal->setPageStep(area.width());
  horizontal->setRange(0, std::max(0, header_->length() - area.width()));
  // Setting the range may have pulled the bar's value back, so the header takes the value as it is
  // now; otherwise headings and cells would disagree.
  header_->setOffset(horizontal->value());
  QAbstractItemView::updateGeometries();
}

// Vertical steps are rows and must be multiplied by the row height, while dx is already in pixels.
// The header offset is updated first, because column positions for the newly exposed strip come
// from it.
void ZamrelSampleTable::scrollContentsBy(int dx, int dy) {
  if (dx) header_->setOffset(horizontalScrollBar()->value());
  // Rows already drawn move with the pixels; only the ones scrolled in are painted.
  viewport()->scroll(isRightToLeft() ? -dx : dx, dy * row_height_);
}

QSize ZamrelSampleTable::viewportSizeHint() const {
  // The preferred height stops at 20 rows, so a long model does not ask for a huge widget.
  return QSize(header_->length(), std::min(rows(), 20) * row_height_);
}

bool ZamrelSampleTable::event(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Glyph indexes and advances belong to one font. The invalid raw font makes the next
    // draw_number() load the font and its metrics again.
    glyphs_.clear();
    raw_font_ = QRawFont();
  }
  return QAbstractItemView::event(event);
}

// Places glyphs side by side using cached indexes and advances, which avoids a full text layout
// for each cell. The first call after a font or style change also sets text_margin_, which
// draw_text_in_cell() relies on, so that function is reached only through here.
void ZamrelSampleTable::draw_number(QPainter& painter, const QRect& cell, const QString& text, int alignment) {
  if (!raw_font_.isValid()) {
    raw_font_ = QRawFont::fromFont(font());
    const QFontMetrics metrics(font());
    text_ascent_ = metrics.ascent();
    text_height_ = metrics.height();
    text_margin_ = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  }
  QList<quint32> indexes;
  QList<QPointF> positions;
  indexes.reserve(text.size());
  positions.reserve(text.size());
  qreal width = 0;
  for (const QChar ch : text) {
    auto glyph = glyphs_.find(ch.unicode());
    if (glyph == glyphs_.end()) {
      const QList<quint32> found = raw_font_.glyphIndexesForString(QString(ch));
      // Index 0 is a font's missing-glyph entry, so it counts as not found and is not cached.
      if (found.size() != 1 || found[0] == 0) {
        // A character the cached font has no glyph for goes through the
        // general text layout with its font fallback.
        draw_text_in_cell(painter, cell, text, alignment);
        return;
      }
      glyph = glyphs_.insert(ch.unicode(), {found[0], raw_font_.advancesForGlyphIndexes(found).value(0).x()});
    }
    indexes.append(glyph->first);
    positions.append(QPointF(width, 0));
    width += glyph->second;
  }
  // A reading too wide for its cell (1e300 in fixed notation) is rare: it
  // takes the general layout rather than spill over the next columns.
  if (width > cell.width() - 2 * text_margin_) {
    draw_text_in_cell(painter, cell, text, alignment);
    return;
  }
  // Centred unless a side is asked for. For a cell at x = 100, 80 wide, with text 30 wide and a
  // margin of 3, the text starts at 125 centred, 103 to the left and 179 + 1 - 3 - 30 = 147 to the
  // right.
  qreal left = cell.left() + (cell.width() - width) / 2;
  if (alignment & Qt::AlignLeft) left = cell.left() + text_margin_;
  if (alignment & Qt::AlignRight) left = cell.right() + 1 - text_margin_ - width;
  // Centres the font's full line height in the cell, so the baseline does not shift with the
  // characters shown.
  const int baseline = cell.top() + (cell.height() - text_height_) / 2 + text_ascent_;
  QGlyphRun run;
  run.setRawFont(raw_font_);
  run.setGlyphIndexes(indexes);
  run.setPositions(positions);
  painter.drawGlyphRun(QPointF(std::round(left), baseline), run);
}

void ZamrelSampleTable::draw_text_in_cell(QPainter& painter, const QRect& cell, const QString& text, int alignment) {
  const QRect inside = cell.adjusted(text_margin_, 0, -text_margin_, 0);
  const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, inside.width());
  painter.save();
  // Intersecting keeps the clip of the paint event in force, and the save and restore around it
  // stop this cell's clip from cutting off the next one.
  painter.setClipRect(cell, Qt::IntersectClip);
  painter.drawText(inside, alignment | Qt::TextSingleLine, shown);
  painter.restore();
}

void ZamrelSampleTable::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect area = event->rect();
  // Must come before the early returns: the viewport is declared opaque, so an empty table or the
  // space below the last row would otherwise keep stale pixels.
  painter.fillRect(area, palette().brush(QPalette::Base));
  const int n = rows();
  const int columns = header_->count();
  if (n == 0 || columns == 0) return;
  const int top = first_row();
  const int from = std::max(row_at(area.top()), top);
  const int to = std::min(row_at(area.bottom()), n - 1);
  if (from > to) return;

  const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
  const QBrush highlight = palette().brush(group, QPalette::Highlight);
  const QColor text = palette().color(group, QPalette::Text);
  const QColor highlighted_text = palette().color(group, QPalette::HighlightedText);
  const QItemSelectionModel* selection = selectionModel();
  painter.setFont(font());

  // Start crossed over and widen to the extent of the columns drawn. If none is drawn, left stays
  // at or above right and the loop for the horizontal lines does nothing.
  int left = viewport()->width();
  int right = 0;
  for (int c = 0; c < columns; ++c) {
    const int x = header_->sectionViewportPosition(c);
    const int w = header_->sectionSize(c);
    // Skips hidden columns and those outside the exposed area, so the model is not asked for their
    // cells.
    if (header_->isSectionHidden(c) || x + w <= area.left() || x > area.right()) continue;
    left = std::min(left, x);
    right = std::max(right, x + w);
    for (int r = from; r <= to; ++r) {
      const QModelIndex index = model()->index(r, c, rootIndex());
      const QRect cell(x, (r - top) * row_height_, w - 1, row_height_ - 1);
      const bool selected = selection && selection->isSelected(index);
      if (selected) painter.fillRect(cell, highlight);
      painter.setPen(selected ? highlighted_text : text);
      const QVariant alignment = index.data(Qt::TextAlignmentRole);
      draw_number(painter, cell, index.data(Qt::DisplayRole).toString(),
                  alignment.isValid() ? alignment.toInt() : int(Qt::AlignCenter));
    }
    // The vertical line takes the last pixel of the section, which the cell rectangle leaves free,
    // so a selected cell's highlight does not cover it.
    painter.fillRect(QRect(x + w - 1, (from - top) * row_height_, 1, (to - from + 1) * row_height_), grid_color_);
  }
  for (int r = from; r <= to && left < right; ++r) {
    // Lies on the last pixel of the row: with a height of 20 the first visible row has its line at
    // y = 19. It spans only the columns drawn above.
    painter.fillRect(QRect(left, (r - top + 1) * row_height_ - 1, right - left, 1), grid_color_);
  }
}
