/*
 * Lets Qt's accessibility layer describe marked widgets by what they show. The setters store role,
 * level, clock and sign as dynamic properties on the widget; Factory, which Qt asks when it needs
 * an interface for an object, reads the role property and builds a SliderAccessible or a
 * RoleAccessible, and these read the remaining properties at each query. Changes of a slider are
 * announced through that same interface. Separately, the functions at the end choose Alt+letter
 * mnemonics from the shown texts.
 */
#include "windows/AccessibleControls.h"

#include <QAccessibleValueChangeEvent>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QVariant>

namespace {

constexpr char kRoleProperty[] = "kxAccessibleRole";
constexpr char kLevelProperty[] = "kxLevelSlider";
constexpr char kClockProperty[] = "kxClockLabel";
constexpr char kSignProperty[] = "kxTimeSign";
constexpr int kMinutesPerStep = 5;

// A plain widget with the role it really has.
class RoleAccessible : public QAccessibleWidget {
  public:
    RoleAccessible(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

    QString text(QAccessible::Text t) const override {
        // Qt's own answer comes first, so an accessible name set on the widget wins over its text
        // property.
        QString own = QAccessibleWidget::text(t);
        // A link is named by the address it shows, a notification by its words.
        if (t == QAccessible::Name && own.isEmpty() &&
            (role() == QAccessible::Link || role() == QAccessible::Notification))
            own = ShownText(widget()->property("text").toString());
        return own;
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (role() == QAccessible::Link) s.linked = true;
        return s;
    }
    QStringList actionNames() const override {
        if (role() == QAccessible::Link) return {pressAction()};
        return QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (role() == QAccessible::Link && name == pressAction())
            QMetaObject::invokeMethod(widget(), "activate");
        else
            QAccessibleWidget::doAction(name);
    }
};

// The editor's sliders: what they show, not where their thumb is.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SliderAccessible(QSlider* s) : QAccessibleWidget(s, QAccessible::Slider) {}

    // Qt finds the value interface only through this cast; without it valueInterface() would be
    // null and AnnounceValue would say nothing. The static_cast matters because a void* carries no
    // type: it must already point at the second base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return valueText();
        const QString own = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && clock()) return own + QLatin1Char(' ') + clock()->text();
        return own;
    }

    // With maximum 254, position 54 of a level slider reads as 200. A time slider with sign −1 at
    // position 6 reads as −30 minutes.
    QVariant currentValue() const override {
        if (isLevel()) return slider()->maximum() - slider()->value();
        return sign() * kMinutesPerStep * slider()->value();
    }
    // The inverse of currentValue: level 200 of 254 sets position 54, −30 minutes with sign −1 set
    // −30 / −5 = 6. Integer division drops the rest, so 33 minutes also give step 6.
    void setCurrentValue(const QVariant& value) override {
        const int v = value.toInt();
        slider()->setValue(isLevel() ? slider()->maximum() - v : v / (sign() * kMinutesPerStep));
    }
    QVariant maximumValue() const override {
        if (isLevel()) return slider()->maximum();
        return sign() > 0 ? kMinutesPerStep * slider()->maximum() : 0;
    }
    // With sign −1 the range runs from −5 × maximum to 0, so the slider's far end is the minimum.
    QVariant minimumValue() const override {
        if (isLevel()) return 0;
        return sign() > 0 ? 0 : -kMinutesPerStep * slider()->maximum();
    }
    QVariant minimumStepSize() const override { return isLevel() ? 1 : kMinutesPerStep; }

  private:
    QSlider* slider() const { return static_cast<QSlider*>(widget()); }
    bool isLevel() const { return slider()->property(kLevelProperty).toBool(); }
    // A property that was never set reads as 0 and counts as +1.
    int sign() const { return slider()->property(kSignProperty).toInt() < 0 ? -1 : 1; }
    // Null for a level slider, whose value text is then the number. The property holds a plain
    // pointer: the label must live as long as the slider can be asked.
    QLabel* clock() const {
        return qobject_cast<QLabel*>(slider()->property(kClockProperty).value<QObject*>());
    }
    QString valueText() const {
        return clock() ? clock()->text() : QString::number(currentValue().toInt());
    }
};

// Null leaves the object to Qt's other factories, so only widgets with the role property are taken
// over. A QSlider gets the slider interface whatever role is stored.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid()) return nullptr;
    auto* w = static_cast<QWidget*>(object);
    if (auto* slider = qobject_cast<QSlider*>(w)) return new SliderAccessible(slider);
    return new RoleAccessible(w, QAccessible::Role(role.toInt()));
}

// The value Qt's slider announces is its raw position: announced again as what it shows.
void AnnounceValue(QSlider* slider) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(slider);
    if (!iface || !iface->valueInterface()) return;
    QAccessibleValueChangeEvent event(slider, iface->valueInterface()->currentValue());
    QAccessible::updateAccessibility(&event);
}

// The role has to be stored although SliderAccessible fixes its own: Factory passes over a widget
// without it.
void MarkSlider(QSlider* slider) {
    InstallAccessibleControls();
    slider->setProperty(kRoleProperty, int(QAccessible::Slider));
    QObject::connect(slider, &QSlider::valueChanged, slider, [slider] { AnnounceValue(slider); });
}

}  // namespace

void InstallAccessibleControls() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&Factory);
}

void SetAccessibleRole(QWidget* w, QAccessible::Role role) {
    InstallAccessibleControls();
    w->setProperty(kRoleProperty, int(role));
}

void SetLevelSlider(QSlider* slider) {
    slider->setProperty(kLevelProperty, true);
    MarkSlider(slider);
}

void SetTimeSlider(QSlider* slider, QLabel* clock, int sign) {
    slider->setProperty(kClockProperty, QVariant::fromValue<QObject*>(clock));
    slider->setProperty(kSignProperty, sign);
    MarkSlider(slider);
}

// Needed besides the valueChanged announcement, because the clock can change while the slider
// stands still. Call it once the label has its new text, from which name and value text are read.
void TimeSliderClockChanged(QSlider* slider) {
    QAccessibleEvent name(slider, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    AnnounceValue(slider);
}

// "&File" gives "File" and "A && B" gives "A & B"; a single "&" at the very end is kept.
QString ShownText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// Earlier texts choose first, and case does not count: "File", "Find", "Fit" become "&File",
// "F&ind", "Fi&t".
QStringList WithMnemonics(const QStringList& texts) {
    QStringList out;
    QString taken;
    for (const QString& text : texts) {
        qsizetype at = -1;
        auto free = [&](qsizetype i) {
            return text[i].isLetterOrNumber() && !taken.contains(text[i].toLower());
        };
        for (qsizetype i = 0; i < text.size() && at < 0; ++i)
            if ((i == 0 || text[i - 1].isSpace()) && free(i)) at = i;
        for (qsizetype i = 0; i < text.size() && at < 0; ++i)
            if (free(i)) at = i;
        QString marked = text;
        marked.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // In "A & B" with "a" taken, B is at 4; one "&" precedes it, so the mark goes in at 5 of
        // "A && B", giving "A && &B".
        if (at >= 0) {
            taken += text[at].toLower();
            // Each "&" before the letter is now two characters.
            marked.insert(at + text.left(at).count(QLatin1Char('&')), QLatin1Char('&'));
        }
        out << marked;
    }
    return out;
}

// Old marks are dropped before new ones are chosen, so this can run again whenever the texts
// change.
void AssignMnemonics(const QList<QObject*>& controls) {
    QStringList texts;
    for (const QObject* c : controls) texts << ShownText(c->property("text").toString());
    const QStringList marked = WithMnemonics(texts);
    for (int i = 0; i < controls.size(); ++i) controls[i]->setProperty("text", marked[i]);
}
