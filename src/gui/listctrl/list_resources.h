#pragma once

// Images and cursors of the list control, drawn at run time with QPainter so
// that they stay sharp at any device pixel ratio.

#include <QCursor>
#include <QList>
#include <QPixmap>

namespace corvala {

// The control's own strip of kListStripImageCount 16-pixel images: sort
// arrows up and down, empty and ticked check box, green tick, red cross, a
// paper clip at index 7 (see StripImage in core/listctrl/list_types.h).
QList<QPixmap> listStripImages(qreal devicePixelRatio);

// The two 16-pixel film icons of the film lists' cell image list: 0 a film
// strip, 1 a clapperboard.
QList<QPixmap> filmIconImages(qreal devicePixelRatio);

// Cursor over a column divider in the header.
QCursor columnResizeCursor();
// Cursor over a link cell.
QCursor linkHandCursor();

} // namespace corvala
