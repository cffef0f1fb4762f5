#pragma once
#include <QHash>
#include <QImage>
#include <QString>

#include <mutex>

class QColor;
class QFont;

// Names measured and drawn once with their outline, by key: shaping a text and drawing its outline
// nine times are most of what a name costs, and a turned name would be rendered anew at every
// angle. A key stands for one text in one font; clear() when the fonts change. Shared by the tiles
// painted side by side.
class HaloLabels {
public:
    // Pixels of margin round the text in its image.
    static constexpr int Margin = 2;

    // The text's width in the font, measured on first use.
    double width(const QString &key, const QFont &font, const QString &text);
    // The text with its outline, starting Margin pixels from the left with its baseline Margin
    // pixels below the font's ascent; drawn only once a name is shown.
    QImage image(const QString &key, const QFont &font, const QString &text, const QColor &colour, qreal ratio);
    void clear();

private:
    struct Label {
        double width = 0;
        QImage image;
    };
    void keep(const QString &key, const Label &label);

    std::mutex m_mutex;
    QHash<QString, Label> m_labels;
};
