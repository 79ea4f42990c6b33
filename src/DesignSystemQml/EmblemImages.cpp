/*
 * Paints glass emblems and feature tiles on the CPU and serves them to QML as images. Emblems
 * builds an id that spells out the whole drawing, together with the frame the image fills around
 * its item, without painting anything. emblemImage() later turns that id into pixels through
 * paintId(), either for the image provider or on a pool thread started by prepare(). Finished
 * images and those still being painted sit in one store under a mutex, so callers asking for the
 * same id at once share one painting.
 */
#include "DesignSystemQml/EmblemImages.h"

#include <QCache>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QCoreApplication>
#include <QRadialGradient>
#include <QThreadPool>

#include <algorithm>
#include <array>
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
            // Radians become degrees and the sign flips: a quarter turn from 0 with a sweep of pi
            // / 2 becomes a sweep of -90, which runs clockwise on screen. The box is the one
            // around the full ellipse.
            out.arcTo(box, -a->startAngle * 180 / pi, -a->sweep * 180 / pi);
        } else {
            // Whatever is not a move, a line or an arc is taken as a close, so a new kind of
            // segment needs its own branch above.
            out.closeSubpath();
        }
    }
    return out;
}

QImage canvas(QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the painting that follows blends with what is
    // there.
    image.fill(Qt::transparent);
    return image;
}

// The smallest rectangle holding every pixel of the image that is not transparent.
QRect opaqueBounds(const QImage& image) {
    // The limits start inside out, so an image with no visible pixel leaves bottom at -1 and gives
    // an empty rectangle.
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && qAlpha(line[first]) == 0) ++first;
        if (first == image.width()) continue;
        // The scan from the right needs no limit of its own, because this row is known to hold a
        // visible pixel at first.
        int last = image.width() - 1;
        while (qAlpha(line[last]) == 0) --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

// Blurs the source's alpha on a coarse grid and scales the result back up in the given colour. The
// steps are: average the alpha into cells of f by f pixels, blur across, blur down, then
// interpolate between cells. The source needs 32-bit pixels with alpha on top. The result has the
// source's size and holds the shadow alone, clipped at the edges, so callers must leave room
// around what they draw.
QImage dropShadow(const QImage& source, const QColor& color, double radius, QPointF offset) {
    QImage out = canvas(source.size());
    const QRect bounds = opaqueBounds(source);
    if (bounds.isEmpty() || color.alpha() == 0) return out;
    const double deviation = (radius + 1) / 3.3333;
    // The cell grows with the blur, from 1 to 8 pixels, so a wide blur costs little more than a
    // narrow one. A radius of 20 gives a deviation of 6.3, cells of 2 pixels and a reach of 10
    // cells. A radius of 0 still gets cells of 1 and a reach of 1.
    const int f = std::clamp(static_cast<int>(deviation / 3), 1, 8);
    const int reach = std::max(1, static_cast<int>(std::ceil(radius / f)));

    // The coarse grid: the bounds and the blur's reach, with an empty cell beyond on each side.
    const int pad = (reach + 1) * f;
    const int x0 = bounds.left() - pad, y0 = bounds.top() - pad;
    // Rounded up to whole cells: bounds 50 pixels wide with a pad of 22 and cells of 2 need 47
    // columns.
    const int w = (bounds.width() + 2 * pad + f - 1) / f, h = (bounds.height() + 2 * pad + f - 1) / f;
    std::vector<float> low(static_cast<size_t>(w) * h, 0.f);
    for (int y = bounds.top(); y <= bounds.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        float* row = low.data() + static_cast<size_t>((y - y0) / f) * w;
        int x = bounds.left();
        while (x <= bounds.right()) {
            const int cellIndex = (x - x0) / f;
            // The run stops at the cell's end or at the bounds, whichever comes first, so the
            // inner loop adds alpha without working out the cell for each pixel.
            const int cellEnd = std::min(bounds.right() + 1, x0 + (cellIndex + 1) * f);
            int sum = 0;
            for (; x < cellEnd; ++x) sum += qAlpha(line[x]);
            row[cellIndex] += static_cast<float>(sum);
        }
    }
    // Cells at the edge are divided by the full f² as well, so a half covered cell counts as half.
    // With f at 2, a fully opaque cell sums to 1020 and becomes 1.
    const float cell = 1.f / (255.f * f * f);
    for (float& v : low) v *= cell;

    // A box of f pixels already spreads the alpha by (f² − 1) / 12; the Gaussian adds the rest.
    const double lowDeviation = std::sqrt(std::max(deviation * deviation - (f * f - 1) / 12.0, 0.04)) / f;
    // For a radius of 20 the remaining deviation is sqrt(39.69 - 0.25) / 2, about 3.14 cells,
    // spread over 21 weights. The floor of 0.04 above keeps the root positive, so the exponent
    // never divides by zero.
    std::vector<float> kernel(2 * reach + 1);
    float sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[i + reach] = static_cast<float>(std::exp(-(i * i) / (2 * lowDeviation * lowDeviation)));
    // The Gaussian is cut off at the reach, so the weights are scaled to add up to 1; otherwise
    // the middle of a large opaque shape would come out too faint.
    for (float& k : kernel) k /= sum;

    std::vector<float> across(low.size(), 0.f), blurred(low.size(), 0.f);
    for (int y = 0; y < h; ++y) {
        const float* in = low.data() + static_cast<size_t>(y) * w;
        float* to = across.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            float v = 0;
            // Neighbours beyond the grid are skipped rather than read. They lie outside the opaque
            // bounds, so they would add nothing.
            for (int i = std::max(-reach, -x), end = std::min(reach, w - 1 - x); i <= end; ++i) v += kernel[i + reach] * in[x + i];
            to[x] = v;
        }
    }
    // The downward pass adds whole weighted rows instead of walking each column, which reads
    // memory in order. It relies on blurred starting at zero.
    for (int y = 0; y < h; ++y) {
        float* to = blurred.data() + static_cast<size_t>(y) * w;
        for (int i = std::max(-reach, -y), end = std::min(reach, h - 1 - y); i <= end; ++i) {
            const float k = kernel[i + reach];
            const float* in = across.data() + static_cast<size_t>(y + i) * w;
            for (int x = 0; x < w; ++x) to[x] += k * in[x];
        }
    }

    // Back to whole pixels, over the grid's area moved by the offset.
    const int left = std::max(0, static_cast<int>(std::floor(x0 + offset.x())));
    const int right = std::min(source.width(), static_cast<int>(std::ceil(x0 + offset.x() + w * f)));
    const int top = std::max(0, static_cast<int>(std::floor(y0 + offset.y())));
    const int bottom = std::min(source.height(), static_cast<int>(std::ceil(y0 + offset.y() + h * f)));
    // The offset can move the whole shadow off the canvas, which leaves the image transparent.
    if (left >= right || top >= bottom) return out;
    auto place = [f](double at, int cells, int& index, float& share) {
        // Measures from pixel centre to cell centre: with cells of 2, pixel 3 lands at 3.5 / 2 -
        // 0.5 = 1.25, so cell 1 and a quarter of the way to cell 2. The upper limit keeps the
        // index at cells - 2 or less, because the caller also reads the cell after it.
        const double u = std::clamp((at + 0.5) / f - 0.5, 0.0, cells - 1.000001);
        index = static_cast<int>(u);
        share = static_cast<float>(u - index);
    };
    // The column positions are the same for each row, so they are worked out once.
    std::vector<int> columns(static_cast<size_t>(right - left));
    std::vector<float> shares(columns.size());
    for (int x = left; x < right; ++x)
        place(x - offset.x() - x0, w, columns[static_cast<size_t>(x - left)], shares[static_cast<size_t>(x - left)]);
    const float red = static_cast<float>(color.redF()), green = static_cast<float>(color.greenF()),
                blue = static_cast<float>(color.blueF()), alpha = static_cast<float>(color.alphaF()) * 255.f;
    for (int y = top; y < bottom; ++y) {
        int v0;
        float fv;
        place(y - offset.y() - y0, h, v0, fv);
        const float* upper = blurred.data() + static_cast<size_t>(v0) * w;
        const float* lower = upper + w;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = left; x < right; ++x) {
            const int u0 = columns[static_cast<size_t>(x - left)];
            const float fu = shares[static_cast<size_t>(x - left)];
            const float a = ((upper[u0] * (1 - fu) + upper[u0 + 1] * fu) * (1 - fv) +
                             (lower[u0] * (1 - fu) + lower[u0 + 1] * fu) * fv);
            // Anything this faint would round to zero in all four channels, so skipping it changes
            // no pixel.
            if (a <= 0.0005f) continue;
            // The output is premultiplied, so each colour is scaled by the final alpha. A coverage
            // of 0.5 with a colour alpha of 0.4 gives k = 51, and a full red channel is stored as
            // 51 too. Rounding in the blur can lift a slightly over 1, hence the limit.
            const float k = std::min(a, 1.f) * alpha;
            line[x] = qRgba(static_cast<int>(red * k + 0.5f), static_cast<int>(green * k + 0.5f),
                            static_cast<int>(blue * k + 0.5f), static_cast<int>(k + 0.5f));
        }
    }
    return out;
}

namespace {

// The image with its drop shadow under it.
QImage withShadow(const QImage& source, const looks::Shadow& shadow, double ratio) {
    // The shadow is given in points, so its radius and offset are scaled to pixels here. The
    // source must still have a device pixel ratio of 1, or drawImage would shrink it against its
    // shadow.
    QImage out = dropShadow(source, toQColor(shadow.color), looks::shadowBlurRadius(shadow.radius) * ratio,
                          QPointF(shadow.offsetX, shadow.offsetY) * ratio);
    QPainter p(&out);
    p.drawImage(0, 0, source);
    return out;
}

QImage glyph(const QString& symbol, double side, double ratio) {
    const QString name = QString::fromStdString(symbols::filledVariant(symbol.toStdString()));
    // White is only a carrier: drawGradientSymbol() keeps the glyph's alpha and replaces its
    // colour.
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
    // Finds the edge the anchors would give and steps half a side on from it. With a width of 40
    // and a side of 21, that is 20 - 11 + 10.5 = 19.5, so the symbol starts at the whole point 9.
    const QPointF centre(within.x() + anchoredCentre(within.width()) - anchoredCentre(side) + side / 2,
                         within.y() + anchoredCentre(within.height()) - anchoredCentre(side) + side / 2 - raise);
    // The layer needs room for the blur and the larger offset on each side, because dropShadow()
    // clips at the image's edge.
    const double pad = std::ceil(looks::shadowBlurRadius(shadow.radius) + std::max(std::abs(shadow.offsetX), std::abs(shadow.offsetY)) + 2);
    const double extent = side + 2 * pad;
    const int pixels = static_cast<int>(std::ceil(extent * ratio));
    QImage layer = canvas(QSize(pixels, pixels));
    {
        // The braces end this painter before the layer is read for its shadow.
        QPainter q(&layer);
        q.setRenderHint(QPainter::SmoothPixmapTransform);
        q.scale(ratio, ratio);
        const QRectF box(pad, pad, side, side);
        q.drawImage(box, glyph(symbol, side, ratio));
        QLinearGradient paint(box.topLeft(), box.bottomLeft());
        paint.setColorAt(0, toQColor(top));
        paint.setColorAt(1, toQColor(bottom));
        // SourceIn keeps the alpha already in the layer and takes the colour from the gradient, so
        // the glyph acts as a stencil.
        q.setCompositionMode(QPainter::CompositionMode_SourceIn);
        q.fillRect(box, paint);
    }
    const QImage drawn = withShadow(layer, shadow, ratio);
    p.save();
    // The layer is already in device pixels, so it is placed without the painter's scale and
    // shift. For that reason `within` has to include the room around the item, which callers add
    // with translated(room, room).
    p.resetTransform();
    p.drawImage(QPointF((centre.x() - extent / 2) * ratio, (centre.y() - extent / 2) * ratio), drawn);
    p.restore();
}

QSize pixelsOf(QSizeF points, double ratio) {
    return {static_cast<int>(std::ceil(points.width() * ratio)), static_cast<int>(std::ceil(points.height() * ratio))};
}

}  // namespace

// The margin around the emblem, in points, that holds its rim and shadow. Painting, cutting and
// the frame told to QML all use this value, so they must keep calling the same function or the
// image will sit off its item.
double glassEmblemRoom(const looks::GlassEmblemLook& look) {
    const auto& s = look.shadow;
    return std::ceil(look.rimWidth + looks::shadowBlurRadius(s.radius) + std::max(std::abs(s.offsetX), std::abs(s.offsetY)) + 1);
}

double featureTileRoom(const looks::FeatureTileLook& look) {
    const auto& s = look.shadow;
    return std::ceil(looks::shadowBlurRadius(s.radius) + std::max(std::abs(s.offsetX), std::abs(s.offsetY)) + 1);
}

// Paints from back to front: the blurred slab, the face with its two lights, the rim, the symbol,
// and at last a shadow under all of it. The returned frame is in the item's points and starts at
// minus the room.
EmblemDrawing paintGlassEmblem(const looks::GlassEmblemLook& look, const QString& symbol, double ratio) {
    const double room = glassEmblemRoom(look);
    const QSize pixels = pixelsOf(QSizeF(look.size + 2 * room, look.viewHeight + 2 * room), ratio);
    const QRectF faceRect(0, 0, look.size, look.faceHeight);
    const RoundedPolygon polygon(look.corners, look.cornerRadius, true);
    auto outline = [&](const QRectF& r) { return toPainterPath(polygon.path({r.x(), r.y(), r.width(), r.height()})); };
    auto begin = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling comes before the shift, so room is counted in points and the item's top-left
        // corner becomes the origin.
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
    // The shadow routine doubles as the blur here. With no offset it returns only the softened
    // slab in its own colour, and the rest is painted straight onto that.
    QImage body = dropShadow(slabShape, toQColor(look.slab), look.slabBlur * ratio, {});

    QPainter p(&body);
    begin(p);
    const QPainterPath face = outline(faceRect);
    QLinearGradient fill(0, 0, 0, look.faceHeight);
    for (const auto& stop : look.face) fill.setColorAt(stop.location, toQColor(stop.paint));
    p.fillPath(face, fill);
    auto radial = [&](UnitPoint centre, double radius, const Paint& paint) {
        // The centre is a unit point of the face: 0.5, 0 on a face 100 wide is 50, 0.
        QRadialGradient light(QPointF(centre.x * look.size, centre.y * look.faceHeight), radius);
        light.setColorAt(0, toQColor(paint));
        light.setColorAt(1, clearOf(paint));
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

    // Taken from the finished body, so the slab and the rim cast the shadow along with the face.
    QImage image = withShadow(body, look.shadow, ratio);
    // The ratio is set last because the steps above count raw pixels.
    image.setDevicePixelRatio(ratio);
    // The frame comes from the rounded pixel size, not from the points asked for, so the image is
    // shown one to one. At ratio 1.25, 51 points need 64 pixels, which cover 51.2 points.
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
    // A gradient holds its end colours past its stops. On a tile of 80 points the sheen is gone by
    // 40, and the shade below starts only there.
    vertical({{0, toQColor(look.sheen)}, {0.5, clearOf(look.sheen)}});
    vertical({{0.5, clearOf(look.shade)}, {1, toQColor(look.shade)}});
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
    // The leading # is dropped because it would begin a fragment in the image's URL. Each channel
    // is written with 8 bits, so colours closer than that share an id.
    for (const QColor& c : {theme.top(), theme.bottom(), theme.glow(), theme.accent()}) out << c.name(QColor::HexArgb).mid(1);
    return out.join(QLatin1Char(','));
}

// Reads back what colours() wrote, in the same order: top, bottom, glow, accent. A wrong count or
// an unreadable colour gives no theme.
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

// Reads three forms of id: a glass emblem in six parts, the same with a cut in eight, and a tile
// in five. Parts are split at slashes, so a symbol's name must not hold one. An id that does not
// parse gives a null image. The order of the parts must match glassId(), Emblems::glass() and
// Emblems::tile().
QImage paintId(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('/'));
    bool sizeOk = false, ratioOk = false, cornersOk = true;
    if (parts.size() == 8 && parts[0] == QLatin1String("glass") && parts[6] == QLatin1String("cut")) {
        const QStringList cut = parts[7].split(QLatin1Char(','));
        const double ratio = parts[5].toDouble(&ratioOk);
        if (cut.size() != 5 || !ratioOk || !(ratio > 0)) return {};
        std::array<double, 5> v{};
        for (size_t i = 0; i < v.size(); ++i) {
            bool ok = false;
            v[i] = cut[static_cast<qsizetype>(i)].toDouble(&ok);
            if (!ok) return {};
        }
        // A cut starts from the uncut emblem, taken from the store if it is there, so several cuts
        // share one painting. The nested call has a different id and the store's mutex is not held
        // here, so it does not wait for itself.
        QImage image = emblemImage(parts.mid(0, 6).join(QLatin1Char('/')));
        if (image.isNull()) return {};
        // The frame starts `room` before the item; the cut is in the item's points.
        const auto theme = themeOf(parts[1]);
        // An image came back, so parts[1] has already parsed as a theme and can be dereferenced.
        const double room = glassEmblemRoom(looks::glassEmblem(*theme, parts[2].toInt(), parts[3].toDouble()));
        // Everything outside the rounded rectangle goes, its edge smoothly.
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRectF(QPointF(-1, -1), QSizeF(image.size()) / ratio + QSizeF(2, 2)));
        outside.addRoundedRect(QRectF(v[0] + room, v[1] + room, v[2], v[3]), v[4], v[4]);
        // Painting detaches this copy from the stored one, so the uncut emblem stays whole. The
        // painter works in points because the image carries its ratio.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(outside, Qt::black);
        return image;
    }
    if (parts.size() == 6 && parts[0] == QLatin1String("glass")) {
        const auto theme = themeOf(parts[1]);
        const int corners = parts[2].toInt(&cornersOk);
        const double size = parts[3].toDouble(&sizeOk), ratio = parts[5].toDouble(&ratioOk);
        // Written as !(size > 0) so that a NaN is turned away too.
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

// Never destroyed: a worker may still be painting as the process ends.
Store& store() {
    static Store* s = new Store;
    return *s;
}

const QString scheme = QStringLiteral("image://kivemblem/");

// The look's part of an id: all of it but the size.
QString lookOf(const QString& id) {
    QStringList parts = id.split(QLatin1Char('/'));
    // The size is the fourth part of a glass id and the third of a tile id. Two ids that differ
    // only in size share a look; the pixel ratio and any cut still tell looks apart.
    parts.removeAt(parts[0] == QLatin1String("glass") ? 3 : 2);
    return parts.join(QLatin1Char('/'));
}

QVariantMap frameMap(const QString& id, double size, QRectF frame) {
    return {{"source", scheme + id}, {"look", lookOf(id)},    {"size", size},
            {"x", frame.x()},        {"y", frame.y()},        {"width", frame.width()},
            {"height", frame.height()}};
}

QVariantMap noFrame() {
    // Has the same keys as frameMap(), so QML bindings read zeros and empty strings instead of
    // undefined.
    return {{"source", QString()}, {"look", QString()}, {"size", 0.0}, {"x", 0.0},
            {"y", 0.0},            {"width", 0.0},      {"height", 0.0}};
}

// Repeats the frame arithmetic of the painting functions, so the item can be laid out before
// anything is painted. A change to one must be made in the other.
QRectF roomFrame(double room, QSizeF item, double ratio) {
    const QSize pixels = pixelsOf(QSizeF(item.width() + 2 * room, item.height() + 2 * room), ratio);
    return {-room, -room, pixels.width() / ratio, pixels.height() / ratio};
}

double ratioOf(double r) { return r > 0 ? r : 1; }

QString glassId(const AreaThemeValue& theme, int corners, double size, const QString& symbol, double ratio) {
    return QStringLiteral("glass/%1/%2/%3/%4/%5").arg(colours(theme)).arg(corners).arg(number(size), symbol, number(ratio));
}

}  // namespace

// Returns the stored image, waits for a painting already under way, or paints it on the calling
// thread, which may be a worker.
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
            // Registered under the same lock as the lookup, so a second caller finds this painting
            // and does not start its own.
            s.painting.insert(id, promise.get_future().share());
        }
    }
    // Waits with the mutex released; the painting thread needs it to store its result.
    if (running.valid()) return running.get();
    QImage image = paintId(id);
    {
        QMutexLocker lock(&s.mutex);
        // The cache takes ownership of the copy. A null image costs 1, so an id that failed is
        // remembered too and is not tried again while it stays cached.
        s.done.insert(id, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
        // Removed under the lock that stored the image, so no caller can find the id in neither
        // place. Those already waiting hold their own share of the future.
        s.painting.remove(id);
    }
    promise.set_value(image);
    return image;
}

QImage EmblemImageProvider::requestImage(const QString& id, QSize* size, const QSize&) {
    QImage image = emblemImage(id);
    // The id already fixes the size and the ratio, so the size QML asks for is ignored and the
    // true pixel size is reported.
    if (size) *size = image.size();
    return image;
}

QVariantMap Emblems::glass(const AreaThemeValue& theme, int corners, double size, const QString& symbol,
                           double pixelRatio, const QRectF& cut, double cutRadius) const {
    if (!(size > 0)) return noFrame();
    const double ratio = ratioOf(pixelRatio);
    const auto look = looks::glassEmblem(theme.theme(), corners, size);
    const QRectF frame = roomFrame(glassEmblemRoom(look), QSizeF(look.size, look.viewHeight), ratio);
    QString id = glassId(theme, corners, size, symbol, ratio);
    if (cut.isValid() && !cut.isEmpty()) {
        // An edge that lies past the drawing, with its rounding, cuts nothing wherever it lies: it
        // is put just past it, so that resizing what cuts makes no new drawing.
        const double r = std::max(0.0, cutRadius), beyond = r + 1;
        // With the frame's left at -10 and a radius of 8, edges at -500 and -900 both become -19
        // and give the same id, while -15 is kept because its rounding still reaches the drawing.
        const double left = cut.left() < frame.left() - r ? frame.left() - beyond : cut.left();
        const double top = cut.top() < frame.top() - r ? frame.top() - beyond : cut.top();
        const double right = cut.right() > frame.right() + r ? frame.right() + beyond : cut.right();
        const double bottom = cut.bottom() > frame.bottom() + r ? frame.bottom() + beyond : cut.bottom();
        // Rounding to hundredths, 12.3456 to 12.35, keeps tiny layout changes from making new ids.
        auto at = [](double v) { return QString::number(std::round(v * 100) / 100, 'g', 12); };
        id += QStringLiteral("/cut/%1,%2,%3,%4,%5").arg(at(left), at(top), at(right - left), at(bottom - top), at(r));
    }
    // A cut only clears pixels, so the frame stays that of the whole emblem.
    return frameMap(id, size, frame);
}

QVariantMap Emblems::tile(const AreaThemeValue& theme, double size, const QString& symbol, double pixelRatio) const {
    if (!(size > 0)) return noFrame();
    const double ratio = ratioOf(pixelRatio);
    const auto look = looks::featureTile(theme.theme(), size);
    return frameMap(QStringLiteral("tile/%1/%2/%3/%4").arg(colours(theme), number(size), symbol, number(ratio)), size,
                    roomFrame(featureTileRoom(look), QSizeF(look.size, look.size), ratio));
}

bool Emblems::isPainted(const QString& source) const {
    if (!source.startsWith(scheme)) return false;
    Store& s = store();
    QMutexLocker lock(&s.mutex);
    // The answer can turn false again once the cache drops the image.
    return s.done.contains(source.mid(scheme.size()));
}

void Emblems::prepare(const QString& source) {
    if (!source.startsWith(scheme)) return;
    if (isPainted(source)) {
        // Emitted before prepare() returns when the image is ready, but later through the event
        // loop otherwise, so listeners must be connected before the call.
        emit painted(source);
        return;
    }
    // The worker only carries the pointer along. It is tested on the application's thread, since
    // this object may be gone by the time the painting ends.
    QThreadPool::globalInstance()->start([self = QPointer<Emblems>(this), source] {
        emblemImage(source.mid(scheme.size()));
        QMetaObject::invokeMethod(
            qApp, [self, source] { if (self) emit self->painted(source); }, Qt::QueuedConnection);
    });
}

void Emblems::prepareGlass(const AreaThemeValue& theme, int corners, double size, const QString& symbol,
                           double pixelRatio) {
    // Uses the same id and ratio rule as glass(), so the uncut emblem is ready both for itself and
    // for any cut made from it.
    if (size > 0) prepare(scheme + glassId(theme, corners, size, symbol, ratioOf(pixelRatio)));
}

}  // namespace kiv::qml
