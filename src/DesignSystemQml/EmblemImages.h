// The emblems and feature tiles painted once, on the CPU, into images: every layer, the blurred
// slab, the symbol's and the whole drawing's drop shadows. The same look at the same size and
// pixel ratio is one image for the whole process, so a working screen made anew, or a row of tiles,
// pays nothing after the first; blurs run at a fraction of the size, as a soft shadow loses nothing
// by it. QML's GlassEmblem and FeatureTile show them through the "kivemblem" provider, which
// prepareEngine installs.
#pragma once

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QRectF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "DesignSystem/Looks.h"
#include "DesignSystemQml/AreaTypes.h"

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// The image and where it lies: its frame in the item's points (it reaches past the item by the
// shadows' room).
struct EmblemDrawing {
    QImage image;  // at the pixel ratio asked, which it carries
    QRectF frame;
};

// The room either look's drawing takes outside its item, on every side.
double glassEmblemRoom(const looks::GlassEmblemLook& look);
double featureTileRoom(const looks::FeatureTileLook& look);

// The drop shadow of an image alone, in its pixels, as the shadow effect the looks were drawn
// with: the alpha blurred by a Gaussian of deviation (radius + 1) / 3.3333 cut at radius, moved by
// the offset and painted in the colour. The image needs transparent room for the blur.
QImage dropShadow(const QImage& source, const QColor& color, double radius, QPointF offset);

EmblemDrawing paintGlassEmblem(const looks::GlassEmblemLook& look, const QString& symbol, double pixelRatio);
EmblemDrawing paintFeatureTile(const looks::FeatureTileLook& look, const QString& symbol, double pixelRatio);

// id: "glass/<theme>/<corners>/<size>/<symbol>/<ratio>" or "tile/<theme>/<size>/<symbol>/<ratio>",
// the theme as its four colours, #AARRGGBB without the #, joined by commas. Cached by id.
class EmblemImageProvider : public QQuickImageProvider {
public:
    EmblemImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The drawing for an id, from the process's cache or painted now (once, whichever thread asks
// first); a null image for an id that names no look.
QImage emblemImage(const QString& id);

class Emblems : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Emblems(QObject* parent = nullptr) : QObject(parent) {}
    static Emblems* create(QQmlEngine*, QJSEngine*) { return new Emblems; }

    // The image's source and its frame in the item ({source, look, size, x, y, width, height});
    // `look` names all but the size. No source for an empty size. With a cut (in the item's
    // points), nothing outside that rounded rectangle is drawn.
    Q_INVOKABLE QVariantMap glass(const kiv::qml::AreaThemeValue& theme, int corners, double size,
                                  const QString& symbol, double pixelRatio, const QRectF& cut = QRectF(),
                                  double cutRadius = 0) const;
    Q_INVOKABLE QVariantMap tile(const kiv::qml::AreaThemeValue& theme, double size, const QString& symbol,
                                 double pixelRatio) const;
    // Whether a source's image is in the cache, so that showing it costs no painting.
    Q_INVOKABLE bool isPainted(const QString& source) const;
    // Paints a source's image on a worker, then signals painted (at once if it already is).
    Q_INVOKABLE void prepare(const QString& source);
    // The same for a glass emblem, so that the screen that shows it later finds it painted.
    Q_INVOKABLE void prepareGlass(const kiv::qml::AreaThemeValue& theme, int corners, double size,
                                  const QString& symbol, double pixelRatio);

signals:
    void painted(const QString& source);
};

}  // namespace kiv::qml
