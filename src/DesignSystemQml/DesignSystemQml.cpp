/*
 * Turns design tokens into Qt colours and fonts and readies a QML engine for the module.
 * prepareEngine() has to run before a screen is loaded, and after the QGuiApplication exists,
 * because the font database needs one.
 */
#include "DesignSystemQml/DesignSystemQml.h"

#include <QFontDatabase>
#include <QQmlEngine>
#include <QString>

#include "DesignSystemQml/EmblemImages.h"
#include "DesignSystemQml/FileIcons.h"
#include "DesignSystemQml/SymbolImages.h"

#include <cmath>

namespace kiv::qml {

QColor toQColor(const Color& c) {
    // Extrapolated mixes can leave 0...1; Qt's floating constructor refuses those.
    auto clamp = [](double v) { return std::fmin(std::fmax(v, 0.0), 1.0); };
    return QColor::fromRgbF(static_cast<float>(clamp(c.red)), static_cast<float>(clamp(c.green)),
                            static_cast<float>(clamp(c.blue)), static_cast<float>(clamp(c.opacity)));
}

QFont toQFont(const Font& f, double kerning) {
    // The family name is a view with a length, not a terminated string, so the size is passed
    // along with the data.
    QFont font(QString::fromUtf8(f.family().data(), static_cast<qsizetype>(f.family().size())));
    font.setPixelSize(f.pixelSize());
    switch (f.weight) {
        case FontWeight::light: font.setWeight(QFont::Light); break;
        case FontWeight::regular: font.setWeight(QFont::Normal); break;
        case FontWeight::medium: font.setWeight(QFont::Medium); break;
        case FontWeight::semibold: font.setWeight(QFont::DemiBold); break;
    }
    font.setStyleHint(QFont::SansSerif);
    if (kerning != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return font;
}

bool registerFonts() {
    // The static's initialiser runs once, even with several callers, and later calls return the
    // remembered result. Each face is loaded before the earlier result is combined with it, so one
    // failure does not keep the remaining faces from loading.
    static const bool loaded = [] {
        bool ok = true;
        for (const char* face : {"Inter-Light", "Inter-Regular", "Inter-Medium", "Inter-SemiBold", "InterDisplay-Light",
                                 "InterDisplay-Regular", "InterDisplay-Medium", "InterDisplay-SemiBold"})
            ok = QFontDatabase::addApplicationFont(QStringLiteral(":/kiv/fonts/%1.otf").arg(QLatin1String(face))) >= 0 && ok;
        return ok;
    }();
    return loaded;
}

void prepareEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of a provider. Looking first lets an engine be prepared twice
    // without replacing a provider it already uses.
    if (!engine.imageProvider(QStringLiteral("kivsymbol")))
        engine.addImageProvider(QStringLiteral("kivsymbol"), new SymbolImageProvider);
    if (!engine.imageProvider(QStringLiteral("kivemblem")))
        engine.addImageProvider(QStringLiteral("kivemblem"), new EmblemImageProvider);
    if (!engine.imageProvider(QStringLiteral("fileicon")))
        engine.addImageProvider(QStringLiteral("fileicon"), new FileIconProvider);
    registerFonts();
}

}  // namespace kiv::qml
