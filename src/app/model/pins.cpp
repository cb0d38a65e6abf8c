/*
 * Turns a list of pins into text, one JSON object a line, and reads such text back. Writing leaves
 * out the parts that are empty. Reading skips lines it cannot use and applies the limit and the
 * one-pin-a-family rule itself, so the result keeps both whatever the text held.
 */
#include "model/pins.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <limits>

namespace quirelle::app {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string line_of(const Pin& pin) {
    QJsonObject o;
    o.insert(QStringLiteral("family"), q(pin.family));
    if (!pin.face.empty()) o.insert(QStringLiteral("face"), q(pin.face));
    if (!pin.features.empty()) {
        QJsonObject features;
        // A JSON object holds one value a key: a tag listed twice keeps its last value, and tags
        // read back come sorted, not in the order given here.
        for (const auto& f : pin.features) features.insert(q(f.tag), static_cast<qint64>(f.value));
        o.insert(QStringLiteral("features"), features);
    }
    if (!pin.axes.empty()) {
        QJsonObject axes;
        for (const auto& [tag, value] : pin.axes) axes.insert(q(tag), value);
        o.insert(QStringLiteral("axes"), axes);
    }
    // Compact form has no line breaks; the indented form would spread one pin over several lines,
    // which parse_pins would read separately.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::string pins_text(const std::vector<Pin>& pins) {
    std::string out;
    for (const auto& pin : pins) {
        out += line_of(pin);
        out += '\n';
    }
    return out;
}

std::vector<Pin> parse_pins(std::string_view text) {
    std::vector<Pin> pins;
    std::size_t start = 0;
    // The limit counts pins kept, not lines read: with a limit of 6, six pins among two blank
    // lines are all found.
    while (start < text.size() && pins.size() < MAX_PINS) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const QString line =
            QString::fromUtf8(text.data() + start, static_cast<qsizetype>(end - start)).trimmed();
        // Moved on before any continue below, or a skipped line would be read again forever.
        // Without a final newline, end is text.size() and start passes it, ending the loop.
        start = end + 1;
        if (line.isEmpty()) continue;
        Pin pin;
        if (line.startsWith('{')) {
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
            if (!doc.isObject()) continue;
            const QJsonObject o = doc.object();
            pin.family = o.value(QStringLiteral("family")).toString().trimmed().toStdString();
            pin.face = o.value(QStringLiteral("face")).toString().toStdString();
            const QJsonObject features = o.value(QStringLiteral("features")).toObject();
            for (auto it = features.begin(); it != features.end(); ++it)
                // A value the feature cannot hold (it is an unsigned int) is dropped before
                // the cast, which would be undefined for it.
                if (const double v = it.value().toDouble(); it.key().size() == 4 &&
                    it.value().isDouble() && v >= 0 &&
                    v <= static_cast<double>(std::numeric_limits<unsigned>::max()))
                    pin.features.push_back({it.key().toStdString(), static_cast<unsigned>(v)});
            const QJsonObject axes = o.value(QStringLiteral("axes")).toObject();
            for (auto it = axes.begin(); it != axes.end(); ++it)
                if (it.key().size() == 4 && it.value().isDouble())
                    pin.axes.emplace_back(it.key().toStdString(), it.value().toDouble());
        } else {
            pin.family = line.toStdString();
        }
        if (pin.family.empty()) continue;
        const bool seen = std::any_of(pins.begin(), pins.end(),
                                      [&](const Pin& p) { return p.family == pin.family; });
        // The first line for a family wins; a later one is dropped with its choices.
        if (!seen) pins.push_back(std::move(pin));
    }
    return pins;
}

}  // namespace quirelle::app
