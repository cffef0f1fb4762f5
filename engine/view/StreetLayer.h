#pragma once
#include "HaloLabels.h"
#include "MapLayer.h"

#include <QFont>
#include <QImage>

#include <map>
#include <memory>
#include <utility>

namespace Engine { class Gazetteer; }

// The imported streets, drawn once the view is close enough to tell them apart. Stroking
// thousands of antialiased streets is the dearest thing the map paints, so they are painted into
// tiles fixed to the world at the view's scale: a moving view paints only the tiles that come into
// it, and the others are copied. At a new scale the tiles start at the view's corner and divide it
// evenly, so that its first picture paints the view and nothing around it.
class StreetLayer : public MapLayer {
public:
    static constexpr double ShownBelowKm = 25.0;
    static constexpr int MaxTileSize = 512;

    explicit StreetLayer(std::shared_ptr<const Engine::Gazetteer> gazetteer);
    int zValue() const override { return 10; }
    void render(QPainter &painter, const MapViewport &viewport) override;

    // Tiles painted since the layer was made, for telling painting apart from copying.
    int tilesPainted() const { return m_tilesPainted; }

private:
    using TileIndex = std::pair<qint64, qint64>;   // column, row from m_origin at m_scale
    // The view the tiles were laid out for, divided evenly in tiles of at most MaxTileSize.
    QSize tileSize() const;
    QImage paintTile(TileIndex tile) const;

    std::shared_ptr<const Engine::Gazetteer> m_gazetteer;
    double m_scale = 0;   // pixels per world unit the tiles were painted at
    QPointF m_origin;     // the world point where tile 0, 0 starts
    QSize m_viewSize;     // the tiles divide it
    double m_width = 1;   // of a street's line, in pixels
    qreal m_ratio = 1;
    QFont m_font;
    std::map<TileIndex, QImage> m_tiles;   // a null image: nothing to draw there
    int m_tilesPainted = 0;
    mutable HaloLabels m_labels;   // street names, kept for all tiles and scales
};
