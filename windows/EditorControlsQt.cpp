/*
 * Builds the parameter editor's input controls at fixed pixel places in a parent widget and offers
 * methods to read and set them. The constructor creates the widgets with their start values, and
 * until setEditor names an editor their signals lead nowhere. From then on a change travels from
 * the widget's signal through Impl::run to one TParameterEditor handler. The setters for slider
 * positions, mode, check box and virtual midnight go through the same signals, so they too can run
 * handlers, but only when the value really changes.
 */
#include "windows/EditorControlsQt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <vector>

#include "settings/DesignFont.h"
#include "settings/ParameterEditor.h"
#include "windows/AccessibleControls.h"

namespace {

QFont ArialCaptionFont(bool italic) {
    QFont f(DesignFace(QStringLiteral("Arial")));
    // Pixels, not points: the controls have fixed pixel rectangles, and a point size would grow
    // with the screen's resolution setting while they stay.
    f.setPixelSize(16);
    f.setBold(true);
    f.setItalic(italic);
    // The captions' boxes were sized for hinted text, whose glyphs are whole pixels wide. With
    // fractional widths "Reduzierwert 2" needs 113.7 pixels and wraps in its 113-pixel label.
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place,
                  const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFont(font);
    return label;
}

// Digits or nothing. Qt's regular-expression validator would bring the PCRE2 engine into the
// program's memory at start-up for this one rule.
class DigitsValidator final : public QValidator {
  public:
    using QValidator::QValidator;
    // An empty field is acceptable, so it can be cleared before a new number is typed. Invalid
    // makes the line edit refuse the keystroke. The size of the number is not looked at here: "99"
    // passes.
    State validate(QString& input, int&) const override {
        // Compared with '0' to '9' directly, as QChar::isDigit would also let the digits of other
        // scripts through.
        const bool digits = std::all_of(input.cbegin(), input.cend(),
                                        [](QChar c) { return c >= u'0' && c <= u'9'; });
        return digits ? Acceptable : Invalid;
    }
};

}  // namespace

// The widgets belong to the parent given to the constructor, through Qt's object tree; the
// pointers here only refer to them.
struct EditorControlsQt::Impl {
    // Owns the signal connections: they end with this object, not with the widgets, which the
    // window destroys later.
    QObject connections;
    // Not owned. Null while the constructor runs, so run() does nothing then.
    TParameterEditor* editor = nullptr;

    // Index 0 is the power-on level, 1 and 2 are the reduction levels; the three arrays share this
    // order with EditorSlider's first values.
    QLabel* levelCaptions[3] = {};
    QSlider* levelSliders[3] = {};
    QLineEdit* levelEdits[3] = {};
    QGroupBox* rgRedMode = nullptr;
    // The index is also the button's id in modeGroup and the number used by modeItem and
    // setModeItem. The fifth item has no case in setText and keeps the text it is built with.
    QRadioButton* modeItems[5] = {};
    QButtonGroup* modeGroup = nullptr;
    QCheckBox* CB_CLFC = nullptr;
    // Index 0 to 3 stand for the times A to D: start and end of reduction 1, then start and end of
    // reduction 2.
    QLabel* timeCaptions[4] = {};
    QLabel* clockLabels[4] = {};
    QSlider* timeSliders[4] = {};
    QLabel* L_virtMidnight = nullptr;
    QLineEdit* ED_VM_hours = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* ED_VM_minutes = nullptr;

    // EditorSlider counts the levels as 0 to 2 and the times as 3 to 6: value 4 gives
    // timeSliders[1], Time B. There is no range check, so s must be one of these seven.
    QSlider* slider(EditorSlider s) const {
        const int i = int(s);
        return i < 3 ? levelSliders[i] : timeSliders[i - 3];
    }
    // Runs an editor handler; nothing runs before the editor is set.
    void run(void (TParameterEditor::*handler)()) {
        if (editor) (editor->*handler)();
    }
    // The designed width holds the caption in Arial; where the font falls back to a wider face,
    // grow rather than cut the caption off (nothing lies to its right before the logo).
    // Tab into the group lands on the selected item; the arrow keys move between the items.
    void tabToSelectedMode() {
        // ClickFocus takes an item out of the Tab chain but leaves it clickable. As the policy
        // follows the checked item, this must run again after each change of the selection.
        for (QRadioButton* item : modeItems)
            item->setFocusPolicy(item->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
    // Also shrinks back: a size hint of 240 gives width 240, and a later one of 180 gives the
    // designed 216 again.
    void fitCheckBox() { CB_CLFC->resize(std::max(216, CB_CLFC->sizeHint().width()), 17); }
    // Everything setTimeControlsShown switches, in one list: a time control left out here would
    // stay visible when the others are hidden.
    std::vector<QWidget*> timeControls() const {
        std::vector<QWidget*> all;
        for (int i = 0; i < 4; ++i) {
            all.push_back(timeSliders[i]);
            all.push_back(clockLabels[i]);
            all.push_back(timeCaptions[i]);
        }
        all.insert(all.end(), {L_virtMidnight, ED_VM_hours, Label1, ED_VM_minutes});
        return all;
    }
};

// Qt's default Tab order among siblings is the order of their creation, so moving one of the
// blocks below also moves its Tab stops.
EditorControlsQt::EditorControlsQt(QWidget* parent) : d(std::make_unique<Impl>()) {
    const QFont captionFont = ArialCaptionFont(true);
    QFont editFont(DesignFace(QStringLiteral("Verdana")));
    editFont.setPixelSize(9);

    // Levels: inverted so that position 0 (level 254) is at the top, and so that the up key and
    // the wheel move the thumb up, towards a higher level.
    struct LevelPlace {
        const char* caption;
        const char* slider;
        const char* edit;
        const char* designText;
        QRect captionPlace, sliderPlace, editPlace;
        int position;
        QByteArray editText;
        void (TParameterEditor::*handler)();
    };
    // Thumb and box start in agreement without a handler having run: the position is kMaxLevel
    // minus the start level and the text is the level itself. With kMaxLevel 254, level 200 would
    // give position 54 and the text "200".
    const LevelPlace levels[3] = {
        {"PowerOnLevel",
         "PON_Level",
         "edtPON",
         "Power  On Level",
         {25, 8, 112, 38},
         {70, 41, 33, 196},
         {70, 243, 33, 20},
         kMaxLevel - kStartupSettings.PON_Level,
         QByteArray::number(kStartupSettings.PON_Level),
         &TParameterEditor::PON_LevelChange},
        {"lbl_redlev1",
         "Red_Level_1",
         "edtRed1",
         "Reduction Level 1",
         {143, 8, 114, 38},
         {189, 41, 34, 196},
         {189, 243, 34, 20},
         kMaxLevel - kStartupSettings.Red_Level_1,
         QByteArray::number(kStartupSettings.Red_Level_1),
         &TParameterEditor::Red_Level_1Change},
        {"lbl_redlev2",
         "Red_Level_2",
         "edtRed2",
         "Reduction Level 2",
         {271, 8, 113, 38},
         {312, 41, 34, 194},
         {312, 243, 34, 20},
         kMaxLevel - kStartupSettings.Red_Level_2,
         QByteArray::number(kStartupSettings.Red_Level_2),
         &TParameterEditor::Red_Level_2Change},
    };
    for (int i = 0; i < 3; ++i) {
        const LevelPlace& p = levels[i];
        QLabel* caption = MakeLabel(parent, p.caption, QString::fromLatin1(p.designText),
                                    p.captionPlace, captionFont);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        caption->setWordWrap(true);
        d->levelCaptions[i] = caption;

        auto* slider = new QSlider(Qt::Vertical, parent);
        // Before its first change, which a screen reader may already hear.
        SetLevelSlider(slider);
        slider->setObjectName(QString::fromLatin1(p.slider));
        slider->setGeometry(p.sliderPlace);
        // The range must come before the value: a new QSlider goes from 0 to 99 and would clamp a
        // higher position.
        slider->setRange(0, kMaxLevel);
        slider->setTickPosition(QSlider::NoTicks);
        // The two inversions belong together. With the appearance alone inverted, the up key would
        // still raise the position and so move the thumb down.
        slider->setInvertedAppearance(true);
        slider->setInvertedControls(true);
        slider->setValue(p.position);
        d->levelSliders[i] = slider;
        // The handler is copied into the lambda because the table p refers to ends with the
        // constructor. Capturing this is bounded by d->connections: once that object is destroyed,
        // the slider no longer calls in here.
        QObject::connect(slider, &QSlider::valueChanged, &d->connections,
                         [this, handler = p.handler] { d->run(handler); });
        // Read by a screen reader under its caption's name, with the level it shows.
        caption->setBuddy(slider);

        // The box shows the level the slider holds, which is what is written: nothing typed
        // there could be, so it takes no typing and no Tab stop.
        // The font before the text: a line edit lays its text out at once, in the font it has.
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QString::fromLatin1(p.edit));
        edit->setGeometry(p.editPlace);
        edit->setFont(editFont);
        edit->setText(QString::fromLatin1(p.editText));
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        // A label has a single buddy, here the slider, so the box is given the caption as its name
        // directly. setText keeps the two alike.
        edit->setAccessibleName(caption->text());
        d->levelEdits[i] = edit;
    }

    d->rgRedMode = new QGroupBox(QStringLiteral("Reduction Mode"), parent);
    d->rgRedMode->setObjectName(QStringLiteral("rgRedMode"));
    d->rgRedMode->setGeometry(54, 266, 303, 119);
    QFont modeFont(DesignFace(QStringLiteral("Tahoma")));
    modeFont.setPixelSize(13);
    modeFont.setBold(true);
    // The radio buttons take this font over as children of the box.
    d->rgRedMode->setFont(modeFont);
    auto* modeLayout = new QVBoxLayout(d->rgRedMode);
    modeLayout->setContentsMargins(8, 2, 8, 2);
    modeLayout->setSpacing(0);
    d->modeGroup = new QButtonGroup(d->rgRedMode);
    d->modeGroup->setExclusive(true);
    const char* const designItems[5] = {"Reduction Off", "Reduction at Signal Off",
                                        "Reduction at Signal On", "Reduction by Timer", "SDI"};
    for (int i = 0; i < 5; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(designItems[i]), d->rgRedMode);
        item->setObjectName(QStringLiteral("rgRedModeItem%1").arg(i));
        modeLayout->addWidget(item);
        // With the index as id, checkedId() is directly the mode number.
        d->modeGroup->addButton(item, i);
        d->modeItems[i] = item;
    }
    // Checked before the signal is connected, so the Tab stop has to be set by hand in the next
    // step.
    d->modeItems[0]->setChecked(true);
    d->tabToSelectedMode();
    // One signal for user clicks, keys and setModeItem alike: it comes only when the selection
    // really changes (a click on the selected item toggles nothing), after the old item is off.
    QObject::connect(d->modeGroup, &QButtonGroup::idToggled, &d->connections,
                     [this](int, bool checked) {
                         // Going from item 1 to item 3 signals twice, (1, false) and then (3,
                         // true). Skipping the first lets the handler run once, with the new item
                         // already selected.
                         if (!checked) return;
                         d->tabToSelectedMode();
                         d->run(&TParameterEditor::rgRedModeClick);
                     });

    d->CB_CLFC = new QCheckBox(QStringLiteral("Flux Constant (Time)"), parent);
    d->CB_CLFC->setObjectName(QStringLiteral("CB_CLFC"));
    d->CB_CLFC->setGeometry(407, 68, 216, 17);
    d->CB_CLFC->setFont(ArialCaptionFont(false));
    d->CB_CLFC->setChecked(true);
    // Only after font and text are set, since the size hint depends on both.
    d->fitCheckBox();
    QObject::connect(d->CB_CLFC, &QCheckBox::toggled, &d->connections,
                     [this] { d->run(&TParameterEditor::CB_CLFCClick); });

    struct TimePlace {
        const char* caption;
        const char* clock;
        const char* slider;
        const char* designText;
        int captionTop, top;
        void (TParameterEditor::*handler)();
    };
    const TimePlace times[4] = {
        {"lblTimeA", "lblTimeA_H", "scrlTimeA", "Time A red1", 399, 421,
         &TParameterEditor::scrlTimeAChange},
        {"lblTimeB", "lblTimeB_h", "scrlTimeB", "Time B red1", 463, 486,
         &TParameterEditor::scrlTimeBChange},
        {"lblTimeC", "lblTimeC_h", "scrlTimeC", "Time A red2", 528, 549,
         &TParameterEditor::scrlTimeCChange},
        {"lblTimeD", "lblTimeD_h", "scrlTimeD", "Time B red2", 594, 613,
         &TParameterEditor::scrlTimeDChange},
    };
    for (int i = 0; i < 4; ++i) {
        const TimePlace& p = times[i];
        d->timeCaptions[i] = MakeLabel(parent, p.caption, QString::fromLatin1(p.designText),
                                       {8, p.captionTop, 340, 20}, captionFont);
        // Built before the slider, which needs the label for SetTimeSlider. The text fits the
        // start state: position 0 means no distance from the virtual midnight, which starts at
        // 00:30.
        d->clockLabels[i] =
            MakeLabel(parent, p.clock, QStringLiteral("00:30"), {11, p.top, 82, 20}, captionFont);

        auto* slider = new QSlider(Qt::Horizontal, parent);
        // Even indexes (A and C) count back from the virtual midnight, odd ones (B and D) forward:
        // at position 6 scrlTimeC reports −30 minutes, scrlTimeD +30.
        SetTimeSlider(slider, d->clockLabels[i], i % 2 == 0 ? -1 : 1);
        slider->setObjectName(QString::fromLatin1(p.slider));
        slider->setGeometry(96, p.top, 250, 45);
        slider->setRange(0, kMaxTimeSteps);
        slider->setValue(0);
        d->timeSliders[i] = slider;
        QObject::connect(slider, &QSlider::valueChanged, &d->connections,
                         [this, handler = p.handler] { d->run(handler); });
        d->timeCaptions[i]->setBuddy(slider);
    }

    d->L_virtMidnight =
        MakeLabel(parent, "L_virtMidnight", QStringLiteral("virtuelle Mitternacht (Jahresmittel)"),
                  {494, -1, 163, 38}, captionFont);
    d->L_virtMidnight->setWordWrap(true);

    // One validator serves both fields; the parent owns it, as setValidator does not take
    // ownership.
    auto* digitsOnly = new DigitsValidator(parent);
    auto makeVmEdit = [&](const char* name, const QString& text, int left,
                          void (TParameterEditor::*handler)()) {
        auto* edit = new QLineEdit(text, parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(left, 38, 19, 21);
        edit->setValidator(digitsOnly);
        edit->setTextMargins(0, 0, 0, 0);
        // textChanged, unlike textEdited, also comes for setText, so setVirtualMidnight reaches
        // the handlers just as typing does.
        QObject::connect(edit, &QLineEdit::textChanged, &d->connections,
                         [this, handler] { d->run(handler); });
        return edit;
    };
    d->ED_VM_hours =
        makeVmEdit("ED_VM_hours", QStringLiteral("00"), 549, &TParameterEditor::ED_VM_hoursChange);
    d->Label1 = new QLabel(QStringLiteral(":"), parent);
    d->Label1->setObjectName(QStringLiteral("Label1"));
    d->Label1->move(570, 41);
    d->Label1->adjustSize();
    d->ED_VM_minutes = makeVmEdit("ED_VM_minutes", QStringLiteral("30"), 576,
                                  &TParameterEditor::ED_VM_minutesChange);
    // Needs the caption and both fields to exist, as it builds the fields' names from the
    // caption's text.
    setVirtualMidnightNames(QStringLiteral("hours"), QStringLiteral("minutes"));

    // The start state that goes with the checked item "Reduction Off": no times shown, both
    // reduction levels disabled.
    setTimeControlsShown(false);
    setReduction1Enabled(false);
    setReduction2Enabled(false);
}

// Defined here because unique_ptr can delete Impl only where the type is complete. The connections
// end with it; the widgets stay with their parent.
EditorControlsQt::~EditorControlsQt() = default;

// Handlers run only for changes after this call; values already in the controls are not reported.
// Null switches the handlers off again, which is needed if the editor goes before the widgets do.
void EditorControlsQt::setEditor(TParameterEditor* editor) {
    d->editor = editor;
}

// Returns false, with nothing changed, for a text that has no control here.
bool EditorControlsQt::setText(UiText target, const QString& text) {
    switch (target) {
        case UiText::PowerOnLevelLabel:
        case UiText::Reduction1LevelLabel:
        case UiText::Reduction2LevelLabel: {
            // Relies on the three level labels following each other in UiText in this order:
            // Reduction2LevelLabel must give 2, the index of the second reduction's caption and
            // box.
            const int i = int(target) - int(UiText::PowerOnLevelLabel);
            d->levelCaptions[i]->setText(text);
            d->levelEdits[i]->setAccessibleName(text);
            return true;
        }
        case UiText::Reduction1StartLabel:
            d->timeCaptions[0]->setText(text);
            return true;
        case UiText::Reduction1EndLabel:
            d->timeCaptions[1]->setText(text);
            return true;
        case UiText::Reduction2StartLabel:
            d->timeCaptions[2]->setText(text);
            return true;
        case UiText::Reduction2EndLabel:
            d->timeCaptions[3]->setText(text);
            return true;
        case UiText::ModeGroup:
            d->rgRedMode->setTitle(text);
            return true;
        case UiText::ModeOff:
            d->modeItems[0]->setText(text);
            return true;
        case UiText::ModeSignal0V:
            d->modeItems[1]->setText(text);
            return true;
        case UiText::ModeSignal230V:
            d->modeItems[2]->setText(text);
            return true;
        case UiText::ModeTimer:
            d->modeItems[3]->setText(text);
            return true;
        case UiText::ConstantLumenCheck:
            d->CB_CLFC->setText(text);
            d->fitCheckBox();
            return true;
        case UiText::VirtualMidnightLabel:
            d->L_virtMidnight->setText(text);
            // The fields' accessible names begin with this caption, so they are built again with
            // the words kept from the last call.
            setVirtualMidnightNames(vmHoursName_, vmMinutesName_);
            return true;
        default:
            return false;
    }
}

QWidget* EditorControlsQt::widget(EditorSlider slider) const {
    return d->slider(slider);
}

// The raw position, not the level: on a level slider 0 is the top, the highest level. On a time
// slider it counts steps.
int EditorControlsQt::sliderPosition(EditorSlider slider) const {
    return d->slider(slider)->value();
}

void EditorControlsQt::setSliderPosition(EditorSlider slider, int position) {
    // QSlider clamps to its range and signals only a real change.
    d->slider(slider)->setValue(position);
}

void EditorControlsQt::setLevelEditText(EditorSlider slider, const QString& text) {
    const int i = int(slider);
    // The time sliders have no such box; for them the call does nothing.
    if (i < 3) d->levelEdits[i]->setText(text);
}

QString EditorControlsQt::vmHoursText() const {
    return d->ED_VM_hours->text();
}

QString EditorControlsQt::vmMinutesText() const {
    return d->ED_VM_minutes->text();
}

// The two fields hold one time of day and are coloured together, whichever of them is wrong.
void EditorControlsQt::setVmEditsInvalid(bool invalid) {
    const QString sheet = invalid ? QStringLiteral("QLineEdit { background: red; }") : QString();
    d->ED_VM_hours->setStyleSheet(sheet);
    d->ED_VM_minutes->setStyleSheet(sheet);
}

void EditorControlsQt::setClockLabel(EditorSlider timeSlider, const QString& text) {
    const int i = int(timeSlider) - int(EditorSlider::TimeA);
    // A level slider gives a negative index and is ignored. An unchanged text returns early, so a
    // screen reader is not told the same time again.
    if (i < 0 || i >= 4 || d->clockLabels[i]->text() == text) return;
    d->clockLabels[i]->setText(text);
    // After the label's setText, since the slider's name and value text are read from the label.
    // The announcement connected in SetTimeSlider runs before the editor's handler and may still
    // read the old time; this one carries the new.
    TimeSliderClockChanged(d->timeSliders[i]);
}

bool EditorControlsQt::clfcChecked() const {
    return d->CB_CLFC->isChecked();
}

// A real change emits toggled and so runs CB_CLFCClick, as a click would; setting the present
// state again runs nothing.
void EditorControlsQt::setClfcChecked(bool checked) {
    d->CB_CLFC->setChecked(checked);
}

int EditorControlsQt::modeItem() const {
    return d->modeGroup->checkedId();
}

void EditorControlsQt::setModeItem(int item) {
    // Any other number is ignored and the selection stays.
    if (item >= 0 && item < 5) d->modeItems[item]->setChecked(true);
}

void EditorControlsQt::setModeEnabled(bool enabled) {
    // Disabling the box disables its radio buttons with it; the selected item stays selected.
    d->rgRedMode->setEnabled(enabled);
}

void EditorControlsQt::setClfcEnabled(bool enabled) {
    d->CB_CLFC->setEnabled(enabled);
}

// Only visibility and enabling change: positions and texts stay in the hidden controls and are
// there again when they are shown.
void EditorControlsQt::setTimeControlsShown(bool shown) {
    for (QWidget* w : d->timeControls()) {
        w->setEnabled(shown);
        w->setVisible(shown);
    }
}

// Caption, slider and box change together; the level itself is kept while they are disabled.
void EditorControlsQt::setReduction1Enabled(bool enabled) {
    d->levelCaptions[1]->setEnabled(enabled);
    d->levelSliders[1]->setEnabled(enabled);
    d->levelEdits[1]->setEnabled(enabled);
}

void EditorControlsQt::setReduction2Enabled(bool enabled) {
    d->levelCaptions[2]->setEnabled(enabled);
    d->levelSliders[2]->setEnabled(enabled);
    d->levelEdits[2]->setEnabled(enabled);
}

// Zero-filled to two digits: 0 and 5 give "00" and "05". The fields change one after the other,
// each with its own signal: going from 23:30 to 00:05, the hours handler runs while the fields
// read 00:30.
void EditorControlsQt::setVirtualMidnight(int hours, int minutes) {
    d->ED_VM_hours->setText(QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0')));
    d->ED_VM_minutes->setText(QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
}

// Both words are kept so that a later change of the caption can rebuild the names. With the start
// texts the first field is called "virtuelle Mitternacht (Jahresmittel), hours".
void EditorControlsQt::setVirtualMidnightNames(const QString& hours, const QString& minutes) {
    vmHoursName_ = hours;
    vmMinutesName_ = minutes;
    const QString caption = d->L_virtMidnight->text();
    d->ED_VM_hours->setAccessibleName(caption + QStringLiteral(", ") + hours);
    d->ED_VM_minutes->setAccessibleName(caption + QStringLiteral(", ") + minutes);
}
