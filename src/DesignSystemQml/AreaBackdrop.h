// The area's backdrop drawn as one image: its diagonal gradient, the glow and the far shade
// painted together on the CPU and shown as a single texture. Three full-window gradient layers
// cost a software renderer three programs and three fills on every frame; one texture costs the
// program the window's images already use.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "AreaTypes.h"
#include "DesignSystem/Looks.h"

namespace kiv::qml {

// The backdrop of `theme` over a `size` item with its glow at the unit point `glowCenter`, painted
// into `image` at `scale` image pixels per point from its top-leading corner. The whole image is
// covered: past the item the layers go on as they would.
void paintAreaBackdrop(QImage& image, double scale, const AreaTheme& theme, QSizeF size, QPointF glowCenter);

class AreaBackdrop : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(kiv::qml::AreaThemeValue theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QPointF glowCenter READ glowCenter WRITE setGlowCenter NOTIFY glowCenterChanged)
public:
    explicit AreaBackdrop(QQuickItem* parent = nullptr);
    AreaThemeValue theme() const { return theme_; }
    void setTheme(const AreaThemeValue& theme);
    QPointF glowCenter() const { return glowCenter_; }
    void setGlowCenter(QPointF centre);

    // Device pixels per image pixel. The layers are smooth, so a quarter of the resolution, scaled
    // up with linear filtering, gives the same picture at a sixteenth of the painting.
    static constexpr int reduction = 4;

signals:
    void themeChanged();
    void glowCenterChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void invalidate();
    AreaThemeValue theme_;
    QPointF glowCenter_{0.5, 0.5};
    bool dirty_ = true;
};

}  // namespace kiv::qml
