#include "DesignSystemQml/EmblemImages.h"

#include <QCache>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <future>
#include <vector>

#include "DesignSystem/RoundedPolygon.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystemQml/DesignSystemQml.h"
#include "DesignSystemQml/LooksAdapter.h"
#include "DesignSystemQml/SymbolImages.h"

namespace kiv::qml {

namespace {

constexpr double pi = 3.14159265358979323846;

QColor clear(const Paint& p) { return toQColor(Paint{p.color, 0}); }

QPainterPath toPainterPath(const Path& outline) {
    QPainterPath out;
    for (const auto& segment : outline.segments) {
        if (auto m = std::get_if<path::Move>(&segment)) {
            out.moveTo(m->to.x, m->to.y);
        } else if (auto l = std::get_if<path::Line>(&segment)) {
            out.lineTo(l->to.x, l->to.y);
        } else if (auto a = std::get_if<path::Arc>(&segment)) {
            // QPainterPath turns its angles counter-clockwise on screen, in degrees.
            const QRectF box(a->centre.x - a->radiusX, a->centre.y - a->radiusY, 2 * a->radiusX, 2 * a->radiusY);
            out.arcTo(box, -a->startAngle * 180 / pi, -a->sweep * 180 / pi);
        } else {
            out.closeSubpath();
        }
    }
    return out;
}

QImage canvas(QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The drop shadow of `source` alone, in the source's pixels: its alpha blurred as the Gaussian of
// the shadow effect the looks were drawn with (deviation (r + 1) / 3.3333, cut at r), moved by the
// offset and painted in `color`. A wide blur runs on a grid a few pixels coarser and is sampled
// back smoothly; the source needs transparent room for the blur and the offset.
QImage shadowOf(const QImage& source, const QColor& color, double radius, QPointF offset) {
    const int W = source.width(), H = source.height();
    QImage out = canvas(source.size());
    if (W == 0 || H == 0 || color.alpha() == 0) return out;
    const double deviation = (radius + 1) / 3.3333;
    const int f = std::clamp(static_cast<int>(deviation / 3), 1, 8);
    const int w = (W + f - 1) / f, h = (H + f - 1) / f;

    std::vector<float> low(static_cast<size_t>(w) * h, 0.f);
    for (int y = 0; y < H; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* row = low.data() + static_cast<size_t>(y / f) * w;
        for (int x = 0; x < W; ++x) row[x / f] += static_cast<float>(qAlpha(line[x]));
    }
    const float cell = 1.f / (255.f * f * f);
    for (float& v : low) v *= cell;

    // A box of f pixels already spreads the alpha by (f² − 1) / 12; the Gaussian adds the rest.
    const double lowDeviation = std::sqrt(std::max(deviation * deviation - (f * f - 1) / 12.0, 0.04)) / f;
    const int reach = std::max(1, static_cast<int>(std::ceil(radius / f)));
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = static_cast<float>(std::exp(-(i * i) / (2 * lowDeviation * lowDeviation)));
    for (float& k : kernel) k /= sum;

    std::vector<float> across(low.size(), 0.f), blurred(low.size(), 0.f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = std::max(-reach, -x); i <= std::min(reach, w - 1 - x); ++i)
                v += kernel[i + reach] * low[static_cast<size_t>(y) * w + x + i];
            across[static_cast<size_t>(y) * w + x] = v;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int i = std::max(-reach, -y); i <= std::min(reach, h - 1 - y); ++i)
                v += kernel[i + reach] * across[static_cast<size_t>(y + i) * w + x];
            blurred[static_cast<size_t>(y) * w + x] = v;
        }

    auto at = [&](int x, int y) -> float {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.f : blurred[static_cast<size_t>(y) * w + x];
    };
    const float red = static_cast<float>(color.redF()), green = static_cast<float>(color.greenF()),
                blue = static_cast<float>(color.blueF()), alpha = static_cast<float>(color.alphaF());
    for (int y = 0; y < H; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double v = (y - offset.y() + 0.5) / f - 0.5;
        const int v0 = static_cast<int>(std::floor(v));
        const float fv = static_cast<float>(v - v0);
        for (int x = 0; x < W; ++x) {
            const double u = (x - offset.x() + 0.5) / f - 0.5;
            const int u0 = static_cast<int>(std::floor(u));
            const float fu = static_cast<float>(u - u0);
            const float a = ((at(u0, v0) * (1 - fu) + at(u0 + 1, v0) * fu) * (1 - fv) +
                             (at(u0, v0 + 1) * (1 - fu) + at(u0 + 1, v0 + 1) * fu) * fv) *
                            alpha;
            if (a <= 0) continue;
            const float k = std::min(a, 1.f) * 255.f;
            line[x] = qRgba(qRound(red * k), qRound(green * k), qRound(blue * k), qRound(k));
        }
    }
    return out;
}

// The image with its drop shadow under it.
QImage withShadow(const QImage& source, const looks::Shadow& shadow, double ratio) {
    QImage out = shadowOf(source, toQColor(shadow.color), looks::shadowBlurRadius(shadow.radius) * ratio,
                          QPointF(shadow.offsetX, shadow.offsetY) * ratio);
    QPainter p(&out);
    p.drawImage(0, 0, source);
    return out;
}

QImage glyph(const QString& symbol, double side, double ratio) {
    const QString name = QString::fromStdString(symbols::filledVariant(symbol.toStdString()));
    const int pixels = static_cast<int>(std::ceil(side * ratio));
    return renderSymbolIcon(symbolIcon(name), Qt::white, QSize(pixels, pixels));
}

// Where Qt Quick's centring anchors put a child's centre within a length: an odd whole length
// centres half a point further on, so the child sits on whole pixels.
double anchoredCentre(double length) { return static_cast<int>(length) % 2 ? (length + 1) / 2 : length / 2; }

// A symbol painted top to bottom with a gradient, with its own shadow, centred in `within` as the
// items' anchors centre it, raised by `raise`.
void drawGradientSymbol(QPainter& p, const QString& symbol, const QRectF& within, double raise, double side,
                        const Paint& top, const Paint& bottom, const looks::Shadow& shadow, double ratio) {
    const QPointF centre(within.x() + anchoredCentre(within.width()) - anchoredCentre(side) + side / 2,
                         within.y() + anchoredCentre(within.height()) - anchoredCentre(side) + side / 2 - raise);
    const double pad = std::ceil(looks::shadowBlurRadius(shadow.radius) + std::max(std::abs(shadow.offsetX), std::abs(shadow.offsetY)) + 2);
    const double extent = side + 2 * pad;
    const int pixels = static_cast<int>(std::ceil(extent * ratio));
    QImage layer = canvas(QSize(pixels, pixels));
    {
        QPainter q(&layer);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.scale(ratio, ratio);
        const QRectF box(pad, pad, side, side);
        q.drawImage(box, glyph(symbol, side, ratio));
        QLinearGradient paint(box.topLeft(), box.bottomLeft());
        paint.setColorAt(0, toQColor(top));
        paint.setColorAt(1, toQColor(bottom));
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(box, paint);
    }
    const QImage drawn = withShadow(layer, shadow, ratio);
    p.save();
    p.resetTransform();
    p.drawImage(QPointF((centre.x() - extent / 2) * ratio, (centre.y() - extent / 2) * ratio), drawn);
    p.restore();
}

QSize pixelsOf(QSizeF points, double ratio) {
    return {static_cast<int>(std::ceil(points.width() * ratio)), static_cast<int>(std::ceil(points.height() * ratio))};
}

}  // namespace

double glassEmblemRoom(const looks::GlassEmblemLook& look) {
    const auto& s = look.shadow;
    return std::ceil(look.rimWidth + looks::shadowBlurRadius(s.radius) + std::max(std::abs(s.offsetX), std::abs(s.offsetY)) + 1);
}

double featureTileRoom(const looks::FeatureTileLook& look) {
    const auto& s = look.shadow;
    return std::ceil(looks::shadowBlurRadius(s.radius) + std::max(std::abs(s.offsetX), std::abs(s.offsetY)) + 1);
}

EmblemDrawing paintGlassEmblem(const looks::GlassEmblemLook& look, const QString& symbol, double ratio) {
    const double room = glassEmblemRoom(look);
    const QSize pixels = pixelsOf(QSizeF(look.size + 2 * room, look.viewHeight + 2 * room), ratio);
    const QRectF faceRect(0, 0, look.size, look.faceHeight);
    const RoundedPolygon polygon(look.corners, look.cornerRadius, true);
    auto outline = [&](const QRectF& r) { return toPainterPath(polygon.path({r.x(), r.y(), r.width(), r.height()})); };
    auto begin = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        p.translate(room, room);
    };

    // The slab: the outline a little lower, softly blurred.
    QImage slabShape = canvas(pixels);
    {
        QPainter p(&slabShape);
        begin(p);
        p.fillPath(outline(faceRect.translated(0, look.depth)), Qt::white);
    }
    QImage body = shadowOf(slabShape, toQColor(look.slab), look.slabBlur * ratio, {});

    QPainter p(&body);
    begin(p);
    const QPainterPath face = outline(faceRect);
    QLinearGradient fill(0, 0, 0, look.faceHeight);
    for (const auto& stop : look.face) fill.setColorAt(stop.location, toQColor(stop.paint));
    p.fillPath(face, fill);
    auto radial = [&](UnitPoint centre, double radius, const Paint& paint) {
        QRadialGradient light(QPointF(centre.x * look.size, centre.y * look.faceHeight), radius);
        light.setColorAt(0, toQColor(paint));
        light.setColorAt(1, clear(paint));
        p.fillPath(face, light);
    };
    radial(look.topLightCenter, look.topLightRadius, look.topLight);
    radial(look.bottomGlowCenter, look.bottomGlowRadius, look.bottomGlow);

    // The rim, centred on the outline, lit from the top of its band to the bottom.
    QLinearGradient rimPaint(0, -look.rimWidth, 0, look.faceHeight + look.rimWidth);
    rimPaint.setColorAt(0, toQColor(look.rimTop));
    rimPaint.setColorAt(1, toQColor(look.rimBottom));
    QPen rim(QBrush(rimPaint), look.rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    rim.setMiterLimit(look.rimMiterLimit);
    p.strokePath(face, rim);

    drawGradientSymbol(p, symbol, faceRect.translated(room, room), look.depth, look.symbolSize, look.symbolTop,
                       look.symbolBottom, look.symbolShadow, ratio);
    p.end();

    QImage image = withShadow(body, look.shadow, ratio);
    image.setDevicePixelRatio(ratio);
    return {image, QRectF(-room, -room, pixels.width() / ratio, pixels.height() / ratio)};
}

EmblemDrawing paintFeatureTile(const looks::FeatureTileLook& look, const QString& symbol, double ratio) {
    const double room = featureTileRoom(look);
    const QSize pixels = pixelsOf(QSizeF(look.size + 2 * room, look.size + 2 * room), ratio);
    QImage stack = canvas(pixels);
    QPainter p(&stack);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);
    p.translate(room, room);
    const QRectF square(0, 0, look.size, look.size);
    QPainterPath face;
    face.addRoundedRect(square, look.cornerRadius, look.cornerRadius);
    auto vertical = [&](std::initializer_list<std::pair<double, QColor>> stops) {
        QLinearGradient g(0, 0, 0, look.size);
        for (const auto& [at, colour] : stops) g.setColorAt(at, colour);
        p.fillPath(face, g);
    };
    p.fillPath(face, toQColor(look.base));
    vertical({{0, toQColor(look.accentTop)}, {1, toQColor(look.accentBottom)}});
    vertical({{0, toQColor(look.sheen)}, {0.5, clear(look.sheen)}});
    vertical({{0.5, clear(look.shade)}, {1, toQColor(look.shade)}});
    drawGradientSymbol(p, symbol, square.translated(room, room), 0, look.symbolSize, look.symbolTop, look.symbolBottom,
                       look.symbolShadow, ratio);
    p.end();
    QImage image = withShadow(stack, look.shadow, ratio);
    image.setDevicePixelRatio(ratio);
    return {image, QRectF(-room, -room, pixels.width() / ratio, pixels.height() / ratio)};
}

namespace {

QString colours(const AreaThemeValue& theme) {
    QStringList out;
    for (const QColor& c : {theme.top(), theme.bottom(), theme.glow(), theme.accent()}) out << c.name(QColor::HexArgb).mid(1);
    return out.join(QLatin1Char(','));
}

std::optional<AreaTheme> themeOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    std::array<Color, 4> c;
    for (int i = 0; i < 4; ++i) {
        const QColor q(QLatin1Char('#') + parts[i]);
        if (!q.isValid()) return std::nullopt;
        c[static_cast<size_t>(i)] = Color(q.redF(), q.greenF(), q.blueF(), q.alphaF());
    }
    return AreaTheme{c[0], c[1], c[2], c[3]};
}

QString number(double v) { return QString::number(v, 'g', 12); }

QImage paintId(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('/'));
    bool sizeOk = false, ratioOk = false, cornersOk = true;
    if (parts.size() == 6 && parts[0] == QLatin1String("glass")) {
        const auto theme = themeOf(parts[1]);
        const int corners = parts[2].toInt(&cornersOk);
        const double size = parts[3].toDouble(&sizeOk), ratio = parts[5].toDouble(&ratioOk);
        if (!theme || !cornersOk || !sizeOk || !ratioOk || !(size > 0) || !(ratio > 0)) return {};
        return paintGlassEmblem(looks::glassEmblem(*theme, corners, size), parts[4], ratio).image;
    }
    if (parts.size() == 5 && parts[0] == QLatin1String("tile")) {
        const auto theme = themeOf(parts[1]);
        const double size = parts[2].toDouble(&sizeOk), ratio = parts[4].toDouble(&ratioOk);
        if (!theme || !sizeOk || !ratioOk || !(size > 0) || !(ratio > 0)) return {};
        return paintFeatureTile(looks::featureTile(*theme, size), parts[3], ratio).image;
    }
    return {};
}

struct Store {
    QMutex mutex;
    // Enough for every emblem and tile the app shows at two sizes.
    QCache<QString, QImage> done{64 << 20};
    QHash<QString, std::shared_future<QImage>> painting;
};

Store& store() {
    static Store s;
    return s;
}

QVariantMap frameMap(const QString& id, QRectF frame) {
    return {{"source", QUrl(QStringLiteral("image://kivemblem/") + id)},
            {"x", frame.x()},
            {"y", frame.y()},
            {"width", frame.width()},
            {"height", frame.height()}};
}

QRectF roomFrame(double room, QSizeF item, double ratio) {
    const QSize pixels = pixelsOf(QSizeF(item.width() + 2 * room, item.height() + 2 * room), ratio);
    return {-room, -room, pixels.width() / ratio, pixels.height() / ratio};
}

double ratioOf(double r) { return r > 0 ? r : 1; }

QString glassId(const AreaThemeValue& theme, int corners, double size, const QString& symbol, double ratio) {
    return QStringLiteral("glass/%1/%2/%3/%4/%5").arg(colours(theme)).arg(corners).arg(number(size), symbol, number(ratio));
}

}  // namespace

QImage emblemImage(const QString& id) {
    Store& s = store();
    std::promise<QImage> promise;
    std::shared_future<QImage> running;
    {
        QMutexLocker lock(&s.mutex);
        if (const QImage* image = s.done.object(id)) return *image;
        auto it = s.painting.constFind(id);
        if (it != s.painting.constEnd()) {
            running = *it;
        } else {
            s.painting.insert(id, promise.get_future().share());
        }
    }
    if (running.valid()) return running.get();
    QImage image = paintId(id);
    {
        QMutexLocker lock(&s.mutex);
        s.done.insert(id, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
        s.painting.remove(id);
    }
    promise.set_value(image);
    return image;
}

QImage EmblemImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QImage image = emblemImage(id);
    if (size) *size = image.size();
    return image;
}

QVariantMap Emblems::glass(const AreaThemeValue& theme, int corners, double size, const QString& symbol,
                           double pixelRatio) const {
    if (!(size > 0)) return {{"source", QUrl()}, {"x", 0.0}, {"y", 0.0}, {"width", 0.0}, {"height", 0.0}};
    const double ratio = ratioOf(pixelRatio);
    const auto look = looks::glassEmblem(theme.theme(), corners, size);
    return frameMap(glassId(theme, corners, size, symbol, ratio),
                    roomFrame(glassEmblemRoom(look), QSizeF(look.size, look.viewHeight), ratio));
}

QVariantMap Emblems::tile(const AreaThemeValue& theme, double size, const QString& symbol, double pixelRatio) const {
    if (!(size > 0)) return {{"source", QUrl()}, {"x", 0.0}, {"y", 0.0}, {"width", 0.0}, {"height", 0.0}};
    const double ratio = ratioOf(pixelRatio);
    const auto look = looks::featureTile(theme.theme(), size);
    return frameMap(QStringLiteral("tile/%1/%2/%3/%4").arg(colours(theme), number(size), symbol, number(ratio)),
                    roomFrame(featureTileRoom(look), QSizeF(look.size, look.size), ratio));
}

void Emblems::prepareGlass(const AreaThemeValue& theme, int corners, double size, const QString& symbol,
                           double pixelRatio) const {
    if (!(size > 0)) return;
    const QString id = glassId(theme, corners, size, symbol, ratioOf(pixelRatio));
    QThreadPool::globalInstance()->start([id] { emblemImage(id); });
}

}  // namespace kiv::qml
