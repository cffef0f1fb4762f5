#include "HaloText.h"

#include "MapStyle.h"

#include <QFontMetricsF>
#include <QPainter>

void drawHaloText(QPainter &painter, QPointF baseline, const QString &text, const QColor &colour)
{
    // Eight offset copies of the glyphs: much cheaper than stroking the text outline, and the
    // glyph cache makes each copy almost free.
    painter.save();
    painter.setPen(MapStyle::Halo);
    for (const QPointF d : {QPointF(-1, -1), QPointF(0, -1.2), QPointF(1, -1), QPointF(1.2, 0), QPointF(1, 1),
                            QPointF(0, 1.2), QPointF(-1, 1), QPointF(-1.2, 0)})
        painter.drawText(baseline + d, text);
    painter.setPen(colour);
    painter.drawText(baseline, text);
    painter.restore();
}

QImage haloTextImage(const QFont &font, const QString &text, qreal textWidth, const QColor &colour, qreal ratio)
{
    const QFontMetricsF metrics(font);
    QImage image((QSizeF(textWidth + 2 * HaloMargin, metrics.height() + 2 * HaloMargin) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    drawHaloText(painter, QPointF(HaloMargin, HaloMargin + metrics.ascent()), text, colour);
    return image;
}
