/*
 * Paints a gradient, a glow and a shade into one reduced image and shows it as a texture stretched
 * over the item. A new theme, glow centre, size or pixel ratio goes through invalidate(), which
 * marks the image stale and asks for an update. The scene graph then calls updatePaintNode(),
 * which repaints only when the mark is set and otherwise just refits the node's rectangle.
 */
#include "AreaBackdrop.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGSimpleTextureNode>
#include <algorithm>
#include <cmath>

#include "DesignSystemQml.h"
#include "LooksAdapter.h"

namespace kiv::qml {

void paintAreaBackdrop(QImage& image, double scale, const AreaTheme& theme, QSizeF size, QPointF glowCenter) {
    const double w = size.width(), h = size.height();
    if (image.isNull() || w <= 0 || h <= 0 || scale <= 0) return;
    const auto look = looks::areaBackground(theme, {w, h});
    QPainter p(&image);
    p.scale(scale, scale);
    const QRectF all(0, 0, image.width() / scale, image.height() / scale);

    QLinearGradient diagonal(0, 0, w, h);
    diagonal.setColorAt(0, toQColor(theme.top));
    diagonal.setColorAt(1, toQColor(theme.bottom));
    // The caller's image may hold uninitialised pixels, so the first layer replaces them instead
    // of blending; the glow and the shade then blend over it.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(all, diagonal);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QPointF centre(w * glowCenter.x(), h * glowCenter.y());
    QRadialGradient glow(centre, look.glowRadius, centre, 0);
    const QColor glowColour = toQColor(look.glow);
    glow.setColorAt(0, glowColour);
    glow.setColorAt(1, clearOf(look.glow));
    p.fillRect(all, glow);

    // Darkens the far side, from the top-leading corner.
    QRadialGradient shade(QPointF(0, 0), look.shadeTo, QPointF(0, 0), 0);
    const QColor shadeColour = toQColor(look.shade);
    shade.setColorAt(0, clearOf(look.shade));
    // A zero shadeTo would make this stop a division by zero.
    if (look.shadeTo > 0) shade.setColorAt(look.shadeFrom / look.shadeTo, clearOf(look.shade));
    shade.setColorAt(1, shadeColour);
    p.fillRect(all, shade);
}

AreaBackdrop::AreaBackdrop(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void AreaBackdrop::setTheme(const AreaThemeValue& theme) {
    if (theme == theme_) return;
    theme_ = theme;
    emit themeChanged();
    invalidate();
}

void AreaBackdrop::setGlowCenter(QPointF centre) {
    if (centre == glowCenter_) return;
    glowCenter_ = centre;
    emit glowCenterChanged();
    invalidate();
}

void AreaBackdrop::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) invalidate();
}

void AreaBackdrop::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    // Another screen's pixel ratio: paint at its own resolution.
    if (change == ItemDevicePixelRatioHasChanged) invalidate();
}

void AreaBackdrop::invalidate() {
    dirty_ = true;
    update();
}

QSGNode* AreaBackdrop::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGSimpleTextureNode*>(old);
    const QSizeF size = this->size();
    if (size.isEmpty() || !window()) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new QSGSimpleTextureNode;
        // The node owns its texture, so setting a new one, or deleting the node, frees the old
        // one.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture, so it must be painted even if nothing changed since the
        // last one was dropped.
        dirty_ = true;
    }
    if (dirty_) {
        dirty_ = false;
        const double scale = window()->effectiveDevicePixelRatio() / reduction;
        const QSize pixels(std::max(1, int(std::ceil(size.width() * scale))),
                           std::max(1, int(std::ceil(size.height() * scale))));
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // The image covers whole pixels; the item shows the part of it that is its own.
        paintAreaBackdrop(image, scale, theme_.theme(), size, glowCenter_);
        node->setTexture(window()->createTextureFromImage(image));
        // The image is rounded up to whole pixels, but only the exact part is shown. At ratio 1 a
        // 1001 by 500 item gets a 251 by 125 image, of which 250.25 by 125 is used.
        node->setSourceRect(QRectF(QPointF(0, 0), size * scale));
    }
    node->setRect(boundingRect());
    return node;
}

}  // namespace kiv::qml
