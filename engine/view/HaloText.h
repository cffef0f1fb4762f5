#pragma once
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

class QFont;
class QPainter;

// Text with a light outline, readable over any background.
void drawHaloText(QPainter &painter, QPointF baseline, const QString &text, const QColor &colour);

// The same text drawn once into an image, to be copied, or turned, wherever it is shown: drawing
// the outline costs nine passes over the glyphs, and turned glyphs are rendered anew at every
// angle. The text starts HaloMargin pixels from the left, its baseline HaloMargin pixels below
// the font's ascent.
constexpr int HaloMargin = 2;
QImage haloTextImage(const QFont &font, const QString &text, qreal textWidth, const QColor &colour, qreal ratio);
