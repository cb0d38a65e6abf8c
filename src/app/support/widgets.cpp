#include "support/widgets.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "rules/catalog_apply.h"
#include "rules/scroll.h"

#ifdef QUIRELLE_BUNDLED_UI_FONT
// The resource's initialiser is a global name: it cannot be declared inside a namespace.
static void init_ui_font_resource() {
    Q_INIT_RESOURCE(ui_font);
}
#endif

namespace quirelle::app {

void DropDown::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    const QRect box =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    if (box.isEmpty()) return;
    const QPointF c = QRectF(box).center();
    QPainterPath arrow;
    arrow.moveTo(c.x() - 5, c.y() - 3);
    arrow.lineTo(c.x() + 5, c.y() - 3);
    arrow.lineTo(c.x(), c.y() + 3);
    arrow.closeSubpath();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    p.fillPath(arrow, ink);
}

namespace {

// The interface family built into the program where the build machine had it (Linux):
// for a fontconfig setup that offers neither it nor any family with the interface's signs,
// such as one listing a font library alone.
QString bundled_ui_family() {
#ifdef QUIRELLE_BUNDLED_UI_FONT
    init_ui_font_resource();
    QString family;
    for (const char* file :
         {":/quirelle/ui-font/Inter-Regular.otf", ":/quirelle/ui-font/Inter-Bold.otf"}) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id >= 0 && family.isEmpty())
            family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return family;
#else
    return {};
#endif
}

struct ChosenUiFamily {
    QString family;
    bool bundled = false;
};

const ChosenUiFamily& chosen_ui_family() {
    static const ChosenUiFamily chosen = []() -> ChosenUiFamily {
        const QStringList known = QFontDatabase::families();
        for (const char* wanted : {"Inter", "Nunito Sans", "Segoe UI"}) {
            const QString w = QString::fromLatin1(wanted);
            for (const QString& name : known)
                if (name.compare(w, Qt::CaseInsensitive) == 0) return {name, false};
        }
        // Before the desktop's family: that one may lack the interface's signs ("·", "…",
        // "★"), and each text with one then goes through the toolkit's fallback search, which
        // opens family after family (over ten seconds of a start when fontconfig lists a
        // 20,000-font library alone). Resolving the desktop's family costs seconds there too.
        if (QString bundled = bundled_ui_family(); !bundled.isEmpty()) return {bundled, true};
        // A name the toolkit lacks sends every interface text through its fallback search,
        // which walks every family per font: seconds of a start among 20,000 fonts. The
        // desktop's own interface family, as resolved, is always there.
        const QString system =
            QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        return {known.contains(system, Qt::CaseInsensitive) ? system : QStringLiteral("Segoe UI"),
                false};
    }();
    return chosen;
}

}  // namespace

QString ui_family() {
    return chosen_ui_family().family;
}

QString bundled_ui_family_in_use() {
    const ChosenUiFamily& c = chosen_ui_family();
    return c.bundled ? c.family : QString();
}

double screen_pixels_per_point(const QWidget* widget) {
    const QScreen* screen = widget->screen();
    return screen && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() / 72.0 : 1.0;
}

UiFonts UiFonts::make() {
    const QString family = ui_family();
    auto font = [&family](int points, bool bold) {
        return QFont(family, points, bold ? QFont::Bold : QFont::Normal);
    };
    return {font(10, false), font(11, true), font(8, true),
            font(18, true),  font(8, true),  font(11, true)};
}

QColor theme_color(const theme::Theme& t, std::string_view token) {
    const auto c = t.color(token);
    return QColor(QLatin1String(c.data(), static_cast<qsizetype>(c.size())));
}

// ---- Theme tags ----

QWidget* tag(QWidget* w, const char* bg, const char* fg) {
    w->setProperty("bg", bg);
    if (fg) w->setProperty("fg", fg);
    retheme(w);
    return w;
}

void tag_active(QWidget* w, const char* abg, const char* afg) {
    w->setProperty("abg", abg);
    w->setProperty("afg", afg);
    retheme(w);
}

void ring(QWidget* w) {
    w->setProperty("ring", "1");
    retheme(w);
}

void retheme(QWidget* w) {
    // Property selectors are matched at polish time; a changed property needs a re-polish.
    if (!w->testAttribute(Qt::WA_WState_Polished)) return;
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void settle_theme_tags(QWidget* w) {
    const QVariant bg = w->property("bg");
    if (!bg.isValid()) return;
    bool changed = false;
    auto put = [&](const char* name, const QVariant& value) {
        if (w->property(name) != value) {
            w->setProperty(name, value);
            changed = true;
        }
    };
    const QVariant fg = w->property("fg");
    if (w->property("drawn").toBool() || qobject_cast<QScrollBar*>(w)) {
        // Drawn surfaces follow their kind alone.
        put("bg", QByteArray("panel"));
        put("fg", QVariant());
    } else {
        if (fg.isValid() && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) {
            put("abg", bg);
            put("afg", fg);
        }
        if (qobject_cast<QCheckBox*>(w)) {
            put("abg", QByteArray("panel"));
            put("afg", QByteArray("ink"));
        }
        // Text in fields is ink whatever the tag says, a shown hint muted.
        if (qobject_cast<QLineEdit*>(w))
            put("fg", QByteArray(w->property("hinting").toBool() ? "muted" : "ink"));
        if (qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
            put("fg", QByteArray("ink"));
        if (qobject_cast<QSlider*>(w)) {
            put("fg", QByteArray("ink"));
            put("trough", QByteArray("panel2"));
        }
    }
    if (changed) retheme(w);
}

// ---- Builders ----

QHBoxLayout* hbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QHBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

QVBoxLayout* vbox(QWidget* w, int l, int t, int r, int b) {
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(l, t, r, b);
    lay->setSpacing(0);
    return lay;
}

int chars_wide(const QFont& font, int chars) {
    return QFontMetrics(font).averageCharWidth() * chars;
}

QPushButton* dialog_button(QWidget* parent, const QString& text, const char* object_name,
                           const QFont& font, const QString& style) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(object_name));
    b->setFont(font);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setStyleSheet(style);
    return b;
}

QPushButton* flat_button(QWidget* parent, const QString& text, const QFont& font, int pad_x,
                         int pad_y) {
    auto* b = new QPushButton(text, parent);
    b->setFont(font);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("padding: %1px %2px;").arg(pad_y).arg(pad_x));
    return b;
}

namespace {

QString hex(std::string_view c) {
    return QString::fromLatin1(c.data(), static_cast<qsizetype>(c.size()));
}

}  // namespace

namespace {

constexpr char SELECTED[] = "selected";

// A chip for assistive technology: a button that says whether it is selected.
class ChipAccessible : public QAccessibleWidget {
public:
    explicit ChipAccessible(Chip* chip) : QAccessibleWidget(chip, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            // The label as shown: a lone '&' marks a mnemonic, "&&" shows one '&'.
            const QString text = chip()->text();
            QString label;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == QLatin1Char('&') && ++i == text.size()) break;
                label += text[i];
            }
            return label;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant selected = chip()->property(SELECTED);
        s.checkable = selected.isValid();
        s.checked = selected.toBool();
        s.pressed = chip()->isDown();
        return s;
    }
    QStringList actionNames() const override {
        if (!chip()->isEnabled()) return {};
        if (chip()->property(SELECTED).isValid()) return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override {
        // Choosing a chip is clicking it, whichever way the client puts it.
        if (chip()->isEnabled() && (name == pressAction() || name == toggleAction()))
            chip()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QPushButton* chip() const { return static_cast<QPushButton*>(widget()); }
};

QAccessibleInterface* chip_factory(const QString&, QObject* object) {
    if (auto* chip = dynamic_cast<Chip*>(object)) return new ChipAccessible(chip);
    return nullptr;
}

}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : QPushButton(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(chip_factory);
        return true;
    }();
    (void)installed;
    // The text after construction: a text set while the button is only a QPushButton gets
    // it the toolkit's plain button interface for good.
    setText(text);
}

bool Chip::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == SELECTED &&
        QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checkable = true;
        changed.checked = true;
        QAccessibleStateChangeEvent told(this, changed);
        QAccessible::updateAccessibility(&told);
    }
    return QPushButton::event(event);
}

QPushButton* chip_button(QWidget* parent, const QString& label, const QFont& font,
                         const theme::Theme& t, std::string_view bg, std::string_view fg,
                         int pad_y) {
    auto* b = new Chip(label, parent);
    b->setFont(font);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(
        QStringLiteral(
            "QPushButton { background-color: %1; color: %2; padding: %5px 8px; "
            "border: none; } QPushButton:hover, QPushButton:pressed, QPushButton:focus { "
            "background-color: %3; color: %4; }")
            .arg(hex(bg), hex(fg), hex(t.pink), hex(t.on_primary))
            .arg(pad_y));
    return b;
}

std::pair<QFrame*, QFrame*> card(QWidget* parent, std::optional<int> width) {
    auto* shell = new QFrame(parent);
    tag(shell, "line");
    if (width) shell->setFixedWidth(*width);
    auto* lay = vbox(shell, 1, 1, 1, 1);
    auto* face = new QFrame(shell);
    tag(face, "panel");
    lay->addWidget(face);
    return {shell, face};
}

namespace {

// A side panel's scrolling area: one wheel notch moves one step, and the wheel never
// reaches the widgets behind it.
class SideScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // A drop-down in the panel changes its value under the wheel only once the user has
    // focused it; until then the wheel scrolls the panel past it, as it does past a label.
    void guard_combos() {
        if (!widget()) return;
        for (QComboBox* combo : widget()->findChildren<QComboBox*>()) {
            combo->setFocusPolicy(Qt::StrongFocus);  // not focused by the wheel either
            combo->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return guarded("panel wheel", [&] {
            if (event->type() == QEvent::Wheel) {
                auto* combo = qobject_cast<QComboBox*>(watched);
                if (combo && !combo->hasFocus()) {
                    wheelEvent(static_cast<QWheelEvent*>(event));
                    return true;
                }
            }
            return QScrollArea::eventFilter(watched, event);
        });
    }

    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* bar = verticalScrollBar();
        const int notches = rules::whole_notches(e->angleDelta().y(), rest_) / rules::WHEEL_NOTCH;
        if (bar->maximum() > 0 && notches != 0)
            bar->setValue(bar->value() - notches * bar->singleStep());
        e->accept();
    }

private:
    int rest_ = 0;  // part of a wheel notch not yet scrolled
};

}  // namespace

QWidget* scrollable(QWidget* parent) {
    auto* holder = new QFrame(parent);
    tag(holder, "panel");
    if (!parent->layout()) vbox(parent, 0, 0, 0, 0);
    parent->layout()->addWidget(holder);
    auto* lay = vbox(holder, 0, 0, 0, 0);

    auto* area = new SideScrollArea(holder);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setFocusPolicy(Qt::NoFocus);
    area->verticalScrollBar()->setSingleStep(24);
    tag(area, "panel");
    tag(area->viewport(), "panel");
    tag(area->verticalScrollBar(), "panel");
    lay->addWidget(area);

    auto* content = new QFrame();
    tag(content, "panel");
    area->setWidget(content);
    return content;
}

void guard_panel_combos(QWidget* panel) {
    for (QWidget* w = panel; w; w = w->parentWidget()) {
        if (auto* side = dynamic_cast<SideScrollArea*>(w)) {
            side->guard_combos();
            return;
        }
    }
}

QLabel* section_label(QWidget* parent, QVBoxLayout* lay, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    tag(label, "panel", "muted");
    lay->addWidget(label);
    return label;
}

void set_choices(QComboBox* combo, const std::vector<std::string>& items) {
    if (!combo) return;
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    for (const auto& item : items) combo->addItem(qs(item));
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentText(text);
}

// ---- Hints ----

namespace {

class HintFilter : public QObject {
public:
    HintFilter(QLineEdit* entry, std::string hint, std::function<std::string()> get,
               std::function<void(const std::string&)> set)
        : QObject(entry), hint_(std::move(hint)), get_(std::move(get)), set_(std::move(set)) {
        entry->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        guarded("hint", [&] {
            // An entry being destroyed is no longer a line edit: its focus-out restores nothing.
            auto* entry = qobject_cast<QLineEdit*>(watched);
            if (!entry) return;
            if (event->type() == QEvent::FocusIn && get_() == hint_) {
                set_("");
                show(entry, false);
            } else if (event->type() == QEvent::FocusOut && rules::is_blank(get_())) {
                set_(hint_);
                show(entry, true);
            }
        });
        return false;
    }

public:
    static void show(QLineEdit* entry, bool hinting) {
        entry->setProperty("hinting", hinting);
        entry->setProperty("fg", hinting ? "muted" : "ink");
        retheme(entry);
    }

private:
    std::string hint_;
    std::function<std::string()> get_;
    std::function<void(const std::string&)> set_;
};

}  // namespace

void add_hint(QLineEdit* entry, const std::string& hint, std::function<std::string()> get,
              std::function<void(const std::string&)> set) {
    set(hint);
    HintFilter::show(entry, true);
    new HintFilter(entry, hint, std::move(get), std::move(set));
}

}  // namespace quirelle::app
