#include "HaloLabels.h"

#include "HaloText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {
constexpr qsizetype MaxCachedLabels = 4000;
} // namespace

double HaloLabels::width(const QString &key, const QFont &font, const QString &text)
{
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_labels.constFind(key); found != m_labels.cend())
            return found->width;
    }
    const Label measured{QFontMetricsF(font).horizontalAdvance(text), {}};
    keep(key, measured);
    return measured.width;
}

QImage HaloLabels::image(const QString &key, const QFont &font, const QString &text, const QColor &colour, qreal ratio)
{
    Label label;
    bool measured = false;
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_labels.constFind(key); found != m_labels.cend()) {
            label = *found;
            measured = true;
        }
    }
    if (!label.image.isNull() && label.image.devicePixelRatio() == ratio)
        return label.image;
    const QFontMetricsF metrics(font);
    if (!measured)
        label.width = metrics.horizontalAdvance(text);
    label.image = QImage((QSizeF(label.width + 2 * Margin, metrics.height() + 2 * Margin) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    label.image.setDevicePixelRatio(ratio);
    label.image.fill(Qt::transparent);
    QPainter painter(&label.image);
    painter.setFont(font);
    drawHaloText(painter, QPointF(Margin, Margin + metrics.ascent()), text, colour);
    painter.end();
    keep(key, label);
    return label.image;
}

void HaloLabels::clear()
{
    const std::lock_guard lock(m_mutex);
    m_labels.clear();
}

void HaloLabels::keep(const QString &key, const Label &label)
{
    const std::lock_guard lock(m_mutex);
    if (m_labels.size() > MaxCachedLabels)
        m_labels.clear();
    m_labels.insert(key, label);
}
